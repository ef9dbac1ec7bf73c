// Writing into participants' pipes and terminals, and the room broadcast.
#include "chat_pipe.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <vector>

#include "text_util.h"

namespace {

// A reader that goes away between our open and write must not end the
// writing process: the write then fails with EPIPE instead.
void ignore_sigpipe() {
  static const bool done = [] {
    signal(SIGPIPE, SIG_IGN);
    return true;
  }();
  (void)done;
}

// Opens path for writing without blocking and only if it has the wanted
// kind: a pipe for web participants; anything but a directory for terminals.
int open_for_talk(const std::string& path, int extra_flags, bool want_fifo) {
  ignore_sigpipe();
  int fd = open(path.c_str(), O_WRONLY | O_NONBLOCK | O_NOCTTY | extra_flags);
  if (fd < 0) return -1;
  struct stat st;
  if (fstat(fd, &st) != 0 || S_ISFIFO(st.st_mode) != want_fifo || S_ISDIR(st.st_mode)) {
    close(fd);
    return -1;
  }
  return fd;
}

}  // namespace

int talk_web(const std::string& pipe, const std::string& html) {
  int fd = open_for_talk(pipe, 0, true);
  if (fd < 0) return -1;
  ssize_t n = write(fd, html.data(), html.size());
  if (n == static_cast<ssize_t>(html.size())) n = write(fd, kScrollScript, strlen(kScrollScript));
  close(fd);
  return n < 0 ? -1 : 0;
}

int talk_serial(const std::string& device, const std::string& text) {
  // O_APPEND keeps a regular file standing in for a device from being overwritten.
  int fd = open_for_talk(device, O_APPEND, false);
  if (fd < 0) return -1;
  ssize_t n = Writen(fd, text.data(), text.size());
  close(fd);
  return n == static_cast<ssize_t>(text.size()) ? 0 : -1;
}

void send_end_marker(const std::string& pipe) {
  int fd = open_for_talk(pipe, 0, true);
  if (fd < 0) return;
  ssize_t ignored = write(fd, kEndMarker, strlen(kEndMarker));
  (void)ignored;
  close(fd);
}

void talk_to(const std::string& dir, int roomno, const UserRecord& user,
             const ChatMessage& message) {
  if (is_terminal(user)) {
    talk_serial(user.activity, message.plain);
  } else if (is_safe_name(user.userid)) {
    talk_web(pipe_path(dir, roomno, user.userid), message.html);
  }
}

void print_all(const std::string& dir, int roomno, const ChatMessage& message) {
  std::vector<std::string> names;
  room_entries(dir, roomno, &names);
  for (const std::string& name : names) {
    UserRecord user;
    if (read_user_record(user_file_path(dir, roomno, name), &user))
      talk_to(dir, roomno, user, message);
  }
}
