// Dates in the stored form "CCYYMMDD", Julian day numbers and date
// pictures. Julian day numbers follow astronomy: 1 January 2000 is 2451545.
#include "date4.h"

#include <cctype>
#include <cstring>
#include <ctime>
#include <string>

#include "c4conv.h"

namespace {

// Julian day numbers are this offset plus c4ytoj(year) plus the day of the year; for 1 January
// 2000 that is 1721425 + 730119 + 1 = 2451545.
constexpr long date4julian_offset = 1721425;  // Julian day of 31 December, year 0

const char *const kMonthNames[12] = {
    "January", "February", "March",     "April",   "May",      "June",
    "July",    "August",   "September", "October", "November", "December"};
const char *const kDayNames[7] = {"Sunday",   "Monday", "Tuesday", "Wednesday",
                                  "Thursday", "Friday", "Saturday"};

// Gregorian rule: 1996 and 2000 are leap years, 1900 is not.
bool c4leap(int year) {
  return year % 4 == 0 && (year % 100 != 0 || year % 400 == 0);
}

// month must be 1 to 12; c4Julian checks the range before calling, and c4mon_dy only loops over 1
// to 12.
int c4month_days(int year, int month) {
  static const int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return month == 2 && c4leap(year) ? 29 : kDays[month - 1];
}

// A length of 0 counts as blank, so date4init turns an empty text into a blank date.
bool c4blank(const char *text, size_t len) {
  for (size_t i = 0; i < len; i++)
    if (text[i] != ' ') return false;
  return true;
}

struct tm c4local_now() {
  time_t now = time(nullptr);
  struct tm local;
  // localtime_r fills the caller's struct instead of a shared static one.
  localtime_r(&now, &local);
  return local;
}

// Position and length of the first run of three or more 'M' in picture.
bool c4month_name_run(const std::string &picture, size_t *pos, size_t *len) {
  for (size_t i = 0; i < picture.size();) {
    size_t run = 0;
    while (i + run < picture.size() && picture[i + run] == 'M') run++;
    if (run >= 3) {
      *pos = i;
      *len = run;
      return true;
    }
    // A run of one or two 'M' is skipped whole, so "MM/DD/YY" finds no name run, while "DD MMM YY"
    // gives position 3 and length 3.
    i += run > 0 ? run : 1;
  }
  return false;
}

std::string c4upper_copy(const char *text) {
  std::string s(text);
  for (char &c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

}  // namespace

// Counts from 1 January of year 1 in the Gregorian calendar: year 1 gives 0 and 2000 gives 730119.
long c4ytoj(int year) {
  long y = year - 1;
  return 365 * y + y / 4 - y / 100 + y / 400;
}

int c4Julian(int year, int month, int day) {
  if (year < 0 || month < 1 || month > 12) return -1;
  if (day < 1 || day > c4month_days(year, month)) return -1;
  // Example: 2000, 3, 1 gives 31 + 29 + 1 = 61.
  int days = day;
  for (int m = 1; m < month; m++) days += c4month_days(year, m);
  return days;
}

int c4mon_dy(int year, int days, int *month, int *day) {
  for (int m = 1; m <= 12; m++) {
    int in_month = c4month_days(year, m);
    if (days <= in_month) {
      // Only the first pass can see days below 1, because later passes are reached only after days
      // exceeded the month; a day count past the year's end leaves the loop, so both cases return
      // -1 with zero month and day.
      if (days < 1) break;
      *month = m;
      *day = days;
      return 0;
    }
    days -= in_month;
  }
  *month = *day = 0;
  return -1;
}

long date4long(const char *date) {
  if (c4blank(date, 8)) return 0;
  // Blanks inside the text pass this check, while any other non-digit makes the date invalid.
  for (int i = 0; i < 8; i++)
    if (!std::isdigit(static_cast<unsigned char>(date[i])) && date[i] != ' ') return -1;
  int year = c4atoi(date, 4);
  int day_of_year = c4Julian(year, c4atoi(date + 4, 2), c4atoi(date + 6, 2));
  if (day_of_year < 1) return -1;
  return c4ytoj(year) + day_of_year + date4julian_offset;
}

void date4assign(char *date, long julian) {
  long days = julian - date4julian_offset;  // day 1 is 1 January of year 1
  if (julian <= 0 || days < 1) {
    std::memset(date, ' ', 8);
    return;
  }
  if (days > 400L * 366 * 100) days = 400L * 366 * 100;  // keeps the year in int range
  // This guesses the year from the mean Gregorian year of 365.2425 days, and the two loops correct
  // it until c4ytoj(year) < days <= c4ytoj(year + 1). For days 730120 the guess is 2000, and that
  // already holds.
  int year = static_cast<int>(days / 365.2425) + 1;
  while (year > 1 && c4ytoj(year) >= days) year--;
  while (c4ytoj(year + 1) < days) year++;
  int month, day;
  // The bounds above keep the day of the year between 1 and the year's length, so c4mon_dy always
  // finds a month.
  c4mon_dy(year, static_cast<int>(days - c4ytoj(year)), &month, &day);
  c4ltoa45(year, date, -4);
  c4ltoa45(month, date + 4, -2);
  c4ltoa45(day, date + 6, -2);
}

void date4today(char *date) {
  struct tm now = c4local_now();
  // tm_year counts from 1900 and tm_mon from 0.
  c4ltoa45(now.tm_year + 1900, date, -4);
  c4ltoa45(now.tm_mon + 1, date + 4, -2);
  c4ltoa45(now.tm_mday, date + 6, -2);
}

void date4time_now(char *time_text) {
  struct tm now = c4local_now();
  c4ltoa45(now.tm_hour, time_text, -2);
  time_text[2] = ':';
  c4ltoa45(now.tm_min, time_text + 3, -2);
  time_text[5] = ':';
  c4ltoa45(now.tm_sec, time_text + 6, -2);
}

void u4yymmdd(char *yymmdd) {
  struct tm now = c4local_now();
  yymmdd[0] = static_cast<char>(now.tm_year);
  yymmdd[1] = static_cast<char>(now.tm_mon + 1);
  yymmdd[2] = static_cast<char>(now.tm_mday);
}

int date4year(const char *date) { return c4atoi(date, 4); }
int date4month(const char *date) { return c4atoi(date + 4, 2); }
int date4day(const char *date) { return c4atoi(date + 6, 2); }

int date4dow(const char *date) {
  long julian = date4long(date);
  if (julian < 1) return 0;
  // 2451545, a Saturday, gives 2451546 % 7 + 1 = 7.
  return static_cast<int>((julian + 1) % 7) + 1;
}

const char *date4cdow(const char *date) {
  int dow = date4dow(date);
  return dow == 0 ? "" : kDayNames[dow - 1];
}

const char *date4cmonth(const char *date) {
  int month = date4month(date);
  return month < 1 || month > 12 ? "" : kMonthNames[month - 1];
}

void date4format(const char *date, char *result, const char *picture) {
  std::string pic = c4upper_copy(picture);
  // The picture is upper-cased first, so lowercase picture letters match the "CCYYMMDD" layout.
  c4encode(result, date, pic.c_str(), "CCYYMMDD");
  size_t pos, run;
  if (!c4month_name_run(pic, &pos, &run)) return;
  std::memset(result + pos, ' ', run);
  int month = date4month(date);
  if (c4blank(date + 4, 2) || month < 1 || month > 12) return;
  const char *name = kMonthNames[month - 1];
  size_t n = std::strlen(name);
  // "September" (9 letters) is the longest name, so a longer run keeps trailing blanks and "MMM"
  // gives "Jan".
  size_t limit = run < 9 ? run : 9;
  std::memcpy(result + pos, name, n < limit ? n : limit);
}

void date4init(char *result, const char *text, const char *picture) {
  std::string pic = c4upper_copy(picture);
  size_t text_len = std::strlen(text);
  if (c4blank(text, text_len)) {
    std::memset(result, ' ', 8);
    return;
  }
  // This default fills every part the picture lacks: with "MM/DD/YY" the century stays "19", so
  // "12/25/99" becomes "19991225".
  char date[9] = "19010101";
  const char *templ = "CCYYMMDD";
  for (size_t i = 0; i < 8;) {
    char letter = templ[i];
    size_t run = 1;
    while (templ[i + run] == letter) run++;
    size_t at = pic.find(letter);
    if (at != std::string::npos) {
      // Copying stops at the first picture position that does not repeat the letter, or at the end
      // of the text; positions past the text keep the default.
      for (size_t j = 0; j < run && at + j < pic.size() && pic[at + j] == letter; j++)
        if (at + j < text_len) date[i + j] = text[at + j];
    }
    i += run;
  }
  size_t pos, run;
  if (c4month_name_run(pic, &pos, &run) && pos < text_len) {
    size_t avail = text_len - pos < run ? text_len - pos : run;
    for (int m = 0; m < 12; m++) {
      // Names are matched case-insensitively on their first three letters, or on fewer when the
      // text ends sooner; the first month that matches wins.
      size_t cmp = avail < 3 ? avail : 3;
      if (cmp > 0 && strnicmp(text + pos, kMonthNames[m], cmp) == 0) {
        c4ltoa45(m + 1, date + 4, -2);
        break;
      }
    }
  }
  // Blanks left in a field become zeros, so " 1/ 5/99" with "MM/DD/YY" gives "19990105". The
  // terminating NUL is not a blank and stays.
  for (char &c : date)
    if (c == ' ') c = '0';
  std::memcpy(result, date, 8);
}
