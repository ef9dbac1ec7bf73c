// Quoting a post's body for the reply form, and counting the display lines
// of a body. Both follow one rule: a line is broken after 78 bytes (after the
// whole character when the 78th byte begins a two-byte character), unless a
// carriage return follows the break point, which is then dropped and the
// line feed after it ends the line.
#include <cstring>

#include "board.h"

namespace {

constexpr int kQuoteWidth = 78;

// Walks text, calling on_byte for every byte kept and on_break for every line
// end (line feed in the text, or a break inserted after kQuoteWidth bytes).
template <typename OnByte, typename OnBreak>
void walk_lines(const char* text, OnByte on_byte, OnBreak on_break) {
  size_t n = std::strlen(text);
  int column = 0;
  for (size_t i = 0; i < n;) {
    if (text[i] == '\n') {
      on_break();
      column = 0;
      ++i;
      continue;
    }
    size_t width = (static_cast<unsigned char>(text[i]) & 0x80) && i + 1 < n ? 2 : 1;
    for (size_t k = 0; k < width; ++k) on_byte(text[i + k]);
    i += width;
    column += static_cast<int>(width);
    if (column < kQuoteWidth) continue;
    if (i < n && text[i] == '\r') {
      ++i;  // the line feed after it makes the break
      continue;
    }
    on_break();
    column = 0;
  }
}

}  // namespace

std::string cnv_reply(const char* text) {
  std::string out = "> ";
  walk_lines(
      text, [&](char c) { out += c; }, [&] { out += "\n> "; });
  return out;
}

int check_line(const char* text) {
  int lines = 1;
  walk_lines(
      text, [](char) {}, [&] { ++lines; });
  return lines;
}
