// Makes the benchmark board: a file-archive board of N posts in DIR
// ("vadidata.dbf" with its memo file and index, attached files in
// DIR/File) and the same posts in the SQLite database DIR/board.sqlite for
// the SQLite peer program. Bodies are about 1 KB; every tenth post carries
// an attached file; every hundredth title holds the word "needle"; the posts
// form 5,000 threads, each a first post and its replies.
// With "reply", DIR gets a reply board instead ("bddata.dbf", the layout
// that the reply and gallery boards share, without files or SQLite copy),
// whose 1 KB bodies are HTML shown as it is written: paragraphs, bold and
// italic text, links and images, Korean text, and an event handler and a
// script element in every tenth post for the sanitizer to take out.
// Usage: board_bench_make DIR N [reply]
#include <sqlite3.h>
#include <sys/stat.h>

#include <cstdio>
#include <filesystem>
#include <cstdlib>
#include <string>

#include "board_layout.h"
#include "dbctrl.h"

namespace {

struct Post {
  long num;
  char date[15];
  char title[61];
  char filename[21];
  long filesize;
  std::string body;
};

long posts_in_board = 0;

// Threads of about a dozen posts: the thread number field holds four digits,
// and room is left for the posts that the benchmark stores.
constexpr long kThreads = 5000;
long thread_of(long i) { return i * kThreads / posts_in_board + 1; }

Post MakePost(long i) {
  Post p;
  p.num = thread_of(i);
  long minute = i * 7;
  char text[128];
  std::snprintf(text, sizeof text, "20%02d%02d%02d%02d%02d00", int(10 + minute / 525600 % 90),
                int(1 + minute / 43200 % 12), int(1 + minute / 1440 % 28), int(minute / 60 % 24),
                int(minute % 60));
  std::snprintf(p.date, sizeof p.date, "%.14s", text);
  bool reply = i > 0 && thread_of(i - 1) == p.num;
  std::snprintf(text, sizeof text, "%sPost %ld of the archive%s", reply ? "Re: " : "", i + 1,
                i % 100 == 50 ? " needle" : "");
  std::snprintf(p.title, sizeof p.title, "%.60s", text);
  p.filesize = i % 10 == 3 ? 1000 + i % 3000 : 0;
  if (p.filesize) {
    std::snprintf(text, sizeof text, "00file%ld.zip", i + 1);
    std::snprintf(p.filename, sizeof p.filename, "%.20s", text);
  } else {
    p.filename[0] = '\0';
  }
  for (int line = 0; p.body.size() < 1000; ++line)
    p.body += "Line " + std::to_string(line) + " of the body of post " + std::to_string(i + 1) + ".\n";
  return p;
}

// A body of about 1 KB of HTML for the reply board.
std::string HtmlBody(long i) {
  std::string body;
  for (int line = 0; body.size() < 1000; ++line) {
    body += "<p>Line " + std::to_string(line) + " of <b>post " + std::to_string(i + 1) +
            "</b>, <i>\xb1\xdb \xc7\xcf\xb3\xaa</i> and <a href='http://example.net/" +
            std::to_string(line) + "'>a link</a>.<br>\n";
    if (line == 2) body += "<img src='http://example.net/p.gif' width=40 height=30>\n";
    if (line == 4 && i % 10 == 0) body += "<img src=x onerror=alert(1)><script>alert(2)</script>\n";
  }
  return body;
}

void Check(int rc, sqlite3* db) {
  if (rc != SQLITE_OK && rc != SQLITE_DONE && rc != SQLITE_ROW) {
    std::fprintf(stderr, "sqlite: %s\n", sqlite3_errmsg(db));
    std::exit(1);
  }
}

void MakeSqlite(const std::string& dir, long n) {
  sqlite3* db;
  std::string path = dir + "/board.sqlite";
  std::remove(path.c_str());
  Check(sqlite3_open(path.c_str(), &db), db);
  Check(sqlite3_exec(db,
                     "CREATE TABLE post(num INTEGER, userid TEXT, name TEXT, email TEXT, pass TEXT,"
                     " date TEXT, html INTEGER, type INTEGER, view INTEGER, down INTEGER,"
                     " line INTEGER, filename TEXT, filesize INTEGER, title TEXT, host TEXT,"
                     " deleted INTEGER DEFAULT 0);"
                     // Bodies apart, as the memo file keeps them apart from the records.
                     "CREATE TABLE body(id INTEGER PRIMARY KEY, note TEXT);"
                     // Partial indexes: like the tags' filters, they leave deleted posts out.
                     "CREATE INDEX post_num ON post(num) WHERE deleted = 0;"
                     "CREATE INDEX post_date ON post(date) WHERE deleted = 0;"
                     "BEGIN;",
                     nullptr, nullptr, nullptr),
        db);
  sqlite3_stmt* insert;
  Check(sqlite3_prepare_v2(db,
                           "INSERT INTO post VALUES(?, 'GUEST', 'Writer', 'w@example.net', 'pw', ?,"
                           " 0, 0, 0, 0, 12, ?, ?, ?, 'host.example.net', 0)",
                           -1, &insert, nullptr),
        db);
  sqlite3_stmt* insert_body;
  Check(sqlite3_prepare_v2(db, "INSERT INTO body VALUES(last_insert_rowid(), ?)", -1,
                           &insert_body, nullptr),
        db);
  for (long i = 0; i < n; ++i) {
    Post p = MakePost(i);
    sqlite3_bind_int64(insert, 1, p.num);
    sqlite3_bind_text(insert, 2, p.date, -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(insert, 3, p.filename, -1, SQLITE_TRANSIENT);
    sqlite3_bind_int64(insert, 4, p.filesize);
    sqlite3_bind_text(insert, 5, p.title, -1, SQLITE_TRANSIENT);
    Check(sqlite3_step(insert), db);
    sqlite3_reset(insert);
    sqlite3_bind_text(insert_body, 1, p.body.c_str(), -1, SQLITE_TRANSIENT);
    Check(sqlite3_step(insert_body), db);
    sqlite3_reset(insert_body);
  }
  sqlite3_finalize(insert);
  sqlite3_finalize(insert_body);
  Check(sqlite3_exec(db, "COMMIT;", nullptr, nullptr, nullptr), db);
  sqlite3_close(db);
}

void MakeXbase(const std::string& dir, long n, bool reply) {
  dbSettings(&cb);
  // The keys are built once at the end: appending without the index, then
  // creating it, is what a rebuilt board looks like.
  DATA4* data = reply ? dbOpen(dir.c_str(), kBdTable, fld4bd, nullptr)
                      : dbOpen(dir.c_str(), kVadiTable, fld4vadi, nullptr);
  if (data == nullptr) std::exit(1);
  if (!reply) mkdir((dir + "/File").c_str(), 0755);
  auto set = [data](const char* name, const char* text) { f4assign(d4field(data, name), text); };
  auto set_n = [data](const char* name, long value) { f4assign_long(d4field(data, name), value); };
  for (long i = 0; i < n; ++i) {
    Post p = MakePost(i);
    if (reply) {
      p.body = HtmlBody(i);
      p.filesize = 0;
      p.filename[0] = '\0';
    }
    d4append_start(data, 0);
    d4blank(data);
    set_n("NUM", p.num);
    set("USERID", "GUEST");
    set("NAME", "Writer");
    set("EMAIL", "w@example.net");
    set("PASS", "pw");
    set("DATE", p.date);
    set_n("LINE", 12);
    if (reply) {
      set("HOMEPAGE", "http://home.example.net/");
    } else {
      set("FILENAME", p.filename);
      set_n("FILESIZE", p.filesize);
    }
    set("TITLE", p.title);
    set("FROM", "host.example.net");
    f4memo_assign(d4field(data, "NOTE"), p.body.c_str());
    if (d4append(data) != 0) std::exit(1);
    if (p.filesize) {
      FILE* f = std::fopen((dir + "/File/" + p.filename).c_str(), "wb");
      if (f == nullptr) std::exit(1);
      std::string bytes(static_cast<size_t>(p.filesize), 'x');
      std::fwrite(bytes.data(), 1, bytes.size(), f);
      std::fclose(f);
    }
  }
  if (i4create(data, nullptr, reply ? tag4bd : tag4vadi) == nullptr) std::exit(1);
  dbFinish();
}

}  // namespace

int main(int argc, char** argv) {
  const bool reply = argc == 4 && std::string(argv[3]) == "reply";
  if (argc != 3 && !reply) {
    std::fprintf(stderr, "usage: %s DIR N [reply]\n", argv[0]);
    return 2;
  }
  std::string dir = argv[1];
  long n = std::atol(argv[2]);
  posts_in_board = n > 0 ? n : 1;
  std::filesystem::create_directories(dir);
  MakeXbase(dir, n, reply);
  if (!reply) MakeSqlite(dir, n);
  return 0;
}
