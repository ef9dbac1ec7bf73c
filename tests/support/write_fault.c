// write_fault: a preloaded library (LD_PRELOAD) that counts the calls which
// change files below one directory and, at a chosen call, kills the process
// or makes the call fail. Tests use it to stop a store at every step.
//
// Counted calls, on files below WRITE_FAULT_DIR: write, pwrite, pwrite64,
// writev, pwritev, ftruncate, ftruncate64, fallocate, rename, renameat,
// renameat2, unlink, unlinkat, an open with O_TRUNC of a file that is not
// empty, and the writes of a stream opened for writing by fopen (the library hands out its own stream so that those
// writes pass through it: glibc's stdio would call the system directly).
// A descriptor's path comes from /proc/self/fd; a path argument is made
// absolute against the working directory, its directory part resolved.
//
// Environment:
//   WRITE_FAULT_DIR=/abs/dir  only files below it count; unset = do nothing
//   WRITE_FAULT_AT=n          act on the n-th counted call (1-based);
//                             unset or 0 = count only
//   WRITE_FAULT_DO=what       (SIGKILL when unset)
//                             SIGTERM, SIGKILL, SIGHUP, SIGINT, SIGPIPE:
//                               raise it just before the call; when the
//                               process holds (blocks) the signal, the call
//                               then runs as usual;
//                             ENOSPC, EFBIG, EIO: the call fails with it and
//                               changes nothing;
//                             pause: a tenth of a second passes before the
//                               call, which then runs as usual (a slow
//                               store, for other processes to meet half-way);
//                             short: a write writes half its bytes (a call
//                               that is not a write fails with ENOSPC)
//   WRITE_FAULT_STICKY=1      after a failing or short call, every later
//                             counted call that would make a file longer
//                             fails too (ENOSPC after "short"), as on a full
//                             disk; writes in place, shrinking and renames
//                             still work
//   WRITE_FAULT_LOG=/path     one line per counted call, appended:
//                             "<n> <call> <path> <offset> <length>" (offset
//                             -1: the descriptor's position). The number of
//                             lines is the count, also after a kill.
//
// The count is the process's own (a child starts again at 1).
// A test runs the store once with the log to learn the count, then once
// per n = 1..count with WRITE_FAULT_AT=n. A count of 0 means the library
// was not loaded: statically linked programs ignore LD_PRELOAD. Under
// AddressSanitizer set ASAN_OPTIONS=verify_asan_link_order=0.
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/uio.h>
#include <time.h>
#include <unistd.h>

typedef ssize_t (*write_fn)(int, const void *, size_t);
typedef ssize_t (*pwrite_fn)(int, const void *, size_t, off_t);
typedef ssize_t (*writev_fn)(int, const struct iovec *, int);
typedef ssize_t (*pwritev_fn)(int, const struct iovec *, int, off_t);
typedef int (*ftruncate_fn)(int, off_t);
typedef int (*fallocate_fn)(int, int, off_t, off_t);
typedef int (*rename_fn)(const char *, const char *);
typedef int (*renameat_fn)(int, const char *, int, const char *);
typedef int (*renameat2_fn)(int, const char *, int, const char *, unsigned);
typedef int (*unlink_fn)(const char *);
typedef int (*unlinkat_fn)(int, const char *, int);
typedef int (*open_fn)(const char *, int, ...);
typedef int (*openat_fn)(int, const char *, int, ...);
typedef FILE *(*fopen_fn)(const char *, const char *);

// The next definition of a symbol: libc's, or a sanitizer's interceptor.
#define REAL(name, type) ((type)real_symbol(#name))

static void *real_symbol(const char *name) { return dlsym(RTLD_NEXT, name); }

// Settings, read once.
static struct {
  int loaded;
  char dir[PATH_MAX];
  size_t dir_len;
  long at;
  int signal;      // 0 when the action is an error
  int error;       // errno to fail with (ENOSPC for "short" when sticky)
  int short_write;
  int pause;
  int sticky;
  const char *log;
} config;

static long calls;        // counted calls so far
static int disk_full;     // a sticky failure happened

static int signal_named(const char *name) {
  static const struct { const char *name; int number; } signals[] = {
      {"SIGTERM", SIGTERM}, {"SIGKILL", SIGKILL}, {"SIGHUP", SIGHUP},
      {"SIGINT", SIGINT},   {"SIGPIPE", SIGPIPE}};
  for (size_t i = 0; i < sizeof signals / sizeof signals[0]; i++)
    if (strcmp(name, signals[i].name) == 0) return signals[i].number;
  return 0;
}

static int error_named(const char *name) {
  if (strcmp(name, "ENOSPC") == 0) return ENOSPC;
  if (strcmp(name, "EFBIG") == 0) return EFBIG;
  if (strcmp(name, "EIO") == 0) return EIO;
  return 0;
}

static void load_config(void) {
  if (config.loaded) return;
  config.loaded = 1;
  const char *dir = getenv("WRITE_FAULT_DIR");
  if (dir == NULL || realpath(dir, config.dir) == NULL) {
    config.dir[0] = '\0';
    return;
  }
  config.dir_len = strlen(config.dir);
  const char *at = getenv("WRITE_FAULT_AT");
  config.at = at ? atol(at) : 0;
  const char *what = getenv("WRITE_FAULT_DO");
  if (what == NULL) what = "SIGKILL";
  config.signal = signal_named(what);
  config.short_write = strcmp(what, "short") == 0;
  config.pause = strcmp(what, "pause") == 0;
  config.error = config.short_write ? ENOSPC : error_named(what);
  if (config.signal == 0 && config.error == 0 && !config.pause) {
    fprintf(stderr, "write_fault: unknown WRITE_FAULT_DO=%s\n", what);
    abort();
  }
  const char *sticky = getenv("WRITE_FAULT_STICKY");
  config.sticky = sticky != NULL && strcmp(sticky, "1") == 0;
  config.log = getenv("WRITE_FAULT_LOG");
}

static int below_dir(const char *path) {
  return config.dir_len > 0 && strncmp(path, config.dir, config.dir_len) == 0 &&
         (path[config.dir_len] == '/' || path[config.dir_len] == '\0');
}

static int fd_path(int fd, char *out) {
  char link[64];
  snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
  ssize_t n = readlink(link, out, PATH_MAX - 1);
  if (n < 0) return -1;
  out[n] = '\0';
  return 0;
}

// The absolute path of `path` (relative to `dirfd`), its directory part
// resolved; the last part need not exist.
static int arg_path(int dirfd, const char *path, char *out) {
  char joined[PATH_MAX * 2];
  if (path[0] == '/') {
    snprintf(joined, sizeof joined, "%s", path);
  } else {
    char base[PATH_MAX];
    if (dirfd == AT_FDCWD ? getcwd(base, sizeof base) == NULL : fd_path(dirfd, base) < 0)
      return -1;
    snprintf(joined, sizeof joined, "%s/%s", base, path);
  }
  char *slash = strrchr(joined, '/');
  *slash = '\0';
  char parent[PATH_MAX];
  if (realpath(joined[0] ? joined : "/", parent) == NULL) return -1;
  int n = snprintf(out, PATH_MAX, "%s/%s", strcmp(parent, "/") == 0 ? "" : parent, slash + 1);
  return n < PATH_MAX ? 0 : -1;
}

static void log_call(const char *call, const char *path, long long offset, long long length) {
  if (config.log == NULL) return;
  int fd = REAL(open, open_fn)(config.log, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
  if (fd < 0) return;
  char line[PATH_MAX + 128];
  int n = snprintf(line, sizeof line, "%ld %s %s %lld %lld\n", calls, call, path, offset, length);
  if (n > (int)sizeof line - 1) n = sizeof line - 1;
  REAL(write, write_fn)(fd, line, (size_t)n);
  close(fd);
}

// What to do with a call on a file.
enum verdict { PERFORM, FAIL, SHORTEN };

// Counts a call on `path` and decides its fate. `grows` tells whether the
// call would make a file longer (for the sticky full disk).
static enum verdict judge(const char *call, const char *path, long long offset,
                          long long length, int grows) {
  load_config();
  if (!below_dir(path)) return PERFORM;
  calls++;
  log_call(call, path, offset, length);
  if (disk_full && grows) {
    errno = config.error;
    return FAIL;
  }
  if (config.at == 0 || calls != config.at) return PERFORM;
  if (config.pause) {
    const struct timespec tenth = {0, 100000000};
    nanosleep(&tenth, NULL);
    return PERFORM;
  }
  if (config.signal != 0) {
    raise(config.signal);  // returns only when the signal is held or ignored
    return PERFORM;
  }
  if (config.sticky) disk_full = 1;
  if (config.short_write && length > 1) return SHORTEN;
  errno = config.error;
  return FAIL;
}

static enum verdict judge_fd(const char *call, int fd, long long offset, long long length) {
  load_config();
  if (config.dir_len == 0) return PERFORM;
  char path[PATH_MAX];
  if (fd_path(fd, path) < 0) return PERFORM;
  struct stat st;
  int grows = 1;
  if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
    long long end = offset >= 0 ? offset : (long long)lseek(fd, 0, SEEK_CUR);
    int appending = (fcntl(fd, F_GETFL) & O_APPEND) != 0;
    grows = appending || end + length > (long long)st.st_size;
  }
  return judge(call, path, offset, length, grows);
}

static enum verdict judge_path(const char *call, int dirfd, const char *name) {
  load_config();
  if (config.dir_len == 0) return PERFORM;
  char path[PATH_MAX];
  if (arg_path(dirfd, name, path) < 0) return PERFORM;
  return judge(call, path, -1, 0, 0);
}

ssize_t write(int fd, const void *buf, size_t count) {
  switch (judge_fd("write", fd, -1, (long long)count)) {
    case FAIL: return -1;
    case SHORTEN: count /= 2; break;
    case PERFORM: break;
  }
  return REAL(write, write_fn)(fd, buf, count);
}

static ssize_t counted_pwrite(const char *name, int fd, const void *buf, size_t count, off_t offset) {
  switch (judge_fd(name, fd, (long long)offset, (long long)count)) {
    case FAIL: return -1;
    case SHORTEN: count /= 2; break;
    case PERFORM: break;
  }
  return REAL(pwrite64, pwrite_fn)(fd, buf, count, offset);
}

ssize_t pwrite(int fd, const void *buf, size_t count, off_t offset) {
  return counted_pwrite("pwrite", fd, buf, count, offset);
}

ssize_t pwrite64(int fd, const void *buf, size_t count, off_t offset) {
  return counted_pwrite("pwrite", fd, buf, count, offset);
}

static long long iov_length(const struct iovec *iov, int count) {
  long long total = 0;
  for (int i = 0; i < count; i++) total += (long long)iov[i].iov_len;
  return total;
}

// The first `keep` bytes of a vector, as a shorter vector in `out`.
static int iov_prefix(const struct iovec *iov, int count, long long keep, struct iovec *out) {
  int n = 0;
  for (int i = 0; i < count && keep > 0; i++, n++) {
    out[n] = iov[i];
    if ((long long)out[n].iov_len > keep) out[n].iov_len = (size_t)keep;
    keep -= (long long)out[n].iov_len;
  }
  return n;
}

ssize_t writev(int fd, const struct iovec *iov, int iovcnt) {
  long long total = iov_length(iov, iovcnt);
  switch (judge_fd("writev", fd, -1, total)) {
    case FAIL: return -1;
    case SHORTEN: {
      struct iovec part[iovcnt > 0 ? iovcnt : 1];
      int n = iov_prefix(iov, iovcnt, total / 2, part);
      return REAL(writev, writev_fn)(fd, part, n);
    }
    case PERFORM: break;
  }
  return REAL(writev, writev_fn)(fd, iov, iovcnt);
}

ssize_t pwritev(int fd, const struct iovec *iov, int iovcnt, off_t offset) {
  long long total = iov_length(iov, iovcnt);
  switch (judge_fd("pwritev", fd, (long long)offset, total)) {
    case FAIL: return -1;
    case SHORTEN: {
      struct iovec part[iovcnt > 0 ? iovcnt : 1];
      int n = iov_prefix(iov, iovcnt, total / 2, part);
      return REAL(pwritev, pwritev_fn)(fd, part, n, offset);
    }
    case PERFORM: break;
  }
  return REAL(pwritev, pwritev_fn)(fd, iov, iovcnt, offset);
}

// A failed or shortened call that is no write: it fails with the error.
static int refused(enum verdict v) {
  if (v == PERFORM) return 0;
  errno = config.error;
  return 1;
}

static int counted_ftruncate(int fd, off_t length) {
  // The offset field carries the new length: only a longer file grows.
  if (refused(judge_fd("ftruncate", fd, (long long)length, 0))) return -1;
  return REAL(ftruncate64, ftruncate_fn)(fd, length);
}

int ftruncate(int fd, off_t length) { return counted_ftruncate(fd, length); }
int ftruncate64(int fd, off_t length) { return counted_ftruncate(fd, length); }

int fallocate(int fd, int mode, off_t offset, off_t len) {
  if (refused(judge_fd("fallocate", fd, (long long)offset, (long long)len))) return -1;
  return REAL(fallocate, fallocate_fn)(fd, mode, offset, len);
}

int rename(const char *from, const char *to) {
  if (refused(judge_path("rename", AT_FDCWD, to))) return -1;
  return REAL(rename, rename_fn)(from, to);
}

int renameat(int from_dir, const char *from, int to_dir, const char *to) {
  if (refused(judge_path("rename", to_dir, to))) return -1;
  return REAL(renameat, renameat_fn)(from_dir, from, to_dir, to);
}

int renameat2(int from_dir, const char *from, int to_dir, const char *to, unsigned flags) {
  if (refused(judge_path("rename", to_dir, to))) return -1;
  return REAL(renameat2, renameat2_fn)(from_dir, from, to_dir, to, flags);
}

int unlink(const char *path) {
  if (refused(judge_path("unlink", AT_FDCWD, path))) return -1;
  return REAL(unlink, unlink_fn)(path);
}

int unlinkat(int dirfd, const char *path, int flags) {
  if (refused(judge_path("unlink", dirfd, path))) return -1;
  return REAL(unlinkat, unlinkat_fn)(dirfd, path, flags);
}

// An open that empties an existing file counts as a write to it.
static int truncating_open_refused(int dirfd, const char *path, int flags) {
  if (!(flags & O_TRUNC) || (flags & O_ACCMODE) == O_RDONLY) return 0;
  struct stat st;
  if (fstatat(dirfd, path, &st, 0) != 0 || st.st_size == 0) return 0;
  return refused(judge_path("open-trunc", dirfd, path));
}

static mode_t open_mode(int flags, va_list args) {
  return (flags & (O_CREAT | O_TMPFILE)) ? (mode_t)va_arg(args, int) : 0;
}

int open(const char *path, int flags, ...) {
  va_list args;
  va_start(args, flags);
  mode_t mode = open_mode(flags, args);
  va_end(args);
  if (truncating_open_refused(AT_FDCWD, path, flags)) return -1;
  return REAL(open, open_fn)(path, flags, mode);
}

int open64(const char *path, int flags, ...) {
  va_list args;
  va_start(args, flags);
  mode_t mode = open_mode(flags, args);
  va_end(args);
  if (truncating_open_refused(AT_FDCWD, path, flags)) return -1;
  return REAL(open64, open_fn)(path, flags, mode);
}

int openat(int dirfd, const char *path, int flags, ...) {
  va_list args;
  va_start(args, flags);
  mode_t mode = open_mode(flags, args);
  va_end(args);
  if (truncating_open_refused(dirfd, path, flags)) return -1;
  return REAL(openat, openat_fn)(dirfd, path, flags, mode);
}

// Streams for writing: a stdio stream over the descriptor whose writes call
// the counted write above.
static ssize_t stream_read(void *cookie, char *buf, size_t size) {
  return read((int)(long)cookie, buf, size);
}

static ssize_t stream_write(void *cookie, const char *buf, size_t size) {
  ssize_t n = write((int)(long)cookie, buf, size);
  return n < 0 ? 0 : n;  // fopencookie: 0 is the error
}

static int stream_seek(void *cookie, off64_t *offset, int whence) {
  off64_t at = lseek64((int)(long)cookie, *offset, whence);
  if (at < 0) return -1;
  *offset = at;
  return 0;
}

static int stream_close(void *cookie) { return close((int)(long)cookie); }

static int stream_flags(const char *mode) {
  int flags;
  switch (mode[0]) {
    case 'w': flags = O_CREAT | O_TRUNC; break;
    case 'a': flags = O_CREAT | O_APPEND; break;
    default: flags = 0; break;
  }
  flags |= strchr(mode, '+') ? O_RDWR : (mode[0] == 'r' ? O_RDONLY : O_WRONLY);
  if (strchr(mode, 'x')) flags |= O_EXCL;
  if (strchr(mode, 'e')) flags |= O_CLOEXEC;
  return flags;
}

static FILE *counted_fopen(const char *path, const char *mode, const char *real_name) {
  load_config();
  int flags = stream_flags(mode);
  if (config.dir_len == 0 || (flags & O_ACCMODE) == O_RDONLY)
    return ((fopen_fn)real_symbol(real_name))(path, mode);
  int fd = open(path, flags, 0666);
  if (fd < 0) return NULL;
  char resolved[PATH_MAX];
  if (fd_path(fd, resolved) < 0 || !below_dir(resolved)) return fdopen(fd, mode);
  cookie_io_functions_t io = {stream_read, stream_write, stream_seek, stream_close};
  FILE *stream = fopencookie((void *)(long)fd, mode, io);
  if (stream == NULL) close(fd);
  return stream;
}

FILE *fopen(const char *path, const char *mode) { return counted_fopen(path, mode, "fopen"); }
FILE *fopen64(const char *path, const char *mode) { return counted_fopen(path, mode, "fopen64"); }
