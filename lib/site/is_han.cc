// EUC-KR character boundaries. A two-byte character is two bytes of 128 or
// above; within a run of such bytes that starts after an ASCII byte (or at
// the start), odd positions counted from the run's start are first bytes.
// So the parity of the run ending at a position tells what that byte is.
#include <cstring>

#include "text_util.h"

namespace {

bool IsHigh(char c) { return static_cast<unsigned char>(c) >= 128; }

// Length of the run of high bytes that ends at pos (inclusive).
int HighRunEndingAt(const char* text, int pos) {
  int run = 0;
  while (pos - run >= 0 && IsHigh(text[pos - run])) ++run;
  return run;
}

}  // namespace

int IsHan(const char* text, int pos) {
  if (pos < 0 || static_cast<size_t>(pos) >= std::strlen(text)) return -1;
  return HighRunEndingAt(text, pos) % 2 == 1 ? 0 : 1;
}

int CutHan(char* text, int length) {
  if (length < 0) length = 0;
  if (std::strlen(text) <= static_cast<size_t>(length)) return 0;
  int end = length;
  if (length > 0 && HighRunEndingAt(text, length - 1) % 2 == 1) end = length - 1;
  text[end] = '\0';
  return 0;
}
