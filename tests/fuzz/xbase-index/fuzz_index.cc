// Fuzzes opening and navigating a damaged compound index. The input is the
// index file; it lies beside a small valid table (made once per run) and is
// opened read-only, so a node that contradicts its parent is an error
// rather than a sign of another writer. Every tag is walked forwards and
// backwards, seeked with several search strings, positioned exactly and
// counted; the table is moved through in tag order. Nothing may crash,
// hang or touch memory outside its buffers.
#include <stdlib.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <string>

#include "dbctrl.h"
#include "t4tag.h"

namespace {

constexpr int kMaxSteps = 500;
constexpr int kMaxTags = 24;
constexpr long kRecords = 1200;

const FIELD4INFO kFields[] = {{"NUM", 'N', 6, 0},
                              {"DATE", 'C', 14, 0},
                              {"NAME", 'C', 10, 0},
                              {"BORN", 'D', 8, 0},
                              {"OK", 'L', 1, 0},
                              {nullptr, 0, 0, 0}};

// Makes the table once: 1200 records with repeated and negative values;
// every sixth is marked deleted. The seed indexes were built over the
// same rows, so their entries agree with the records.
const std::string &WorkDir() {
  static const std::string dir = [] {
    char tmpl[] = "/tmp/fuzz-xbase-index-XXXXXX";
    if (mkdtemp(tmpl) == nullptr) abort();
    std::string path = std::string(tmpl) + "/t";
    CODE4 c4;
    d4init(&c4);
    DATA4 *data = d4create(&c4, path.c_str(), kFields, nullptr);
    if (data == nullptr) abort();
    for (long i = 1; i <= kRecords; i++) {
      char date[16], name[16], born[16];
      std::snprintf(date, sizeof date, "2026%010ld", i * 104729 % 10000000000L);
      std::snprintf(name, sizeof name, "n%ld", i % 997);
      std::snprintf(born, sizeof born, "1999%02ld%02ld", 1 + i % 12, 1 + i % 28);
      d4append_start(data, 0);
      d4blank(data);
      f4assign_long(d4field(data, "NUM"), i * 7919 % 100000 - 500);
      f4assign(d4field(data, "DATE"), date);
      f4assign(d4field(data, "NAME"), name);
      f4assign(d4field(data, "BORN"), born);
      f4assign(d4field(data, "OK"), i % 3 ? "T" : "F");
      if (i % 6 == 0) d4delete(data);
      if (d4append(data) != 0) abort();
    }
    d4init_undo(&c4);
    return std::string(tmpl);
  }();
  return dir;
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
