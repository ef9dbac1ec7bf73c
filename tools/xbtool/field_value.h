// Turning the text an operator gives into a field's stored form, and back:
// C as text, N and F as numbers (right-justified, asterisks on overflow),
// D as CCYYMMDD (empty for a blank date), L as its first character, M and G
// as memo text.
#pragma once

#include <string>
#include <string_view>

struct FIELD4;

namespace xbtool {

// Assigns value to field in the record buffer. Returns 0; 1 when the
// engine reported an error; 2 when the value does not suit the field (the
// reason is printed on standard error).
int AssignValue(FIELD4 *field, const std::string &value);

// The field's stored text, or the memo text for a memo field; the view
// lasts until the record moves. False when the engine reported an error.
bool StoredText(FIELD4 *field, std::string_view *text);

}  // namespace xbtool
