// Escaping for the places where the board pages print stored or requested
// text: HTML text, attribute values (quoted or not), the window-status
// strings of mouse-over handlers, and query-string values. Bytes of 128 and
// above (EUC-KR) always pass unchanged. Also the record access that pages
// share: a field of the current record by name, whatever the layout.
#pragma once

#include <cstdio>
#include <string>

#include "d4all.h"
#include "escape.h"  // HtmlText

// An attribute value without quotes (href=mailto:%s, alt=%s): every ASCII
// byte other than a letter, a digit or one of "-._:/@+,%" becomes a
// character reference, so the value can neither end nor add attributes.
std::string BareAttrText(const char* text);

// An address after "mailto:" in an unquoted href: every byte outside
// letters, digits and "._@+-" as %HH.
std::string MailtoText(const char* text);

// A JavaScript string in single quotes inside a double-quoted event
// handler ("window.status='%s';return true"): every ASCII byte other than a
// letter, a digit, a blank or one of "-._:/@+,()" becomes a \xNN escape.
std::string StatusText(const char* text);

// A query-string value: URL-encoded.
std::string UrlArg(const char* text);

// The field name of the open board table, or null when the layout has none
// (the reply layout has no attachment fields, the file archive no home page).
FIELD4* board_field(const char* name);
// The field's text with its blanks removed (all of them, or trailing only).
std::string field_text(const char* name, bool all_blanks);
// The field's number; 0 when the layout has no such field.
int field_int(const char* name);
// Copies the field's text, blanks removed as by field_text, into a text
// field of the post header, cut to its size.
template <size_t N>
void field_copy(char (&to)[N], const char* name, bool all_blanks) {
  std::snprintf(to, N, "%s", field_text(name, all_blanks).c_str());
}

// The menu name as it stands in the pages' links: URL-encoded, which leaves
// nothing that could end an attribute, quoted or not.
const char* menu_arg();
