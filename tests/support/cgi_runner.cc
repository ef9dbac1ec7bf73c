// Child-process runner for CGI-level tests.
#include "cgi_runner.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <vector>

#ifndef TALVO_BIN_DIR
#define TALVO_BIN_DIR "build/bin"
#endif

namespace talvo::test {
namespace {

void SetNonBlocking(int fd) { fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK); }

// The program's arguments and environment as execve takes them, made
// before fork: tests start programs from several threads at once, and a
// child of a threaded process may run only async-signal-safe calls until
// exec (an allocation there can wait for ever on a lock that another
// thread held at the fork).
struct ExecImage {
  explicit ExecImage(const CgiRequest& req) : arg_text{req.program} {
    for (const auto& [k, v] : req.env) env_text.push_back(k + "=" + v);
    arg_text.insert(arg_text.end(), req.args.begin(), req.args.end());
    for (auto& e : env_text) envp.push_back(e.data());
    envp.push_back(nullptr);
    for (auto& a : arg_text) argv.push_back(a.data());
    argv.push_back(nullptr);
  }
  std::vector<std::string> env_text, arg_text;
  std::vector<char*> envp, argv;
};

[[noreturn]] void ExecChild(const CgiRequest& req, const ExecImage& image, int in_fd, int out_fd,
                            int err_fd) {
  dup2(in_fd, 0);
  dup2(out_fd, 1);
  dup2(err_fd, 2);
  // A web server starts its programs with every signal at its default
  // action; this process ignores SIGPIPE (RunCgi), which exec would keep.
  struct sigaction default_action = {};
  default_action.sa_handler = SIG_DFL;
  sigaction(SIGPIPE, &default_action, nullptr);
  if (!req.cwd.empty() && chdir(req.cwd.c_str()) != 0) _exit(126);
  execve(image.argv[0], image.argv.data(), image.envp.data());
  _exit(127);
}

}  // namespace

std::string BinPath(const std::string& name) { return std::string(TALVO_BIN_DIR) + "/" + name; }

std::string TestBinPath(const std::string& name) {
  return std::string(TALVO_TEST_BIN_DIR) + "/" + name;
}

std::string WriteFaultLibrary() { return TALVO_WRITE_FAULT_LIB; }

CgiResult RunCgi(const CgiRequest& req) {
  int in_pipe[2], out_pipe[2], err_pipe[2];
  // Close-on-exec, so that children started at the same time from other
  // threads do not hold this child's pipes open.
  if (pipe2(in_pipe, O_CLOEXEC) || pipe2(out_pipe, O_CLOEXEC) || pipe2(err_pipe, O_CLOEXEC))
    throw std::runtime_error("pipe failed");
  const ExecImage image(req);
  pid_t pid = fork();
  if (pid < 0) throw std::runtime_error("fork failed");
  if (pid == 0) {
    close(in_pipe[1]);
    close(out_pipe[0]);
    close(err_pipe[0]);
    ExecChild(req, image, in_pipe[0], out_pipe[1], err_pipe[1]);
  }
  close(in_pipe[0]);
  close(out_pipe[1]);
  close(err_pipe[1]);
  SetNonBlocking(in_pipe[1]);
  SetNonBlocking(out_pipe[0]);
  SetNonBlocking(err_pipe[0]);
  // Writing to a child that stopped reading must not kill the test.
  signal(SIGPIPE, SIG_IGN);

  CgiResult result;
  size_t written = 0;
  int in_fd = in_pipe[1];
  if (req.body.empty()) {
    close(in_fd);
    in_fd = -1;
  }
  bool out_open = true, err_open = true;
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(req.timeout_seconds);
  char buf[65536];
  while (out_open || err_open) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) {
      result.timed_out = true;
      kill(pid, SIGKILL);
      break;
    }
    pollfd fds[3];
    int n = 0;
    if (out_open) fds[n++] = {out_pipe[0], POLLIN, 0};
    if (err_open) fds[n++] = {err_pipe[0], POLLIN, 0};
    if (in_fd >= 0) fds[n++] = {in_fd, POLLOUT, 0};
    if (poll(fds, n, static_cast<int>(std::min<long>(left.count(), 1000))) < 0 && errno != EINTR) break;
    for (int i = 0; i < n; ++i) {
      if (!fds[i].revents) continue;
      if (fds[i].fd == in_fd) {
        ssize_t w = write(in_fd, req.body.data() + written, req.body.size() - written);
        if (w > 0) written += static_cast<size_t>(w);
        if (w < 0 && errno != EAGAIN) written = req.body.size();
        if (written == req.body.size()) {
          close(in_fd);
          in_fd = -1;
        }
        continue;
      }
      ssize_t r = read(fds[i].fd, buf, sizeof buf);
      if (r > 0) {
        (fds[i].fd == out_pipe[0] ? result.out : result.err).append(buf, static_cast<size_t>(r));
      } else if (r == 0 || errno != EAGAIN) {
        (fds[i].fd == out_pipe[0] ? out_open : err_open) = false;
      }
    }
  }
  if (in_fd >= 0) close(in_fd);
  close(out_pipe[0]);
  close(err_pipe[0]);
  int status = 0;
  rusage usage{};
  wait4(pid, &status, 0, &usage);
  result.peak_rss_kb = usage.ru_maxrss;
  if (WIFEXITED(status)) result.exit_status = WEXITSTATUS(status);
  if (WIFSIGNALED(status)) result.signal = WTERMSIG(status);
  return result;
}

TempDir::TempDir() {
  std::string tmpl = (std::filesystem::temp_directory_path() / "talvo-test-XXXXXX").string();
  if (!mkdtemp(tmpl.data())) throw std::runtime_error("mkdtemp failed");
  path_ = tmpl;
}

TempDir::~TempDir() {
  std::error_code ec;
  std::filesystem::remove_all(path_, ec);
}

std::string TempDir::Write(const std::string& relative, const std::string& contents) const {
  std::string p = path_ + "/" + relative;
  std::ofstream f(p, std::ios::binary);
  f << contents;
  if (!f) throw std::runtime_error("cannot write " + p);
  return p;
}

std::string TempDir::Read(const std::string& relative) const {
  std::ifstream f(path_ + "/" + relative, std::ios::binary);
  std::ostringstream s;
  s << f.rdbuf();
  return s.str();
}

}  // namespace talvo::test
