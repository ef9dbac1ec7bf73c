// One say from murmo.cgi to a room of N web participants (the sender one of
// them, sending his secret), each with a reader on his pipe as his view
// frame holds it. An
// iteration is the whole process, from the request to the last fragment
// read out of the participants' pipes. The difference between room sizes
// gives the cost of the fan-out per participant; the CPU time of the
// murmo.cgi process is reported beside the wall time.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "chat_files.h"
#include "chat_key.h"
#include "chat_room.h"

namespace {

// A site whose menu "chat" holds room 1 with `count` web participants.
class Room {
 public:
  explicit Room(int count) {
    char tmpl[] = "/tmp/talvo-chat-bench-XXXXXX";
    root_ = mkdtemp(tmpl);
    std::filesystem::create_directories(root_ + "/Menu");
    std::ofstream(root_ + "/.maindir") << root_ << "\n";
    std::ofstream(root_ + "/Menu/chat") << "CGI=chat\nDIRECTORY=" << root_ << "/chat\n";
    mkdir((root_ + "/chat").c_str(), 0775);
    const std::string dir = root_ + "/chat";
    std::ofstream(room_header_path(dir, 1))
        << format_room_header({"p0", kOpenPublic, "bench", "", 99});
    for (int i = 0; i < count; ++i) {
      char id_text[16];
      snprintf(id_text, sizeof id_text, "p%d", i);
      const std::string id = id_text;
      enter_room_files(dir, 1, web_user(id, time(nullptr), id, id), "secret-" + id);
      readers_.push_back(open(pipe_path(dir, 1, id).c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    }
  }
  ~Room() {
    for (int fd : readers_) close(fd);
    std::filesystem::remove_all(root_);
  }
  const std::string& root() const { return root_; }
  // The Cookie header of the sender p0's browser: his secret.
  std::string SenderCookie() const {
    return "HTTP_COOKIE=" + key_cookie_name(root_ + "/chat", 1, "p0") + "=secret-p0";
  }
  // Reads what every participant got; the number of participants reached.
  int Drain() {
    int reached = 0;
    char buf[4096];
    for (int fd : readers_) {
      bool got = false;
      while (read(fd, buf, sizeof buf) > 0) got = true;
      reached += got;
    }
    return reached;
  }

 private:
  std::string root_;
  std::vector<int> readers_;
};

void BM_SayToRoom(benchmark::State& state) {
  const int count = static_cast<int>(state.range(0));
  Room room(count);
  const std::string program = TALVO_BIN_DIR "/murmo.cgi";
  char* argv[] = {const_cast<char*>(program.c_str()), nullptr};
  std::string cookie = room.SenderCookie();
  char* envp[] = {const_cast<char*>("REQUEST_METHOD=GET"),
                  const_cast<char*>("QUERY_STRING=menu=chat&roomno=1&cmd=0&userid=p0&chatname=p0"
                                    "&ucolor=2&whisper=&say=hello+everyone"),
                  cookie.data(), nullptr};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addchdir_np(&actions, room.root().c_str());
  double child_cpu_us = 0;
  for (auto _ : state) {
    pid_t pid;
    if (posix_spawn(&pid, program.c_str(), &actions, nullptr, argv, envp) != 0) {
      state.SkipWithError("cannot start murmo.cgi");
      break;
    }
    int status;
    rusage usage;
    wait4(pid, &status, 0, &usage);
    child_cpu_us += (usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1e6 + usage.ru_utime.tv_usec +
                    usage.ru_stime.tv_usec;
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0 || room.Drain() != count) {
      state.SkipWithError("the message did not reach every participant");
      break;
    }
  }
  posix_spawn_file_actions_destroy(&actions);
  state.counters["participants"] = count;
  // CPU time of murmo.cgi itself: steadier than wall time on a busy machine.
  state.counters["murmo_cpu_us"] =
      benchmark::Counter(child_cpu_us / static_cast<double>(state.iterations()));
}

BENCHMARK(BM_SayToRoom)
    ->Arg(1)
    ->Arg(10)
    ->Arg(30)
    ->Unit(benchmark::kMicrosecond)
    ->MinTime(2.0)
    ->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
