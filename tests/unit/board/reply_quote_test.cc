// The reply quote and the display-line count share the 78-byte break rule.
#include <string>

#include <gtest/gtest.h>

#include "board.h"

namespace {

// Each case pairs a body with both the quote cnv_reply must build and the count check_line must
// return, so one loop holds the two functions to the same break rule: a break after 78 bytes,
// never inside a two-byte character, with a carriage return dropped only where it sits at the
// break.
struct QuoteCase {
  const char* what;
  std::string body;
  std::string quoted;
  int lines;
};

std::string Repeat(char c, int n) { return std::string(n, c); }

TEST(ReplyQuote, QuotesAndCountsLines) {
  const std::string han = "\xC7\xD1";  // one two-byte character
  const QuoteCase cases[] = {
      {"empty", "", "> ", 1},
      {"one line", "abc", "> abc", 1},
      {"line feeds", "a\nb\n", "> a\n> b\n> ", 3},
      {"100-byte line breaks after 78", Repeat('x', 100),
       "> " + Repeat('x', 78) + "\n> " + Repeat('x', 22), 2},
      {"two-byte character at byte 78 stays whole", Repeat('x', 77) + han + "yz",
       "> " + Repeat('x', 77) + han + "\n> yz", 2},
      {"carriage return at the break point is dropped", Repeat('x', 78) + "\r\nz",
       "> " + Repeat('x', 78) + "\n> z", 2},
      {"carriage return elsewhere is kept", "a\r\nb", "> a\r\n> b", 2},
      {"156 bytes break twice", Repeat('x', 156),
       "> " + Repeat('x', 78) + "\n> " + Repeat('x', 78) + "\n> ", 3},
  };
  // In the 156-byte case, two breaks of 78 bytes each leave an empty third line, so the quote ends
  // in "\n> " and the count is 3, just as "a\nb\n" ends with an empty quoted line.
  for (const QuoteCase& c : cases) {
    EXPECT_EQ(cnv_reply(c.body.c_str()), c.quoted) << c.what;
    EXPECT_EQ(check_line(c.body.c_str()), c.lines) << c.what;
  }
}

}  // namespace
