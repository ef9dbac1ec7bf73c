// Trimming, case, EUC-KR cutting, date check, paging and descriptor I/O.
#include "text_util.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <ctime>
#include <string>

namespace {

// Two EUC-KR characters, "han" (c7 d1) and "geul" (b1 db).
const std::string kHan = "\xc7\xd1";
const std::string kGeul = "\xb1\xdb";

std::string Apply(char* (*fn)(char*), std::string text) {
  fn(text.data());
  return std::string(text.c_str());
}

TEST(Trim, InPlace) {
  struct Case {
    char* (*fn)(char*);
    std::string in, out;
  } cases[] = {
      {Atrim, "a b c", "abc"},
      {Atrim, " \t\r\n", ""},
      {Rtrim, "ab \t\n", "ab"},
      {Rtrim, " ab", " ab"},
      {Rtrim, "", ""},
      {Ltrim, "  ab", "ab"},
      {Ltrim, "\r\n a b ", "a b "},
      {Ltrim, "   ", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(Apply(c.fn, c.in), c.out) << c.in;
}

TEST(Trim, WhileCopying) {
  char dst[32];
  EXPECT_STREQ(AtrimCpy(dst, "a b c d", 4), "abc");
  EXPECT_STREQ(AtrimCpy(dst, " x ", 32), "x");
  EXPECT_STREQ(LtrimCpy(dst, "  abcdef", 3), "abc");
  EXPECT_STREQ(LtrimCpy(dst, "\tab", 10), "ab");
  EXPECT_STREQ(RtrimCpy(dst, "ab  cd", 4), "ab");
  EXPECT_STREQ(RtrimCpy(dst, "ab ", 10), "ab");
  EXPECT_STREQ(RtrimCpy(dst, "abc", 0), "");
}

TEST(Case, OnlyAsciiLettersChange) {
  std::string text = "aZ" + kHan + "q1";
  EXPECT_EQ(Apply(ToUpper, text), "AZ" + kHan + "Q1");
  EXPECT_EQ(Apply(ToLower, text), "az" + kHan + "q1");
  // Korean bytes whose low 7 bits look like letters stay as they are.
  std::string high = "\xc1\xe1";
  EXPECT_EQ(Apply(ToUpper, high), high);
  EXPECT_EQ(Apply(ToLower, high), high);
}

TEST(Han, IsHanPositions) {
  std::string text = "a" + kHan;
  EXPECT_EQ(IsHan(text.c_str(), 0), 1);
  EXPECT_EQ(IsHan(text.c_str(), 1), 0);
  EXPECT_EQ(IsHan(text.c_str(), 2), 1);
  EXPECT_EQ(IsHan(text.c_str(), 3), -1);
  EXPECT_EQ(IsHan(text.c_str(), -1), -1);
  std::string two = kHan + kGeul;
  EXPECT_EQ(IsHan(two.c_str(), 2), 0);
  EXPECT_EQ(IsHan(two.c_str(), 3), 1);
}

TEST(Han, CutHanNeverSplitsACharacter) {
  struct Case {
    std::string in;
    int length;
    std::string out;
  } cases[] = {
      {kHan + kGeul, 3, kHan},
      {"ab" + kHan, 3, "ab"},
      {"abcd", 3, "abc"},
      {"abc", 3, "abc"},
      {kHan + kGeul, 4, kHan + kGeul},
      {"a" + kHan + "b", 3, "a" + kHan},
      {kHan, 1, ""},
      {"abc", 0, ""},
  };
  for (const auto& c : cases) {
    std::string text = c.in;
    EXPECT_EQ(CutHan(text.data(), c.length), 0);
    EXPECT_EQ(std::string(text.c_str()), c.out) << c.in << " / " << c.length;
  }
}

TEST(Date, ChkDate) {
  struct Case {
    const char* text;
    int result;
  } cases[] = {
      {"960229", 0}, {"970229", 1}, {"961301", 1}, {"960001", 1}, {"960100", 1},
      {"960131", 0}, {"960431", 1}, {"96043", 1},  {"", 1},       {"961231235959", 0},
      {"961231999999", 0},  // time fields are read but never make the date invalid
  };
  for (const auto& c : cases) EXPECT_EQ(ChkDate(c.text), c.result) << c.text;
}

TEST(Date, TodayIsFourteenDigitsOfNow) {
  char buf[32];
  Date4Today(buf, sizeof buf);
  ASSERT_EQ(std::strlen(buf), 14u);
  EXPECT_EQ(std::strspn(buf, "0123456789"), 14u);
  time_t now = time(nullptr);
  struct tm local;
  localtime_r(&now, &local);
  char year[16];
  snprintf(year, sizeof year, "%04d", local.tm_year + 1900);
  EXPECT_EQ(std::string(buf, 4), year);
  char small[5];
  Date4Today(small, sizeof small);
  EXPECT_STREQ(small, year);
}

TEST(Paging, Olim) {
  EXPECT_EQ(olim(0, 10), 1);
  EXPECT_EQ(olim(10, 10), 1);
  EXPECT_EQ(olim(11, 10), 2);
  EXPECT_EQ(olim(25, 12), 3);
}

TEST(Descriptors, ReadnAndWritenMoveWholeBuffers) {
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  std::string data(40000, 'x');  // fits the pipe buffer in one go
  data[39999] = 'y';
  EXPECT_EQ(Writen(fds[1], data.data(), data.size()), static_cast<ssize_t>(data.size()));
  close(fds[1]);
  std::string got(50000, '\0');
  EXPECT_EQ(Readn(fds[0], got.data(), got.size()), static_cast<ssize_t>(data.size()));
  EXPECT_EQ(got.substr(0, data.size()), data);
  EXPECT_EQ(Readn(fds[0], got.data(), 10), 0);
  close(fds[0]);
  EXPECT_EQ(Readn(-1, got.data(), 10), -1);
  EXPECT_EQ(Writen(-1, got.data(), 10), -1);
}

}  // namespace
