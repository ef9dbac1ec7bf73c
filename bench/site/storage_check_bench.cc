// What the shared-storage check costs a board request: the statfs that
// decides whether to probe (all a request on a local disk pays), and the
// probe itself (a lock, two reads, a write and a read back through two
// descriptors, one past the page cache), measured in the temporary
// directory (a local disk, unless TMPDIR names a mount).
// The probe on a GlusterFS volume is timed by tests/scale/measure.sh.
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <unistd.h>

#include <string>

#include "storage_check.h"

namespace {

// A data directory holding the probe file, removed at the end.
class DataDirectory {
 public:
  DataDirectory() {
    const char* base = getenv("TMPDIR");
    std::string pattern = std::string(base != nullptr ? base : "/tmp") + "/talvo-bench-XXXXXX";
    path_ = mkdtemp(pattern.data());
  }
  ~DataDirectory() {
    unlink((path_ + "/" + kStorageProbeName).c_str());
    rmdir(path_.c_str());
  }
  const char* path() const { return path_.c_str(); }

 private:
  std::string path_;
};

void BM_RemoteFileSystemTest(benchmark::State& state) {
  DataDirectory dir;
  for (auto _ : state) benchmark::DoNotOptimize(remote_file_system(dir.path()));
}
BENCHMARK(BM_RemoteFileSystemTest);

void BM_ProbeOnLocalDisk(benchmark::State& state) {
  DataDirectory dir;
  for (auto _ : state) {
    StorageProbeResult result = probe_storage(dir.path());
    if (result.outcome != StorageProbe::kCoherent) state.SkipWithError(result.detail.c_str());
  }
}
BENCHMARK(BM_ProbeOnLocalDisk);

}  // namespace

BENCHMARK_MAIN();
