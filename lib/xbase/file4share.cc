// Descriptors shared by every handle of the same file in the process
// (rule 7 of file4lock.cc).
#include "file4share.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <vector>

namespace {

struct SharedFile {
  dev_t dev;
  ino_t ino;
  int fd;
  int access;  // O_RDONLY or O_RDWR
  int users;   // 0: kept open only while another descriptor of the file is
};

std::vector<SharedFile> g_files;

bool same_file(const SharedFile &a, const SharedFile &b) {
  return a.dev == b.dev && a.ino == b.ino;
}

}  // namespace

int file4share_open(const char *name, int flags, mode_t mode) {
  int access = flags & O_ACCMODE;
  struct stat st;
  if (!(flags & O_EXCL) && stat(name, &st) == 0) {
    for (SharedFile &f : g_files) {
      if (f.dev != st.st_dev || f.ino != st.st_ino || f.access != access || f.users == 0) continue;
      if ((flags & O_TRUNC) && ftruncate(f.fd, 0) < 0) return -1;
      f.users++;
      return f.fd;
    }
  }
  int fd = open(name, flags, mode);
  if (fd < 0) return -1;
  if (fstat(fd, &st) < 0) {
    close(fd);
    return -1;
  }
  g_files.push_back({st.st_dev, st.st_ino, fd, access, 1});
  return fd;
}

int file4share_close(int fd) {
  size_t at = 0;
  while (at < g_files.size() && g_files[at].fd != fd) at++;
  if (at == g_files.size()) return close(fd);
  SharedFile &file = g_files[at];
  if (--file.users > 0) return 0;
  for (const SharedFile &other : g_files)
    if (other.users > 0 && same_file(other, file)) return 0;  // closing would drop its locks
  // Nobody uses the file any more: close its descriptor and any kept open.
  const SharedFile closing = file;
  int rc = 0;
  for (size_t i = g_files.size(); i-- > 0;) {
    if (!same_file(g_files[i], closing)) continue;
    if (close(g_files[i].fd) < 0) rc = -1;
    g_files.erase(g_files.begin() + static_cast<long>(i));
  }
  return rc;
}
