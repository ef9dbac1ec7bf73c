// Message texts of both forms, the colour table and escaping.
#include "chat_message.h"

#include <gtest/gtest.h>

#include <string>

#include "chat_files.h"

namespace {

TEST(ChatMessage, SayToEveryoneAndWhisper) {
  // The first argument selects the colour: 3 gives green. The last argument marks a whisper, which
  // puts the whisper marker before the text and uses colour 6, 336699.
  ChatMessage all = say_message(3, "kim", "hello", false);
  EXPECT_EQ(all.html, "<font size=-1 color=green><b>kim: </b>hello</font>");
  // The plain form right-aligns the name in ten columns (7 spaces + "kim") and ends with LF then
  // CR.
  EXPECT_EQ(all.plain, "       kim: hello\n\r");
  ChatMessage whisper = say_message(6, "kim", "psst", true);
  EXPECT_EQ(whisper.html, "<font size=-1 color=336699><b>kim: </b>(귓속말)psst</font>");
  EXPECT_EQ(whisper.plain, "       kim: (귓속말)psst\n\r");
}

TEST(ChatMessage, NoticesCarryHourAndMinute) {
  // Hour and minute are zero-padded to two digits, so 9 and 5 print as 09 and 05.
  EXPECT_EQ(join_message("kim", 9, 5).html,
            "<font size=-1 color=gray> kim 님이 대화에 참여합니다 (09시 05분)</font>");
  // Plain join and leave notices begin with two tabs instead of the HTML's font tag.
  EXPECT_EQ(join_message("kim", 9, 5).plain, "\t\tkim 님이 대화에 참여합니다 (09시 05분)\n\r");
  EXPECT_EQ(leave_message("kim", 23, 59).html,
            "<font size=-1 color=gray>kim 님이 대화방을 나갑니다 (23시 59분)</font>");
  EXPECT_EQ(leave_message("kim", 23, 59).plain, "\t\tkim 님이 대화방을 나갔습니다 (23시 59분)\n\r");
  EXPECT_EQ(idle_message("Kim").html,
            "<font size=-1 color=gray>Kim 님이 시간초과로 퇴장되었습니다</font>");
  EXPECT_EQ(idle_message("Kim").plain, "Kim 님이 시간초과로 퇴장되었습니다\n\r");
}

TEST(ChatMessage, UserTextCannotBecomeMarkup) {
  ChatMessage m = say_message(0, "<b>x", "<script>alert('x')</script>&", false);
  // Both name and text are HTML-escaped, including the single quote as &#39;, so neither can open
  // a tag.
  EXPECT_EQ(m.html,
            "<font size=-1 color=blue><b>&lt;b&gt;x: </b>&lt;script&gt;alert(&#39;x&#39;)"
            "&lt;/script&gt;&amp;</font>");
  EXPECT_EQ(join_message("\"><img src=x onerror=alert(1)>", 1, 2).html.find("<img"),
            std::string::npos);
  EXPECT_EQ(idle_message("<i>").html.find("<i>"), std::string::npos);
  // Control bytes never reach a terminal.
  EXPECT_EQ(say_message(0, "k\x1b", "a\x1b[2Jb\x07", false).plain, "         k: a[2Jb\n\r");
}

// No text a visitor types can carry the end marker into a pipe or onto a
// terminal, however it is spelled or repeated.
TEST(ChatMessage, TypedEndMarkerIsBroken) {
  for (const std::string& text : {std::string(kEndMarker), std::string("%$#@!@#$%$#@!@#$%"),
                                  std::string("a%$#@!@#$%b%$#@!@#$%")}) {
    // Every spelling is run through each message kind, whispered or not.
    for (const ChatMessage& m : {say_message(0, text, text, false), say_message(0, text, text, true),
                                 join_message(text, 1, 2), leave_message(text, 1, 2), idle_message(text)}) {
      // In the HTML form every percent sign is escaped, so no marker can survive there.
      EXPECT_EQ(m.html.find('%'), std::string::npos) << m.html;
      EXPECT_EQ(m.plain.find(kEndMarker), std::string::npos) << m.plain;
    }
  }
  // A lone percent sign becomes &#37; in HTML.
  EXPECT_EQ(say_message(0, "k", "100%", false).html, "<font size=-1 color=blue><b>k: </b>100&#37;</font>");
  // In the plain form a space is inserted after the marker's opening percent sign, which breaks
  // the marker yet keeps the text readable.
  EXPECT_EQ(say_message(0, "k", "a%$#@!@#$%b", false).plain, "         k: a% $#@!@#$%b\n\r");
}

TEST(ChatMessage, LongTextIsCutToTheBuffer) {
  std::string text;
  // Each repeat is a two-byte character plus '&', which escapes to &amp;, so the escaped HTML far
  // exceeds kMessageMax.
  for (int i = 0; i < 300; ++i) text += "\xc7\xd1&";  // three bytes, five escaped
  ChatMessage m = say_message(0, "kim", text, true);
  EXPECT_LE(m.html.size(), kMessageMax);
  EXPECT_LE(m.plain.size(), kMessageMax);
  // The result must come within 20 bytes of kMessageMax, so the cut keeps nearly all that fits.
  EXPECT_GT(m.html.size(), kMessageMax - 20);
  EXPECT_EQ(m.html.substr(m.html.size() - 7), "</font>");
  // The cut leaves neither half a character nor half a character reference.
  std::string body = m.html.substr(0, m.html.size() - 7);
  // The body must end on a whole &amp; or a whole pair, never part of either.
  EXPECT_TRUE(body.ends_with("&amp;") || body.ends_with("\xc7\xd1"))
      << body.substr(body.size() - 8);
  EXPECT_EQ(m.plain.substr(m.plain.size() - 2), "\n\r");
}

TEST(ChatMessage, ColourNumbers) {
  struct Case {
    const char* value;
    int number;
  } cases[] = {{"0", 0}, {"5", 5}, {"6", 6}, {"7", 0}, {"-1", 0}, {"x", 0}, {nullptr, 0}, {"", 0}};
  for (const auto& c : cases)
    EXPECT_EQ(color_number(c.value), c.number) << (c.value ? c.value : "none");
  // fcolor is indexed by that number; entry 5 is red.
  EXPECT_STREQ(fcolor[5], "red");
}

}  // namespace
