// Whether a data directory shows every process what the others wrote. The
// engine keeps processes apart with byte-range locks and trusts that bytes
// read after a lock is taken are the bytes the previous holder wrote. A
// local disk gives that; a FUSE or network file system gives it only when
// it caches nothing between the processes and the stored file (on
// GlusterFS: the client's performance translators off, the mount made with
// direct I/O and no attribute or entry timeouts). Such a file system cannot
// be asked for its settings, so the board programs test what matters before
// they write: a probe file beside the tables is read and written under a
// lock through two descriptors, one of them past the kernel's page cache.
#pragma once

#include <string>

// Outcome of one probe.
enum class StorageProbe {
  kCoherent,  // both descriptors agreed before and after the write
  kStale,     // a descriptor read bytes that are no longer the file's
  kUnusable,  // the probe file could not be made, locked, read or written
};

struct StorageProbeResult {
  StorageProbe outcome;
  std::string detail;  // what differed or failed, for the error log
};

// The probe file's name in the data directory.
inline constexpr char kStorageProbeName[] = ".coherence";

// Whether dir lies on a file system that is not a local disk (FUSE, NFS,
// SMB/CIFS, Ceph, 9P, AFS, Coda), by its statfs type. False when dir
// cannot be looked at.
bool remote_file_system(const char* dir);

// The probe itself, on any file system. Under a write lock on the probe
// file's first byte: the byte read through a plain descriptor must equal the
// byte read through a second descriptor that bypasses the page cache (when
// the file system allows one; else a second plain one); then the byte, moved
// on by one, is written through the first and read back through the second.
// Another server's earlier write that this machine still has cached shows
// up in the first comparison; a write held back by a cache shows up in the
// second. Every file operation of the probe is a round trip to the file
// server, so it makes as few as it can.
StorageProbeResult probe_storage(const char* dir);

// Board start-up, before anything is written: on a file system that is not
// local, probes dir and ends the request with an alert and one line on
// standard error (the server's error log) when it is stale. A probe that
// cannot run refuses nothing: the store's own errors then say what failed.
void check_storage(const char* dir);
