// File names: extension, directory part and base name of a path, and small
// file system helpers.
#include "u4util.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <unistd.h>

namespace {

// Index of the '.' that starts name's extension, or -1: the last '.' after
// the last '/'.
int u4ext_dot(const char *name) {
  // Searches for the dot only after the last slash, so a dot in a directory name is ignored:
  // "dir.x/t" gives -1 and "a/b.dbf" gives 3.
  const char *slash = std::strrchr(name, '/');
  const char *dot = std::strrchr(slash != nullptr ? slash : name, '.');
  return dot == nullptr ? -1 : static_cast<int>(dot - name);
}

// Offset of the base name: just past the last '/', or 0 when there is none; "a/b.dbf" gives 2.
int u4base_start(const char *name) {
  const char *slash = std::strrchr(name, '/');
  return slash == nullptr ? 0 : static_cast<int>(slash - name) + 1;
}

// Copies at most size - 1 bytes and always terminates when size is positive; a negative len yields
// an empty string, and memmove lets from lie inside result.
void u4copy_range(char *result, int size, const char *from, int len) {
  if (size <= 0) return;
  if (len > size - 1) len = size - 1;
  if (len < 0) len = 0;
  std::memmove(result, from, len);
  result[len] = '\0';
}

long delays = 0;  // calls of u4delay_sec

}  // namespace

// Trailing blanks are cut in place first; with replace the new extension is written over the old
// one from its dot, so "t.dbf" with "cdx" becomes "t.cdx".
int u4name_ext(char *name, int size, const char *ext, int replace) {
  int len = static_cast<int>(std::strlen(name));
  while (len > 0 && name[len - 1] == ' ') name[--len] = '\0';
  int dot = u4ext_dot(name);
  if (dot >= 0 && !replace) return 0;
  if (ext[0] == '.') ext++;
  int at = dot >= 0 ? dot : len;
  int ext_len = static_cast<int>(std::strlen(ext));
  // Room for the name, the dot, the extension and the terminator: "abc" plus "dbf" needs 3 + 1 + 3
  // + 1 = 8 bytes.
  if (at + 1 + ext_len + 1 > size) return -1;
  name[at] = '.';
  std::memcpy(name + at + 1, ext, ext_len + 1);
  return 0;
}

// Without keep_path and keep_ext, "dir/t.dbf" gives "t"; without only keep_ext, "dir/t".
void u4name_piece(char *result, int size, const char *name, int keep_path,
                  int keep_ext) {
  int start = keep_path ? 0 : u4base_start(name);
  int end = static_cast<int>(std::strlen(name));
  int dot = u4ext_dot(name);
  if (!keep_ext && dot >= 0) end = dot;
  u4copy_range(result, size, name + start, end - start);
}

void u4name_path(char *result, int size, const char *name) {
  u4copy_range(result, size, name, u4base_start(name));
}

int u4name_ret_ext(char *result, int size, const char *name) {
  int dot = u4ext_dot(name);
  if (dot < 0) {
    u4copy_range(result, size, name, 0);
    return 0;
  }
  u4copy_range(result, size, name + dot + 1, static_cast<int>(std::strlen(name + dot + 1)));
  return static_cast<int>(std::strlen(result));
}

// Slashes are trimmed from the end of dir and the start of name so exactly one separates them; dir
// "/" still yields "/name", and an empty dir yields name alone.
void u4name_make(char *result, int size, const char *dir, const char *name) {
  int dir_len = static_cast<int>(std::strlen(dir));
  while (dir_len > 0 && dir[dir_len - 1] == '/') dir_len--;
  if (dir_len > 0 || dir[0] == '/') {
    while (*name == '/') name++;
    std::snprintf(result, size, "%.*s/%s", dir_len, dir, name);
  } else {
    std::snprintf(result, size, "%s", name);
  }
}

int u4name_char(unsigned char c) {
  // The c != 0 test is needed because strchr finds the terminator when asked for 0.
  return std::isalnum(c) || c >= 0x80 || (c != 0 && std::strchr("_-.~", c) != nullptr);
}

int u4remove(const char *name) { return unlink(name) == 0 ? 0 : -1; }

int u4rename(const char *old_name, const char *new_name) {
  return std::rename(old_name, new_name) == 0 ? 0 : -1;
}

long u4delay_count(void) { return delays; }

// Sleeps in 20 ms steps until time() changes, so the wait lasts from just over nothing to about
// one second.
void u4delay_sec(void) {
  delays++;
  time_t start = time(nullptr);
  const struct timespec poll = {0, 20 * 1000 * 1000};
  while (time(nullptr) == start) nanosleep(&poll, nullptr);
}
