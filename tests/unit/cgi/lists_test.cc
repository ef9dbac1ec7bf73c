// name=value lists from files and strings, and the field-file reader.
#include <gtest/gtest.h>

#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "cgi_runner.h"
#include "cgi_test_support.h"

using cgitest::Literal;
using cgitest::Pairs;
using cgitest::RunInChild;
using cgitest::StdoutToStderr;

namespace {

// Tests the name=value list readers. qsDecoder parses a string and qfDecoder a file; each gives a
// linked Entry list with its own value lookup, integer lookup and free call. qAwkOpen, qAwkNext
// and qAwkClose read one file line by line, splitting each line at a separator into 256-byte
// slots, with only one file open at a time. kListText mixes comments, blank lines, spaces to trim,
// a CR LF ending, a line with no =, a repeated key, a line with no name and a last line with no
// newline.
const char kListText[] =
    "# menu file\n"
    "   # indented comment\n"
    "\n"
    "   \t\n"
    "key = some value \n"
    "URL=http://x.org/?a=b&c=%41\r\n"
    "noequals\n"
    "key=second\n"
    "=no name\n"
    "last=1";

// Comment lines, even indented ones, and blank lines give no entry. Only the first = splits a
// line, so the URL keeps its = and &, and %41 is not decoded.
const Pairs kListPairs = {{"key", "some value"}, {"URL", "http://x.org/?a=b&c=%41"}, {"noequals", ""},
                          {"key", "second"},     {"", "no name"},                    {"last", "1"}};

TEST(NameValueLists, StringLinesGiveTrimmedPairs) {
  Entry* list = qsDecoder(kListText);
  EXPECT_EQ(cgitest::ToPairs(list), kListPairs);
  // With two "key" lines, the lookup returns the first.
  EXPECT_STREQ(qsValue(list, "key"), "some value");
  EXPECT_EQ(qsiValue(list, "last"), 1);
  // Lookup is case-sensitive.
  EXPECT_EQ(qsValue(list, "KEY"), nullptr);
  qsFree(list);
  EXPECT_EQ(qsDecoder(nullptr), nullptr);
  // A string of only comments and blank lines gives a null list, as a null string does.
  EXPECT_EQ(qsDecoder("# only\n\n"), nullptr);
}

TEST(NameValueLists, FileLinesGiveTheSamePairs) {
  talvo::test::TempDir dir;
  std::string long_value(5000, 'v');
  // The 5000-character value checks that a long line is read whole.
  Entry* list = qfDecoder(dir.Write("menu", std::string(kListText) + "\nlong=" + long_value + "\n").c_str());
  Pairs expected = kListPairs;
  expected.emplace_back("long", long_value);
  EXPECT_EQ(cgitest::ToPairs(list), expected);
  EXPECT_STREQ(qfValue(list, "URL"), "http://x.org/?a=b&c=%41");
  // qfiValue gives 0 for a missing name.
  EXPECT_EQ(qfiValue(list, "missing"), 0);
  qfFree(list);
  // A missing file and a file of only comments both give a null list.
  EXPECT_EQ(qfDecoder((dir.path() + "/missing").c_str()), nullptr);
  EXPECT_EQ(qfDecoder(dir.Write("empty", "# nothing\n").c_str()), nullptr);
}

TEST(NameValueLists, PrintShowsEveryEntry) {
  auto run = RunInChild({}, "", [] {
    Entry* list = qsDecoder("a=1\nb=2");
    // The header is sent only once: the second print adds only the entries.
    qfPrint(list);
    qsPrint(list);
  });
  EXPECT_EQ(run.out, "Content-type: text/html; charset=euc-kr\n\n'a' = '1'<br>\n'b' = '2'<br>\n'a' = '1'<br>\n'b' = '2'<br>\n");
}

TEST(Awk, SplitsTrimmedLinesAtTheSeparator) {
  talvo::test::TempDir dir;
  // The lines hold three fields; spaces around the text with a trailing separator; nothing at all;
  // and a 300-character field before ":y".
  std::string path = dir.Write("users", "kim:Kim Su:3\n  lee::5:  \n\n" + std::string(300, 'x') + ":y\n");
  ASSERT_EQ(qAwkOpen(path.c_str(), ':'), 1);
  char fields[8][256];
  EXPECT_EQ(qAwkNext(fields, std::size(fields)), 3);
  EXPECT_STREQ(fields[1], "Kim Su");
  EXPECT_EQ(qAwkNext(fields, std::size(fields)), 3);  // the trailing separator leaves no empty last field
  EXPECT_STREQ(fields[0], "lee");
  EXPECT_STREQ(fields[1], "");
  EXPECT_STREQ(fields[2], "5");
  // The empty line gives 0 fields, which is different from reaching the end of the file.
  EXPECT_EQ(qAwkNext(fields, std::size(fields)), 0);
  EXPECT_EQ(qAwkNext(fields, std::size(fields)), 2);
  // The 300-character field is cut to 255 characters, leaving room for the terminating NUL in a
  // 256-byte slot. ":y" still gives a second field.
  EXPECT_EQ(std::string(fields[0]), std::string(255, 'x'));
  // After the last line, qAwkNext returns -1.
  EXPECT_EQ(qAwkNext(fields, std::size(fields)), -1);
  qAwkClose();
  // qAwkOpen returns 0 for a missing file.
  EXPECT_EQ(qAwkOpen((dir.path() + "/missing").c_str(), ':'), 0);
}

// Each line is read into exactly `slots` slots on the heap, so a write past
// the last one is caught by AddressSanitizer.
TEST(Awk, NeverFillsMoreSlotsThanTheCallerHas) {
  struct Case {
    const char* line;
    int slots;
    int count;
    std::vector<std::string> fields;
  };
  // When a line has more fields than slots, only the slots are filled and the count says how many.
  // With 0 slots, nothing is written.
  const Case cases[] = {
      {"a:b:c:d:e:f:g:h:i:j:k:l:m:n:o:p:q:r:s:t:u", 8, 8, {"a", "b", "c", "d", "e", "f", "g", "h"}},
      {"::::::::::::::::::::::::::::::::::::::::", 2, 2, {"", ""}},
      {"kim:Kim Su", 8, 2, {"kim", "Kim Su"}},
      {"kim:Kim Su:3", 3, 3, {"kim", "Kim Su", "3"}},
      {"kim:Kim Su:3", 1, 1, {"kim"}},
      {"kim:Kim Su:3", 0, 0, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    talvo::test::TempDir dir;
    std::string path = dir.Write("f", std::string(c.line) + "\n");
    ASSERT_EQ(qAwkOpen(path.c_str(), ':'), 1);
    // Allocates exactly c.slots rows of 256 chars, so a write past the last row leaves the
    // allocation.
    auto slots = std::make_unique<char[][256]>(c.slots);
    ASSERT_EQ(qAwkNext(slots.get(), c.slots), c.count);
    std::vector<std::string> fields(slots.get(), slots.get() + c.count);
    EXPECT_EQ(fields, c.fields);
    // Fields beyond the slots are not carried over to the next call, which finds the end of the
    // file and returns -1.
    EXPECT_EQ(qAwkNext(slots.get(), c.slots), -1);
    qAwkClose();
  }
}

TEST(Awk, HandleMisuseEndsTheRequest) {
  talvo::test::TempDir dir;
  std::string path = dir.Write("f", "a\n");
  // Opening a second time without a close ends the process, and so do reading or closing with no
  // file open.
  EXPECT_EXIT(
      {
        StdoutToStderr();
        qAwkOpen(path.c_str(), ':');
        qAwkOpen(path.c_str(), ':');
      },
      testing::ExitedWithCode(1), Literal("Error: qAwk: There is already opened handle."));
  char fields[1][256];
  EXPECT_EXIT(
      {
        StdoutToStderr();
        qAwkNext(fields, std::size(fields));
      },
      testing::ExitedWithCode(1), Literal("Error: qAwk: There is no opened handle."));
  EXPECT_EXIT(
      {
        StdoutToStderr();
        qAwkClose();
      },
      testing::ExitedWithCode(1), Literal("Error: qAwk: There is no opened handle."));
}

}  // namespace
