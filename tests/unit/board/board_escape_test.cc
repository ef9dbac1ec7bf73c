// Escaping for each place of a board page: a hostile text can neither leave
// the text, attribute, script string or address it stands in, and EUC-KR
// bytes pass unchanged.
#include <gtest/gtest.h>

#include <string>

#include "board_html.h"

namespace {

TEST(BoardEscape, EachPlaceGetsItsOwnEscaping) {
  struct Case {
    std::string (*escape)(const char*);
    const char* text;
    const char* expected;
  } cases[] = {
      {HtmlText, "<b a=\"1\" c='2'>&amp;", "&lt;b a=&quot;1&quot; c=&#39;2&#39;&gt;&amp;amp;"},
      {HtmlText, "가나 abc", "가나 abc"},
      {BareAttrText, "a b>c\"d'e=f`g&h", "a&#32;b&#62;c&#34;d&#39;e&#61;f&#96;g&#38;h"},
      {BareAttrText, "00report.zip 가", "00report.zip&#32;가"},
      {StatusText, "a' b\"c\\d<e>&f\ng", "a\\x27 b\\x22c\\x5cd\\x3ce\\x3e\\x26f\\x0ag"},
      {StatusText, "자료받기 : x.zip (4 Kbytes)", "자료받기 : x.zip (4 Kbytes)"},
      {MailtoText, "kim@example.com", "kim@example.com"},
      {MailtoText, "a b@c.d?x=1&y>\"", "a%20b@c.d%3Fx%3D1%26y%3E%22"},
      {MailtoText, "가@x", "%B0%A1@x"},
      {UrlArg, "pds", "pds"},
      {UrlArg, "a b'<&", "a+b%27%3c%26"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.escape(c.text), c.expected) << c.text;
  EXPECT_EQ(HtmlText(nullptr), "");
  EXPECT_EQ(StatusText(nullptr), "");
}

}  // namespace
