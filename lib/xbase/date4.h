// Dates: the stored form "CCYYMMDD", Julian day numbers (1 January 2000 is
// 2451545, Gregorian leap rule), pictures such as "MM/DD/YY" and names.
#pragma once

// Dates are 8 characters, not terminated.
void date4assign(char *date, long julian);  // blanks for julian <= 0
long date4long(const char *date);           // 0 for blanks, -1 when invalid
void date4today(char *date);                // local date
void date4time_now(char *time);             // "HH:MM:SS", not terminated
// result receives strlen(picture) chars and a NUL.
void date4format(const char *date, char *result, const char *picture);
void date4init(char *result, const char *text, const char *picture);
int date4day(const char *date);
int date4month(const char *date);
int date4year(const char *date);
int date4dow(const char *date);            // 1 = Sunday, 0 when invalid
const char *date4cdow(const char *date);   // "Sunday".., "" when invalid
const char *date4cmonth(const char *date); // "January".., "" when invalid
int c4Julian(int year, int month, int day);  // day of year, -1 when invalid
long c4ytoj(int year);                       // days before 1 January of year
int c4mon_dy(int year, int days, int *month, int *day);  // day of year -> month/day
void u4yymmdd(char *yymmdd);  // 3 bytes: year - 1900, month, day (local time)
