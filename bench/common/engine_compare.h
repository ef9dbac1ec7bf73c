// What the benchmarks comparing the xBase engine with SQLite 3 share: a
// scratch directory for their files, a checked SQL statement, and a console
// report that keeps each run's time so that the ratios can follow it.
#pragma once

#include <benchmark/benchmark.h>
#include <errno.h>
#include <sqlite3.h>
#include <stdlib.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

// A fresh directory /tmp/PROGRAM-XXXXXX, removed with its files at the end.
class ScratchDir {
 public:
  ScratchDir() {
    std::string pattern = std::string("/tmp/") + program_invocation_short_name + "-XXXXXX";
    if (mkdtemp(pattern.data()) == nullptr) abort();
    path_ = pattern;
  }
  ~ScratchDir() { std::filesystem::remove_all(path_); }
  std::string File(const char *name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

inline void Exec(sqlite3 *db, const char *sql) {
  if (sqlite3_exec(db, sql, nullptr, nullptr, nullptr) != SQLITE_OK) abort();
}

// Prints the usual table and remembers each run's real time per iteration
// by benchmark name, for the ratios a subclass prints after it.
class TimingReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run> &runs) override {
    for (const Run &run : runs) times_[run.benchmark_name()] = run.GetAdjustedRealTime();
    ConsoleReporter::ReportRuns(runs);
  }

 protected:
  std::map<std::string, double> times_;
};
