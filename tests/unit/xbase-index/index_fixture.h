// Test fixture for the index layer: a temporary directory, an engine
// settings record, a small table (NAME C 10, NUM N 8, BORN D, OK L) and a
// writer that lays out an index file with empty tags, so that the tests
// fill tags through key maintenance and check the result with the
// independent reader.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cdx_oracle.h"
#include "t4tag.h"

namespace xbindex_test {

struct TagSpec {
  const char *name;
  const char *expr;
  const char *filter;  // null: none
  int descending;
  bool unique;
};

struct Row {
  std::string name;
  long num;
  const char *born;  // CCYYMMDD
  bool ok;
};

class IndexTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  std::string Path(const std::string &name) const { return dir_ + "/" + name; }
  // Creates the table and appends the rows (no index open yet).
  DATA4 *MakeTable(const std::string &name, const std::vector<Row> &rows);
  void Fill(DATA4 *data, const Row &row);
  // Writes an index with empty tags and opens it; compound unless only
  // one tag is given with single = true.
  INDEX4 *MakeIndex(DATA4 *data, const std::string &file, const std::vector<TagSpec> &tags,
                    bool single = false);
  // Adds every record's keys to every tag of the index.
  void AddAllKeys(INDEX4 *index);
  // Keys of a tag as the independent reader finds them in the file.
  OracleFile Read(INDEX4 *index);
  // Walks a tag with t4top/t4skip and returns the record numbers.
  std::vector<long> Walk(TAG4 *tag);
  int CheckFaults(INDEX4 *index);

  CODE4 cb_{};
  std::string dir_;
};

// Lays out an index file whose tags are all empty root leaves.
void WriteEmptyIndex(DATA4 *data, const std::string &path, const std::vector<TagSpec> &tags,
                     bool single);

}  // namespace xbindex_test
