// Today's date as digits, the YYMMDD date check, and page counting.
#include <cstdio>
#include <cstring>
#include <ctime>

#include "text_util.h"

char* Date4Today(char* buffer, int size) {
  if (size <= 0) return buffer;
  time_t now = time(nullptr);
  struct tm local;
  localtime_r(&now, &local);
  snprintf(buffer, static_cast<size_t>(size), "%04d%02d%02d%02d%02d%02d", local.tm_year + 1900,
           local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec);
  return buffer;
}

namespace {

// The number written by two characters, read as far as they are digits.
int TwoDigits(const char* p) {
  int value = 0;
  for (int i = 0; i < 2 && p[i] >= '0' && p[i] <= '9'; ++i) value = value * 10 + (p[i] - '0');
  return value;
}

}  // namespace

int ChkDate(const char* text) {
  static const int kDaysInMonth[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (std::strlen(text) < 6) return 1;
  int year = 1900 + TwoDigits(text);
  int month = TwoDigits(text + 2);
  int day = TwoDigits(text + 4);
  if (month < 1 || month > 12) return 1;
  if (day < 1) return 1;
  int days = kDaysInMonth[month - 1];
  if (month == 2 && year % 4 == 0 && year % 100 != 0) days = 29;
  return day > days ? 1 : 0;
}

int olim(int count, int size) { return size > 0 ? (count - 1) / size + 1 : 1; }
