// Cost of one whole process: spawn, run, wait. Against the C hello program,
// run alternately so that both see the same machine load: the gallery
// stand-in (twelve sanitized bodies, linked statically with the HTML parser
// and the EUC-KR tables), and a static program that converts one word with
// the C library's iconv instead of the tables.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>

namespace {

// Runs program once; its wall time in seconds, or a negative value when it
// could not run.
double RunProcess(const char* program, const posix_spawn_file_actions_t* actions) {
  char* argv[] = {const_cast<char*>(program), nullptr};
  char* envp[] = {const_cast<char*>("REQUEST_METHOD=GET"), nullptr};
  auto start = std::chrono::steady_clock::now();
  pid_t pid;
  if (posix_spawn(&pid, program, actions, nullptr, argv, envp) != 0) return -1;
  int status;
  waitpid(pid, &status, 0);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return -1;
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Runs the C hello program and program alternately; the counters give each
// one's mean time and their ratio.
void AgainstHelloC(benchmark::State& state, const char* program) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  double hello = 0, other = 0;
  for (auto _ : state) {
    double h = RunProcess(HELLO_PROGRAM, &actions);
    double o = RunProcess(program, &actions);
    if (h < 0 || o < 0) {
      state.SkipWithError("a program did not run");
      break;
    }
    hello += h;
    other += o;
  }
  posix_spawn_file_actions_destroy(&actions);
  double n = static_cast<double>(state.iterations());
  state.counters["hello_us"] = hello / n * 1e6;
  state.counters["program_us"] = other / n * 1e6;
  state.counters["ratio"] = hello > 0 ? other / hello : 0;
}

void BM_GalleryBodiesAgainstHelloC(benchmark::State& state) { AgainstHelloC(state, GALLERY_PROGRAM); }
BENCHMARK(BM_GalleryBodiesAgainstHelloC)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3.0);

void BM_StaticIconvAgainstHelloC(benchmark::State& state) { AgainstHelloC(state, ICONV_PROGRAM); }
BENCHMARK(BM_StaticIconvAgainstHelloC)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3.0);

}  // namespace

BENCHMARK_MAIN();
