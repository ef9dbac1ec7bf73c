// Assigning operator text to fields by type, and reading stored text back.
#include "field_value.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "d4all.h"

namespace xbtool {
namespace {

int Refuse(FIELD4 *field, const std::string &value, const char *reason) {
  std::fprintf(stderr, "xbtool: field %s: %s: \"%s\"\n", f4name(field), reason, value.c_str());
  return 2;
}

// Only spaces are stripped, not tabs. Text made only of spaces gives "".
std::string TrimBlanks(const std::string &text) {
  size_t first = text.find_first_not_of(' ');
  if (first == std::string::npos) return "";
  return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

int AssignNumber(FIELD4 *field, const std::string &value) {
  std::string text = TrimBlanks(value);
  // A blank or all-space value blanks the field instead of storing zero.
  if (text.empty()) {
    f4blank(field);
    return 0;
  }
  char *end = nullptr;
  double number = std::strtod(text.c_str(), &end);
  // strtod must consume the whole trimmed text, so "12abc" is refused. Infinities and NaN are
  // refused too, since the field could not hold them.
  if (*end != '\0' || !std::isfinite(number)) return Refuse(field, value, "not a number");
  f4assign_double(field, number);
  return 0;
}

int AssignDate(FIELD4 *field, const std::string &value) {
  if (value.empty()) {
    f4blank(field);
    return 0;
  }
  // The eight-digit check runs first, so date4long only ever sees text in CCYYMMDD shape.
  bool digits = value.size() == 8 && value.find_first_not_of("0123456789") == std::string::npos;
  if (!digits || date4long(value.c_str()) <= 0)
    return Refuse(field, value, "not a date (CCYYMMDD)");
  // The eight checked digits are copied into the field unchanged.
  f4assign_n(field, value.data(), 8);
  return 0;
}

}  // namespace

int AssignValue(FIELD4 *field, const std::string &value) {
  switch (f4type(field)) {
    case 'N':
    case 'F':
      return AssignNumber(field, value);
    case 'D':
      return AssignDate(field, value);
    // Only the first character of a non-empty value is stored, whatever it is. An empty value
    // blanks the field.
    case 'L':
      if (value.empty())
        f4blank(field);
      else
        f4assign_n(field, value.data(), 1);
      return 0;
    case 'M':
    case 'G':
      // A negative result from the memo assignment counts as an engine error, status 1.
      return f4memo_assign_n(field, value.data(), static_cast<unsigned>(value.size())) < 0 ? 1 : 0;
    default:
      // C and any other type take the operator's text as given. Fitting it to the field width is
      // left to f4assign_n.
      f4assign_n(field, value.data(), static_cast<unsigned>(value.size()));
      return 0;
  }
}

bool StoredText(FIELD4 *field, std::string_view *text) {
  // A non-memo field is viewed straight in the record buffer at its full stored width, padding
  // included. A memo field is read through the memo calls, and a null memo pointer is treated as
  // an engine error.
  if (field->memo == nullptr) {
    *text = std::string_view(f4ptr(field), static_cast<size_t>(f4len(field)));
    return true;
  }
  const char *memo = f4memo_ptr(field);
  if (memo == nullptr) return false;
  *text = std::string_view(memo, f4memo_len(field));
  return true;
}

}  // namespace xbtool
