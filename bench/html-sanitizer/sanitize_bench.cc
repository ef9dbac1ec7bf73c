// In-process cost of the body sanitizer: a 1 KB and a 100 KB body, and the
// twelve bodies of a gallery page.
#include <benchmark/benchmark.h>

#include "html_sanitizer.h"
#include "sample_body.h"

namespace {

void BM_SanitizeBody(benchmark::State& state) {
  std::string body = SampleBody(static_cast<size_t>(state.range(0)));
  for (auto _ : state) benchmark::DoNotOptimize(sanitize_html(body));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * body.size()));
  state.counters["body_bytes"] = static_cast<double>(body.size());
}
BENCHMARK(BM_SanitizeBody)->Arg(1024)->Arg(100 * 1024)->Unit(benchmark::kMicrosecond);

void BM_GalleryPageBodies(benchmark::State& state) {
  std::string body = SampleBody(1024);
  for (auto _ : state) {
    for (int i = 0; i < 12; ++i) benchmark::DoNotOptimize(sanitize_html(body));
  }
}
BENCHMARK(BM_GalleryPageBodies)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
