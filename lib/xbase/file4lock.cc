// Byte-range locks through lockf: the multi-user protocol of the engine.
// A lock request that another process holds is retried once a second for
// the CODE4's lock attempts (-1 waits in the kernel until granted).
#include <cerrno>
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
// so read-ahead windows filled before it are not used again.
int file4lockf(FILE4 *file, int cmd, long pos, long len) {
  file4ahead_stale_all();
  if (lseek(file->hand, pos, SEEK_SET) < 0) return -1;
  return lockf(file->hand, cmd, len);
}

bool file4contended(int err) { return err == EACCES || err == EAGAIN || err == 0; }

}  // namespace

int file4lock(FILE4 *file, long pos, long len) {
  if (file->is_exclusive || file->is_read_only) return 0;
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
