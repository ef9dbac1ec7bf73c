// The index layer against SQLite 3 on a table shaped like a board, with the
// tags "NUM" (N 4) and "DATE" (C 14), both filtered by ".NOT. DELETED()"
// (SQLite: an index on each column):
//   Build    both tags over 1,000,000 records (i4create / CREATE INDEX);
//   Append   100,000 single appends with both tags kept, each with its own
//            locks (SQLite: one transaction per insert, synchronous=OFF,
//            with the rollback journal and, AppendWal, with the write-ahead
//            log);
//            AppendBlank: the same records appended blank, then filled and
//            written back (no SQLite counterpart);
//   Bulk     1,000,000 appends without an index in one exclusive session
//            (SQLite: one transaction);
//   Seek     1,000,000 random seeks on DATE, reading the record found
//            (SQLite: an indexed SELECT by key);
//   Newest12 a new process opens the table and reads the newest twelve
//            entries of NUM with their records (bottom, then eleven skips
//            back; SQLite: ORDER BY num DESC LIMIT 12 in a new process).
// Prints each engine's time and the ratio xbase / sqlite.
//
// "index_bench --appends N DIR" makes DIR/board.dbf with both tags and
// appends N records with a memo each, shared, and nothing else: the process
// to count system calls of (strace -c -f). "--appends-wal N DIR" does the
// same with SQLite in write-ahead log mode (DIR/board.db), for comparison;
// bench/xbase-index/append_costs.sh runs both.
#include <benchmark/benchmark.h>
#include <spawn.h>
#include <sqlite3.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>

#include "d4all.h"
#include "../common/engine_compare.h"

extern char **environ;

namespace {

constexpr long kBigRecords = 1000000;
constexpr long kAppends = 100000;
constexpr long kSeeks = 1000000;

// Post i: thread numbers repeat as on a board with replies, dates are
// distinct and spread over a year.
struct Post {
  long num, view;
  char userid[16], name[24], email[48], date[16], title[64];
};

void MakePost(long i, Post *p) {
  unsigned long scrambled = (unsigned long)(i * 7919) % 1000003;
  p->num = i / 3 % 9999 + 1;
  p->view = i % 99991;
  std::snprintf(p->userid, sizeof p->userid, "user%04ld", i % 10000);
  std::snprintf(p->name, sizeof p->name, "Writer %ld", i % 5000);
  std::snprintf(p->email, sizeof p->email, "user%ld@example.net", i % 10000);
  std::snprintf(p->date, sizeof p->date, "26%02lu%02lu%08lu", 1 + scrambled % 12,
                1 + scrambled / 12 % 28, scrambled);
  std::snprintf(p->title, sizeof p->title, "Title of post number %ld on the board", i);
}

const char kNote[] = "A short post body kept in the memo file, as the boards do for every post.";

// --- xBase engine -----------------------------------------------------------

const FIELD4INFO kFields[] = {
    {"NUM", 'N', 4, 0},   {"USERID", 'C', 8, 0}, {"NAME", 'C', 16, 0},
    {"EMAIL", 'C', 40, 0}, {"DATE", 'C', 14, 0},  {"TITLE", 'C', 60, 0},
    {"VIEW", 'N', 5, 0},  {"NOTE", 'M', 10, 0},  {nullptr, 0, 0, 0},
};

const TAG4INFO kTags[] = {{"NUM", "NUM", ".NOT. DELETED()", 0, 0},
                          {"DATE", "DATE", ".NOT. DELETED()", 0, 0},
                          {nullptr, nullptr, nullptr, 0, 0}};

void XbaseFill(DATA4 *data, long first, long count, bool note, bool blank_first = false) {
  FIELD4 *f[8];
  for (int j = 0; j < 8; j++) f[j] = d4field_j(data, j + 1);
  Post p;
  for (long i = first; i < first + count; i++) {
    MakePost(i, &p);
    if (blank_first) {
      if (d4append_blank(data) != 0) abort();
    } else {
      d4append_start(data, 0);
      d4blank(data);
    }
    f4assign_long(f[0], p.num);
    f4assign(f[1], p.userid);
    f4assign(f[2], p.name);
    f4assign(f[3], p.email);
    f4assign(f[4], p.date);
    f4assign(f[5], p.title);
    f4assign_long(f[6], p.view);
    if (note) f4memo_assign_n(f[7], kNote, sizeof kNote - 1);
    // A blank record is written back by the next append (or the close).
    if (!blank_first && d4append(data) != 0) abort();
  }
}

// The million-record table without an index, written in exclusive mode.
void XbaseMakeBig(const std::string &path) {
  CODE4 c4;
  d4init(&c4);
  c4.exclusive = 1;
  DATA4 *data = d4create(&c4, path.c_str(), kFields, nullptr);
  if (data == nullptr) abort();
  XbaseFill(data, 0, kBigRecords, false);
  d4init_undo(&c4);
}

void XbaseBuild(const std::string &path, unsigned sort_unit_size) {
  CODE4 c4;
  d4init(&c4);
  if (sort_unit_size) c4.sort_unit_size = sort_unit_size;
  DATA4 *data = d4open(&c4, path.c_str());
  if (data == nullptr || i4create(data, nullptr, kTags) == nullptr) abort();
  d4init_undo(&c4);
}

void XbaseAppends(const std::string &path, long count = kAppends, bool blank_first = false) {
  CODE4 c4;
  d4init(&c4);
  DATA4 *data = d4create(&c4, path.c_str(), kFields, kTags);
  if (data == nullptr) abort();
  XbaseFill(data, 0, count, true, blank_first);
  d4init_undo(&c4);
}

long XbaseSeeks(const std::string &path) {
  CODE4 c4;
  d4init(&c4);
  DATA4 *data = d4open(&c4, path.c_str());
  if (data == nullptr) abort();
  d4tag_select(data, d4tag(data, "DATE"));
  FIELD4 *title = d4field(data, "TITLE");
  std::mt19937 rng(42);
  Post p;
  long found = 0;
  for (long n = 0; n < kSeeks; n++) {
    MakePost(long(rng() % kBigRecords), &p);
    if (d4seek(data, p.date) == 0) found += f4str(title)[0] == 'T';
  }
  d4init_undo(&c4);
  return found;
}

int XbaseNewest12(const char *path) {
  CODE4 c4;
  d4init(&c4);
  DATA4 *data = d4open(&c4, path);
  if (data == nullptr) return 1;
  d4tag_select(data, d4tag(data, "NUM"));
  long sum = 0;
  int rc = d4bottom(data);
  for (int n = 0; n < 12 && rc == 0; n++) {
    for (int j = 1; j <= 7; j++) sum += f4str(d4field_j(data, j))[0];
    if (n < 11) rc = d4skip(data, -1);
  }
  d4init_undo(&c4);
  return rc == 0 && sum > 0 ? 0 : 1;
}

// --- SQLite 3 ---------------------------------------------------------------

sqlite3 *SqliteOpen(const std::string &path, bool wal = false) {
  sqlite3 *db;
  if (sqlite3_open(path.c_str(), &db) != SQLITE_OK) abort();
  if (wal) Exec(db, "PRAGMA journal_mode=WAL");
  Exec(db, "PRAGMA synchronous=OFF");
  return db;
}

void SqliteFill(sqlite3 *db, long first, long count, bool note) {
  sqlite3_stmt *insert;
  if (sqlite3_prepare_v2(db, "INSERT INTO board VALUES(?,?,?,?,?,?,?,?)", -1, &insert,
                         nullptr) != SQLITE_OK)
    abort();
  Post p;
  for (long i = first; i < first + count; i++) {
    MakePost(i, &p);
    sqlite3_bind_int64(insert, 1, p.num);
    sqlite3_bind_text(insert, 2, p.userid, -1, SQLITE_STATIC);
    sqlite3_bind_text(insert, 3, p.name, -1, SQLITE_STATIC);
    sqlite3_bind_text(insert, 4, p.email, -1, SQLITE_STATIC);
    sqlite3_bind_text(insert, 5, p.date, -1, SQLITE_STATIC);
    sqlite3_bind_text(insert, 6, p.title, -1, SQLITE_STATIC);
    sqlite3_bind_int64(insert, 7, p.view);
    sqlite3_bind_text(insert, 8, note ? kNote : "", -1, SQLITE_STATIC);
    if (sqlite3_step(insert) != SQLITE_DONE) abort();
    sqlite3_reset(insert);
  }
  sqlite3_finalize(insert);
}

const char kCreate[] =
    "CREATE TABLE board(num INTEGER, userid TEXT, name TEXT, email TEXT, date TEXT,"
    " title TEXT, view INTEGER, note TEXT)";

void SqliteMakeBig(const std::string &path) {
  sqlite3 *db = SqliteOpen(path);
  Exec(db, kCreate);
  Exec(db, "BEGIN");
  SqliteFill(db, 0, kBigRecords, false);
  Exec(db, "COMMIT");
  sqlite3_close(db);
}

void SqliteBuild(const std::string &path) {
  sqlite3 *db = SqliteOpen(path);
  Exec(db, "CREATE INDEX board_num ON board(num)");
  Exec(db, "CREATE INDEX board_date ON board(date)");
  sqlite3_close(db);
}

void SqliteDropIndexes(const std::string &path) {
  sqlite3 *db = SqliteOpen(path);
  Exec(db, "DROP INDEX IF EXISTS board_num");
  Exec(db, "DROP INDEX IF EXISTS board_date");
  sqlite3_close(db);
}

void SqliteAppends(const std::string &path, bool wal, long count = kAppends) {
  sqlite3 *db = SqliteOpen(path, wal);
  Exec(db, kCreate);
  SqliteBuild(path);
  SqliteFill(db, 0, count, true);  // one transaction per insert
  sqlite3_close(db);
}

long SqliteSeeks(const std::string &path) {
  sqlite3 *db = SqliteOpen(path);
  sqlite3_stmt *select;
  if (sqlite3_prepare_v2(db, "SELECT * FROM board WHERE date=? LIMIT 1", -1, &select,
                         nullptr) != SQLITE_OK)
    abort();
  std::mt19937 rng(42);
  Post p;
  long found = 0;
  for (long n = 0; n < kSeeks; n++) {
    MakePost(long(rng() % kBigRecords), &p);
    sqlite3_bind_text(select, 1, p.date, -1, SQLITE_STATIC);
    if (sqlite3_step(select) == SQLITE_ROW) found += sqlite3_column_text(select, 5)[0] == 'T';
    sqlite3_reset(select);
  }
  sqlite3_finalize(select);
  sqlite3_close(db);
  return found;
}

int SqliteNewest12(const char *path) {
  sqlite3 *db;
  if (sqlite3_open_v2(path, &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) return 1;
  sqlite3_stmt *select;
  if (sqlite3_prepare_v2(db, "SELECT * FROM board ORDER BY num DESC LIMIT 12", -1, &select,
                         nullptr) != SQLITE_OK)
    return 1;
  long sum = 0, rows = 0;
  for (; sqlite3_step(select) == SQLITE_ROW; rows++)
    for (int j = 0; j < 7; j++) sum += sqlite3_column_bytes(select, j);
  sqlite3_finalize(select);
  sqlite3_close(db);
  return rows == 12 && sum > 0 ? 0 : 1;
}

// --- the million-record tables, made once -----------------------------------

struct BigTables {
  ScratchDir dir;
  std::string dbf = dir.File("board.dbf"), db = dir.File("board.db");
  BigTables() {
    XbaseMakeBig(dbf);
    SqliteMakeBig(db);
  }
};

BigTables &Big() {
  static BigTables tables;
  return tables;
}

void RemoveIndex() { std::filesystem::remove(Big().dir.File("board.cdx")); }

// Clears the production flag so that the table opens without its index.
void ClearProductionFlag(const std::string &dbf) {
  FILE *f = std::fopen(dbf.c_str(), "r+b");
  std::fseek(f, 28, SEEK_SET);
  std::fputc(0, f);
  std::fclose(f);
}

// Runs this program again as "--newest12 ENGINE PATH" and waits for it.
void RunChild(const char *engine, const std::string &path) {
  std::string self = std::filesystem::read_symlink("/proc/self/exe");
  const char *argv[] = {self.c_str(), "--newest12", engine, path.c_str(), nullptr};
  pid_t pid;
  if (posix_spawn(&pid, self.c_str(), nullptr, nullptr, const_cast<char **>(argv), environ) != 0)
    abort();
  int status;
  if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) abort();
}

// --- benchmarks -------------------------------------------------------------

void BM_Build_xbase(benchmark::State &state) {
  Big();
  for (auto _ : state) {
    state.PauseTiming();
    RemoveIndex();
    ClearProductionFlag(Big().dbf);
    state.ResumeTiming();
    XbaseBuild(Big().dbf, unsigned(state.range(0)));
  }
}

void BM_Build_sqlite(benchmark::State &state) {
  for (auto _ : state) {
    state.PauseTiming();
    SqliteDropIndexes(Big().db);
    state.ResumeTiming();
    SqliteBuild(Big().db);
  }
}

void BM_Append_xbase(benchmark::State &state) {
  for (auto _ : state) {
    ScratchDir dir;
    XbaseAppends(dir.File("board.dbf"));
  }
}

void BM_AppendBlank_xbase(benchmark::State &state) {
  for (auto _ : state) {
    ScratchDir dir;
    XbaseAppends(dir.File("board.dbf"), kAppends, true);
  }
}

void BM_Append_sqlite(benchmark::State &state) {
  for (auto _ : state) {
    ScratchDir dir;
    SqliteAppends(dir.File("board.db"), false);
  }
}

void BM_AppendWal_sqlite(benchmark::State &state) {
  for (auto _ : state) {
    ScratchDir dir;
    SqliteAppends(dir.File("board.db"), true);
  }
}

void BM_Bulk_xbase(benchmark::State &state) {
  for (auto _ : state) {
    ScratchDir dir;
    XbaseMakeBig(dir.File("board.dbf"));
  }
}

void BM_Bulk_sqlite(benchmark::State &state) {
  for (auto _ : state) {
    ScratchDir dir;
    SqliteMakeBig(dir.File("board.db"));
  }
}

void BM_Seek_xbase(benchmark::State &state) {
  for (auto _ : state) benchmark::DoNotOptimize(XbaseSeeks(Big().dbf));
}

void BM_Seek_sqlite(benchmark::State &state) {
  for (auto _ : state) benchmark::DoNotOptimize(SqliteSeeks(Big().db));
}

void BM_Newest12_xbase(benchmark::State &state) {
  for (auto _ : state) RunChild("xbase", Big().dbf);
}

void BM_Newest12_sqlite(benchmark::State &state) {
  for (auto _ : state) RunChild("sqlite", Big().db);
}

// Build first: the other million-record benchmarks use the index it leaves.
// Argument: the sort unit size (0: the engine's default).
BENCHMARK(BM_Build_xbase)->Arg(0)->Arg(8 << 20)->Iterations(2)->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_Build_sqlite)->Iterations(2)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Append_xbase)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_AppendBlank_xbase)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Append_sqlite)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_AppendWal_sqlite)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Bulk_xbase)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Bulk_sqlite)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Seek_xbase)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Seek_sqlite)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Newest12_xbase)->Iterations(300)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_Newest12_sqlite)->Iterations(300)->Unit(benchmark::kMicrosecond)->UseRealTime();

class RatioReporter : public TimingReporter {
 public:
  void PrintRatios() const {
    const char *const kPairs[][2] = {{"BM_Build_xbase/0", "BM_Build_sqlite"},
                                     {"BM_Build_xbase/8388608", "BM_Build_sqlite"},
                                     {"BM_Append_xbase", "BM_Append_sqlite"},
                                     {"BM_Append_xbase", "BM_AppendWal_sqlite"},
                                     {"BM_AppendBlank_xbase", "BM_Append_xbase"},
                                     {"BM_Bulk_xbase", "BM_Bulk_sqlite"},
                                     {"BM_Seek_xbase", "BM_Seek_sqlite"},
                                     {"BM_Newest12_xbase", "BM_Newest12_sqlite"}};
    for (const auto &pair : kPairs) {
      double xbase = Find(pair[0]), sqlite = Find(pair[1]);
      if (xbase > 0 && sqlite > 0)
        std::printf("%-24s / %-18s = %.2f\n", pair[0], pair[1], xbase / sqlite);
    }
  }

 private:
  double Find(const std::string &prefix) const {
    for (const auto &[name, time] : times_)
      if (name.rfind(prefix, 0) == 0) return time;
    return 0;
  }
};

}  // namespace

int main(int argc, char **argv) {
  if (argc == 4 && std::strcmp(argv[1], "--newest12") == 0)
    return std::strcmp(argv[2], "xbase") == 0 ? XbaseNewest12(argv[3]) : SqliteNewest12(argv[3]);
  if (argc == 4 && std::strcmp(argv[1], "--appends") == 0) {
    XbaseAppends(std::string(argv[3]) + "/board.dbf", std::atol(argv[2]));
    return 0;
  }
  if (argc == 4 && std::strcmp(argv[1], "--appends-wal") == 0) {
    SqliteAppends(std::string(argv[3]) + "/board.db", true, std::atol(argv[2]));
    return 0;
  }
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  reporter.PrintRatios();
  benchmark::Shutdown();
  return 0;
}
