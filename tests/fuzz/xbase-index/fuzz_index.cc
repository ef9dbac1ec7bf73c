// Fuzzes opening and navigating a damaged compound index. The input is the
// index file; it lies beside a small valid table (made once per run) and is
// opened read-only, so a node that contradicts its parent is an error
// rather than a sign of another writer. Every tag is walked forwards and
// backwards, seeked with several search strings, positioned exactly and
// counted; the table is moved through in tag order. Nothing may crash,
// hang or touch memory outside its buffers.
#include <stdlib.h>

#include <cstdint>
#include <cstdio>
#include <string>

#include "dbctrl.h"
#include "fuzz_workdir.h"
#include "index_table.h"
#include "t4tag.h"

namespace {

constexpr int kMaxSteps = 500;
constexpr int kMaxTags = 24;

// The private directory with the table, made once per run.
const std::string &WorkDir() {
  static const fuzz::WorkDir dir("fuzz-xbase-index");
  static const bool made = (fuzz::MakeIndexTable(dir.path()), true);
  (void)made;
  return dir.path();
}

void Walk(TAG4 *tag, long direction) {
  if ((direction > 0 ? t4top(tag) : t4bottom(tag)) < 0) return;
  for (int i = 0; i < kMaxSteps && !t4eof(tag); i++) {
    t4recno(tag);
    const unsigned char *key = t4key_data(tag);
    if (key != nullptr) {
      volatile unsigned char sum = 0;
      for (int k = 0; k < t4key_len(tag); k++) sum = sum + key[k];
    }
    if (t4dskip(tag, direction) != direction) break;
  }
}

void Seek(DATA4 *data, TAG4 *tag) {
  static const char *const kSearches[] = {"",   "1", "-500",         "2026004",
                                          "n1", "T", "\xff\xff\xff", "19990115"};
  for (const char *search : kSearches) {
    d4seek(data, search);
    e4set(data->code_base, 0);
  }
  if (t4top(tag) == 0 && !t4eof(tag) && t4key_data(tag) != nullptr) {
    std::string key(reinterpret_cast<const char *>(t4key_data(tag)), size_t(t4key_len(tag)));
    long recno = t4recno(tag);
    t4go(tag, reinterpret_cast<const unsigned char *>(key.data()), recno);
    t4go(tag, reinterpret_cast<const unsigned char *>(key.data()), recno + 1);
  }
  e4set(data->code_base, 0);
}

void TableOrder(DATA4 *data) {
  int n = 0;
  for (int rc = d4top(data); rc == 0 && n < 100 && !d4eof(data); rc = d4skip(data, 1), n++) {
  }
  e4set(data->code_base, 0);
  d4bottom(data);
  d4skip(data, -3);
  e4set(data->code_base, 0);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *input, size_t size) {
  if (size > 1 << 18) return 0;
  std::string index_path = WorkDir() + "/t.cdx";
  FILE *f = std::fopen(index_path.c_str(), "wb");
  if (f == nullptr) abort();
  if (size > 0) std::fwrite(input, 1, size, f);
  std::fclose(f);

  CODE4 c4;
  d4init(&c4);
  c4.error_off = 1;
  c4.read_only = 1;
  c4.auto_open = 0;
  DATA4 *data = d4open(&c4, (WorkDir() + "/t").c_str());
  if (data == nullptr) abort();
  INDEX4 *index = i4open(data, index_path.c_str());
  if (index != nullptr) {
    int n = 0;
    for (TAG4 *tag = d4tag_next(data, nullptr); tag != nullptr && n < kMaxTags;
         tag = d4tag_next(data, tag), n++) {
      e4set(&c4, 0);
      d4tag_select(data, tag);
      Walk(tag, 1);
      e4set(&c4, 0);
      Walk(tag, -1);
      e4set(&c4, 0);
      CountRec(tag);
      e4set(&c4, 0);
      Seek(data, tag);
      TableOrder(data);
    }
  }
  e4set(&c4, 0);
  d4init_undo(&c4);
  return 0;
}
