// talvoPatch09.cgi: the one-time data patch that the site operator runs after
// installing this release over an older one. It imports the old member file
// ".user" into the member table "usermain.dbf" and rebuilds every reply-layout
// board table into the current layout, dropping deleted posts. Every outcome
// is shown as an alert that goes back to the page the operator came from.
#pragma once

#include <string>
#include <vector>

struct DATA4;
struct FIELD4;
struct FIELD4INFO;

// Members: creates and fills the member table unless it exists already.
void conv_userdata();
// Reads the old member file into users; false when the table refused a write.
bool convUserinfo(DATA4* users);

// Boards: rebuilds the board of the named menu, then the table in dir.
void conv_bbsdata(const char* menu);
void conv_data(const std::string& dir);

// One field of the rebuilt table and where its value comes from.
struct FieldCopy {
  enum How { kBytes, kNumber, kText, kMemo, kLineCount };
  FIELD4* to;
  FIELD4* from;  // the old table's field of the same name (the body for kLineCount)
  How how;
};
// Moves the old table to its next record in physical order (the first when
// first is set): 0, r4eof, or the failing status.
int read_data(DATA4* old, bool first);
// Appends the copy of the old table's current record to the new table: 0 or
// the failing status.
int write_data(DATA4* fresh, const std::vector<FieldCopy>& plan);

// Creates a table of this process's own, without an index: exclusive (never
// locked, written back through the block cache, readable by nobody else
// until set_table_mode). Null on failure.
DATA4* create_work_table(const std::string& path, const FIELD4INFO* fields);

// A table's three files: "<base>.dbf", "<base>.fpt" and "<base>.cdx" in dir.
void remove_table_files(const std::string& dir, const std::string& base);
// Gives the files of base the permission bits mode (the new tables are
// written as the process's own, readable by nobody else, until complete).
void set_table_mode(const std::string& dir, const std::string& base, unsigned mode);
// Puts the files of from in place of those of to, data file first. Until
// all are in place the old files are kept under a second name ("<to>-old",
// a hard link), so that when one cannot be renamed the ones already
// replaced are put back and the table is as it was. Returns the path that
// failed, or "" when all were put in place.
std::string replace_table_files(const std::string& dir, const std::string& from,
                                const std::string& to);

// Ends the patch after a failure: the engine's error, when one is recorded,
// goes to the server's error log, every table is closed, and the operator
// sees message.
[[noreturn]] void stop_patch(const std::string& message);
