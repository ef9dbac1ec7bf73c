// Whether the entry a tag stands on is its record's own: the record's bytes
// are changed behind the index, as a store killed between writing its
// record and writing its keys leaves them.
#include <fcntl.h>
#include <unistd.h>

#include <string>

#include "xbase_fixture.h"

namespace xbase_test {
namespace {

const TAG4INFO kTags[] = {{"NAME", "NAME", ".NOT. DELETED()", 0, 0},
                          {"AGE", "AGE", nullptr, 0, 0},
                          {nullptr, nullptr, nullptr, 0, 0}};

// Record 2 of kPlain: header of 129 bytes, records of 32 (deleted flag,
// NAME at 1, AGE at 21).
constexpr long kRecord2 = 129 + 32;

class TagAgreesTest : public EngineTest {
 protected:
  // A table of three rows (NAME "row<n>", AGE n) with both tags.
  void MakeTable(const std::string &name) {
    DATA4 *data = d4create(&cb, Path(name).c_str(), kPlain, kTags);
    ASSERT_NE(data, nullptr);
    for (int i = 1; i <= 3; i++) {
      ASSERT_EQ(d4append_start(data, 0), 0);
      d4blank(data);
      f4assign(d4field(data, "NAME"), ("row" + std::to_string(i)).c_str());
      f4assign_long(d4field(data, "AGE"), i);
      ASSERT_EQ(d4append(data), 0);
    }
    ASSERT_EQ(d4close(data), 0);
  }
  void Overwrite(const std::string &name, long at, const std::string &bytes) {
    int fd = open(Path(name + ".dbf").c_str(), O_WRONLY);
    ASSERT_GE(fd, 0);
    EXPECT_EQ(pwrite(fd, bytes.data(), bytes.size(), at), static_cast<ssize_t>(bytes.size()));
    close(fd);
  }
};

TEST_F(TagAgreesTest, TellsWhetherTheEntryBelongsToItsRecord) {
  const struct {
    const char *name;
    const char *tag;
    long at;            // where record 2 is overwritten, -1: not at all
    const char *bytes;
    long current;       // the record made current after the tag reached record 2
    int agrees;
  } kCases[] = {
      {"AgreeingRow", "NAME", -1, "", 2, 1},
      {"DeletedRecordKeepsItsKey", "NAME", kRecord2, "*", 2, 0},
      {"KeyedFieldChangedBehindTheTag", "NAME", kRecord2 + 1, "zzz ", 2, 0},
      {"DeletedRecordInATagWithoutFilter", "AGE", kRecord2, "*", 2, 1},
      {"KeyChangedInATagWithoutFilter", "AGE", kRecord2 + 21, " 99", 2, 0},
      {"TagOnAnotherRecord", "NAME", -1, "", 3, 0},
  };
  for (const auto &c : kCases) {
    SCOPED_TRACE(c.name);
    MakeTable(c.name);
    if (c.at >= 0) Overwrite(c.name, c.at, c.bytes);
    DATA4 *data = d4open(&cb, Path(c.name).c_str());
    ASSERT_NE(data, nullptr);
    ASSERT_EQ(d4tag_select(data, d4tag(data, c.tag)), 0);
    ASSERT_EQ(d4top(data), 0);
    ASSERT_EQ(d4skip(data, 1), 0);
    ASSERT_EQ(d4recno(data), 2);
    if (c.current != 2) {
      ASSERT_EQ(d4go(data, c.current), 0);
    }
    EXPECT_EQ(d4tag_agrees(data), c.agrees);
    EXPECT_EQ(cb.error_code, 0);
    ASSERT_EQ(d4close(data), 0);
  }
}

}  // namespace
}  // namespace xbase_test
