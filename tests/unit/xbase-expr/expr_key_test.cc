// Index key bytes of expression results.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "expr_fixture.h"

namespace {

using namespace std::string_literals;

// Runs expr4key_double on a bare double, so number keys can be checked without parsing an
// expression.
std::string double_key(double value) {
  unsigned char key[8];
  expr4key_double(value, key);
  return std::string(reinterpret_cast<char *>(key), 8);
}

struct KeyCase {
  long rec;
  const char *source;
  std::string key;
};

const KeyCase kKeys[] = {
    {1, "NAME", "KIM       "},
    {1, "TRIM(NAME)+'X'", "KIMX       "},
    {3, "LTRIM(NAME)", "park      "},
    {1, "NAME+'X'", "KIM       X"},
    {1, "FLAG", "T"},
    {2, "FLAG", "F"},
    {1, "DELETED()", "F"},
    {1, "BORN", "\xc1\x42\xb4\x2c\x80\0\0\0"s},
    {2, "BORN", "\x80\0\0\0\0\0\0\0"s},
    {1, "BORN+1", "\xc1\x42\xb4\x2d\0\0\0\0"s},
    {1, "NUM", "\xc0\x29\0\0\0\0\0\0"s},
    {2, "NUM", "\x3f\xf5\xff\xff\xff\xff\xff\xff"s},
    {2, "CNT*2", "\x3f\xd3\xff\xff\xff\xff\xff\xff"s},
    {1, "0", "\x80\0\0\0\0\0\0\0"s},
    {1, "1", "\xbf\xf0\0\0\0\0\0\0"s},
    {1, "-1", "\x40\x0f\xff\xff\xff\xff\xff\xff"s},
};

// Each row's key must match in length, in bytes, and with a zero byte right after the key;
// character keys pad with blanks where values pad with zeros, e.g. "TRIM(NAME)+'X'" keys as KIMX
// and seven blanks.
TEST(ExprKey, BytesByType) {
  ExprFixture fix;
  for (const KeyCase &c : kKeys) {
    SCOPED_TRACE(c.source);
    fix.go(c.rec);
    EXPR4 *expr = expr4parse(fix.data(), c.source);
    ASSERT_NE(expr, nullptr);
    EXPECT_EQ(expr4key_len(expr), static_cast<int>(c.key.size()));
    char *key;
    ASSERT_EQ(expr4key(expr, &key), static_cast<int>(c.key.size()));
    EXPECT_EQ(std::string(key, c.key.size()), c.key);
    EXPECT_EQ(key[c.key.size()], 0);
    expr4free(expr);
  }
}

// memcmp compares unsigned bytes, the order the keys must follow; only the 8 bytes of a number key
// are compared.
bool unsigned_less(const std::string &a, const std::string &b) {
  return std::memcmp(a.data(), b.data(), 8) < 0;
}

// Keys of numbers (negative, zero, positive, tiny and huge) sort as
// unsigned bytes in the order of their values.
TEST(ExprKey, NumberKeysSortInValueOrder) {
  // A fixed seed keeps the 60000 drawn values the same on every run.
  std::mt19937_64 random(20261212);
  std::vector<double> values = {0.0, -0.0, 1.0, -1.0, 1e-300, -1e-300, 1e300, -1e300,
                                 2451545, 0.5, -0.5};
  std::uniform_real_distribution<double> wide(-1e12, 1e12);
  std::uniform_int_distribution<int> days(0, 3000000);
  std::uniform_int_distribution<int> exponent(-300, 300);
  for (int i = 0; i < 20000; i++) {
    values.push_back(wide(random));
    values.push_back(days(random));
    // ldexp scales by 2 to a power between -75 and 75, so the values span many magnitudes.
    values.push_back(std::ldexp(wide(random), exponent(random) / 4));
  }
  std::sort(values.begin(), values.end());
  for (size_t i = 1; i < values.size(); i++) {
    std::string before = double_key(values[i - 1]);
    std::string after = double_key(values[i]);
    // 0.0 and -0.0 compare equal and sort next to each other, so their keys must also be
    // identical.
    if (values[i - 1] == values[i]) {
      EXPECT_EQ(before, after) << values[i];
    } else {
      EXPECT_TRUE(unsigned_less(before, after)) << values[i - 1] << " < " << values[i];
    }
  }
}

// Date keys from expressions sort like the dates, a blank date first:
// different dates give strictly ordered keys, equal dates equal keys.
TEST(ExprKey, DateKeysSortInDateOrder) {
  ExprFixture fix;
  EXPR4 *expr = expr4parse(fix.data(), "BORN");
  ASSERT_NE(expr, nullptr);
  std::vector<std::pair<std::string, std::string>> keys;  // (date, key)
  std::mt19937 random(7);
  std::uniform_int_distribution<int> year(1, 9999), month(1, 12), day(1, 28);
  FIELD4 *born = d4field(fix.data(), "BORN");
  keys.reserve(2001);
  for (int i = 0; i <= 2000; i++) {
    // The first pass keeps the eight blanks, a blank date.
    char date[9] = "        ";
    // Days stop at 28, so every drawn date is valid in every month.
    if (i > 0) std::snprintf(date, sizeof date, "%04d%02d%02d", year(random), month(random), day(random));
    f4assign(born, date);
    std::string key = expr_key(expr);
    ASSERT_EQ(key.size(), 8u) << date;
    keys.emplace_back(date, key);
  }
  // The pairs sort by date text, and blanks sort before any digit, so the blank date's key must be
  // the lowest.
  std::sort(keys.begin(), keys.end());
  for (size_t i = 1; i < keys.size(); i++) {
    const auto &[before_date, before] = keys[i - 1];
    const auto &[after_date, after] = keys[i];
    // Random dates can repeat, and repeats must give identical keys.
    if (before_date == after_date) {
      EXPECT_EQ(before, after) << after_date;
    } else {
      EXPECT_TRUE(unsigned_less(before, after)) << before_date << " < " << after_date;
    }
  }
  // Clears the changed flag left by the f4assign calls.
  d4changed(fix.data(), 0);
  expr4free(expr);
}

}  // namespace
