// Cost of one whole process: spawn, run, wait. The gallery stand-in (twelve
// sanitized bodies, linked statically with the HTML parser) against the C
// hello program, run alternately so that both see the same machine load.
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

void BM_GalleryBodiesAgainstHelloC(benchmark::State& state) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  double hello = 0, gallery = 0;
  for (auto _ : state) {
    double h = RunProcess(HELLO_PROGRAM, &actions);
    double g = RunProcess(GALLERY_PROGRAM, &actions);
    if (h < 0 || g < 0) {
      state.SkipWithError("a program did not run");
      break;
    }
    hello += h;
    gallery += g;
  }
  posix_spawn_file_actions_destroy(&actions);
  double n = static_cast<double>(state.iterations());
  state.counters["hello_us"] = hello / n * 1e6;
  state.counters["gallery_us"] = gallery / n * 1e6;
  state.counters["ratio"] = hello > 0 ? gallery / hello : 0;
}

BENCHMARK(BM_GalleryBodiesAgainstHelloC)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3.0);

}  // namespace

BENCHMARK_MAIN();
