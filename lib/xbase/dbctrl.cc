// The database access wrapper shared by the data programs.
#include "dbctrl.h"

#include <sys/stat.h>

#include <string>

#include "t4tag.h"

CODE4 cb;

namespace {

bool directory_exists(const char *directory) {
  struct stat st;
  return stat(directory, &st) == 0 && S_ISDIR(st.st_mode);
}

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
    if (mkdir(directory, 0755) != 0) return nullptr;
    chmod(directory, 0755);  // whatever the process's umask
  }
  std::string path = std::string(directory) + "/" + name;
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
