// The index-build sorter: order of keys and record numbers in memory and
// through spools in a work file, the extra bytes, the work file's name and
// removal, and the smallest memory it accepts.
#include <algorithm>
#include <cstring>
#include <random>
#include <tuple>

#include "build_fixture.h"

namespace xbbuild_test {
namespace {

// One sorter input or output; the expected order is built from these with std::sort.
struct Entry {
  std::string key;
  long recno;
  std::string info;
  // The order ignores info, but equality compares it, so the final check also proves that each
  // entry's extra bytes travel with its key and record number.
  bool operator<(const Entry &o) const { return std::tie(key, recno) < std::tie(o.key, o.recno); }
  bool operator==(const Entry &o) const {
    return key == o.key && recno == o.recno && info == o.info;
  }
};

// The seed fixes the draws, so each case sees the same input on every run; distinct bounds how
// many different values the keys are built from.
std::vector<Entry> RandomEntries(size_t n, int key_len, int distinct, unsigned seed) {
  std::mt19937 rng(seed);
  std::vector<Entry> entries;
  for (size_t i = 0; i < n; i++) {
    std::string key(size_t(key_len), '\0');
    unsigned value = unsigned(rng() % unsigned(distinct));
    // Each key byte is a shift of the drawn value, so equal draws give equal bytes here.
    for (int b = 0; b < key_len; b++) key[size_t(b)] = char(value >> (8 * (key_len - 1 - b) % 32));
    // std::string compares its bytes as unsigned char, so the expected order from std::sort puts
    // these 0xFF keys last, as the sorter must.
    key[0] = char(rng() % 3 == 0 ? 0xFF : key[0]);  // high bytes sort as unsigned
    std::string info = {char('a' + i % 26), char('A' + i % 26)};
    // Record numbers fall in 1 through 0x7FFFFFF; info is two letters that cycle with the input
    // position.
    entries.push_back({key, long(rng() % 0x7FFFFFF) + 1, info});
  }
  return entries;
}

using SortTest = BuildTest;

TEST_F(SortTest, GivesEntriesInKeyThenRecordOrder) {
  struct Case {
    const char *what;
    size_t count;
    unsigned unit_size;
    int distinct;
    bool spools;
  } cases[] = {
      {"nothing", 0, 61440, 1, false},
      {"one", 1, 61440, 1, false},
      {"in memory, many equal keys", 3000, 61440, 7, false},
      {"spooled (256 entries in memory)", 5000, 1024, 100000, true},
      {"spooled, more spools than memory units", 20000, 1024, 50, true},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    // The memory unit size decides whether everything fits in memory or the sorter writes spools
    // to a work file.
    cb_.sort_unit_size = c.unit_size;
    std::vector<Entry> input = RandomEntries(c.count, 6, c.distinct, unsigned(c.count));
    SORT4 sort;
    // Key length 6 and info length 2 match the 6 and 2 bytes read back in the loop below.
    ASSERT_EQ(sort4init(&sort, &cb_, 6, 2), 0);
    for (const Entry &e : input) ASSERT_EQ(sort4put(&sort, e.recno, e.key.data(), e.info.data()), 0);
    ASSERT_EQ(sort4get_init(&sort), 0);
    // The work file exists only in the spooled cases, checked once all input is in and reading has
    // begun.
    EXPECT_EQ(Files("TEMP").size(), c.spools ? 1u : 0u);
    std::vector<Entry> output;
    long recno;
    void *key, *info;
    int rc;
    while ((rc = sort4get(&sort, &recno, &key, &info)) == 0)
      output.push_back({std::string(static_cast<char *>(key), 6), recno,
                        std::string(static_cast<char *>(info), 2)});
    // The end is reported as 1, and asking again after the end still gives 1.
    EXPECT_EQ(rc, 1);
    EXPECT_EQ(sort4get(&sort, &recno, &key, &info), 1);
    ASSERT_EQ(sort4free(&sort), 0);
    std::sort(input.begin(), input.end());
    EXPECT_TRUE(output == input);
    // Freeing the sorter removes its work file.
    EXPECT_TRUE(Files("TEMP").empty());
  }
}

TEST_F(SortTest, WorkFileIsNamedTempWithFourDigits) {
  cb_.sort_unit_size = 1024;
  SORT4 sort;
  ASSERT_EQ(sort4init(&sort, &cb_, 4, 0), 0);
  // Equal keys are put in with falling record numbers and must come out by rising record number, 1
  // to 300; no info is given, matching the info length of 0.
  for (long i = 300; i > 0; i--) ASSERT_EQ(sort4put(&sort, i, "abcd", nullptr), 0);
  std::vector<std::string> files = Files("TEMP");
  ASSERT_EQ(files.size(), 1u);
  const std::string &name = files[0];
  // Twelve characters: TEMP, four digits, then .TMP.
  EXPECT_EQ(name.size(), 12u);
  EXPECT_TRUE(std::all_of(name.begin() + 4, name.begin() + 8, ::isdigit)) << name;
  EXPECT_EQ(name.substr(8), ".TMP");
  long recno;
  void *key;
  for (long want = 1; want <= 300; want++) {
    ASSERT_EQ(sort4get(&sort, &recno, &key, nullptr), 0);
    EXPECT_EQ(recno, want);
  }
  ASSERT_EQ(sort4free(&sort), 0);
  EXPECT_TRUE(Files("TEMP").empty());
}

// sort4init fails with e4memory, both as its return value and in the engine's error code.
TEST_F(SortTest, TooLittleMemoryIsASortingError) {
  cb_.sort_unit_size = 512;  // a pointer array of 128 entries
  SORT4 sort;
  EXPECT_EQ(sort4init(&sort, &cb_, 4, 0), e4memory);
  EXPECT_EQ(cb_.error_code, e4memory);
}

}  // namespace
}  // namespace xbbuild_test
