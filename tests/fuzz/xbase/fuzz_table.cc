// Fuzzes opening and reading a damaged table and its memo file. The input
// holds both files: two bytes (low byte first) giving the length of the
// table's bytes, the table's bytes, then the memo file's bytes. They are
// written to a private directory, opened with error printing off, and every
// record, field and memo is read; then a memo is rewritten and the memo file
// compressed when the damaged header does not point writes far past the end.
#include <stdlib.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <string>

#include "d4all.h"
#include "fuzz_workdir.h"

namespace {

constexpr int kMaxRecords = 2000;
constexpr long kMaxWriteOffset = 1 << 20;

const std::string &WorkDir() {
  static const fuzz::WorkDir dir("fuzz-xbase");
  return dir.path();
}

void WriteFile(const std::string &path, const uint8_t *data, size_t size) {
  FILE *f = std::fopen(path.c_str(), "wb");
  if (f == nullptr) abort();
  if (size > 0) std::fwrite(data, 1, size, f);
  std::fclose(f);
}

// True when a new memo would land within kMaxWriteOffset bytes, so the
// write phase cannot grow a huge sparse file.
bool MemoWritesStayNear(const uint8_t *fpt, size_t size) {
  if (size < 8) return false;
  long next = (long(fpt[0]) << 24) | (long(fpt[1]) << 16) | (long(fpt[2]) << 8) | fpt[3];
  long block_size = (long(fpt[6]) << 8) | fpt[7];
  return block_size > 0 && next * block_size < kMaxWriteOffset;
}

void ReadEverything(DATA4 *data) {
  int n = 0;
  for (int rc = d4top(data); rc == 0 && n < kMaxRecords; rc = d4skip(data, 1), n++) {
    d4deleted(data);
    for (int j = 1; j <= d4num_fields(data); j++) {
      FIELD4 *field = d4field_j(data, j);
      if (field == nullptr) return;  // an error was recorded
      f4str(field);
      f4double(field);
      const char *memo = f4memo_ptr(field);
      unsigned len = f4memo_len(field);
      // Memo text is NUL-terminated at its length.
      if (memo != nullptr && field->memo != nullptr && memo[len] != '\0') abort();
    }
  }
}

void RewriteFirstMemo(DATA4 *data) {
  if (data->n_fields_memo == 0 || d4go(data, 1) != 0) return;
  FIELD4 *field = data->fields_memo[0].field;
  std::string text(f4memo_len(field) + 600, 'm');
  f4memo_assign_n(field, text.data(), unsigned(text.size()));
  d4flush(data);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *input, size_t size) {
  if (size < 2 || size > 1 << 18) return 0;
  size_t dbf_len = (input[0] | (input[1] << 8)) % (size - 1);
  const uint8_t *dbf = input + 2, *fpt = dbf + dbf_len;
  size_t fpt_len = size - 2 - dbf_len;
  std::string table = WorkDir() + "/t.dbf";
  WriteFile(table, dbf, dbf_len);
  WriteFile(WorkDir() + "/t.fpt", fpt, fpt_len);
  unlink((WorkDir() + "/t.tmp").c_str());

  CODE4 c4;
  d4init(&c4);
  c4.error_off = 1;
  c4.auto_open = 0;
  c4.lock_attempts = 1;
  DATA4 *data = d4open(&c4, table.c_str());
  if (data != nullptr) {
    ReadEverything(data);
    if (MemoWritesStayNear(fpt, fpt_len)) {
      e4set(&c4, 0);
      RewriteFirstMemo(data);
      e4set(&c4, 0);
      d4memo_compress(data);
      e4set(&c4, 0);
      ReadEverything(data);
    }
  }
  d4init_undo(&c4);
  return 0;
}
