// Index build test fixture (see build_fixture.h).
#include "build_fixture.h"

#include <dirent.h>
#include <stdlib.h>
#include <unistd.h>

#include <climits>
#include <filesystem>

namespace xbbuild_test {

namespace {

// Field list that MakeTable gives every table; the entry with a null name ends the list. MakeTable
// never assigns BODY, so the memo field stays blank in every record.
const FIELD4INFO kFields[] = {{"NUM", 'N', 6, 0},
                              {"DATE", 'C', 14, 0},
                              {"NAME", 'C', 10, 0},
                              {"BODY", 'M', 10, 0},
                              {nullptr, 0, 0, 0}};

}  // namespace

// Pads with spaces or cuts to exactly len: Padded("abc", 5) is "abc  " and Padded("abcdef", 3) is
// "abc". Tests use it to build character keys as the index stores them.
std::string Padded(const std::string &text, size_t len) {
  std::string s = text;
  s.resize(len, ' ');
  return s;
}

// The old directory is saved before the chdir so that TearDown can return to it. After the chdir,
// every file named relatively (tables, indexes, sorter work files) lands in the fresh directory.
void BuildTest::SetUp() {
  char cwd[PATH_MAX];
  ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
  old_cwd_ = cwd;
  std::string tmpl = (std::filesystem::temp_directory_path() / "xbbuild-XXXXXX").string();
  ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
  dir_ = tmpl;
  ASSERT_EQ(chdir(dir_.c_str()), 0);
  d4init(&cb_);
  // With errors off, failing engine calls only leave their code in cb_.error_code, which the tests
  // check and then reset.
  cb_.error_off = 1;
}

void BuildTest::TearDown() {
  // Releases the engine record before leaving the directory. rm -rf then removes everything in it,
  // including any subdirectory a test made.
  d4init_undo(&cb_);
  ASSERT_EQ(chdir(old_cwd_.c_str()), 0);
  std::string command = "rm -rf '" + dir_ + "'";
  ASSERT_EQ(system(command.c_str()), 0);
}

// Records are appended in row order, so row i becomes record i + 1, which Expected relies on.
// d4blank clears the buffer before each row so no field keeps the previous row's value. A deleted
// row is marked before d4append, so it is stored deleted. If creation fails, the failure is
// recorded and nullptr is returned.
DATA4 *BuildTest::MakeTable(const std::string &name, const std::vector<Row> &rows) {
  DATA4 *data = d4create(&cb_, name.c_str(), kFields, nullptr);
  EXPECT_NE(data, nullptr);
  if (data == nullptr) return nullptr;
  for (const Row &row : rows) {
    EXPECT_EQ(d4append_start(data, 0), 0);
    d4blank(data);
    f4assign_long(d4field(data, "NUM"), row.num);
    f4assign(d4field(data, "DATE"), row.date.c_str());
    f4assign(d4field(data, "NAME"), row.name.c_str());
    if (row.deleted) d4delete(data);
    EXPECT_EQ(d4append(data), 0);
  }
  EXPECT_EQ(d4unlock(data), 0);
  return data;
}

// The flush comes first so the independent reader, which reads the file from disk, sees what the
// engine still holds in memory. Each tag's pad byte is passed by alias. Faults become non-fatal
// failures, and the parsed file is still returned.
OracleFile BuildTest::Read(INDEX4 *index) {
  EXPECT_EQ(i4flush(index), 0);
  std::map<std::string, unsigned char> pads;
  for (TAG4 *tag : index->tags) pads[tag->alias] = tag->pad;
  OracleFile file = OracleRead(index->file.name, pads);
  for (const std::string &fault : file.faults) ADD_FAILURE() << fault;
  return file;
}

// A tag the reader did not find is a failure, and it gives an empty list rather than a crash.
std::vector<OracleEntry> BuildTest::Entries(INDEX4 *index, const std::string &tag) {
  OracleFile file = Read(index);
  const OracleTag *t = file.tag(tag);
  EXPECT_NE(t, nullptr) << tag;
  return t ? t->keys : std::vector<OracleEntry>{};
}

// rfind(prefix, 0) == 0 is a starts-with test. A directory that cannot be opened gives an empty
// list.
std::vector<std::string> BuildTest::Files(const std::string &prefix) const {
  std::vector<std::string> names;
  DIR *d = opendir(".");
  while (dirent *e = d ? readdir(d) : nullptr)
    if (std::string(e->d_name).rfind(prefix, 0) == 0) names.push_back(e->d_name);
  if (d) closedir(d);
  return names;
}

}  // namespace xbbuild_test
