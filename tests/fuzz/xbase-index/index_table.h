// The small valid table that the index fuzz targets put beside a mutated
// index: 1200 records with repeated and negative values, every sixth marked
// deleted. The seed indexes were built over the same rows, so their entries
// agree with the records.
#pragma once

#include <stdlib.h>

#include <cstdio>
#include <string>

#include "d4all.h"

namespace fuzz {

constexpr long kIndexTableRecords = 1200;

inline const FIELD4INFO kIndexTableFields[] = {{"NUM", 'N', 6, 0},
                                               {"DATE", 'C', 14, 0},
                                               {"NAME", 'C', 10, 0},
                                               {"BORN", 'D', 8, 0},
                                               {"OK", 'L', 1, 0},
                                               {nullptr, 0, 0, 0}};

// Fills the record buffer with the values of row i.
inline void FillIndexTableRow(DATA4 *data, long i) {
  char date[16], name[16], born[16];
  std::snprintf(date, sizeof date, "2026%010ld", i * 104729 % 10000000000L);
  std::snprintf(name, sizeof name, "n%ld", i % 997);
  std::snprintf(born, sizeof born, "1999%02ld%02ld", 1 + i % 12, 1 + i % 28);
  f4assign_long(d4field(data, "NUM"), i * 7919 % 100000 - 500);
  f4assign(d4field(data, "DATE"), date);
  f4assign(d4field(data, "NAME"), name);
  f4assign(d4field(data, "BORN"), born);
  f4assign(d4field(data, "OK"), i % 3 ? "T" : "F");
}

// Creates the table "<dir>/t.dbf"; aborts when it cannot.
inline void MakeIndexTable(const std::string &dir) {
  CODE4 c4;
  d4init(&c4);
  DATA4 *data = d4create(&c4, (dir + "/t").c_str(), kIndexTableFields, nullptr);
  if (data == nullptr) abort();
  for (long i = 1; i <= kIndexTableRecords; i++) {
    d4append_start(data, 0);
    d4blank(data);
    FillIndexTableRow(data, i);
    if (i % 6 == 0) d4delete(data);
    if (d4append(data) != 0) abort();
  }
  d4init_undo(&c4);
}

}  // namespace fuzz
