// SHA-256 (FIPS 180-4) of a byte string, for storing a participant's secret
// as a digest instead of as itself.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

std::array<uint8_t, 32> sha256(std::string_view data);
// The digest as 64 lower-case hex digits.
std::string sha256_hex(std::string_view data);
