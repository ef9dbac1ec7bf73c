// EUC-KR to Unicode and back for the HTML sanitizer, whose parser reads
// UTF-8. EUC-KR is taken as browsers send it for an EUC-KR page: ASCII,
// KS X 1001 and the extended Hangul of code page 949, every other character
// in two bytes, a lead byte from 0x81 to 0xFE and a trail byte from 0x41 to
// 0xFE. The tables are generated at build time (html_sanitizer_charset_gen).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace euckr {

constexpr int kFirstLead = 0x81;
constexpr int kLeadCount = 0xFE - kFirstLead + 1;
constexpr int kFirstTrail = 0x41;
constexpr int kTrailCount = 0xFE - kFirstTrail + 1;

// The code point of each two-byte code, 0 where the code is unassigned.
extern const uint16_t kToUnicode[kLeadCount * kTrailCount];
// Every assigned code as (code point << 16 | code), in code point order.
extern const uint32_t kFromUnicode[];
extern const size_t kFromUnicodeSize;

// Appends text as UTF-8 to out. False when text holds a byte sequence that
// is not EUC-KR; out then holds a part of the conversion.
bool to_utf8(std::string_view text, std::string* out);

// The two-byte code (lead byte high) of a code point above 0x7F, or 0 when
// EUC-KR has no such character.
uint16_t from_unicode(uint32_t code_point);

}  // namespace euckr
