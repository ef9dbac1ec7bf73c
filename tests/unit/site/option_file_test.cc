// Menu-file lines, lookups and the refusals of the option-file decoder.
#include "option_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <string>

#include "cgi_runner.h"
#include "child_run.h"

namespace {

using talvo::test::TempDir;

struct LineCase {
  const char* line;
  const char* key;    // nullptr: the line yields nothing
  const char* value;
};

// Keys lose every blank and tab and are upper-cased, so Back Image becomes BACKIMAGE. Values lose
// only outer blanks and the line ending. The first = splits the line, so later = signs stay in the
// value. A leading # does not make a comment line, and a line without = gives null.
TEST(OptionLine, KeysAreUpperCasedWithoutBlanksAndValuesKeepInnerBlanks) {
  const LineCase cases[] = {
      {"  title = Free board \r\n", "TITLE", "Free board"},
      {"Back Image=x.gif\n", "BACKIMAGE", "x.gif"},
      {"# SYSOP=admin\n", "#SYSOP", "admin"},
      {"\tEmail\t=\t a@b.com \t\n", "EMAIL", "a@b.com"},
      {"KEY=\n", "KEY", ""},
      {"url=a.cgi?x=1&y=2", "URL", "a.cgi?x=1&y=2"},
      {"제목=값\n", "제목", "값"},
      {"=orphan", "", "orphan"},
      {"no equals sign here\n", nullptr, nullptr},
      {"\n", nullptr, nullptr},
      {"", nullptr, nullptr},
  };
  for (const LineCase& c : cases) {
    // The entry and its name and value are heap copies that the caller frees, as done at the end
    // of each round.
    Entry* entry = _set_option(c.line);
    if (c.key == nullptr) {
      EXPECT_EQ(entry, nullptr) << c.line;
      continue;
    }
    ASSERT_NE(entry, nullptr) << c.line;
    EXPECT_STREQ(entry->name, c.key) << c.line;
    EXPECT_STREQ(entry->value, c.value) << c.line;
    // A line parsed alone is not linked to any other entry.
    EXPECT_EQ(entry->next, nullptr);
    std::free(entry->name);
    std::free(entry->value);
    std::free(entry);
  }
}

class OptionFile : public ::testing::Test {
 protected:
  void SetUp() override { mkdir((dir_.path() + "/Menu").c_str(), 0755); }
  // The decoded list is kept in global state, so freeing it here keeps one test's entries out of
  // the next.
  void TearDown() override { xoFree(); }
  TempDir dir_;
};

// Asked names are upper-cased and stripped of blanks the same way as keys. With Title and TITLE
// both present, the first line read wins. A missing key gives null, 0, or the given default.
TEST_F(OptionFile, LookupIgnoresCaseAndBlanksAndTheFirstLineWins) {
  dir_.Write("Menu/free",
             "Title=A\n"
             "TITLE=B\n"
             "a line without an equals sign\n"
             "\n"
             " max_line = 20\n");
  ASSERT_EQ(xoDecoder(dir_.path().c_str(), "free"), 0);
  EXPECT_STREQ(xoValue("title"), "A");
  EXPECT_STREQ(xoValue(" Max_Line "), "20");
  EXPECT_EQ(xoiValue("MAX_LINE"), 20);
  EXPECT_EQ(xoValue("missing"), nullptr);
  EXPECT_EQ(xoiValue("missing"), 0);
  EXPECT_STREQ(xoValueOr("missing", "dflt"), "dflt");
}

// After xoFree the list head is null, so decoding the second menu starts empty rather than finding
// the first menu's DIRECTORY.
TEST_F(OptionFile, FreeEmptiesTheListForTheNextMenu) {
  dir_.Write("Menu/one", "DIRECTORY=/one\n");
  dir_.Write("Menu/two", "DIRECTORY=/two\n");
  xoDecoder(dir_.path().c_str(), "one");
  xoFree();
  EXPECT_EQ(_option_first_entry, nullptr);
  xoDecoder(dir_.path().c_str(), "two");
  EXPECT_STREQ(xoValue("DIRECTORY"), "/two");
}

// Lines are read at most 511 characters at a time. The 602-character line yields L with 509 y's
// plus a second 91-character piece of y's that has no = and so makes no entry.
TEST_F(OptionFile, LinesUpTo511CharactersAreWholeAndLongerOnesAreCut) {
  std::string whole = "K=" + std::string(509, 'x');   // 511 characters
  std::string longer = "L=" + std::string(600, 'y');  // read as 511 + 91
  dir_.Write("Menu/long", whole + "\n" + longer + "\n");
  xoDecoder(dir_.path().c_str(), "long");
  EXPECT_EQ(std::string(xoValue("K")), std::string(509, 'x'));
  EXPECT_EQ(std::string(xoValue("L")), std::string(509, 'y'));
}

// What xoDecoder prints and returns with when it refuses.
ChildRun Refusal(const std::string& maindir, const char* menu) {
  return RunInChild([&] { xoDecoder(maindir.c_str(), menu); });
}

TEST_F(OptionFile, MissingMenuIsRefused) {
  ChildRun run = Refusal(dir_.path(), nullptr);
  EXPECT_EQ(run.status, 1);
  EXPECT_NE(run.out.find("alert(\"메뉴가 지정되지 않았습니다\");"), std::string::npos) << run.out;
}

// Names with a slash or backslash, a leading dot, the empty name, a directory or a missing file
// are all refused alike. Each ends with status 1 and an alert that names the menu.
TEST_F(OptionFile, NamesThatLeaveTheMenuDirectoryAreRefused) {
  // Files that a traversal would reach, each a readable option file.
  dir_.Write("secret", "CGI=vadi\n");
  dir_.Write("Menu/.hidden", "CGI=vadi\n");
  mkdir((dir_.path() + "/Menu/sub").c_str(), 0755);
  dir_.Write("Menu/sub/inner", "CGI=vadi\n");
  const char* names[] = {"../secret", "sub/inner", "..", ".hidden", "", "sub\\inner",
                         "nonexistent", "sub"};
  for (const char* name : names) {
    ChildRun run = Refusal(dir_.path(), name);
    EXPECT_EQ(run.status, 1) << name;
    std::string message = std::string("alert(\"") + name + " 메뉴를 열 수 없습니다\");";
    // The backslash appears doubled because the alert text is escaped as a script string.
    if (std::string(name) == "sub\\inner") message = "alert(\"sub\\\\inner 메뉴를 열 수 없습니다\");";
    EXPECT_NE(run.out.find(message), std::string::npos) << name << "\n" << run.out;
  }
}

}  // namespace
