// The table the store fault tests break: a board-like table with a memo and
// two filtered tags, the contents of its records, and the stores the child
// process (store_child.cc) makes on it. Shared by the child and the tests,
// so both agree on what a whole record looks like.
#pragma once

#include <string>

#include "d4all.h"

namespace store_fault {

inline const FIELD4INFO kFields[] = {{"NUM", 'N', 6, 0},   {"NAME", 'C', 12, 0},
                                     {"DATE", 'C', 14, 0}, {"NOTE", 'M', 10, 0},
                                     {nullptr, 0, 0, 0}};

inline const TAG4INFO kTags[] = {{"NUM", "NUM", ".NOT. DELETED()", 0, 0},
                                 {"DATE", "DATE", ".NOT. DELETED()", 0, 0},
                                 {nullptr, nullptr, nullptr, 0, 0}};

constexpr const char *kTable = "posts.dbf";

// The stores, each on its own record of a table of at least 8 records.
enum Store { kAppend, kRewrite, kShrink, kDelete };
constexpr long kRewritten = 5;  // new DATE key, a memo too long for its blocks
constexpr long kShrunk = 6;     // new NAME, a memo short enough to stay in place
constexpr long kDeleted = 7;

// The memo of record i: 300 to 1100 bytes, so that it takes two or three
// blocks of 512.
inline std::string Note(long i) {
  std::string text;
  while (text.size() < size_t(300 + i * 53 % 800)) text += "note " + std::to_string(i) + " ";
  return text;
}

// Fills the buffer with record i as the tests expect it.
inline void Fill(DATA4 *data, long i) {
  f4assign_long(d4field(data, "NUM"), i * 7 % 1000);
  f4assign(d4field(data, "NAME"), ("writer" + std::to_string(i % 9)).c_str());
  f4assign(d4field(data, "DATE"), ("2026" + std::to_string(100000 + i * 7919 % 89999)).c_str());
  std::string note = Note(i);
  f4memo_assign_n(d4field(data, "NOTE"), note.data(), unsigned(note.size()));
}

// A post of a concurrent writer: its number, a name that no other record
// has, and the memo of its number.
inline void FillPost(DATA4 *data, long num, const std::string &name) {
  f4assign_long(d4field(data, "NUM"), num);
  f4assign(d4field(data, "NAME"), name.c_str());
  f4assign(d4field(data, "DATE"), ("2027" + std::to_string(100000 + num % 89999)).c_str());
  std::string note = Note(num);
  f4memo_assign_n(d4field(data, "NOTE"), note.data(), unsigned(note.size()));
}

// What kRewrite and kShrink leave in their records.
inline const char *kRewrittenDate = "20269999999999";
inline std::string RewrittenNote() { return std::string(1900, 'r'); }
inline const char *kShrunkName = "shrunk";
inline std::string ShrunkNote() { return "short note"; }

// Makes the store on the open table; returns the engine's result.
inline int MakeStore(DATA4 *data, Store store) {
  switch (store) {
    case kAppend: {
      long next = d4reccount(data) + 1;
      if (d4append_start(data, 0) != 0) return -1;
      d4blank(data);
      Fill(data, next);
      return d4append(data);
    }
    case kRewrite: {
      if (d4go(data, kRewritten) != 0) return -1;
      f4assign(d4field(data, "DATE"), kRewrittenDate);
      std::string note = RewrittenNote();
      f4memo_assign_n(d4field(data, "NOTE"), note.data(), unsigned(note.size()));
      return d4write(data, kRewritten);
    }
    case kShrink: {
      if (d4go(data, kShrunk) != 0) return -1;
      f4assign(d4field(data, "NAME"), kShrunkName);
      std::string note = ShrunkNote();
      f4memo_assign_n(d4field(data, "NOTE"), note.data(), unsigned(note.size()));
      return d4write(data, kShrunk);
    }
    case kDelete:
      if (d4go(data, kDeleted) != 0) return -1;
      d4delete(data);
      return d4write(data, kDeleted);
  }
  return -1;
}

}  // namespace store_fault
