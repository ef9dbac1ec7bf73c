// The xBase engine against SQLite 3 on a table shaped like the file-archive
// board (16 fields, a memo body of about 1 KB): appending records one at a
// time, each with its own locks (SQLite: one transaction per insert,
// synchronous=OFF), then reading every record back in physical order with
// all fields and the body, shared and (xbase_exclusive) in an exclusive
// session. Prints each engine's time and the ratio.
#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <stdlib.h>

#include <cstdio>
#include <memory>
#include <string>

#include "d4all.h"
#include "../common/engine_compare.h"

namespace {

// Both engines write exactly this many records; each scan aborts unless it visits the same count,
// and SetItemsProcessed multiplies by it.
constexpr long kRecords = 100000;

// The values of post i; the text fields are formatted into fixed buffers.
struct Post {
  // html and type are i % 2 and (i / 2) % 2, so their four combinations repeat every four records.
  long num, html, type, view, down, line, filesize;
  // For i up to 99999 the longest filename, "99archive99999.zip", has 18 characters against
  // FILENAME's 20.
  char userid[16], name[24], email[48], pass[16], date[16], filename[32], title[64], from[40];
  // Points into the shared BodyText and is not NUL-terminated at body_len, so both engines are
  // given the length explicitly.
  const char *body;
  int body_len;
};

// Built once, on the first call. MakePost reads up to offset 999 + length 1099 = 2098 bytes, which
// the 2200-byte bound covers.
const std::string &BodyText() {
  static const std::string text = [] {
    std::string t;
    for (int i = 0; t.size() < 2200; i++)
      t += "Line " + std::to_string(i) + " of a post body on the archive board.\n";
    return t;
  }();
  return text;
}

void MakePost(long i, Post *p) {
  p->num = i % 9000 + 1;
  p->html = i % 2;
  p->type = (i / 2) % 2;
  p->view = i % 99991;
  p->down = i % 9973;
  p->line = 10 + i % 40;
  p->filesize = 1000 + i * 37 % 9000000;
  std::snprintf(p->userid, sizeof p->userid, "user%04ld", i % 10000);
  std::snprintf(p->name, sizeof p->name, "Writer %ld", i % 5000);
  std::snprintf(p->email, sizeof p->email, "user%ld@example.net", i % 10000);
  std::snprintf(p->pass, sizeof p->pass, "pw%05ld", i % 100000);
  // Fourteen characters for DATE (C 14): i = 13 gives month 2, day 14, hour 13, minute 13 and
  // second 91 % 60 = 31, so "20260214131331".
  std::snprintf(p->date, sizeof p->date, "2026%02ld%02ld%02ld%02ld%02ld", 1 + i % 12, 1 + i % 28,
                i % 24, i % 60, (i * 7) % 60);
  std::snprintf(p->filename, sizeof p->filename, "%02ldarchive%ld.zip", i % 100, i);
  std::snprintf(p->title, sizeof p->title, "Title of post number %ld on the board", i);
  std::snprintf(p->from, sizeof p->from, "host%ld.example.net", i % 3000);
  // Lengths run from 900 to 1099 and offsets from 0 to 999; i = 999 takes bytes 999 to 2097 of
  // BodyText.
  p->body_len = 900 + int(i % 200);
  p->body = BodyText().data() + i % 1000;
}

// --- xBase engine -----------------------------------------------------------

const FIELD4INFO kBoardFields[] = {
    {"NUM", 'N', 4, 0},       {"USERID", 'C', 8, 0},  {"NAME", 'C', 16, 0},
    {"EMAIL", 'C', 40, 0},    {"PASS", 'C', 8, 0},    {"DATE", 'C', 14, 0},
    {"HTML", 'N', 1, 0},      {"TYPE", 'N', 1, 0},    {"VIEW", 'N', 5, 0},
    {"DOWN", 'N', 4, 0},      {"LINE", 'N', 4, 0},    {"FILENAME", 'C', 20, 0},
    {"FILESIZE", 'N', 8, 0},  {"TITLE", 'C', 60, 0},  {"FROM", 'C', 30, 0},
    {"NOTE", 'M', 10, 0},     {nullptr, 0, 0, 0},
};

// Creates the table with a null tag list, so there is no index, and runs one append cycle per
// record.
void XbaseAppendAll(const std::string &path) {
  CODE4 c4;
  d4init(&c4);
  DATA4 *data = d4create(&c4, path.c_str(), kBoardFields, nullptr);
  if (data == nullptr) abort();
  FIELD4 *f[16];
  // Fields are taken by 1-based position, so f[j] follows the order of kBoardFields; reordering
  // that table changes which value lands in which column.
  for (int j = 0; j < 16; j++) f[j] = d4field_j(data, j + 1);
  Post p;
  for (long i = 0; i < kRecords; i++) {
    MakePost(i, &p);
    // Starts and blanks the new record before the assignments; d4append then writes it, and any
    // failure aborts the benchmark.
    d4append_start(data, 0);
    d4blank(data);
    f4assign_long(f[0], p.num);
    f4assign(f[1], p.userid);
    f4assign(f[2], p.name);
    f4assign(f[3], p.email);
    f4assign(f[4], p.pass);
    f4assign(f[5], p.date);
    f4assign_long(f[6], p.html);
    f4assign_long(f[7], p.type);
    f4assign_long(f[8], p.view);
    f4assign_long(f[9], p.down);
    f4assign_long(f[10], p.line);
    f4assign(f[11], p.filename);
    f4assign_long(f[12], p.filesize);
    f4assign(f[13], p.title);
    f4assign(f[14], p.from);
    f4memo_assign_n(f[15], p.body, unsigned(p.body_len));
    if (d4append(data) != 0) abort();
  }
  d4init_undo(&c4);
}

long XbaseScan(const std::string &path, bool exclusive) {
  CODE4 c4;
  d4init(&c4);
  // Set before d4open so that the open uses it.
  c4.exclusive = exclusive ? 1 : 0;
  DATA4 *data = d4open(&c4, path.c_str());
  if (data == nullptr) abort();
  long sum = 0, count = 0;
  // No tag is selected, so records come in physical order. count rises once per record read, and
  // the loop stops at the first non-zero return of d4top or d4skip.
  for (int rc = d4top(data); rc == 0; rc = d4skip(data, 1), count++) {
    for (int j = 1; j <= 16; j++) {
      FIELD4 *field = d4field_j(data, j);
      // Every field feeds sum so that no read can be dropped: numbers by value, memos by first
      // byte plus length, other fields by first character.
      switch (f4type(field)) {
        case 'N': sum += f4long(field); break;
        case 'M': sum += f4memo_ptr(field)[0] + long(f4memo_len(field)); break;
        default: sum += f4str(field)[0]; break;
      }
    }
  }
  d4init_undo(&c4);
  // A short scan would time less work, so any count other than kRecords aborts instead of
  // reporting.
  if (count != kRecords) abort();
  return sum;
}

long XbaseScanAll(const std::string &path) { return XbaseScan(path, false); }
long XbaseScanExclusive(const std::string &path) { return XbaseScan(path, true); }

// --- SQLite 3 ---------------------------------------------------------------

void SqliteAppendAll(const std::string &path) {
  sqlite3 *db;
  if (sqlite3_open(path.c_str(), &db) != SQLITE_OK) abort();
  // No BEGIN is issued, so each insert commits on its own; synchronous=OFF leaves syncing out of
  // each commit.
  Exec(db, "PRAGMA synchronous=OFF");
  // The column order matches the bind indexes below; the fifteenth column is named host and takes
  // Post::from.
  Exec(db,
       "CREATE TABLE board(num INTEGER, userid TEXT, name TEXT, email TEXT, pass TEXT,"
       " date TEXT, html INTEGER, type INTEGER, view INTEGER, down INTEGER, line INTEGER,"
       " filename TEXT, filesize INTEGER, title TEXT, host TEXT, note TEXT)");
  sqlite3_stmt *insert;
  if (sqlite3_prepare_v2(db, "INSERT INTO board VALUES(?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?)", -1,
                         &insert, nullptr) != SQLITE_OK)
    abort();
  Post p;
  for (long i = 0; i < kRecords; i++) {
    MakePost(i, &p);
    sqlite3_bind_int64(insert, 1, p.num);
    sqlite3_bind_text(insert, 2, p.userid, -1, SQLITE_STATIC);
    sqlite3_bind_text(insert, 3, p.name, -1, SQLITE_STATIC);
    sqlite3_bind_text(insert, 4, p.email, -1, SQLITE_STATIC);
    sqlite3_bind_text(insert, 5, p.pass, -1, SQLITE_STATIC);
    sqlite3_bind_text(insert, 6, p.date, -1, SQLITE_STATIC);
    sqlite3_bind_int64(insert, 7, p.html);
    sqlite3_bind_int64(insert, 8, p.type);
    sqlite3_bind_int64(insert, 9, p.view);
    sqlite3_bind_int64(insert, 10, p.down);
    sqlite3_bind_int64(insert, 11, p.line);
    sqlite3_bind_text(insert, 12, p.filename, -1, SQLITE_STATIC);
    sqlite3_bind_int64(insert, 13, p.filesize);
    sqlite3_bind_text(insert, 14, p.title, -1, SQLITE_STATIC);
    sqlite3_bind_text(insert, 15, p.from, -1, SQLITE_STATIC);
    // SQLITE_STATIC binds pointers into p without copying them; they hold because p is overwritten
    // only after the step and reset.
    sqlite3_bind_text(insert, 16, p.body, p.body_len, SQLITE_STATIC);
    if (sqlite3_step(insert) != SQLITE_DONE) abort();  // one transaction each
    sqlite3_reset(insert);
  }
  sqlite3_finalize(insert);
  sqlite3_close(db);
}

long SqliteScanAll(const std::string &path) {
  sqlite3 *db;
  if (sqlite3_open(path.c_str(), &db) != SQLITE_OK) abort();
  sqlite3_stmt *select;
  if (sqlite3_prepare_v2(db, "SELECT * FROM board", -1, &select, nullptr) != SQLITE_OK) abort();
  long sum = 0, count = 0;
  while (sqlite3_step(select) == SQLITE_ROW) {
    for (int j = 0; j < 16; j++) {
      // Text columns, which take the place of the xBase character and memo fields, count by first
      // byte plus length.
      if (sqlite3_column_type(select, j) == SQLITE_INTEGER) {
        sum += sqlite3_column_int64(select, j);
      } else {
        const unsigned char *text = sqlite3_column_text(select, j);
        sum += text[0] + sqlite3_column_bytes(select, j);
      }
    }
    count++;
  }
  sqlite3_finalize(select);
  sqlite3_close(db);
  if (count != kRecords) abort();
  return sum;
}

// --- benchmarks -------------------------------------------------------------

using AppendFn = void (*)(const std::string &);
using ScanFn = long (*)(const std::string &);

// Only the appends are timed: making the scratch directory, and removing it with its files
// afterwards, happen while timing is paused.
void BM_Append(benchmark::State &state, AppendFn AppendAll, const char *file) {
  for (auto _ : state) {
    state.PauseTiming();
    // Each iteration gets a fresh directory, so every run creates its table from nothing.
    auto dir = std::make_unique<ScratchDir>();
    state.ResumeTiming();
    AppendAll(dir->File(file));
    state.PauseTiming();
    dir.reset();  // removing the files is not part of the time
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * kRecords);
}

// The table is written once, outside the timed loop, and every iteration reads the same file.
void BM_Scan(benchmark::State &state, AppendFn AppendAll, ScanFn ScanAll, const char *file) {
  ScratchDir dir;
  AppendAll(dir.File(file));
  for (auto _ : state) benchmark::DoNotOptimize(ScanAll(dir.File(file)));
  state.SetItemsProcessed(state.iterations() * kRecords);
}

// The capture name becomes part of the benchmark name, as in BM_Append/xbase, which RatioReporter
// matches.
BENCHMARK_CAPTURE(BM_Append, xbase, XbaseAppendAll, "board.dbf")
    ->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_Append, sqlite, SqliteAppendAll, "board.db")
    ->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_Scan, xbase, XbaseAppendAll, XbaseScanAll, "board.dbf")
    ->Iterations(5)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_Scan, xbase_exclusive, XbaseAppendAll, XbaseScanExclusive, "board.dbf")
    ->Iterations(5)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_Scan, sqlite, SqliteAppendAll, SqliteScanAll, "board.db")
    ->Iterations(5)->Unit(benchmark::kMillisecond)->UseRealTime();

class RatioReporter : public TimingReporter {
 public:
  void PrintRatios() const {
    // Each phase pairs the shared xBase run with SQLite; a phase with a missing or zero time
    // prints nothing.
    for (const char *what : {"BM_Append", "BM_Scan"}) {
      double xbase = Find(what, "xbase/"), sqlite = Find(what, "sqlite");
      if (xbase > 0 && sqlite > 0)
        std::printf("%s: xbase %.0f ms, sqlite %.0f ms, xbase/sqlite = %.2f\n", what, xbase, sqlite,
                    xbase / sqlite);
    }
    double shared = Find("BM_Scan", "xbase/"), exclusive = Find("BM_Scan", "xbase_exclusive");
    if (shared > 0 && exclusive > 0)
      std::printf("BM_Scan: exclusive %.0f ms, shared %.0f ms, exclusive/shared = %.2f\n",
                  exclusive, shared, exclusive / shared);
  }

 private:
  // Returns the first time whose name starts with what and contains "/" followed by engine, or 0
  // when none does. The trailing slash in "xbase/" keeps a lookup for the shared run from matching
  // xbase_exclusive.
  double Find(const std::string &what, const std::string &engine) const {
    for (const auto &[name, time] : times_)
      if (name.rfind(what, 0) == 0 && name.find("/" + engine) != std::string::npos) return time;
    return 0;
  }
};

}  // namespace

int main(int argc, char **argv) {
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  // Runs after all benchmarks, from the times the reporter collected.
  reporter.PrintRatios();
  benchmark::Shutdown();
  return 0;
}
