// Function routines of the evaluation machine (DEL to PAGENO). Character
// functions work in place on their argument, which already lies at the
// entry's result position; the others write their value there.

#include <cstring>

#include "c4conv.h"
#include "d4data.h"
#include "date4.h"
#include "expr4run.h"

namespace {

void push_bytes(const E4INFO *info, const char *bytes, int len) {
  char *result = e4target(info);
  std::memmove(result, bytes, len);
  e4push(result);
}

// Julian day number of 31 December 9999, the last date the text holds.
constexpr double e4last_julian = 5373484;

// The date text CCYYMMDD of a Julian day number; blanks for 0 and for
// values outside the dates the text can hold.
struct DateText {
  char text[9];
  explicit DateText(double julian) {
    bool valid = julian > 0 && julian <= e4last_julian;
    date4assign(text, valid ? static_cast<long>(julian) : 0);
  }
};

double pop_double(const E4INFO *info) { return e4get_double(e4args(info)[0]); }

const char *date_picture(const E4INFO *info) { return e4expr->constants + info->const_pos; }

void push_formatted(const E4INFO *info, const char *date) {
  char text[sizeof(CODE4::date_format) + 1];
  date4format(date, text, date_picture(info));
  push_bytes(info, text, info->len);
}

}  // namespace

void e4del(E4INFO *info) { push_bytes(info, d4record(e4expr->data), 1); }

void e4str(E4INFO *info) {
  double value = pop_double(info);
  char *result = e4target(info);
  if (info->i1 > 0) c4dtoa45(value, result, info->i1, info->i2);
  e4push(result);
}

void e4substr(E4INFO *info) {
  char **args = e4args(info);
  push_bytes(info, args[0] + info->i1, info->i2);
}

void e4time(E4INFO *info) {
  char text[9];
  date4time_now(text);
  push_bytes(info, text, 8);
}

void e4upper(E4INFO *info) {
  char *text = e4args(info)[0];
  for (int i = 0; i < info->len; i++)
    if (text[i] >= 'a' && text[i] <= 'z') text[i] = static_cast<char>(text[i] - 'a' + 'A');
  e4push(text);
}

void e4dtos(E4INFO *info) { push_bytes(info, e4args(info)[0], 8); }

void e4dtos_d(E4INFO *info) { push_bytes(info, DateText(pop_double(info)).text, 8); }

void e4dtoc(E4INFO *info) { push_formatted(info, e4args(info)[0]); }

void e4dtoc_d(E4INFO *info) { push_formatted(info, DateText(pop_double(info)).text); }

// Trailing blanks (and pad zeros) become zero bytes.
void e4trim(E4INFO *info) {
  char *text = e4args(info)[0];
  for (int i = info->len; i > 0 && (text[i - 1] == ' ' || text[i - 1] == 0); i--) text[i - 1] = 0;
  e4push(text);
}

// Leading blanks and zero bytes go; the rest moves to the front.
void e4ltrim(E4INFO *info) {
  char *text = e4args(info)[0];
  int skip = 0;
  while (skip < info->len && (text[skip] == ' ' || text[skip] == 0)) skip++;
  if (skip > 0) {
    std::memmove(text, text + skip, info->len - skip);
    std::memset(text + info->len - skip, 0, skip);
  }
  e4push(text);
}

// Both branches were evaluated; the chosen one is moved to the result.
void e4iif_c(E4INFO *info) {
  char **args = e4args(info);
  push_bytes(info, e4get_int(args[0]) ? args[1] : args[2], info->len);
}

void e4iif_8(E4INFO *info) {
  char **args = e4args(info);
  push_bytes(info, e4get_int(args[0]) ? args[1] : args[2], 8);
}

void e4iif_l(E4INFO *info) {
  char **args = e4args(info);
  e4push_int(info, e4get_int(e4get_int(args[0]) ? args[1] : args[2]));
}

// A date from text CCYYMMDD (i1 is the text's length).
void e4stod(E4INFO *info) {
  char date[8];
  std::memset(date, ' ', sizeof date);
  std::memcpy(date, e4args(info)[0], info->i1 < 8 ? info->i1 : 8);
  e4push_double(info, e4julian(date));
}

// A date from text in the engine's date format.
void e4ctod(E4INFO *info) {
  char text[64];
  int len = info->i1 < 63 ? info->i1 : 63;
  std::memcpy(text, e4args(info)[0], len);
  text[len] = 0;
  char date[9];
  date4init(date, text, date_picture(info));
  e4push_double(info, e4julian(date));
}

void e4date_today(E4INFO *info) {
  char date[9];
  date4today(date);
  e4push_double(info, e4julian(date));
}

void e4day(E4INFO *info) { e4push_double(info, date4day(e4args(info)[0])); }
void e4day_d(E4INFO *info) { e4push_double(info, date4day(DateText(pop_double(info)).text)); }
void e4month(E4INFO *info) { e4push_double(info, date4month(e4args(info)[0])); }
void e4month_d(E4INFO *info) { e4push_double(info, date4month(DateText(pop_double(info)).text)); }
void e4year(E4INFO *info) { e4push_double(info, date4year(e4args(info)[0])); }
void e4year_d(E4INFO *info) { e4push_double(info, date4year(DateText(pop_double(info)).text)); }

void e4deleted(E4INFO *info) { e4push_int(info, d4record(e4expr->data)[0] == '*'); }

void e4reccount(E4INFO *info) { e4push_double(info, static_cast<double>(d4reccount(info->data))); }

void e4recno(E4INFO *info) { e4push_double(info, static_cast<double>(d4recno(info->data))); }

void e4val(E4INFO *info) { e4push_double(info, c4atod(e4args(info)[0], info->i1)); }

void e4pageno(E4INFO *info) { e4push_double(info, e4expr->code_base->pageno); }
