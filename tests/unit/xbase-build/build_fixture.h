// Fixture for the index build tests: a temporary working directory (the
// sorter's work files land in the current directory), an engine settings
// record with errors recorded quietly, and a board-like table
// (NUM N 6, DATE C 14, NAME C 10, BODY M) filled from rows.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cdx_oracle.h"
#include "sort4.h"
#include "t4tag.h"

namespace xbbuild_test {

struct Row {
  long num;
  std::string date;
  std::string name;
  bool deleted = false;
};

class BuildTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  DATA4 *MakeTable(const std::string &name, const std::vector<Row> &rows);
  // Entries of a tag as the independent reader finds them, checked for faults.
  std::vector<OracleEntry> Entries(INDEX4 *index, const std::string &tag);
  OracleFile Read(INDEX4 *index);
  // Names of the files in the working directory that start with prefix.
  std::vector<std::string> Files(const std::string &prefix) const;

  CODE4 cb_{};
  std::string dir_;
  std::string old_cwd_;
};

// Key bytes of a character key padded to len.
std::string Padded(const std::string &text, size_t len);

}  // namespace xbbuild_test
