// vistel.cgi: the message frame of the chat window. Keeps its response open
// and copies whatever arrives in the participant's pipe to the browser until
// the end marker arrives, 500 seconds pass without a message, the pipe is
// taken away, or the web server stops it; then it says goodbye and removes
// the participant's pipe and user file.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "chat_files.h"
#include "qrequest.h"
#include "site.h"

namespace {

constexpr int kOpenTries = 100;      // tries to open a missing pipe ...
constexpr int kOpenPauseMs = 100;    // ... this far apart: about ten seconds
constexpr int kCheckPauseMs = 1000;  // how often a quiet view checks its pipe
constexpr size_t kReadSize = 1024;

std::string dpath;      // the participant's pipe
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

bool open_pipe() {
  for (int i = 0; i < kOpenTries && stop_signal == 0; ++i) {
    fd = open(dpath.c_str(), O_RDONLY | O_NONBLOCK);
    if (fd >= 0) break;
    poll(nullptr, 0, kOpenPauseMs);
  }
  if (fd < 0) return false;
  if (fstat(fd, &opened) != 0 || !S_ISFIFO(opened.st_mode)) {
    close(fd);
    fd = -1;
    return false;
  }
  keep_fd = open(dpath.c_str(), O_WRONLY | O_NONBLOCK);
  return true;
}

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
  if (ours) {
    unlink(dpath.c_str());
    unlink(user_path.c_str());
  }
  exit(0);
}

// Waits until data arrives, a signal comes or the pipe is taken away; then
// returns the bytes read (0 when the view must end).
ssize_t wait_for_data(char* buffer) {
  while (stop_signal == 0) {
    // The response pipe is watched too: a server that closed it is gone.
    pollfd p[2] = {{fd, POLLIN, 0}, {STDOUT_FILENO, 0, 0}};
    int ready = poll(p, 2, kCheckPauseMs);
    if (ready < 0) continue;  // interrupted: the flag decides
    if (p[1].revents & (POLLERR | POLLHUP | POLLNVAL)) return 0;
    if ((p[0].revents & POLLIN) == 0) {
      if (!pipe_is_ours()) return 0;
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
    if (fflush(stdout) != 0 || ferror(stdout)) return;
    alarm(static_cast<unsigned>(kIdleSeconds));
  }
}

}  // namespace

int main() {
  if (qFormDecoder() <= 0) xGoback("예기치 않은 에러가 발생했습니다");
  SetMenu("chat", "500");
  const char* lcolor = vistel::set_option();
  const char* id = qValue("userid");
  const int roomno = qiValue("roomno");
  if (id == nullptr || !is_safe_name(id) || roomno < 1 || roomno > maxroom)
    xGoback("예기치 않은 에러가 발생했습니다");
  dpath = pipe_path(Env.directory, roomno, id);
  user_path = user_file_path(Env.directory, roomno, id);

  route_signals();
  const bool opened_pipe = open_pipe();
  printf("Content-type: %s\n\n", "text/html");
  printf("<HTML><body bgcolor=%s background='%s'>\n", lcolor, Env.back_ground);
  fflush(stdout);
  if (opened_pipe) stream();
  time_out();
}
