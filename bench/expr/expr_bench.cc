// Evaluation speed of the board's search filter and of its "DATE" key
// (the 14-digit posting time), and of a key on a date field, over a
// million records held in memory: each evaluation first copies the next
// record image into the table's record buffer, as a cached skip would.

#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "d4all.h"
#include "expr4.h"

namespace {

constexpr int kRecords = 1000000;

// The board's fields that matter here, and a date field.
const FIELD4INFO kFields[] = {{"NUM", 'N', 4, 0},   {"NAME", 'C', 16, 0}, {"DATE", 'C', 14, 0},
                              {"TITLE", 'C', 60, 0}, {"BORN", 'D', 8, 0},  {nullptr, 0, 0, 0}};

const char *kWords[] = {"hello", "board", "word", "notice", "gallery", "reply", "member"};

// A table with one record, and a million record images for it.
struct Records {
  CODE4 code;
  DATA4 *data = nullptr;
  std::string dir;
  std::vector<char> images;
  int width = 0;

  Records() {
    char pattern[] = "/tmp/expr_bench.XXXXXX";
    if (!mkdtemp(pattern)) abort();
    dir = pattern;
    d4init(&code);
    data = d4create(&code, (dir + "/bench.dbf").c_str(), kFields, nullptr);
    if (!data) abort();
    d4append_start(data, 0);
    d4blank(data);
    d4append(data);
    width = d4record_width(data);
    images.resize(static_cast<size_t>(width) * kRecords);
    for (int i = 0; i < kRecords; i++) fill(i);
  }

  ~Records() {
    d4init_undo(&code);
    unlink((dir + "/bench.dbf").c_str());
    rmdir(dir.c_str());
  }

  void fill(int i) {
    d4blank(data);
    char title[61];
    std::snprintf(title, sizeof title, "%s %s number %d", kWords[i % 7], kWords[(i / 7) % 7], i);
    f4assign(d4field(data, "TITLE"), title);
    f4assign_long(d4field(data, "NUM"), i);
    f4assign(d4field(data, "NAME"), "writer");
    char date[15];
    std::snprintf(date, sizeof date, "2026%02d%02d%06d", 1 + i % 12, 1 + i % 28, i % 240000);
    f4assign(d4field(data, "DATE"), date);
    f4assign_long(d4field(data, "BORN"), 2451545 + i % 9000);
    if (i % 10 == 0) d4delete(data);
    std::memcpy(&images[static_cast<size_t>(width) * i], d4record(data), width);
  }

  void load(int i) {
    std::memcpy(d4record(data), &images[static_cast<size_t>(width) * i], width);
  }
};

Records &records() {
  static Records r;
  return r;
}

void BM_SearchFilter(benchmark::State &state) {
  Records &r = records();
  EXPR4 *expr = expr4parse(r.data, "'word'$TITLE .AND. .NOT. DELETED()");
  int i = 0;
  long found = 0;
  for (auto _ : state) {
    r.load(i);
    found += expr4true(expr);
    if (++i == kRecords) i = 0;
  }
  benchmark::DoNotOptimize(found);
  expr4free(expr);
}
BENCHMARK(BM_SearchFilter)->Iterations(kRecords);

// Evaluates the key expression source on one record after another.
void KeyLoop(benchmark::State &state, const char *source) {
  Records &r = records();
  EXPR4 *expr = expr4parse(r.data, source);
  int i = 0;
  for (auto _ : state) {
    r.load(i);
    char *key;
    benchmark::DoNotOptimize(expr4key(expr, &key));
    if (++i == kRecords) i = 0;
  }
  expr4free(expr);
}

void BM_DateKey(benchmark::State &state) { KeyLoop(state, "DATE"); }
BENCHMARK(BM_DateKey)->Iterations(kRecords);

void BM_DateFieldKey(benchmark::State &state) { KeyLoop(state, "BORN"); }
BENCHMARK(BM_DateFieldKey)->Iterations(kRecords);

// The record copy alone, to subtract from the figures above.
void BM_RecordCopy(benchmark::State &state) {
  Records &r = records();
  int i = 0;
  for (auto _ : state) {
    r.load(i);
    benchmark::ClobberMemory();
    if (++i == kRecords) i = 0;
  }
}
BENCHMARK(BM_RecordCopy)->Iterations(kRecords);

}  // namespace

BENCHMARK_MAIN();
