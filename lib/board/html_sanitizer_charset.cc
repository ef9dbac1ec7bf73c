// EUC-KR to Unicode and back through the generated tables.
#include "html_sanitizer_charset.h"

#include <algorithm>

namespace euckr {

namespace {

// Encodes one code point as UTF-8 in one, two or three bytes, split at 0x80 and 0x800; table
// values are 16-bit, so no four-byte form is needed. For example, 0xAC00 gives 0xE0|0xA,
// 0x80|0x30, 0x80, which is EA B0 80.
void append_utf8(uint32_t code_point, std::string* out) {
  if (code_point < 0x80) {
    *out += static_cast<char>(code_point);
  } else if (code_point < 0x800) {
    *out += static_cast<char>(0xC0 | code_point >> 6);
    *out += static_cast<char>(0x80 | (code_point & 0x3F));
  } else {
    *out += static_cast<char>(0xE0 | code_point >> 12);
    *out += static_cast<char>(0x80 | (code_point >> 6 & 0x3F));
    *out += static_cast<char>(0x80 | (code_point & 0x3F));
  }
}

// The code point of the two-byte code lead, trail, or 0.
uint32_t two_byte_code_point(unsigned char lead, unsigned char trail) {
  // A byte outside the table's lead or trail range is treated like an unassigned code.
  if (lead < kFirstLead || lead >= kFirstLead + kLeadCount) return 0;
  if (trail < kFirstTrail || trail >= kFirstTrail + kTrailCount) return 0;
  // Each lead owns a row of 190 trail entries, so lead 0xB0 and trail 0xA1 sit at 47 * 190 + 96 =
  // 9026.
  return kToUnicode[(lead - kFirstLead) * kTrailCount + trail - kFirstTrail];
}

}  // namespace

bool to_utf8(std::string_view text, std::string* out) {
  // An ASCII byte stays one byte and a two-byte code becomes at most three, so 1.5 times the input
  // covers the output.
  out->reserve(out->size() + text.size() + text.size() / 2);
  for (size_t i = 0; i < text.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(text[i]);
    if (c < 0x80) {
      *out += static_cast<char>(c);
      continue;
    }
    // A lead byte at the very end has no trail byte, so the text is not EUC-KR.
    if (i + 1 == text.size()) return false;
    // The pre-increment consumes the trail byte, so the loop resumes after the pair.
    uint32_t code_point = two_byte_code_point(c, static_cast<unsigned char>(text[++i]));
    if (code_point == 0) return false;
    append_utf8(code_point, out);
  }
  return true;
}

uint16_t from_unicode(uint32_t code_point) {
  if (code_point > 0xFFFF) return 0;
  const uint32_t* end = kFromUnicode + kFromUnicodeSize;
  // Entries keep the code point in the upper half, so code_point << 16 with a zero lower half is
  // the smallest key it can have, and lower_bound stops on its entry if there is one.
  const uint32_t* at = std::lower_bound(kFromUnicode, end, code_point << 16);
  // Checking the upper half rejects the entry of the next larger code point.
  if (at == end || *at >> 16 != code_point) return 0;
  return static_cast<uint16_t>(*at & 0xFFFF);
}

}  // namespace euckr
