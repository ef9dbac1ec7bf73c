// Paths, safe names and the backquote record format of the chat files.
#include "chat_files.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "text_util.h"

const char kOpenPublic[] = "공  개";
const char kOpenPrivate[] = "비공개";

// A name is accepted only as one path component inside a room directory: non-empty, at most
// kFieldMax bytes, no leading dot, no "..", no slash, backslash or NUL. It also may not be "FiFo",
// which would collide with the pipe directory that fifo_dir_path puts in every room.
bool is_safe_name(std::string_view name) {
  if (name.empty() || name.size() > static_cast<size_t>(kFieldMax)) return false;
  if (name[0] == '.' || name == "FiFo") return false;
  if (name.find("..") != std::string_view::npos) return false;
  for (char c : name) {
    if (c == '/' || c == '\\' || c == '\0') return false;
  }
  return true;
}

std::string room_header_path(const std::string& dir, int roomno) {
  return dir + "/chat" + std::to_string(roomno);
}

std::string room_dir_path(const std::string& dir, int roomno) {
  return dir + "/room" + std::to_string(roomno);
}

std::string fifo_dir_path(const std::string& dir, int roomno) {
  return room_dir_path(dir, roomno) + "/FiFo";
}

std::string user_file_path(const std::string& dir, int roomno, const std::string& userid) {
  return room_dir_path(dir, roomno) + "/" + userid;
}

std::string pipe_path(const std::string& dir, int roomno, const std::string& userid) {
  return fifo_dir_path(dir, roomno) + "/" + userid;
}

// Each field ends at a backquote, and text after the last backquote is dropped. Fields a short
// line lacks stay empty, so the result always has nfields entries, each cut to kFieldMax bytes.
// Example: "a`b`" with nfields 3 gives "a", "b", "".
std::vector<std::string> split_record(std::string_view line, int nfields) {
  std::vector<std::string> fields(static_cast<size_t>(nfields));
  size_t start = 0;
  for (int i = 0; i < nfields; ++i) {
    size_t end = line.find('`', start);
    if (end == std::string_view::npos) break;
    fields[static_cast<size_t>(i)] =
        std::string(line.substr(start, std::min<size_t>(end - start, kFieldMax)));
    start = end + 1;
  }
  return fields;
}

bool read_record(const std::string& path, int nfields, std::vector<std::string>* fields) {
  // O_NONBLOCK keeps open from blocking when the path names a FIFO with no writer; fstat then
  // turns away anything that is not a regular file.
  int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat st;
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    close(fd);
    return false;
  }
  char line[kLineMax];
  // Only the first kLineMax bytes are read. An empty or failed read leaves text empty, so the call
  // still returns true with nfields empty fields.
  ssize_t got = Readn(fd, line, sizeof line);
  close(fd);
  std::string_view text(line, got > 0 ? static_cast<size_t>(got) : 0);
  text = text.substr(0, text.find('\n'));  // the first line; its LF holds no field
  // Cutting at a NUL keeps bytes after an embedded NUL out of the last field.
  text = text.substr(0, text.find('\0'));
  *fields = split_record(text, nfields);
  return true;
}

// Dropping backquotes, line ends and NULs keeps a value from adding fields or lines to a record.
// The resize shortens the string to the NUL that CutHan leaves.
std::string record_field(std::string_view text) {
  std::string field;
  for (char c : text) {
    if (c != '`' && c != '\r' && c != '\n' && c != '\0') field += c;
  }
  CutHan(field.data(), kFieldMax);
  field.resize(strlen(field.c_str()));
  return field;
}

// Every field, the last one too, is followed by a backquote, which split_record needs in order to
// see it.
std::string format_record(const std::vector<std::string>& fields) {
  std::string record;
  for (const std::string& field : fields) record += record_field(field) + "`";
  return record;
}

bool read_room_header(const std::string& path, RoomHeader* header) {
  std::vector<std::string> f;
  if (!read_record(path, 5, &f)) return false;
  *header = RoomHeader{f[0], f[1], f[2], f[3], atoi(f[4].c_str())};
  return true;
}

std::string format_room_header(const RoomHeader& header) {
  return format_record({header.creator, header.openness, header.name, header.password,
                        std::to_string(header.maxuser)});
}

bool read_user_record(const std::string& path, UserRecord* user) {
  std::vector<std::string> f;
  if (!read_record(path, 4, &f)) return false;
  *user = UserRecord{f[0], f[1], f[2], f[3]};
  return true;
}

std::string format_user_record(const UserRecord& user) {
  return format_record({user.userid, user.activity, user.display_name, user.chat_name});
}

UserRecord web_user(const std::string& userid, time_t now, const std::string& display_name,
                    const std::string& chat_name) {
  // A web user's activity field holds a time in seconds, while is_terminal treats one that starts
  // with "/" as a terminal user.
  return UserRecord{userid, std::to_string(static_cast<long long>(now)), display_name, chat_name};
}

bool is_terminal(const UserRecord& user) {
  return !user.activity.empty() && user.activity[0] == '/';
}

// Terminal users are never idle. A web user is idle once more than kIdleSeconds have passed since
// the stored time; a non-numeric time reads as 0.
bool is_idle(const UserRecord& user, time_t now) {
  if (is_terminal(user)) return false;
  return static_cast<long long>(now) - atoll(user.activity.c_str()) > kIdleSeconds;
}

namespace {

// lstat rather than stat, so a symbolic link is not taken as a regular file even when it points to
// one.
bool is_regular(const std::string& path) {
  struct stat st;
  return lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

}  // namespace

// The names come in readdir's unsorted order. False is returned only when the room directory
// cannot be opened, with names left empty.
bool room_entries(const std::string& dir, int roomno, std::vector<std::string>* names) {
  names->clear();
  const std::string room = room_dir_path(dir, roomno);
  DIR* d = opendir(room.c_str());
  if (d == nullptr) return false;
  while (const dirent* e = readdir(d)) {
    if (strcmp(e->d_name, ".") == 0 || strcmp(e->d_name, "..") == 0 ||
        strcmp(e->d_name, "FiFo") == 0)
      continue;
    // Only a regular file is a participant's record: a directory or
    // anything else made in the room is not someone to list or remove.
    if (e->d_type != DT_REG && !(e->d_type == DT_UNKNOWN && is_regular(room + "/" + e->d_name)))
      continue;
    names->push_back(e->d_name);
  }
  closedir(d);
  return true;
}
