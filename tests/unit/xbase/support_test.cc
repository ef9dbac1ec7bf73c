// Engine support: conversions, dates, file names, lists, pools and the
// error report.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <unistd.h>

#include "d4all.h"

namespace {

// c4ltoa45 fills exactly |width| characters, so the string is cut to that length and needs no
// terminator from buf; a negative width asks for zero fill, as in 123 at -5 giving "00123".
std::string Ltoa(long value, int width) {
  char buf[32];
  c4ltoa45(value, buf, width);
  return std::string(buf, width < 0 ? -width : width);
}

std::string Dtoa(double value, int width, int decimals) {
  char buf[64];
  c4dtoa45(value, buf, width, decimals);
  return std::string(buf, width);
}

TEST(Conversions, IntegerTextForms) {
  // A value that does not fit fills the field with asterisks: -123 needs four characters, so width
  // 3 gives "***", while -12 fits exactly.
  struct Case { long value; int width; const char *text; } cases[] = {
      {-12, 3, "-12"}, {-123, 3, "***"}, {7, -2, "07"},     {0, 3, "  0"},
      {12345, 4, "****"}, {-5, 4, "  -5"}, {9999, 4, "9999"}, {-1, 1, "*"},
      {42, 1, "*"},     {123, -5, "00123"}, {-1234567890L, 11, "-1234567890"},
  };
  for (const Case &c : cases) EXPECT_EQ(Ltoa(c.value, c.width), c.text) << c.value << " " << c.width;
}

TEST(Conversions, DecimalTextForms) {
  struct Case { double value; int width, decimals; const char *text; } cases[] = {
      {3.14159, 6, 2, "  3.14"}, {0.5, 4, 2, "0.50"},   {0.5, 5, 2, " 0.50"},
      {7, 6, 2, "  7.00"},       {-0.5, 5, 2, "-0.50"}, {-0.5, 4, 2, "-.50"},
      {12345, 4, 0, "****"},     {-999, 4, 0, "-999"},  {-1000, 4, 0, "****"},
      {99.999, 5, 2, "*****"},   {2.5, 3, 0, "  2"},    {0.25, 8, 20, ".2500000"}, {1.25, 8, 20, "********"},
      {-0.001, 5, 2, " 0.00"},   {123.456, 7, 2, " 123.46"},
  };
  for (const Case &c : cases)
    EXPECT_EQ(Dtoa(c.value, c.width, c.decimals), c.text) << c.value << " " << c.width;
}

// Each parser reads at most len characters, so "12345" with 3 yields 123 and "1.5" with 2 reads
// only "1.".
TEST(Conversions, BoundedNumberParsing) {
  EXPECT_EQ(c4atoi("  42xyz", 7), 42);
  EXPECT_EQ(c4atoi("12345", 3), 123);
  EXPECT_EQ(c4atol(" -77", 4), -77);
  // c4atol converts the usual field text itself; it must agree with atol on
  // the bounded text whatever the field holds.
  for (const char *text : {"", "    ", "  123", "-5", "+17 ", " - 3", "12 34", "\t 9", " \n7",
                           "0000000042", "9223372036854775807", "99999999999999999999",
                           "-9223372036854775808", "1e5", "  -", "7\0" "8", "**********"}) {
    // The string "7\0" "8" gets length 3, taking in the embedded NUL and the 8, so c4atol must
    // stop at the NUL just as atol does on the copied text.
    int len = static_cast<int>(std::strlen(text)) + (text[0] == '7' ? 2 : 0);
    EXPECT_EQ(c4atol(text, len), std::atol(std::string(text, len).c_str())) << text;
  }
  EXPECT_EQ(c4atol("12345", 3), 123);
  EXPECT_DOUBLE_EQ(c4atod("  3.25", 6), 3.25);
  EXPECT_DOUBLE_EQ(c4atod("1.5", 2), 1.0);
}

TEST(Conversions, StringHelpers) {
  char text[16] = "abcdef   ";
  // The size counts the terminator: with 5 at most "abcde" is kept, then the trailing blank test
  // leaves "abcd"; with 16 only the trailing blanks of "ab  " go.
  c4trim_n(text, 5);
  EXPECT_STREQ(text, "abcd");
  char blanks[16] = "ab  ";
  c4trim_n(blanks, 16);
  EXPECT_STREQ(blanks, "ab");
  char dest[4];
  // u4ncpy copies at most size - 1 characters, terminates, and returns how many it copied.
  EXPECT_EQ(u4ncpy(dest, "abcdef", sizeof dest), 3u);
  EXPECT_STREQ(dest, "abc");
  EXPECT_EQ(strnicmp("HeLLo", "hello", 5), 0);
  EXPECT_LT(strnicmp("abc", "abd", 3), 0);
  // Index node numbers are stored high byte first.
  const unsigned char two[2] = {0x12, 0x34};
  const unsigned char four[4] = {0x01, 0x02, 0x03, 0x04};
  // The assertion ties the test to little-endian hosts, where a native load of these bytes would
  // give the reversed value and the two calls must swap them.
  static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__);
  EXPECT_EQ(x4reverse_short(two), 0x1234);
  EXPECT_EQ(x4reverse_long(four), 0x01020304);
}

// An impossible date gives -1 (1900 and 1999 are not leap years, month 13, letters); an all-blank
// date gives 0.
TEST(Dates, JulianDayNumbers) {
  struct Case { const char *date; long julian; } cases[] = {
      {"20000101", 2451545}, {"19990229", -1}, {"20000229", 2451604}, {"19000229", -1},
      {"        ", 0},       {"19991301", -1}, {"00010101", 1721426}, {"2000AB01", -1},
      {"19981225", 2451173},
  };
  for (const Case &c : cases) EXPECT_EQ(date4long(c.date), c.julian) << c.date;
  struct Back { long julian; const char *date; } backs[] = {
      {2451545, "20000101"}, {2451604, "20000229"}, {2451544, "19991231"},
      {0, "        "},       {-5, "        "},       {1721426, "00010101"},
  };
  for (const Back &b : backs) {
    char date[8];
    date4assign(date, b.julian);
    EXPECT_EQ(std::string(date, 8), b.date) << b.julian;
  }
  // c4Julian returns the day of the year: 31 + 29 + 1 = 61 for 1 March 2000, and -1 for 29
  // February 2001 or a negative year.
  EXPECT_EQ(c4ytoj(2000), 730119);
  EXPECT_EQ(c4Julian(2000, 3, 1), 61);
  EXPECT_EQ(c4Julian(2001, 2, 29), -1);
  EXPECT_EQ(c4Julian(-1, 1, 1), -1);
  int month, day;
  EXPECT_EQ(c4mon_dy(2000, 60, &month, &day), 0);
  // Day 60 of leap year 2000 is 29 February, packed here as 2 * 100 + 29.
  EXPECT_EQ(month * 100 + day, 229);
}

// Every day from 1800 through 2200 must come back unchanged, crossing the non-leap 1900 and 2100
// and the leap 2000; ASSERT stops at the first mismatch.
TEST(Dates, RoundTripsEveryDayOfFourCenturies) {
  long first = date4long("18000101"), last = date4long("22001231");
  for (long j = first; j <= last; j++) {
    char date[8];
    date4assign(date, j);
    ASSERT_EQ(date4long(date), j) << std::string(date, 8);
  }
}

TEST(Dates, NamesAndWeekdays) {
  // Weekdays are numbered from Sunday as 1, so 2000-01-02 is "Sunday" and a blank date gives 0.
  EXPECT_EQ(date4dow("20000101"), 7);  // a Saturday
  EXPECT_STREQ(date4cdow("20000102"), "Sunday");
  EXPECT_STREQ(date4cmonth("19981225"), "December");
  EXPECT_EQ(date4dow("        "), 0);
  EXPECT_EQ(date4year("19981225"), 1998);
  EXPECT_EQ(date4month("19981225"), 12);
  EXPECT_EQ(date4day("19981225"), 25);
}

TEST(Dates, Pictures) {
  // A run of twelve M gives the full month name padded to twelve characters; lower-case letters
  // work as upper-case ones, and a blank date gives blanks as wide as the picture.
  struct Case { const char *date, *picture, *result; } cases[] = {
      {"19981225", "MMM DD, CCYY", "Dec 25, 1998"},
      {"19981225", "MM/DD/YY", "12/25/98"},
      {"19981225", "mm/dd/yy", "12/25/98"},
      {"19980925", "MMMMMMMMMMMM", "September   "},
      {"        ", "MMM DD", "      "},
      {"20010704", "CCYY-MM-DD", "2001-07-04"},
  };
  for (const Case &c : cases) {
    char result[32];
    date4format(c.date, result, c.picture);
    EXPECT_STREQ(result, c.result) << c.picture;
  }
  // Parsing accepts a lower-case month name and blank-padded digits; a two-digit year 98 becomes
  // 1998, and a picture with only DD leaves year and month as 1901 and January.
  struct Init { const char *text, *picture, *date; } inits[] = {
      {"12/25/98", "MM/DD/YY", "19981225"},
      {"Dec 25, 1998", "MMM DD, CCYY", "19981225"},
      {"dec 25, 1998", "MMM DD, CCYY", "19981225"},
      {"25", "DD", "19010125"},
      {" 5/ 1/99", "MM/DD/YY", "19990501"},
      {"        ", "MM/DD/YY", "        "},
  };
  for (const Init &c : inits) {
    char date[8];
    date4init(date, c.text, c.picture);
    EXPECT_EQ(std::string(date, 8), c.date) << c.text;
  }
}

// With replace 0 an existing extension stays; the dot in "a.b/c" is in the directory, so an
// extension is added there, trailing blanks are dropped and a leading dot in the extension is
// accepted.
TEST(FileNames, Extensions) {
  struct Case { const char *name, *ext; int replace; const char *result; } cases[] = {
      {"a/b.c", "dbf", 0, "a/b.c"},       {"a/b.c", "dbf", 1, "a/b.dbf"},
      {"a.b/c", "dbf", 0, "a.b/c.dbf"},   {"board  ", ".fpt", 0, "board.fpt"},
      {"x/y.dbf", "fpt", 1, "x/y.fpt"},
  };
  for (const Case &c : cases) {
    char name[64];
    std::strcpy(name, c.name);
    EXPECT_EQ(u4name_ext(name, sizeof name, c.ext, c.replace), 0);
    EXPECT_STREQ(name, c.result) << c.name;
  }
  char tight[8] = "abcdef";
  // "abcdef.dbf" needs 11 bytes and the buffer has 8, so the call fails and leaves the name
  // untouched.
  EXPECT_EQ(u4name_ext(tight, sizeof tight, "dbf", 0), -1);
  EXPECT_STREQ(tight, "abcdef");
}

TEST(FileNames, Pieces) {
  char out[64];
  u4name_piece(out, sizeof out, "/data/board/VadiData.dbf", 0, 0);
  EXPECT_STREQ(out, "VadiData");
  u4name_piece(out, sizeof out, "/data/board/VadiData.dbf", 1, 0);
  EXPECT_STREQ(out, "/data/board/VadiData");
  u4name_piece(out, sizeof out, "/data/board/VadiData.dbf", 0, 1);
  EXPECT_STREQ(out, "VadiData.dbf");
  // A size of 11 holds at most ten characters of the base name and the terminator.
  u4name_piece(out, 11, "/d/averyveryverylongname.dbf", 0, 0);
  EXPECT_STREQ(out, "averyveryv");
  u4name_path(out, sizeof out, "/data/board/x.dbf");
  EXPECT_STREQ(out, "/data/board/");
  EXPECT_EQ(u4name_ret_ext(out, sizeof out, "a.b/c.cdx"), 3);
  EXPECT_STREQ(out, "cdx");
  u4name_make(out, sizeof out, "/data/", "x.dbf");
  EXPECT_STREQ(out, "/data/x.dbf");
  u4name_make(out, sizeof out, "", "x.dbf");
  EXPECT_STREQ(out, "x.dbf");
}

// The link is the first member, so the address handed to the list calls is the Node itself and
// ListText can cast it back.
struct Node {
  LINK4 link;
  int value;
};

std::string ListText(const LIST4 &list) {
  std::string s;
  for (void *on = l4first(&list); on; on = l4next(&list, on))
    s += std::to_string(static_cast<Node *>(on)->value);
  return s;
}

// The list ends are reported as null: l4prev of the first and l4next of the last give null, while
// l4prev of null starts from the last; l4pop takes the last element.
TEST(Lists, CircularListOperations) {
  Node n[5] = {};
  for (int i = 0; i < 5; i++) n[i].value = i;
  LIST4 list = {};
  EXPECT_EQ(l4first(&list), nullptr);
  EXPECT_EQ(l4pop(&list), nullptr);
  l4add(&list, &n[1]);
  l4add(&list, &n[3]);
  l4add_before(&list, &n[1], &n[0]);
  l4add_after(&list, &n[1], &n[2]);
  l4add_after(&list, &n[3], &n[4]);
  EXPECT_EQ(ListText(list), "01234");
  EXPECT_EQ(list.n_link, 5);
  EXPECT_EQ(l4last(&list), &n[4]);
  EXPECT_EQ(l4prev(&list, &n[0]), nullptr);
  EXPECT_EQ(l4prev(&list, nullptr), &n[4]);
  EXPECT_EQ(l4next(&list, &n[4]), nullptr);
  l4remove(&list, &n[2]);
  EXPECT_EQ(l4pop(&list), &n[4]);
  EXPECT_EQ(ListText(list), "013");
  EXPECT_TRUE(l4seek(&list, &n[3]));
  EXPECT_FALSE(l4seek(&list, &n[2]));
  l4remove(&list, &n[0]);
  l4remove(&list, &n[1]);
  l4remove(&list, &n[3]);
  EXPECT_EQ(list.n_link, 0);
  EXPECT_EQ(l4first(&list), nullptr);
}

// Two non-temporary requests for 40-byte units share one pool whose n_repeat counts both, so each
// needs its own mem4release; the temporary one gets a pool of its own.
TEST(Pools, SharedPoolsAndUnitReuse) {
  CODE4 c4;
  d4init(&c4);
  MEMORY4TYPE *a = mem4create(&c4, 2, 40, 3, 0);
  MEMORY4TYPE *b = mem4create(&c4, 5, 40, 1, 0);
  MEMORY4TYPE *temp = mem4create(&c4, 1, 40, 1, 1);
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a, b);
  EXPECT_NE(a, temp);
  EXPECT_EQ(a->unit_start, 5);
  EXPECT_EQ(a->unit_expand, 3);
  EXPECT_EQ(a->n_repeat, 2);
  // Twelve units exceed the five of the start, so the pool must expand while every unit still
  // arrives zeroed.
  char *units[12];
  for (char *&u : units) {
    u = static_cast<char *>(mem4alloc(a));
    ASSERT_NE(u, nullptr);
    for (int i = 0; i < 40; i++) ASSERT_EQ(u[i], 0);
    std::memset(u, 'x', 40);
  }
  // A freed unit is the next one handed out, cleared again.
  mem4free(a, units[3]);
  char *again = static_cast<char *>(mem4alloc(a));
  EXPECT_EQ(again, units[3]);
  EXPECT_EQ(again[0], 0);  // zero-filled when handed out again
  mem4release(b);
  mem4release(a);
  mem4release(temp);
  // After mem4reset a new pool can still be made and used.
  mem4reset();
  MEMORY4TYPE *fresh = mem4create(&c4, 1, 16, 1, 0);
  EXPECT_NE(mem4alloc(fresh), nullptr);
  mem4reset();
}

TEST(Memory, GrowingBufferKeepsContents) {
  CODE4 c4;
  d4init(&c4);
  char *buf = nullptr;
  unsigned size = 0;
  // A null buffer is allocated from scratch; growing it to 100 keeps the earlier bytes and updates
  // size.
  ASSERT_EQ(u4alloc_again(&c4, &buf, &size, 4), 0);
  std::memcpy(buf, "abc", 4);
  ASSERT_EQ(u4alloc_again(&c4, &buf, &size, 100), 0);
  EXPECT_EQ(size, 100u);
  EXPECT_STREQ(buf, "abc");
  u4free(buf);
}

TEST(Errors, ReportFormat) {
  CODE4 c4;
  d4init(&c4);
  testing::internal::CaptureStdout();
  // The report goes to standard output and the call returns the code; e4set returns the code it
  // replaces.
  EXPECT_EQ(e4describe(&c4, e4open, "File Name:", "/x/board.dbf", nullptr), -60);
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "\r\n\r\nError Number   -60\r\nOpening File\r\nFile Name:\r\n/x/board.dbf\r\nPress Enter ...");
  EXPECT_EQ(e4code(&c4), -60);
  EXPECT_EQ(e4set(&c4, 0), -60);

  testing::internal::CaptureStdout();
  // The number sits right-aligned in six characters, so -60 gets three spaces and -7777 one; an
  // unknown code prints no description line.
  e4(&c4, -7777, nullptr);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "\r\n\r\nError Number -7777\r\nPress Enter ...");

  // With error_off set the report is silent, yet e4code still holds the error.
  c4.error_off = 1;
  testing::internal::CaptureStdout();
  e4(&c4, e4memory, "quiet");
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  EXPECT_EQ(e4code(&c4), e4memory);
}

TEST(Errors, MessageTable) {
  EXPECT_STREQ(e4text(e4unique), "Unique Key Error");
  EXPECT_STREQ(e4text(-422), "IIF() Needs Parameters of Same Length");
  EXPECT_STREQ(e4text(-630), "Optimization File Flushing Failure");
  EXPECT_STREQ(e4text(-950), "Unexpected Result");
  // A code absent from the table gives null, not an empty string.
  EXPECT_EQ(e4text(-1), nullptr);
}

TEST(ErrorsDeathTest, SevereReport) {
  // The report goes to standard output; the child sends it to standard
  // error, where the death test can see it.
  EXPECT_EXIT(
      {
        dup2(STDERR_FILENO, STDOUT_FILENO);
        e4severe(e4result, "d4init() has not been called.");
      },
      testing::ExitedWithCode(1),
      "Severe Error Number  -950.*Unexpected Result.*d4init\\(\\) has not been called\\..*Press Enter");
  // Opening through a CODE4 that d4init never set up ends the process with the same severe report
  // and exit code 1.
  EXPECT_EXIT(
      {
        CODE4 never_initialised{};
        dup2(STDERR_FILENO, STDOUT_FILENO);
        d4open(&never_initialised, "x");
      },
      testing::ExitedWithCode(1), "d4init\\(\\) has not been called");
}

}  // namespace
