// The SQLite peer of the board pages, run as a new process for each page
// like a CGI program: the newest list page (the count of posts and the
// newest twelve in thread order), a read page (the post, with its read
// counter raised), or a title search (every title that contains the word,
// newest first, through LIKE). Rows go to standard output as HTML. Writes
// are not synced to the disk, like the board engine's.
// Usage: board_sqlite_peer DB list | read REC | search WORD
#include <sqlite3.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

sqlite3* db;

void Fail() {
  std::fprintf(stderr, "sqlite: %s\n", sqlite3_errmsg(db));
  std::exit(1);
}

sqlite3_stmt* Prepare(const char* sql) {
  sqlite3_stmt* st;
  if (sqlite3_prepare_v2(db, sql, -1, &st, nullptr) != SQLITE_OK) Fail();
  return st;
}

const char* Text(sqlite3_stmt* st, int column) {
  const unsigned char* text = sqlite3_column_text(st, column);
  return text ? reinterpret_cast<const char*>(text) : "";
}

// Rows of rowid, date, title, name, view as table rows.
void PrintRows(sqlite3_stmt* st, long position) {
  int rc;
  while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
    std::printf("<TR><TD>%ld</TD><TD>%s</TD><TD><a href=\"vadi.cgi?cmd=2&code=%lld\">%s</a></TD>"
                "<TD>%s</TD><TD>%d</TD></TR>\n",
                position--, Text(st, 1), sqlite3_column_int64(st, 0), Text(st, 2), Text(st, 3),
                sqlite3_column_int(st, 4));
  }
  if (rc != SQLITE_DONE) Fail();
  sqlite3_finalize(st);
}

void List() {
  sqlite3_stmt* count = Prepare("SELECT count(*) FROM post WHERE deleted = 0");
  if (sqlite3_step(count) != SQLITE_ROW) Fail();
  long total = sqlite3_column_int64(count, 0);
  sqlite3_finalize(count);
  PrintRows(Prepare("SELECT rowid, date, title, name, view FROM post WHERE deleted = 0"
                    " ORDER BY num DESC, rowid DESC LIMIT 12"),
            total);
}

void Read(long rec) {
  sqlite3_stmt* st = Prepare(
      "SELECT title, name, email, date, view + 1, filename, filesize, note, host"
      " FROM post JOIN body ON body.id = post.rowid WHERE post.rowid = ? AND deleted = 0");
  sqlite3_bind_int64(st, 1, rec);
  if (sqlite3_step(st) != SQLITE_ROW) Fail();
  std::printf("<b>%s</b> %s (%s) %s %d<br>%s %d<br>%s<br>from %s\n", Text(st, 0), Text(st, 1),
              Text(st, 2), Text(st, 3), sqlite3_column_int(st, 4), Text(st, 5),
              sqlite3_column_int(st, 6), Text(st, 7), Text(st, 8));
  sqlite3_finalize(st);
  sqlite3_stmt* raise = Prepare("UPDATE post SET view = view + 1 WHERE rowid = ?");
  sqlite3_bind_int64(raise, 1, rec);
  if (sqlite3_step(raise) != SQLITE_DONE) Fail();
  sqlite3_finalize(raise);
}

void Search(const char* word) {
  std::string pattern = std::string("%") + word + "%";
  sqlite3_stmt* count =
      Prepare("SELECT count(*) FROM post WHERE deleted = 0 AND title LIKE ?");
  sqlite3_bind_text(count, 1, pattern.c_str(), -1, SQLITE_TRANSIENT);
  if (sqlite3_step(count) != SQLITE_ROW) Fail();
  long total = sqlite3_column_int64(count, 0);
  sqlite3_finalize(count);
  sqlite3_stmt* st = Prepare("SELECT rowid, date, title, name, view FROM post"
                             " WHERE deleted = 0 AND title LIKE ? ORDER BY date DESC");
  sqlite3_bind_text(st, 1, pattern.c_str(), -1, SQLITE_TRANSIENT);
  PrintRows(st, total);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: %s DB list | read REC | search WORD\n", argv[0]);
    return 2;
  }
  if (sqlite3_open_v2(argv[1], &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) Fail();
  // The board engine does not wait for the disk either.
  sqlite3_exec(db, "PRAGMA synchronous=OFF", nullptr, nullptr, nullptr);
  std::printf("Content-type: text/html\n\n<html><body><table>\n");
  if (std::strcmp(argv[2], "list") == 0) {
    List();
  } else if (std::strcmp(argv[2], "read") == 0 && argc == 4) {
    Read(std::atol(argv[3]));
  } else if (std::strcmp(argv[2], "search") == 0 && argc == 4) {
    Search(argv[3]);
  } else {
    return 2;
  }
  std::printf("</table></body></html>\n");
  sqlite3_close(db);
  return 0;
}
