// Cost of one whole CGI process: spawn, run, wait. portin.cgi with a menu
// against the C hello baseline, run alternately so that both see the same
// machine load; the counters give each one's mean time and their ratio.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>

namespace {

// Runs program once as a GET request for the chat menu; its wall time in
// seconds, or a negative value when it could not run.
double RunProcess(const char* program, const posix_spawn_file_actions_t* actions) {
  char* argv[] = {const_cast<char*>(program), nullptr};
  char* envp[] = {const_cast<char*>("REQUEST_METHOD=GET"),
                  const_cast<char*>("QUERY_STRING=menu=chat"),
                  const_cast<char*>("REMOTE_ADDR=127.0.0.1"), nullptr};
  auto start = std::chrono::steady_clock::now();
  pid_t pid;
  if (posix_spawn(&pid, program, actions, nullptr, argv, envp) != 0) return -1;
  int status;
  waitpid(pid, &status, 0);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return -1;
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void BM_PortinAgainstHelloC(benchmark::State& state) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  double hello = 0, portin = 0;
  for (auto _ : state) {
    double h = RunProcess(HELLO_PROGRAM, &actions);
    double p = RunProcess(TALVO_BIN_DIR "/portin.cgi", &actions);
    if (h < 0 || p < 0) {
      state.SkipWithError("a program did not run");
      break;
    }
    hello += h;
    portin += p;
  }
  posix_spawn_file_actions_destroy(&actions);
  double n = static_cast<double>(state.iterations());
  state.counters["hello_us"] = hello / n * 1e6;
  state.counters["portin_us"] = portin / n * 1e6;
  state.counters["ratio"] = hello > 0 ? portin / hello : 0;
}

BENCHMARK(BM_PortinAgainstHelloC)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3.0);

}  // namespace

BENCHMARK_MAIN();
