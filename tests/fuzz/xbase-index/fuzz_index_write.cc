// Fuzzes changing records through a damaged compound index, as every board
// request that stores or deletes a post may do on the shared index. The
// input is the index file; it lies beside a fresh copy of the small valid
// table and is opened for writing. The checker runs over it, then records
// are appended (enough to split nodes), changed and deleted through it, and
// the checker runs again. Nothing may crash, hang or touch memory outside
// its buffers. A node found damaged while the index is locked for a change
// must be reported as an error, never built upon: so an index that the
// checker found sound, changed without any error reported, must still be
// sound afterwards, and an append that failed must not have added a record.
#include <stdlib.h>

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>

#include "fuzz_workdir.h"
#include "index_table.h"
#include "t4tag.h"

namespace {

constexpr int kAppends = 60;

const std::string &WorkDir() {
  static const fuzz::WorkDir dir("fuzz-xbase-index-write");
  return dir.path();
}

// The bytes of the valid table, made once; every input starts from them.
const std::string &PristineTable() {
  static const std::string bytes = [] {
    fuzz::MakeIndexTable(WorkDir());
    std::ifstream in(WorkDir() + "/t.dbf", std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }();
  return bytes;
}

void WriteFile(const std::string &path, const void *data, size_t size) {
  FILE *f = std::fopen(path.c_str(), "wb");
  if (f == nullptr) abort();
  if (size > 0) std::fwrite(data, 1, size, f);
  std::fclose(f);
}

FILE *Discard() {
  static FILE *null = std::fopen("/dev/null", "w");
  return null;
}

// Runs one engine step; notes whether the engine reported an error and
// clears it so that the next step runs too.
class Steps {
 public:
  explicit Steps(CODE4 *c4) : c4_(c4) {}
  void Run(int rc) {
    if (rc < 0 || c4_->error_code < 0) failed_ = true;
    e4set(c4_, 0);
  }
  bool failed() const { return failed_; }

 private:
  CODE4 *c4_;
  bool failed_ = false;
};

// The checker's count of faults, run under the locks that make a damaged
// node an error rather than a sign of another writer; -1 on an error.
int Check(DATA4 *data, Steps *steps) {
  int rc = d4lock_all(data);
  steps->Run(rc);
  int faults = rc == 0 ? d4check(data, Discard()) : -1;
  steps->Run(faults);
  steps->Run(d4unlock(data));
  return faults;
}

// Appends a record with the values of row; true when the append succeeded.
bool Append(DATA4 *data, Steps *steps, long row) {
  steps->Run(d4append_start(data, 0));
  d4blank(data);
  fuzz::FillIndexTableRow(data, row);
  int rc = d4append(data);
  steps->Run(rc);
  return rc == 0;
}

// Gives record n the values of another row, so that every key moves.
void Change(DATA4 *data, Steps *steps, long recno, long row) {
  int rc = d4go(data, recno);
  steps->Run(rc);
  if (rc != 0) return;
  fuzz::FillIndexTableRow(data, row);
  steps->Run(d4write(data, recno));
}

void SetDeleted(DATA4 *data, Steps *steps, long recno, bool deleted) {
  int rc = d4go(data, recno);
  steps->Run(rc);
  if (rc != 0) return;
  if (deleted) {
    d4delete(data);
  } else {
    d4recall(data);
  }
  steps->Run(d4write(data, recno));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *input, size_t size) {
  if (size > 1 << 18) return 0;
  const std::string &table = PristineTable();
  WriteFile(WorkDir() + "/t.dbf", table.data(), table.size());
  std::string index_path = WorkDir() + "/t.cdx";
  WriteFile(index_path, input, size);

  CODE4 c4;
  d4init(&c4);
  c4.error_off = 1;
  c4.auto_open = 0;
  c4.lock_attempts = 1;
  DATA4 *data = d4open(&c4, (WorkDir() + "/t").c_str());
  if (data == nullptr) abort();
  if (i4open(data, index_path.c_str()) != nullptr) {
    Steps steps(&c4);
    int faults_before = Check(data, &steps);
    long appended = 0;
    for (long i = 1; i <= kAppends; i++) appended += Append(data, &steps, fuzz::kIndexTableRecords + i * 37);
    Change(data, &steps, 1, 5);
    Change(data, &steps, fuzz::kIndexTableRecords / 2, 1);
    Change(data, &steps, fuzz::kIndexTableRecords + 3, 2);
    SetDeleted(data, &steps, 7, true);
    SetDeleted(data, &steps, 6, false);
    SetDeleted(data, &steps, fuzz::kIndexTableRecords + 1, true);
    int faults_after = Check(data, &steps);
    bool sound_before = faults_before == 0;
    if (sound_before && !steps.failed() && faults_after != 0) abort();
    // An append refused by a damaged index adds no record.
    if (d4reccount(data) != fuzz::kIndexTableRecords + appended) abort();
  }
  e4set(&c4, 0);
  d4init_undo(&c4);
  return 0;
}
