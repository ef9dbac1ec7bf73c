// vistel.cgi: the message frame of the chat window. Keeps its response open
// and copies whatever arrives in the participant's pipe to the browser until
// the end marker arrives, 500 seconds pass without a message, the pipe is
// taken away, the browser is found gone, or the web server stops it; then it
// says goodbye and removes the participant's pipe, user file and key.
//
// A view serves only the browser that holds the participant's secret. It
// puts a pipe of its own in place of the participant's, so that a newer view
// of the same participant (a reloaded frame) takes the messages over: the
// older view then finds the pipe replaced and ends without reading from it
// and without removing anything.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>

#include "chat_files.h"
#include "chat_key.h"
#include "chat_room.h"
#include "qrequest.h"
#include "site.h"

namespace {

constexpr int kOpenTries = 100;      // looks for a missing pipe ...
constexpr int kOpenPauseMs = 100;    // ... this far apart: about ten seconds
constexpr int kCheckPauseMs = 1000;  // how often a quiet view checks its pipe
constexpr time_t kKeepAliveSeconds = 10;  // silence after which the browser is probed
constexpr char kKeepAlive[] = "<!-- -->\n";  // shown by no browser
constexpr size_t kReadSize = 1024;

std::string chatdir;    // the menu's data directory
int roomno = 0;
std::string viewer;     // the participant's user id
std::string dpath;      // his pipe
std::string user_path;  // his user file
int fd = -1;            // the pipe, open for reading
int keep_fd = -1;       // our own writer, so that a reader never sees end of file
struct stat opened;     // the pipe we hold, to tell it from a newer one

volatile sig_atomic_t stop_signal = 0;

void on_signal(int sig) { stop_signal = sig; }

// Hang-up, interrupt, quit, termination and the silence alarm end the view;
// they only set a flag, so that the leaving routine runs outside the handler.
void route_signals() {
  struct sigaction sa;
  memset(&sa, 0, sizeof sa);
  sa.sa_handler = on_signal;
  sigemptyset(&sa.sa_mask);
  for (int sig : {SIGHUP, SIGINT, SIGQUIT, SIGTERM, SIGALRM}) sigaction(sig, &sa, nullptr);
  signal(SIGPIPE, SIG_IGN);  // a closed response shows as a write error instead
}

// True while dpath still names the pipe we hold: a participant removed by
// the room list or by another request has had it unlinked.
bool pipe_is_ours() {
  struct stat now;
  return fd >= 0 && stat(dpath.c_str(), &now) == 0 && now.st_dev == opened.st_dev &&
         now.st_ino == opened.st_ino;
}

bool exists(const std::string& path) {
  struct stat st;
  return lstat(path.c_str(), &st) == 0;
}

// Waits for the participant's pipe, giving up after about ten seconds or as
// soon as he is no longer in the room.
bool wait_for_pipe() {
  for (int i = 0; i < kOpenTries && stop_signal == 0; ++i) {
    struct stat st;
    if (lstat(dpath.c_str(), &st) == 0) return S_ISFIFO(st.st_mode);
    if (!exists(user_path)) return false;
    poll(nullptr, 0, kOpenPauseMs);
  }
  return false;
}

// Makes a fresh pipe under a name no user id can have, opens it, and moves
// it over the participant's pipe: from then on every message for him comes
// here, and an earlier view holds a pipe that nobody writes to any more.
bool take_over_pipe() {
  const std::string fresh = fifo_dir_path(chatdir, roomno) + "/." + std::to_string(getpid());
  unlink(fresh.c_str());
  if (mkfifo(fresh.c_str(), 0660) != 0) return false;
  fd = open(fresh.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  keep_fd = open(fresh.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0 || keep_fd < 0 || fstat(fd, &opened) != 0 || rename(fresh.c_str(), dpath.c_str()) != 0) {
    unlink(fresh.c_str());
    return false;
  }
  return true;
}

bool open_pipe() { return wait_for_pipe() && take_over_pipe(); }

// The leaving routine: the farewell lines, then the participant's files
// go, unless they already belong to a newer stay of the same user id.
[[noreturn]] void time_out() {
  printf("<br><font color=#cf65d1 size=-1>대화방 연결을 종료합니다</font><br>\n");
  printf("<font color=#cf65d1 size=-1>'대화방 나감' 버튼을 눌러주세요 ...</font><br>\n");
  printf("<font color=#cf65d1 size=-1>안녕히 ...</font>\n");
  printf("<br><script language=javascript>scroll(0,1000000)</script>\n");
  printf("</body>\n</html>\n");
  fflush(stdout);
  const bool ours = pipe_is_ours();
  if (keep_fd >= 0) close(keep_fd);
  if (fd >= 0) close(fd);
  if (ours) remove_participant(chatdir, roomno, viewer);
  exit(0);
}

time_t last_output = 0;  // when the browser was last sent anything

// Sends the browser what is pending; false when it can no longer be reached.
bool send_out() {
  last_output = time(nullptr);
  return fflush(stdout) == 0 && !ferror(stdout);
}

// Waits until data arrives, a signal comes, the pipe is taken away or the
// browser is found gone; then returns the bytes read (0 when the view must
// end). A long silence is broken by a keep-alive that the browser does not
// show: writing it is how a browser that has hung up is noticed.
ssize_t wait_for_data(char* buffer) {
  while (stop_signal == 0) {
    // The response pipe is watched too: a server that closed it is gone.
    pollfd p[2] = {{fd, POLLIN, 0}, {STDOUT_FILENO, 0, 0}};
    int ready = poll(p, 2, kCheckPauseMs);
    if (ready < 0) continue;  // interrupted: the flag decides
    if (p[1].revents & (POLLERR | POLLHUP | POLLNVAL)) return 0;
    // Checked before any read: a newer view's messages are not ours to take.
    if (!pipe_is_ours()) return 0;
    if (time(nullptr) - last_output >= kKeepAliveSeconds) {
      fputs(kKeepAlive, stdout);
      if (!send_out()) return 0;
    }
    if ((p[0].revents & POLLIN) == 0) {
      if (ready > 0) poll(nullptr, 0, kCheckPauseMs);  // a hang-up without data
      continue;
    }
    ssize_t n = read(fd, buffer, kReadSize);
    if (n > 0) return n;
  }
  return 0;
}

// Copies each arrival to the browser; a read holding the end marker ends
// the view without being shown. Every arrival restarts the silence alarm.
void stream() {
  char buffer[kReadSize + 1];
  for (;;) {
    ssize_t n = wait_for_data(buffer);
    if (n <= 0) return;
    buffer[n] = '\0';
    if (memmem(buffer, static_cast<size_t>(n), kEndMarker, strlen(kEndMarker)) != nullptr) return;
    fwrite(buffer, 1, static_cast<size_t>(n), stdout);
    if (!send_out()) return;
    alarm(static_cast<unsigned>(kIdleSeconds));
  }
}

}  // namespace

int main() {
  if (qFormDecoder() <= 0) xGoback("예기치 않은 에러가 발생했습니다");
  SetMenu("chat", "500");
  const char* lcolor = vistel::set_option();
  const char* id = qValue("userid");
  roomno = qiValue("roomno");
  if (id == nullptr || !is_safe_name(id) || roomno < 1 || roomno > maxroom)
    xGoback("예기치 않은 에러가 발생했습니다");
  chatdir = Env.directory;
  viewer = id;
  dpath = pipe_path(chatdir, roomno, viewer);
  user_path = user_file_path(chatdir, roomno, viewer);
  const char* secret = qcValue(key_cookie_name(chatdir, roomno, viewer).c_str());
  const KeyCheck key = check_key(chatdir, roomno, viewer, secret);
  if (key == KeyCheck::kMismatch) xGoback("대화방 참여자임을 확인할 수 없습니다");

  route_signals();
  const bool opened_pipe = key == KeyCheck::kMatch && open_pipe();
  printf("Content-type: %s\n\n", kHtmlContentType);
  printf("<HTML><body bgcolor=%s background='%s'>\n", lcolor, Env.back_ground);
  send_out();
  if (opened_pipe) stream();
  time_out();
}
