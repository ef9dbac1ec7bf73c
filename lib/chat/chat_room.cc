// Room creation and entry through exclusive file creation.
#include "chat_room.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

#include "chat_key.h"

#include "text_util.h"

namespace {

// Creates path exclusively (0660) holding text, whole from the moment it
// appears: the text is written to a scratch file in scratch_dir first and
// then linked into place, which fails if path exists. A reader never finds
// the file empty or half written, so a participant who is still joining is
// not judged idle and removed by a concurrent message or room list.
// -1 when the file exists or cannot be made; 0 when made.
int create_exclusive(const std::string& path, const std::string& text,
                     const std::string& scratch_dir, bool* existed) {
  *existed = false;
  const std::string scratch = scratch_dir + "/.new-" + std::to_string(getpid());
  int fd = open(scratch.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0660);
  if (fd < 0) return -1;
  ssize_t n = Writen(fd, text.data(), text.size());
  close(fd);
  int made = -1;
  if (n == static_cast<ssize_t>(text.size())) {
    made = link(scratch.c_str(), path.c_str());
    *existed = made != 0 && errno == EEXIST;
  }
  unlink(scratch.c_str());
  return made == 0 ? 0 : -1;
}

}  // namespace

int create_room(const std::string& dir, const RoomHeader& header) {
  const std::string text = format_room_header(header);
  for (int roomno = 1; roomno <= maxroom; ++roomno) {
    bool existed = false;
    if (create_exclusive(room_header_path(dir, roomno), text, dir, &existed) == 0) return roomno;
    if (!existed) return -1;
  }
  return 0;
}

int count_participants(const std::string& dir, int roomno) {
  std::vector<std::string> names;
  room_entries(dir, roomno, &names);
  int count = 0;
  for (const std::string& name : names) {
    UserRecord user;
    if (read_user_record(user_file_path(dir, roomno, name), &user)) ++count;
  }
  return count;
}

EnterResult enter_room_files(const std::string& dir, int roomno, const UserRecord& user,
                             const std::string& secret, int capacity) {
  mkdir(room_dir_path(dir, roomno).c_str(), 0770);
  mkdir(fifo_dir_path(dir, roomno).c_str(), 0770);
  if (count_participants(dir, roomno) >= capacity) return EnterResult::kFull;
  const std::string user_file = user_file_path(dir, roomno, user.userid);
  bool existed = false;
  if (create_exclusive(user_file, format_user_record(user), fifo_dir_path(dir, roomno), &existed) != 0)
    return existed ? EnterResult::kAlreadyIn : EnterResult::kNoUserFile;
  // Joins at the same moment all count themselves: whoever finds the room
  // over its size steps back.
  if (count_participants(dir, roomno) > capacity) {
    unlink(user_file.c_str());
    return EnterResult::kFull;
  }
  const std::string pipe = pipe_path(dir, roomno, user.userid);
  struct stat st;
  if (lstat(pipe.c_str(), &st) != 0 && mkfifo(pipe.c_str(), 0660) != 0) {
    unlink(user_file.c_str());
    return EnterResult::kNoPipe;
  }
  if (!secret.empty() && !store_key(dir, roomno, user.userid, secret)) {
    unlink(user_file.c_str());
    return EnterResult::kNoKey;
  }
  return EnterResult::kEntered;
}

void remove_participant(const std::string& dir, int roomno, const std::string& userid) {
  unlink(user_file_path(dir, roomno, userid).c_str());
  unlink(pipe_path(dir, roomno, userid).c_str());
  remove_key(dir, roomno, userid);
}
