// The board rebuild: a reply-layout board table ("bddata.dbf" with its memo
// file and index) is copied record by record into a new table of the
// current layout, leaving out deleted posts, and the new files replace the
// old ones. Fields are copied by name, so a table of an older layout gains
// the fields it lacked (blank, and LINE counted from the body) and a table
// of the current layout loses nothing. The old table stays locked from the
// first read to the last rename, and the new files replace it only once
// they are complete and closed: any failure on the way leaves the old files
// as they were.
#include <sys/stat.h>

#include <cstring>
#include <string>
#include <vector>

#include "board.h"
#include "dbctrl.h"
#include "text_util.h"
#include "wpatch.h"

namespace {

constexpr char kBoardBase[] = "bddata";
constexpr char kWorkBase[] = "temp";

// The old table's field of the given name, or null.
FIELD4* old_field(DATA4* old, const char* name) {
  int setting = cb.field_name_error;
  cb.field_name_error = 0;
  FIELD4* field = d4field(old, name);
  cb.field_name_error = setting;
  return field;
}

// How each field of the new table is filled from the old one. A field of the
// same definition is copied byte for byte; otherwise the value is converted
// to the new field's type and cut to its width.
std::vector<FieldCopy> make_plan(DATA4* old, DATA4* fresh) {
  std::vector<FieldCopy> plan;
  for (int j = 1; j <= d4num_fields(fresh); ++j) {
    FIELD4* to = d4field_j(fresh, j);
    FIELD4* from = old_field(old, f4name(to));
    if (from == nullptr) {
      if (std::strcmp(f4name(to), "LINE") == 0)
        plan.push_back({to, old_field(old, "NOTE"), FieldCopy::kLineCount});
      continue;
    }
    FieldCopy::How how = FieldCopy::kText;
    if (f4type(to) == 'M') {
      how = FieldCopy::kMemo;
    } else if (f4type(to) == f4type(from) && f4len(to) == f4len(from) &&
               f4decimals(to) == f4decimals(from)) {
      how = FieldCopy::kBytes;
    } else if (f4type(to) == 'N') {
      how = FieldCopy::kNumber;
    }
    plan.push_back({to, from, how});
  }
  return plan;
}

// The value of an old field as text: a memo's whole text, or the field's
// bytes without trailing blanks.
std::string old_text(FIELD4* from) {
  if (from == nullptr) return std::string();
  if (f4type(from) == 'M' || f4type(from) == 'G') {
    const char* text = f4memo_ptr(from);
    return text ? std::string(text, f4memo_len(from)) : std::string();
  }
  std::string text(f4ptr(from), static_cast<size_t>(f4len(from)));
  text.resize(text.find_last_not_of(' ') + 1);
  return text;
}

// Assigns text cut to the field's width without splitting a two-byte character.
void assign_cut(FIELD4* to, std::string text) {
  CutHan(text.data(), f4len(to));
  f4assign(to, text.c_str());
}

void copy_field(const FieldCopy& c) {
  switch (c.how) {
    case FieldCopy::kBytes:
      std::memcpy(f4assign_ptr(c.to), f4ptr(c.from), static_cast<size_t>(f4len(c.to)));
      break;
    case FieldCopy::kNumber:
      f4assign_long(c.to, f4long(c.from));
      break;
    case FieldCopy::kText:
      assign_cut(c.to, old_text(c.from));
      break;
    case FieldCopy::kMemo: {
      std::string text = old_text(c.from);
      f4memo_assign_n(c.to, text.data(), static_cast<unsigned>(text.size()));
      break;
    }
    case FieldCopy::kLineCount:
      f4assign_long(c.to, check_line(old_text(c.from).c_str()));
      break;
  }
}

// Copies every record not marked deleted; false when a read or write failed.
// A short read ends a scan like the end of the file does, so the records
// read are counted: a table that holds fewer than its header counts is
// damaged, not done.
bool copy_records(DATA4* old, DATA4* fresh) {
  std::vector<FieldCopy> plan = make_plan(old, fresh);
  long count = d4reccount(old);
  long read = 0;
  int rc = read_data(old, true);
  for (; rc == 0; rc = read_data(old, false)) {
    ++read;
    if (!d4deleted(old) && write_data(fresh, plan) != 0) return false;
  }
  return rc == r4eof && read == count && e4code(&cb) >= 0;
}

// The old table without its index, which the rebuild replaces anyway (a
// damaged or missing index does not stop it): null when it is missing or
// cannot be opened; *missing tells which.
DATA4* open_old(const std::string& path, bool* missing) {
  cb.auto_open = 0;
  DATA4* old = d4open(&cb, path.c_str());
  cb.auto_open = 1;
  *missing = old == nullptr && e4code(&cb) == r4no_open;
  if (*missing) e4set(&cb, 0);
  return old;
}

// Builds the new table in "temp.*" beside the old one. Returns the path to
// name in the failure message, "" when the table was built: the new table's
// when it cannot be created, else the old table's. The memo header lock is
// held throughout (taking it for every memo would flush the cache each
// time), and the index is built once the records are in.
std::string build_new_table(DATA4* old, const std::string& dir, const std::string& table) {
  std::string work = dir + "/" + kWorkBase + ".dbf";
  DATA4* fresh = create_work_table(work, fld4bd);
  if (fresh == nullptr) return work;
  bool built = d4lock_all(fresh) == 0 && d4optimize(old, 1) == 0 && d4opt_start(&cb) == 0 &&
               copy_records(old, fresh) && d4opt_suspend(&cb) == 0 &&
               i4create(fresh, nullptr, tag4bd) != nullptr;
  if (d4close(fresh) != 0) built = false;
  return built ? std::string() : table;
}

}  // namespace

int read_data(DATA4* old, bool first) { return first ? d4top(old) : d4skip(old, 1); }

int write_data(DATA4* fresh, const std::vector<FieldCopy>& plan) {
  int rc = d4append_start(fresh, 0);
  if (rc != 0) return rc;
  d4blank(fresh);
  for (const FieldCopy& c : plan) copy_field(c);
  if (e4code(&cb) < 0) return -1;
  return d4append(fresh);
}

void conv_data(const std::string& dir) {
  std::string table = dir + "/" + kBoardBase + ".dbf";
  bool missing = false;
  DATA4* old = open_old(table, &missing);
  if (missing) return;  // not a reply-layout board
  if (old == nullptr || d4lock_all(old) != 0) stop_patch(table + " Error");

  // A termination signal waits until the new files are in place or removed.
  SIGNAL4HOLD hold;
  // Under the old table's lock, work files left by an interrupted run are
  // nobody's.
  remove_table_files(dir, kWorkBase);
  std::string failed = build_new_table(old, dir, table);
  if (failed.empty()) {
    struct stat st;
    set_table_mode(dir, kWorkBase, fstat(old->file.hand, &st) == 0 ? st.st_mode & 07777 : 0644);
    failed = replace_table_files(dir, kWorkBase, kBoardBase);
  }
  if (!failed.empty()) {
    remove_table_files(dir, kWorkBase);
    stop_patch(failed + " Error");
  }
  d4close(old);
}
