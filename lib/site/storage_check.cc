// The coherence probe of a data directory on a shared file system.
#include "storage_check.h"

#include <fcntl.h>
#include <sys/statfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "navigation.h"

namespace {

// statfs f_type values of file systems whose files other machines change.
constexpr unsigned long kRemoteTypes[] = {
    0x65735546,  // FUSE (GlusterFS, sshfs, ...)
    0x6969,      // NFS
    0x517b,      // SMB
    0xff534d42,  // CIFS
    0xfe534d42,  // SMB2
    0x00c36400,  // Ceph
    0x01021997,  // 9P
    0x6b414653,  // AFS
    0x73757245,  // Coda
};

// A descriptor closed when it goes out of scope. The probe closes its
// descriptors only at the end: closing any descriptor of a file gives up the
// process's locks on it.
class Descriptor {
 public:
  explicit Descriptor(int fd) : fd_(fd) {}
  ~Descriptor() {
    if (fd_ >= 0) close(fd_);
  }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  int get() const { return fd_; }

 private:
  int fd_;
};

// A descriptor that reads past the page cache, or a plain one where the
// file system refuses direct I/O.
int open_uncached(const char* path) {
  int fd = open(path, O_RDONLY | O_DIRECT | O_CLOEXEC);
  if (fd < 0 && errno == EINVAL) fd = open(path, O_RDONLY | O_CLOEXEC);
  return fd;
}

constexpr size_t kDirectBlock = 4096;  // alignment that direct I/O asks for

struct AlignedFree {
  void operator()(void* p) const { std::free(p); }
};

// The first byte of the file (0 for an empty file), or -1 on a failed read.
// Reads a whole aligned block so that a direct descriptor accepts the read.
int first_byte(int fd, unsigned char* block) {
  ssize_t n = pread(fd, block, kDirectBlock, 0);
  if (n < 0) return -1;
  return n == 0 ? 0 : block[0];
}

StorageProbeResult unusable(const char* step) {
  return {StorageProbe::kUnusable, std::string(step) + ": " + std::strerror(errno)};
}

StorageProbeResult stale(const char* what, int expected, int seen) {
  char detail[160];
  std::snprintf(detail, sizeof detail, "%s: expected byte %d, read %d", what, expected, seen);
  return {StorageProbe::kStale, detail};
}

}  // namespace

bool remote_file_system(const char* dir) {
  struct statfs info;
  if (statfs(dir, &info) != 0) return false;
  for (unsigned long type : kRemoteTypes) {
    if (static_cast<unsigned long>(info.f_type) == type) return true;
  }
  return false;
}

StorageProbeResult probe_storage(const char* dir) {
  const std::string path = std::string(dir) + "/" + kStorageProbeName;
  Descriptor writer(open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666));
  if (writer.get() < 0) return unusable("open");
  struct flock lock = {};
  lock.l_type = F_WRLCK;
  lock.l_whence = SEEK_SET;
  lock.l_len = 1;
  if (fcntl(writer.get(), F_SETLKW, &lock) != 0) return unusable("lock");

  void* memory = nullptr;
  if (posix_memalign(&memory, kDirectBlock, kDirectBlock) != 0) return unusable("memory");
  std::unique_ptr<void, AlignedFree> owner(memory);
  unsigned char* block = static_cast<unsigned char*>(memory);

  // Before the write: what this machine has cached against the file.
  const int cached = first_byte(writer.get(), block);
  Descriptor uncached(open_uncached(path.c_str()));
  if (uncached.get() < 0) return unusable("open");
  const int stored = first_byte(uncached.get(), block);
  if (cached < 0 || stored < 0) return unusable("read");
  if (cached != stored) return stale("cached read", stored, cached);

  // The write, read back through the other descriptor.
  const unsigned char next = static_cast<unsigned char>(stored + 1);
  if (pwrite(writer.get(), &next, 1, 0) != 1) return unusable("write");
  const int read_back = first_byte(uncached.get(), block);
  if (read_back < 0) return unusable("read");
  if (read_back != next) return stale("read after write", next, read_back);
  return {StorageProbe::kCoherent, ""};
}

void check_storage(const char* dir) {
  if (!remote_file_system(dir)) return;
  StorageProbeResult result = probe_storage(dir);
  if (result.outcome != StorageProbe::kStale) return;
  std::fprintf(stderr, "talvo: %s serves stale data (%s); nothing was written\n", dir,
               result.detail.c_str());
  xGoback("데이타를 둔 파일 시스템이 다른 서버가 쓴 내용을 제때 보여 주지 않아 "
          "저장할 수 없습니다. 관리자에게 알려 주십시오");
}
