// Byte-range locks through fcntl: the multi-user protocol of the engine.
// A lock request that another process holds is retried once a second for
// the CODE4's lock attempts (-1 waits in the kernel until granted).
//
// Notes on the design of the multi-process protocol
// ---------------------------------------------------
// Many short CGI processes use the same table, memo file and index at once,
// with nothing shared but the files. These rules keep them apart; code that
// relies on one says "rule N".
//
// (1) Which bytes lock what. Every lock is a POSIX write lock (fcntl) on bytes
//     far beyond any data, so it never stops a plain read or write; it only
//     excludes other lockers of the same bytes (constants in file4.h):
//       record n   DBF, one byte at 0x7FFFFFFE - n when the table has a
//                  production index (d4head_production), else at
//                  0x40000000 + header length + (n - 1) x record length
//       append     DBF, one byte at 0x7FFFFFFE (lock4append_offset)
//       file       DBF, 0x40000000 through 0x7FFFFFFE (lock4file_offset,
//                  lock4file_length): covers the append byte and the record
//                  bytes of both schemes, so it excludes every other holder
//       memo       FPT, one byte at 0x7FFFFFFE
//       index      CDX, one byte at 0x7FFFFFFE
//
// (2) What each lock guards. The record lock: the record's bytes and the
//     memo blocks it points to (a memo is rewritten in place only by the
//     record's lock holder). The append lock: the record count (header bytes
//     4-7) and the bytes after the last record, for the whole of d4append.
//     The file lock: everything of the table (builds, memo compression). The
//     memo lock: the memo header's next free block and the blocks after it,
//     held while a run of blocks is taken, and by a store from its first
//     memo until it ends, so that a failed store can give its blocks back.
//     The index lock: every node and header of the index file; keys change
//     only under it. A store keeps every lock it takes until its writes are
//     done or undone (d4write.cc).
//
// (3) Order. Table locks (file, append, record) come first, then the index
//     locks, then the memo lock: d4append takes append, the new record,
//     the indexes, then the memo lock when it has new memos; d4write takes
//     the record, the indexes, then the memo lock when a memo changed; with
//     the memo lock held a store waits for no other lock. d4lock_all takes
//     file, memo, indexes, which is safe because the engine's writers take
//     an index lock only while they hold a lock of the table, and the file
//     lock excludes them all. Index locks
//     are given up before waiting for another record (d4lock). A set of
//     locks (every index of a table, a group of records) is taken all or
//     nothing: one try each, and on a refusal everything taken is released
//     before waiting (d4lock_set), so no process waits while holding part
//     of a set. A set of one (a table with its production index only) is
//     waited for like any single lock.
//
// (4) What a process forgets when it takes a lock: whatever it read before
//     may be older than the previous holder's changes. Every lock and
//     unlock makes all read-ahead windows stale (file4lockf). The append
//     and file locks forget the cached record count and drop the cached
//     header block; the count is cached only while one of them is held (or
//     the file is exclusive). A
//     fresh record lock makes the next read of that record bypass the block
//     cache, and the copy read under the lock becomes record_old, from which
//     the memo block numbers are refreshed before a write
//     (d4validate_memo_ids). The memo lock drops the memo file's cached
//     blocks before the next free block is read. The index lock drops the
//     cached blocks and, when the change counter moved, every node buffer
//     of every tag (with the roots of the tags), and re-reads the file
//     length from which new nodes are taken (i4lock).
//
// (5) What a process leaves behind when it unlocks: everything it changed
//     is written before the bytes are released. The index's changed nodes,
//     roots and header, with the change counter raised by one for the
//     locked period, are written first (i4unlock); changes that could not
//     be written are forgotten, never written later.
//
// (6) Readers take no lock. They read the record count fresh on every
//     d4reccount and step over index entries of records beyond it (records
//     still being appended). Index readers notice a writer in two ways: the
//     change counter at offset 8 of the file, checked before a seek or a
//     move through the selected tag (i4version_check), and the consistency
//     checks on every node read (i4read_block: a non-root node without keys,
//     or a child whose last entry differs from its parent's entry). A node
//     that fails them means a writer is at work: the reader waits a second,
//     drops what it cached and starts again from the root (t4out_of_date),
//     or, stepping to a sibling, seeks its remembered key again
//     (t4sibling). A node that still fails after a minute is damage
//     ("Corrupt index file"). Before waiting the reader tests the index
//     lock: when nobody holds it, it retries at once, and a node that fails
//     again with the lock still free and the change counter unmoved is
//     damage at once (a writer died in the middle). Under the index lock,
//     and inside i4lock while it follows the change counter, no writer can
//     be at work: a node that fails is damage at once. A split of a shared
//     file keeps the root at its position (t4add.cc), so the root named by a
//     header is always a root.
//
// (7) One descriptor per file and process. POSIX locks belong to the process
//     and the file, and closing any descriptor of a file drops all of the
//     process's locks on it. So a file opened twice in one process shares
//     one descriptor (file4share.cc), closed when its last handle closes;
//     the two handles do not exclude each other, since locks never conflict
//     within one process.
//
// (8) Exclusive and read-only files are never locked, and an exclusive
//     index counts as locked: its nodes are never checked for writers. A
//     process that dies loses its locks with it, so no table stays locked.
#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

#include "code4.h"
#include "e4error.h"
#include "file4.h"
#include "u4util.h"

namespace {

const char *file4lock_name(const FILE4 *file) {
  return file->name != nullptr ? file->name : "Unknown Name";
}

// Any lock or unlock may order this process after another one's changes,
// so read-ahead windows filled before it are not used again (rule 4).
// The range is given from the start of the file, so no seek precedes the
// call; the locks are the same POSIX write locks lockf takes.
int file4lockf(FILE4 *file, int cmd, long pos, long len) {
  file4ahead_stale_all();
  struct flock range = {};
  range.l_type = static_cast<short>(cmd == F_ULOCK ? F_UNLCK : F_WRLCK);
  range.l_whence = SEEK_SET;
  range.l_start = pos;
  range.l_len = len;
  return fcntl(file->hand, cmd == F_LOCK ? F_SETLKW : F_SETLK, &range);
}

bool file4contended(int err) { return err == EACCES || err == EAGAIN || err == 0; }

}  // namespace

int file4lock(FILE4 *file, long pos, long len) {
  if (file->is_exclusive || file->is_read_only) return 0;  // rule 8
  CODE4 *c4 = file->code_base;
  if (c4->error_code < 0) return -1;
  int tries = c4->lock_attempts == 0 ? 1 : c4->lock_attempts;
  for (;;) {
    errno = 0;
    if (file4lockf(file, tries == -1 ? F_LOCK : F_TLOCK, pos, len) == 0) return 0;
    int err = errno;
    if (err == EINVAL) return 0;  // the file system has no locks
    if (err == EINTR) continue;
    if (!file4contended(err))
      return e4describe(c4, e4lock, file4lock_name(file), nullptr, nullptr);
    if (tries == 1) return r4locked;
    if (tries > 1) tries--;
    u4delay_sec();
  }
}

int file4unlock(FILE4 *file, long pos, long len) {
  if (file->is_exclusive || file->is_read_only) return 0;
  if (file4lockf(file, F_ULOCK, pos, len) == 0 || errno == EINVAL) return 0;
  return e4describe(file->code_base, e4unlock, file4lock_name(file), nullptr, nullptr);
}

int file4lock_held(FILE4 *file, long pos, long len) {
  struct flock range = {};
  range.l_type = F_WRLCK;
  range.l_whence = SEEK_SET;
  range.l_start = pos;
  range.l_len = len;
  if (fcntl(file->hand, F_GETLK, &range) != 0) return -1;
  return range.l_type == F_UNLCK ? 0 : 1;
}
