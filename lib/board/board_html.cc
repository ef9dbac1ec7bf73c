// Escaping for board pages, and field access by name on the board table.
#include "board_html.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "board.h"
#include "menu.h"
#include "qrequest.h"
#include "text_util.h"

namespace {

// The c != '\0' test matters because std::strchr also matches the terminating NUL, so a zero byte
// would otherwise count as allowed.
bool IsAsciiIn(unsigned char c, const char* allowed) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
         (c != '\0' && std::strchr(allowed, c) != nullptr);
}

}  // namespace

std::string BareAttrText(const char* text) {
  std::string out;
  for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text ? text : ""); *p; ++p) {
    if (*p >= 128 || IsAsciiIn(*p, "-._:/@+,%")) {
      out += static_cast<char>(*p);
    } else {
      // The reference uses the decimal byte value: a double quote (34) becomes "&#34;", and a
      // blank (32) becomes "&#32;".
      out += "&#" + std::to_string(*p) + ";";
    }
  }
  return out;
}

std::string MailtoText(const char* text) {
  std::string out;
  for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text ? text : ""); *p; ++p) {
    if (*p < 128 && IsAsciiIn(*p, "._@+-")) {
      out += static_cast<char>(*p);
    } else {
      char escape[4];
      // Four bytes are exactly enough, since an unsigned char prints as two hex digits: "%", two
      // digits and the NUL. A blank becomes "%20".
      std::snprintf(escape, sizeof escape, "%%%02X", *p);
      out += escape;
    }
  }
  return out;
}

std::string StatusText(const char* text) {
  std::string out;
  for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text ? text : ""); *p; ++p) {
    if (*p >= 128 || IsAsciiIn(*p, " -._:/@+,()")) {
      out += static_cast<char>(*p);
    } else {
      char escape[8];
      // "\x" plus two hex digits plus the NUL fits in eight bytes. A single quote (39) becomes
      // "\x27", so it cannot close the quoted script string.
      std::snprintf(escape, sizeof escape, "\\x%02x", *p);
      out += escape;
    }
  }
  return out;
}

std::string UrlArg(const char* text) {
  // The encoded text is copied into out and then released with std::free, so the result does not
  // depend on that buffer.
  char* encoded = qURLencode(text ? text : "");
  std::string out = encoded ? encoded : "";
  std::free(encoded);
  return out;
}

FIELD4* board_field(const char* name) {
  // Field numbers run from 1 through d4num_fields inclusive. The first field whose name matches
  // exactly, case included, is returned.
  for (int j = 1; j <= d4num_fields(db); ++j) {
    FIELD4* field = d4field_j(db, j);
    if (field != nullptr && std::strcmp(f4name(field), name) == 0) return field;
  }
  return nullptr;
}

std::string field_text(const char* name, bool all_blanks) {
  FIELD4* field = board_field(name);
  if (field == nullptr) return std::string();
  // The record buffer is not NUL-terminated, so the field's length comes from f4len.
  std::string text(f4ptr(field), static_cast<size_t>(f4len(field)));
  if (all_blanks) {
    Atrim(text.data());
  } else {
    Rtrim(text.data());
  }
  // Atrim and Rtrim end the text by writing a NUL into the buffer, so the string is cut back to
  // that point.
  text.resize(std::strlen(text.c_str()));
  return text;
}

int field_int(const char* name) {
  FIELD4* field = board_field(name);
  return field == nullptr ? 0 : f4int(field);
}

const char* menu_arg() {
  // Being static, the value is encoded once on the first call, and later changes to Env.menu are
  // not seen.
  static const std::string arg = UrlArg(Env.menu);
  return arg.c_str();
}
