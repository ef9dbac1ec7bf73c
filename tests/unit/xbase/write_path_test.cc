// The bytes a fixed run of writes leaves in a table, its memo file and its
// production index: appends with memos as the boards store posts, blank
// appends filled and written back, a record and its memo rewritten, a
// deletion. The files must equal the ones kept in golden/, made by an
// earlier build of the engine, except for the date of the last update in the
// table's header. Setting TALVO_WRITE_GOLDEN writes new golden files instead.
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "xbase_fixture.h"

namespace xbase_test {
namespace {

const FIELD4INFO kPosts[] = {{"NUM", 'N', 6, 0},   {"NAME", 'C', 12, 0}, {"DATE", 'C', 14, 0},
                             {"NOTE", 'M', 10, 0}, {nullptr, 0, 0, 0}};

const TAG4INFO kPostTags[] = {{"NUM", "NUM", ".NOT. DELETED()", 0, 0},
                              {"DATE", "DATE", ".NOT. DELETED()", 0, 0},
                              {nullptr, nullptr, nullptr, 0, 0}};

// A memo of n bytes; some runs cross a 512-byte block boundary.
std::string Note(int n, int seed) {
  std::string text;
  while (int(text.size()) < n) text += "note " + std::to_string(seed) + " line " + std::to_string(text.size()) + "\n";
  return text.substr(0, size_t(n));
}

void Fill(DATA4 *data, int i) {
  f4assign_long(d4field(data, "NUM"), (i * 37) % 101);
  f4assign(d4field(data, "NAME"), ("writer" + std::to_string(i % 7)).c_str());
  f4assign(d4field(data, "DATE"), ("202601" + std::to_string(10 + i % 19) + "1200" + std::to_string(10 + i)).c_str());
  std::string note = Note(i % 5 == 0 ? 0 : 40 + i * 23 % 900, i);
  f4memo_assign_n(d4field(data, "NOTE"), note.data(), unsigned(note.size()));
}

class WritePathTest : public EngineTest {
 protected:
  // The run of writes; leaves the files closed.
  void WriteSequence() {
    DATA4 *data = d4create(&cb, Path("posts.dbf").c_str(), kPosts, kPostTags);
    ASSERT_NE(data, nullptr);
    for (int i = 1; i <= 60; i++) {  // stored in one append each
      ASSERT_EQ(d4append_start(data, 0), 0);
      d4blank(data);
      Fill(data, i);
      ASSERT_EQ(d4append(data), 0);
    }
    for (int i = 61; i <= 70; i++) {  // a blank record, then written back
      ASSERT_EQ(d4append_blank(data), 0);
      Fill(data, i);
      ASSERT_EQ(d4flush(data), 0);
    }
    ASSERT_EQ(d4go(data, 7), 0);
    Fill(data, 200);
    std::string longer = Note(1500, 7);  // does not fit its old blocks
    f4memo_assign_n(d4field(data, "NOTE"), longer.data(), unsigned(longer.size()));
    ASSERT_EQ(d4go(data, 9), 0);
    d4delete(data);
    ASSERT_EQ(d4go(data, 12), 0);
    f4memo_assign(d4field(data, "NOTE"), "short");  // fits its old blocks
    ASSERT_EQ(d4close(data), 0);
  }

  // The file's bytes with the table header's date (bytes 1-3) cleared.
  std::string Stored(const std::string &name) {
    std::string bytes = Bytes(name);
    if (name.ends_with(".dbf") && bytes.size() > 4) bytes.replace(1, 3, 3, '\0');
    return bytes;
  }
};

TEST_F(WritePathTest, TableMemoAndIndexBytesEqualTheGoldenFiles) {
  WriteSequence();
  const std::string golden = std::string(TALVO_TEST_DATA) + "/golden/";
  for (const char *name : {"posts.dbf", "posts.fpt", "posts.cdx"}) {
    std::string stored = Stored(name);
    if (std::getenv("TALVO_WRITE_GOLDEN") != nullptr) {
      std::ofstream(golden + name, std::ios::binary) << stored;
      continue;
    }
    std::ifstream in(golden + name, std::ios::binary);
    ASSERT_TRUE(in) << golden + name;
    std::stringstream expected;
    expected << in.rdbuf();
    ASSERT_EQ(stored.size(), expected.str().size()) << name;
    size_t at = 0;
    while (at < stored.size() && stored[at] == expected.str()[at]) at++;
    EXPECT_EQ(at, stored.size()) << name << " differs first at byte " << at;
  }
}

// An exclusive session holds its writes in memory and stores them later;
// the files it leaves are the same, byte for byte, as a shared session's,
// but for the index's change counter, which only lockers raise.
TEST_F(WritePathTest, AnExclusiveSessionStoresTheSameBytes) {
  const char *const kNames[] = {"posts.dbf", "posts.fpt", "posts.cdx"};
  auto stored = [this](const char *name) {
    std::string bytes = Stored(name);
    if (std::string(name).ends_with(".cdx")) bytes.replace(8, 4, 4, '\0');
    return bytes;
  };
  WriteSequence();
  std::string shared[3];
  for (int i = 0; i < 3; i++) {
    shared[i] = stored(kNames[i]);
    std::remove(Path(kNames[i]).c_str());
  }
  cb.exclusive = 1;
  WriteSequence();
  for (int i = 0; i < 3; i++) EXPECT_TRUE(stored(kNames[i]) == shared[i]) << kNames[i];
}

}  // namespace
}  // namespace xbase_test
