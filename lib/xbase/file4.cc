// FILE4: opening, creating, reading, writing and closing engine files, with
// failures reported through the CODE4, temporary work files and whole-file
// replacement.
#include "file4.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "c4conv.h"
#include "code4.h"
#include "e4error.h"
#include "file4share.h"
#include "opt4.h"
#include "u4util.h"
#include "undo4.h"

namespace {

// Names are copied into a buffer of this size before being handed to the system, while the full
// name is the one kept in the FILE4 and used in reports.
constexpr unsigned file4system_name_max = 128;  // names handed to the system: 127 chars

// Error reports use this text when the FILE4 has no name.
const char *file4name_text(const FILE4 *file) {
  return file->name != nullptr ? file->name : "Unknown Name";
}

// The error of a failed write or length change: a full disk or a file at
// its size limit is told apart, so that a program can say so.
int file4write_error(int error) {
  // Reads errno, so it must run before any later call can change it; at both uses it is an
  // argument, evaluated before e4describe runs.
  return errno == ENOSPC || errno == EFBIG || errno == EDQUOT ? e4full : error;
}

// Zeroes every field and then sets the closed-state values: hand -1 makes file4close and
// file4flush return at once, and opt_write -1 follows the CODE4. code_base is kept so that a
// closed FILE4 can still report errors.
void file4reset(FILE4 *file, CODE4 *c4) {
  std::memset(file, 0, sizeof *file);
  file->hand = -1;
  file->code_base = c4;
  file->opt_write = -1;
}

// Open and create failures: an error with the file name, or the quiet code
// when the CODE4 setting says so.
int file4fail(CODE4 *c4, int error, int quiet, int report, const char *name) {
  // With reporting off, the quiet code is stored in error_code and returned without a message.
  if (!report) {
    c4->error_code = quiet;
    return quiet;
  }
  return e4describe(c4, error, "File Name:", name, nullptr);
}

// With copy_name 0 the FILE4 borrows the caller's name, which must outlive the file. Otherwise it
// owns a copy, which file4close frees. If that copy cannot be allocated, the descriptor is closed
// and the FILE4 is left closed. is_exclusive records the CODE4 setting at open time.
int file4attach(FILE4 *file, CODE4 *c4, int hand, const char *name,
                int copy_name, bool read_only) {
  file->hand = hand;
  file->is_read_only = read_only ? 1 : 0;
  file->is_exclusive = c4->exclusive ? 1 : 0;
  if (!copy_name) {
    file->name = const_cast<char *>(name);
    return 0;
  }
  size_t len = std::strlen(name);
  file->name = static_cast<char *>(u4alloc_er(c4, len + 1));
  if (file->name == nullptr) {
    file4share_close(hand);
    file->hand = -1;
    return e4memory;
  }
  std::memcpy(file->name, name, len + 1);
  file->do_alloc_free = 1;
  return 0;
}

// Resets first, so even a refused open leaves a closed FILE4. A leftover positive code from an
// earlier quiet failure is cleared so that it does not affect this call.
int file4begin(FILE4 *file, CODE4 *c4) {
  file4reset(file, c4);
  if (c4->error_code < 0) return -1;
  if (c4->error_code > 0) c4->error_code = 0;
  return 0;
}

}  // namespace

// Only a file registered through file4optimize goes through the cache, and only while a cache
// exists; all other files read and write the disk directly.
bool file4cached(const FILE4 *file) {
  return file->do_buffer && file->code_base->opt != nullptr;
}

// Loops because pread may return fewer bytes than asked, and retries after EINTR. End of file ends
// the loop early, so 100 bytes asked at 950 of a 1000-byte file return 50. Any other failure gives
// -1.
long file4read_disk(FILE4 *file, long pos, void *ptr, unsigned len) {
  char *out = static_cast<char *>(ptr);
  long done = 0;
  while (done < static_cast<long>(len)) {
    ssize_t n = pread(file->hand, out + done, len - done, pos + done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return -1;
    if (n == 0) break;
    done += n;
  }
  return done;
}

int file4write_disk(FILE4 *file, long pos, const void *ptr, unsigned len) {
  // Every read-ahead window goes stale before the bytes change, so no window can hand out data
  // from before this write.
  file4ahead_stale_all();
  const char *in = static_cast<const char *>(ptr);
  long done = 0;
  while (done < static_cast<long>(len)) {
    ssize_t n = pwrite(file->hand, in + done, len - done, pos + done);
    if (n < 0 && errno == EINTR) continue;
    if (n == 0) errno = ENOSPC;  // a file that takes no byte has no room left
    if (n <= 0) return -1;
    done += n;
  }
  return 0;
}

int file4open(FILE4 *file, CODE4 *c4, const char *name, int copy_name) {
  if (file4begin(file, c4) < 0) return -1;
  char system_name[file4system_name_max];
  u4ncpy(system_name, name, sizeof system_name);
  // O_CLOEXEC keeps the descriptor out of programs started by exec. A read-only CODE4 opens every
  // file read-only and marks it read-only.
  int hand = file4share_open(system_name, (c4->read_only ? O_RDONLY : O_RDWR) | O_CLOEXEC, 0);
  if (hand < 0) return file4fail(c4, e4open, r4no_open, c4->open_error, name);
  return file4attach(file, c4, hand, name, copy_name, c4->read_only != 0);
}

int file4create(FILE4 *file, CODE4 *c4, const char *name, int copy_name) {
  if (file4begin(file, c4) < 0) return -1;
  char system_name[file4system_name_max];
  u4ncpy(system_name, name, sizeof system_name);
  // With safety on, O_EXCL makes the create fail on an existing file instead of truncating it;
  // file4temp depends on this to see a name that is taken.
  int flags = O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC | (c4->safety ? O_EXCL : 0);
  int hand = file4share_open(system_name, flags, c4->exclusive ? 0600 : 0666);
  if (hand < 0) {
    // file4fail may change errno, and file4temp reads errno after a failure to decide whether to
    // retry.
    int saved_errno = errno;
    int rc = file4fail(c4, e4create, r4no_create, c4->create_error, name);
    errno = saved_errno;
    return rc;
  }
  return file4attach(file, c4, hand, name, copy_name, false);
}

// A closed file returns 0. The windows go stale, then the cache drops the file and unregisters it,
// all before the descriptor closes. A temporary file is unlinked while its name is still
// allocated. A cache failure does not stop the close; the last error described is returned.
int file4close(FILE4 *file) {
  if (file->hand < 0) return 0;
  CODE4 *c4 = file->code_base;
  int rc = 0;
  file4ahead_stale_all();
  if (file->do_buffer) {
    if (c4->opt != nullptr && opt4drop_file(c4->opt, file) < 0)
      rc = e4describe(c4, e4write, file4name_text(file), nullptr, nullptr);
    l4remove(&c4->opt_files, file);
  }
  if (file4share_close(file->hand) < 0)
    rc = e4describe(c4, e4close, file4name_text(file), nullptr, nullptr);
  if (file->is_temp && file->name != nullptr) unlink(file->name);
  if (file->do_alloc_free) u4free(file->name);
  file4reset(file, c4);
  return rc;
}

// Forces quiet create failures, O_EXCL and 0600 permissions, then restores all three settings. The
// name comes from the time modulo 10000, so a clock ending in 1234 gives TEMP1234.TMP. name_buf
// needs 13 bytes. Up to 100 tries are made, stopping at success or at any failure other than
// EEXIST.
int file4temp(FILE4 *file, CODE4 *c4, char *name_buf, int auto_remove) {
  if (c4->error_code < 0) return -1;
  int saved_create_error = c4->create_error;
  int saved_safety = c4->safety;
  int saved_exclusive = c4->exclusive;
  c4->create_error = 0;
  c4->safety = 1;
  c4->exclusive = 1;
  char name[16];
  int rc = -1;
  // The name is the time in seconds, so a name taken by another work file
  // is tried again in the next second. The first try does not wait: a build
  // that spools would otherwise stall half a second on average for nothing.
  for (int tries = 0; tries < 100; tries++) {
    if (tries > 0) u4delay_sec();
    std::snprintf(name, sizeof name, "TEMP%04ld.TMP",
                  static_cast<long>(time(nullptr) % 10000));
    rc = file4create(file, c4, name, 1);
    if (rc == 0 || errno != EEXIST) break;
  }
  c4->create_error = saved_create_error;
  c4->safety = saved_safety;
  c4->exclusive = saved_exclusive;
  if (rc != 0) {
    // A positive code left by the quiet failures is dropped, and one described error takes its
    // place.
    if (c4->error_code > 0) c4->error_code = 0;
    return e4describe(c4, e4create, "Temporary Working File", nullptr, nullptr);
  }
  file->is_temp = auto_remove ? 1 : 0;
  if (name_buf != nullptr) std::strcpy(name_buf, name);
  return 0;
}

unsigned file4read(FILE4 *file, long pos, void *ptr, unsigned len) {
  CODE4 *c4 = file->code_base;
  if (c4->error_code < 0) return 0;
  // A short count means end of file and is not an error here; a system read failure is described
  // and returns 0.
  if (file4cached(file)) return opt4read(c4->opt, file, pos, ptr, len);
  long n = file4read_disk(file, pos, ptr, len);
  if (n < 0) {
    e4describe(c4, e4read, file4name_text(file), nullptr, nullptr);
    return 0;
  }
  return static_cast<unsigned>(n);
}

// Any short read is an error: 512 bytes asked at 100 from a 400-byte file fail. An error already
// set during the read is returned as it is.
int file4read_all(FILE4 *file, long pos, void *ptr, unsigned len) {
  CODE4 *c4 = file->code_base;
  if (c4->error_code < 0) return -1;
  if (file4read(file, pos, ptr, len) != len) {
    if (c4->error_code < 0) return c4->error_code;
    return e4describe(c4, e4read, file4name_text(file), nullptr, nullptr);
  }
  return 0;
}

// Write-behind needs a nonzero mode and an exclusive file; opt_write -1 takes the CODE4's
// optimize_write.
static bool file4write_behind(const FILE4 *file) {
  int mode = file->opt_write == -1 ? file->code_base->optimize_write : file->opt_write;
  return mode != 0 && file->is_exclusive;
}

int file4write(FILE4 *file, long pos, const void *ptr, unsigned len) {
  CODE4 *c4 = file->code_base;
  if (c4->error_code < 0) return -1;
  if (file->is_read_only)
    return e4describe(c4, e4parm, "Attempt to write to a read-only file",
                      file4name_text(file), nullptr);
  // Undo is given the range before any byte changes, and a refusal stops the write.
  if (undo4before_write(file, pos, len) < 0) return -1;
  file4ahead_stale_all();
  int rc = file4cached(file)
               ? opt4write(c4->opt, file, pos, ptr, len, file4write_behind(file))
               : file4write_disk(file, pos, ptr, len);
  if (rc < 0)
    return e4describe(c4, file4write_error(e4write), file4name_text(file), nullptr, nullptr);
  // With write_through set, every write is followed by a flush and returns its result.
  if (c4->write_through) return file4flush(file);
  return 0;
}

long file4len(FILE4 *file) {
  CODE4 *c4 = file->code_base;
  if (c4->error_code < 0) return -1;
  struct stat st;
  if (fstat(file->hand, &st) < 0)
    return e4describe(c4, e4len, file4name_text(file), nullptr, nullptr);
  long len = static_cast<long>(st.st_size);
  // The cache is given the on-disk size and its answer is returned.
  return file4cached(file) ? opt4len(c4->opt, file, len) : len;
}

int file4len_set(FILE4 *file, long len) {
  CODE4 *c4 = file->code_base;
  if (c4->error_code < 0) return -1;
  if (file->is_read_only)
    return e4describe(c4, e4parm, "Attempt to change file length of a read-only file",
                      file4name_text(file), nullptr);
  file4ahead_stale_all();
  // The cache learns the new length before the file is truncated.
  if (file4cached(file)) opt4len_set(c4->opt, file, len);
  if (ftruncate(file->hand, len) < 0)
    return e4describe(c4, file4write_error(e4len_set), file4name_text(file), nullptr, nullptr);
  return 0;
}

// Writes held blocks and asks the system to commit the file. An fsync is
// used rather than closing a duplicate descriptor: closing any descriptor of
// a file releases every lock this process holds on it.
int file4flush(FILE4 *file) {
  // EINVAL and EROFS from fsync are not failures. If an error was already pending, error_code is
  // set back to it after the failure is described.
  if (file->hand < 0) return 0;
  CODE4 *c4 = file->code_base;
  int saved = c4->error_code;
  bool failed = file4cached(file) && opt4flush_file(c4->opt, file) < 0;
  if (fsync(file->hand) < 0 && errno != EINVAL && errno != EROFS) failed = true;
  if (!failed) return 0;
  int rc = e4describe(c4, e4opt_flush, file4name_text(file), nullptr, nullptr);
  if (saved < 0) c4->error_code = saved;
  return rc;
}

// Drops the file's cached blocks so that later reads reach the disk; a failed drop is reported as
// e4write, as in file4close.
int file4refresh(FILE4 *file) {
  CODE4 *c4 = file->code_base;
  file4ahead_stale_all();
  if (!file4cached(file)) return 0;
  if (opt4drop_file(c4->opt, file) < 0)
    return e4describe(c4, e4write, file4name_text(file), nullptr, nullptr);
  return 0;
}

// Copies in 32 KiB chunks through file4write, so undo, the cache and the read-only check all
// apply; 70000 bytes go as 32768, 32768 and 4464. Setting the length afterwards cuts a longer keep
// down to size. from is closed only on success.
int file4replace(FILE4 *keep, FILE4 *from) {
  CODE4 *c4 = keep->code_base;
  if (c4->error_code < 0) return -1;
  if (keep->is_read_only)
    return e4describe(c4, e4parm, "Attempt to replace to a read-only file",
                      file4name_text(keep), nullptr);
  long len = file4len(from);
  if (len < 0) return -1;
  char buf[32768];
  for (long pos = 0; pos < len;) {
    unsigned chunk = len - pos < static_cast<long>(sizeof buf)
                         ? static_cast<unsigned>(len - pos)
                         : static_cast<unsigned>(sizeof buf);
    if (file4read_all(from, pos, buf, chunk) < 0) return -1;
    if (file4write(keep, pos, buf, chunk) < 0) return -1;
    pos += chunk;
  }
  if (file4len_set(keep, len) < 0) return -1;
  return file4close(from);
}

int file4seq_read_init(FILE4SEQ_READ *seq, FILE4 *file, long start, void *buf,
                       unsigned size) {
  // buf belongs to the caller and must stay valid while seq is in use; nothing is read until the
  // first file4seq_read.
  seq->file = file;
  seq->pos = start;
  seq->buffer = static_cast<char *>(buf);
  seq->total = size;
  seq->working = seq->avail = 0;
  return 0;
}

// Hands out buffered bytes in order; working - avail is the offset of the next unread byte. When
// the buffer is empty and the rest of the request is at least the buffer size, the read goes
// straight into the caller's memory. End of file returns fewer bytes.
unsigned file4seq_read(FILE4SEQ_READ *seq, void *ptr, unsigned len) {
  char *out = static_cast<char *>(ptr);
  unsigned done = 0;
  while (done < len) {
    if (seq->avail == 0) {
      if (len - done >= seq->total) {  // large reads bypass the buffer
        unsigned n = file4read(seq->file, seq->pos, out + done, len - done);
        seq->pos += n;
        return done + n;
      }
      seq->working = seq->avail = file4read(seq->file, seq->pos, seq->buffer, seq->total);
      seq->pos += seq->working;
      if (seq->avail == 0) break;
    }
    unsigned take = len - done < seq->avail ? len - done : seq->avail;
    std::memcpy(out + done, seq->buffer + (seq->working - seq->avail), take);
    seq->avail -= take;
    done += take;
  }
  return done;
}

int file4seq_read_all(FILE4SEQ_READ *seq, void *ptr, unsigned len) {
  CODE4 *c4 = seq->file->code_base;
  // A short read is an error; a code already set during the read is returned as it is.
  if (file4seq_read(seq, ptr, len) == len) return 0;
  if (c4->error_code < 0) return c4->error_code;
  return e4describe(c4, e4read, file4name_text(seq->file), nullptr, nullptr);
}

int file4seq_write_init(FILE4SEQ_WRITE *seq, FILE4 *file, long start,
                        void *buf, unsigned size) {
  seq->file = file;
  seq->pos = start;
  seq->buffer = static_cast<char *>(buf);
  seq->total = size;
  seq->working = 0;
  return 0;
}

int file4seq_write_flush(FILE4SEQ_WRITE *seq) {
  if (seq->working == 0) return 0;
  // The position advances and the buffer empties even when the write fails; the write's result is
  // returned.
  int rc = file4write(seq->file, seq->pos, seq->buffer, seq->working);
  seq->pos += seq->working;
  seq->working = 0;
  return rc;
}

// A request that does not fit flushes the buffer first, so bytes reach the file in order. After
// that, a request of at least the buffer size is written directly. With a total of 4096 and 4000
// buffered, 200 bytes flush the 4000 and then buffer the 200, while 96 bytes fill the buffer
// exactly.
int file4seq_write(FILE4SEQ_WRITE *seq, const void *ptr, unsigned len) {
  if (seq->working + len > seq->total) {
    if (file4seq_write_flush(seq) < 0) return -1;
    if (len >= seq->total) {
      int rc = file4write(seq->file, seq->pos, ptr, len);
      seq->pos += len;
      return rc;
    }
  }
  std::memcpy(seq->buffer + seq->working, ptr, len);
  seq->working += len;
  return 0;
}

int file4seq_write_repeat(FILE4SEQ_WRITE *seq, long count, char ch) {
  char fill[512];
  std::memset(fill, ch, sizeof fill);
  // Writes in chunks of up to 512 bytes; a count of 0 or less writes nothing.
  while (count > 0) {
    unsigned n = count < static_cast<long>(sizeof fill) ? static_cast<unsigned>(count)
                                                        : static_cast<unsigned>(sizeof fill);
    if (file4seq_write(seq, fill, n) < 0) return -1;
    count -= n;
  }
  return 0;
}

// opt_type is always recorded. A flag of -1 caches only an exclusive or read-only file. Turning
// caching off refreshes first, so the cache lets go of the file's blocks before it is
// unregistered, and the refresh result is returned.
int file4optimize(FILE4 *file, int opt_flag, int file_type) {
  CODE4 *c4 = file->code_base;
  file->opt_type = file_type;
  bool want = opt_flag > 0 || (opt_flag < 0 && (file->is_exclusive || file->is_read_only));
  if (want && !file->do_buffer) {
    file->do_buffer = 1;
    l4add(&c4->opt_files, file);
  } else if (!want && file->do_buffer) {
    int rc = file4refresh(file);
    l4remove(&c4->opt_files, file);
    file->do_buffer = 0;
    return rc;
  }
  return 0;
}

int file4optimize_write(FILE4 *file, int opt_flag) {
  file->opt_write = opt_flag;
  CODE4 *c4 = file->code_base;
  // Whenever the new setting leaves a cached file without write-behind, the cache flushes the
  // file's blocks at once.
  if (!file4write_behind(file) && file4cached(file) && opt4flush_file(c4->opt, file) < 0)
    return e4describe(c4, e4write, file4name_text(file), nullptr, nullptr);
  return 0;
}
