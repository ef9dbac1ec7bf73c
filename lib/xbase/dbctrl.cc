// The database access wrapper shared by the data programs.
#include "dbctrl.h"

#include <fcntl.h>
#include <strings.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "t4tag.h"

CODE4 cb;

namespace {

bool directory_exists(const char *directory) {
  struct stat st;
  return stat(directory, &st) == 0 && S_ISDIR(st.st_mode);
}

// Whether every tag of the list is open on the table.
bool has_tags(DATA4 *data, const TAG4INFO *tags) {
  for (const TAG4INFO *wanted = tags; wanted != nullptr && wanted->name != nullptr; ++wanted) {
    TAG4 *tag = d4tag_next(data, nullptr);
    while (tag != nullptr && strcasecmp(t4alias(tag), wanted->name) != 0)
      tag = d4tag_next(data, tag);
    if (tag == nullptr) return false;
  }
  return true;
}

// The table when it opens whole, with every tag of tags; otherwise nothing
// is left open, recorded or printed.
DATA4 *open_whole(const std::string &path, const TAG4INFO *tags) {
  int error_off = cb.error_off;
  cb.error_off = 1;
  DATA4 *data = d4open(&cb, path.c_str());
  cb.error_off = error_off;
  if (data != nullptr && has_tags(data, tags)) return data;
  if (data != nullptr) d4close(data);
  e4set(&cb, 0);
  return nullptr;
}

// An exclusive lock on a data directory, held while a table in it is
// created: a process that opens the table in the middle of its creation
// (the data file written, the memo file or index not yet) waits for it and
// opens it again. Without the lock (a directory that cannot be opened) the
// open goes ahead as before.
class CreationLock {
 public:
  explicit CreationLock(const char *directory)
      : fd_(open(directory, O_RDONLY | O_DIRECTORY | O_CLOEXEC)) {
    if (fd_ >= 0) flock(fd_, LOCK_EX);
  }
  ~CreationLock() {
    if (fd_ >= 0) close(fd_);  // releases the lock
  }
  CreationLock(const CreationLock &) = delete;
  CreationLock &operator=(const CreationLock &) = delete;

 private:
  int fd_;
};

}  // namespace

int dbSettings(CODE4 *c4) {
  int rc = d4init(c4);
  c4->safety = 1;
  c4->auto_open = 1;
  c4->open_error = 0;
  c4->create_error = 0;
  c4->exclusive = 0;
  c4->read_only = 0;
  c4->read_lock = 0;
  c4->lock_attempts = -1;
  c4->default_unique_error = e4unique;
  return rc;
}

DATA4 *dbOpen(const char *directory, const char *name, const FIELD4INFO *fields,
              const TAG4INFO *tags) {
  if (!directory_exists(directory)) {
    if (mkdir(directory, 0755) == 0) {
      chmod(directory, 0755);  // whatever the process's umask
    } else if (!directory_exists(directory)) {  // not made by another process meanwhile
      return nullptr;
    }
  }
  std::string path = std::string(directory) + "/" + name;
  if (DATA4 *data = open_whole(path, tags)) return data;
  // Missing, being created, or damaged: under the lock a table is either
  // whole or not there, and only one process creates it.
  CreationLock lock(directory);
  DATA4 *data = d4open(&cb, path.c_str());
  if (data != nullptr || fields == nullptr) return data;
  if (cb.error_code < 0) return nullptr;
  return d4create(&cb, path.c_str(), fields, tags);
}

void dbFinish(void) {
  d4close_all(&cb);
  d4init_undo(&cb);
  mem4reset();
}

long CountRec(TAG4 *tag) {
  long count = t4count(tag);
  if (count < 0) return 0;
  return count == 0 ? -99 : count;
}
