// The chat area fixture of the CGI-level tests.
#include "chat_site.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>

#include "chat_key.h"
#include "chat_room.h"

namespace chat_test {

using talvo::test::BinPath;
using talvo::test::CgiRequest;

namespace {

// Each test participant's secret, made from his room and id.
std::string SecretOf(int n, const std::string& id) {
  // The secret depends only on the room and the id, so KeyCookie can rebuild what AddWebUser
  // stored without keeping it; room 1 and id "kim" give "secret-of-1-kim".
  return "secret-of-" + std::to_string(n) + "-" + id;
}

}  // namespace

std::string ChatSite::KeyCookie(int n, const std::string& id) const {
  // The value is the same SecretOf string that AddWebUser hands to enter_room_files, so this
  // cookie matches the stored key; tests forge a wrong one by keeping everything through the '='.
  return key_cookie_name(chatdir_, n, id) + "=" + SecretOf(n, id);
}

std::string ChatSite::KeyFile(int n, const std::string& id) {
  // Relative to the root so it can be passed to Exists; it assumes the room directory sits at
  // "chatdata" under the root, as the constructor sets chatdir_.
  return "chatdata/room" + std::to_string(n) + "/.key/" + id;
}

ChatSite::ChatSite(const std::string& menu_lines) {
  // Only the path is set here; each Add method creates the directory itself.
  chatdir_ = dir_.path() + "/chatdata";
  dir_.Write(".maindir", dir_.path() + "\n");
  mkdir((dir_.path() + "/Menu").c_str(), 0755);
  // DIRECTORY points the chat menu at chatdir_, and menu_lines are appended verbatim after it.
  dir_.Write("Menu/chat", "CGI=chat\nTITLE=Chat\nDIRECTORY=" + chatdir_ + "\n" + menu_lines);
}

ChatSite::~ChatSite() {
  // Closes every reader descriptor that AddWebUser opened for a view.
  for (const auto& [pipe, fd] : readers_) close(fd);
}

CgiResult ChatSite::Get(const std::string& program, const std::string& query,
                        const std::string& cookie,
                        const std::map<std::string, std::string>& env) const {
  CgiRequest req;
  req.program = BinPath(program + ".cgi");
  req.env = env;
  // map::insert never overwrites, so the caller's env wins over SetEnv values, and both win over
  // the method, query and length defaults inserted next.
  req.env.insert(env_.begin(), env_.end());
  req.env.insert({{"REQUEST_METHOD", "GET"}, {"QUERY_STRING", query}, {"CONTENT_LENGTH", "0"}});
  // An empty cookie leaves HTTP_COOKIE unset, unless the caller's env supplies it.
  if (!cookie.empty()) req.env["HTTP_COOKIE"] = cookie;
  // The root holds .maindir and Menu, and it is the working directory that FindProcess and
  // WaitForProcess match.
  req.cwd = dir_.path();
  req.timeout_seconds = 30;
  return talvo::test::RunCgi(req);
}

std::future<CgiResult> ChatSite::Start(const std::string& program, const std::string& query,
                                       const std::string& cookie) const {
  // The strings are captured by value because the caller's may be gone before the thread runs.
  // Only this is captured by reference, so the site must outlive the future.
  return std::async(std::launch::async,
                    [this, program, query, cookie] { return Get(program, query, cookie); });
}

void ChatSite::AddRoom(int n, const RoomHeader& header) {
  // mkdir on an existing directory only returns an error, which is ignored here and in the other
  // Add methods.
  mkdir(chatdir_.c_str(), 0775);
  dir_.Write("chatdata/chat" + std::to_string(n), format_room_header(header));
}

void ChatSite::AddWebUser(int n, const std::string& id, long age, bool view) {
  mkdir(chatdir_.c_str(), 0775);
  // The last activity is set to now minus age, so an age of 501 makes a participant older than 500
  // seconds. INT_MAX as the last argument is what lets any number of participants be entered.
  enter_room_files(chatdir_, n, web_user(id, time(nullptr) - age, id, id), SecretOf(n, id),
                   INT_MAX);
  if (view) {
    const std::string pipe = pipe_path(chatdir_, n, id);
    // Opened read-only and non-blocking so the open does not wait for a writer and Take never
    // blocks. The held descriptor also keeps a reader on the pipe, so murmo's writes into it
    // succeed.
    readers_[pipe] = open(pipe.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  }
}

std::string ChatSite::AddTerminalUser(int n, const std::string& id) {
  mkdir(chatdir_.c_str(), 0775);
  mkdir(room_dir_path(chatdir_, n).c_str(), 0770);
  // The device is an empty plain file; whatever the programs write to it can be read back with
  // Read("tty-" + id).
  const std::string tty = dir_.Write("tty-" + id, "");
  dir_.Write("chatdata/room" + std::to_string(n) + "/" + id,
             format_user_record(UserRecord{id, tty, id, id}));
  return tty;
}

std::string ChatSite::Take(int n, const std::string& id) {
  auto it = readers_.find(pipe_path(chatdir_, n, id));
  // A participant without a reader gets "".
  if (it == readers_.end()) return "";
  std::string out;
  char buf[4096];
  ssize_t got;
  while ((got = read(it->second, buf, sizeof buf)) > 0) out.append(buf, static_cast<size_t>(got));
  return out;
}

bool ChatSite::Exists(const std::string& path) const {
  struct stat st;
  // lstat also counts FIFOs and symbolic links, whether or not the link's target exists.
  return lstat((dir_.path() + "/" + path).c_str(), &st) == 0;
}

bool WaitForReader(const std::string& pipe) {
  for (int i = 0; i < 1000; ++i) {
    // A non-blocking write-only open of a FIFO fails while nobody has it open for reading, so
    // success proves a reader. The loop tries 1000 times 10 ms apart, about ten seconds, and
    // writes nothing.
    int fd = open(pipe.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd >= 0) {
      close(fd);
      return true;
    }
    usleep(10000);
  }
  return false;
}

bool WaitUntilRead(const std::string& pipe) {
  int fd = open(pipe.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return false;
  // Starting at 1 makes the loop run at least once. If open or ioctl fails, or bytes remain after
  // about ten seconds, the result is false.
  int waiting = 1;
  for (int i = 0; i < 1000 && waiting > 0; ++i) {
    // FIONREAD on the write end reports the bytes still unread in the pipe.
    if (ioctl(fd, FIONREAD, &waiting) != 0) break;
    if (waiting > 0) usleep(10000);
  }
  close(fd);
  return waiting == 0;
}

int FindProcess(const std::string& name, const std::string& cwd) {
  char want_cwd[PATH_MAX];
  // /proc/<pid>/cwd holds a resolved path, so the wanted directory is resolved the same way before
  // comparing.
  if (realpath(cwd.c_str(), want_cwd) == nullptr) return 0;
  DIR* proc = opendir("/proc");
  int found = 0;
  // If /proc cannot be opened, the loop never runs and 0 is returned.
  while (const dirent* e = proc ? readdir(proc) : nullptr) {
    int pid = atoi(e->d_name);
    if (pid <= 0) continue;
    char exe[PATH_MAX], dir[PATH_MAX];
    std::string base = "/proc/" + std::to_string(pid);
    ssize_t ne = readlink((base + "/exe").c_str(), exe, sizeof exe - 1);
    ssize_t nd = readlink((base + "/cwd").c_str(), dir, sizeof dir - 1);
    // Links that cannot be read, as for processes of other users or ones that just ended, are
    // skipped.
    if (ne <= 0 || nd <= 0) continue;
    // readlink does not terminate its output, so each buffer keeps one byte free for the
    // terminator.
    exe[ne] = dir[nd] = '\0';
    std::string exe_name = exe;
    if (exe_name.size() >= name.size() && exe_name.ends_with("/" + name) &&
        std::string(dir) == want_cwd) {
      found = pid;
      break;
    }
  }
  if (proc) closedir(proc);
  return found;
}

}  // namespace chat_test

namespace chat_test {

int WaitForProcess(const std::string& name, const std::string& cwd) {
  int pid = 0;
  // The usleep in the increment runs only after a miss; at most 1000 tries, about ten seconds.
  for (int i = 0; i < 1000 && pid == 0; ++i, usleep(10000)) pid = FindProcess(name, cwd);
  return pid;
}

bool WaitForPause(int pid) {
  const std::string path = "/proc/" + std::to_string(pid) + "/syscall";
  for (int i = 0; i < 1000; ++i, usleep(10000)) {
    // poll or ppoll (x86-64 system calls 7 and 271) on no descriptors.
    char text[64] = "";
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    // A process whose syscall file cannot be opened is taken as gone, and false is returned at
    // once.
    if (fd < 0) return false;
    ssize_t got = read(fd, text, sizeof text - 1);
    close(fd);
    const std::string call(text, got > 0 ? static_cast<size_t>(got) : 0);
    // The file starts with the call number and then its arguments in hex, so "0x0 0x0" means no
    // descriptor array and a count of zero.
    if (call.starts_with("7 0x0 0x0 ") || call.starts_with("271 0x0 0x0 ")) return true;
  }
  return false;
}

std::string HandedCookie(const std::string& response) {
  const std::string mark = "Set-Cookie: ";
  size_t at = response.find(mark);
  if (at == std::string::npos) return "";
  at += mark.size();
  // Only the first Set-Cookie is used. Text runs up to the next ';', or to the end if there is
  // none: "Set-Cookie: k=v; path=/" gives "k=v".
  return response.substr(at, response.find(';', at) - at);
}

}  // namespace chat_test
