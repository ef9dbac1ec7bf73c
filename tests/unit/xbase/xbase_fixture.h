// Shared pieces of the engine tests: a settings record per test, the sample
// table layout and raw file access.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "cgi_runner.h"
#include "d4all.h"

namespace xbase_test {

// NAME C 20, AGE N 3, BORN D, NOTE M: record length 42, header length 161.
inline const FIELD4INFO kPeople[] = {
    {"name", 'C', 20, 0}, {"AGE", 'N', 3, 0}, {"BORN", 'D', 8, 0}, {"NOTE", 'M', 10, 0},
    {nullptr, 0, 0, 0}};

// The same without the memo field: record length 32, header length 129.
inline const FIELD4INFO kPlain[] = {
    {"NAME", 'C', 20, 0}, {"AGE", 'N', 3, 0}, {"BORN", 'D', 8, 0}, {nullptr, 0, 0, 0}};

class EngineTest : public testing::Test {
 protected:
  void SetUp() override { d4init(&cb); }
  void TearDown() override {
    d4init_undo(&cb);
    mem4reset();
  }
  std::string Path(const std::string &name) const { return dir.path() + "/" + name; }
  // A new table with count records whose NAME is "row<n>" and AGE n.
  DATA4 *MakeTable(const std::string &name, const FIELD4INFO *fields, int count) {
    DATA4 *data = d4create(&cb, Path(name).c_str(), fields, nullptr);
    EXPECT_NE(data, nullptr);
    if (data == nullptr) return nullptr;
    for (int i = 1; i <= count; i++) {
      EXPECT_EQ(d4append_start(data, 0), 0);
      d4blank(data);
      f4assign(d4field(data, "NAME"), ("row" + std::to_string(i)).c_str());
      f4assign_long(d4field(data, "AGE"), i);
      EXPECT_EQ(d4append(data), 0);
    }
    return data;
  }
  std::string Bytes(const std::string &name) const { return dir.Read(name); }

  CODE4 cb;
  talvo::test::TempDir dir;
};

}  // namespace xbase_test

