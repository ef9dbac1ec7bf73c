// Mail through the mail program: header forms, the empty body and values
// that try to add headers. The program here records what it is given.
#include "mail.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "cgi_runner.h"

namespace {

using talvo::test::TempDir;

class Mail : public ::testing::Test {
 protected:
  void SetUp() override { setenv("TALVO_MAIL_CAPTURE", capture_.c_str(), 1); }
  void TearDown() override { unsetenv("TALVO_MAIL_CAPTURE"); }
  // (none) stands for a capture file that was never made, which tells that no mail program ran at
  // all.
  std::string Captured() { return access(capture_.c_str(), F_OK) == 0 ? dir_.Read("mail") : "(none)"; }
  TempDir dir_;
  std::string capture_ = dir_.path() + "/mail";
};

// Every mail is sent with -t, so recipients come from the headers. A from name is quoted before
// the address in angle brackets, and an empty name leaves the bare address. A head goes before the
// body and a tail after it, each separated by a blank line.
TEST_F(Mail, HeadersAppearOnlyForGivenValues) {
  struct {
    // Empty strings and null pointers both leave a header out: the first case has no Bcc, the
    // second no Subject, and the third only To.
    const char *from_address, *from_name, *to, *bcc, *subject, *head, *tail;
    const char* expected;
  } cases[] = {
      {"kim@a.kr", "김철수", "op@b.kr", "", "제목", "", " 자료실에 등록된 글입니다\n",
       "ARGS: -t\nFrom: \"김철수\" <kim@a.kr>\nTo: op@b.kr\nSubject: 제목\n\n본문\n\n"
       " 자료실에 등록된 글입니다\n\n"},
      {"kim@a.kr", "", "op@b.kr", "hid@c.kr", "", "머리", "",
       "ARGS: -t\nFrom: kim@a.kr\nTo: op@b.kr\nBcc: hid@c.kr\n\n머리\n\n본문\n"},
      {"", "", "op@b.kr", nullptr, nullptr, nullptr, nullptr, "ARGS: -t\nTo: op@b.kr\n\n본문\n"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(SendMail(c.from_address, c.from_name, c.to, c.bcc, c.subject, "본문", c.head, c.tail), 0);
    EXPECT_EQ(Captured(), c.expected);
  }
}

TEST_F(Mail, EmptyBodyStartsNoMailProgram) {
  // An empty or null body returns 1 before any program starts, so the capture file is never
  // written.
  EXPECT_EQ(SendMail("kim@a.kr", "kim", "op@b.kr", "", "s", "", "", ""), 1);
  EXPECT_EQ(SendMail("kim@a.kr", "kim", "op@b.kr", "", "s", nullptr, "", ""), 1);
  EXPECT_EQ(Captured(), "(none)");
}

// Line breaks are removed from every header value, and a double quote in the name gets a
// backslash. Each value therefore stays on its own single header line.
TEST_F(Mail, HeaderValuesCannotAddHeadersOrRecipients) {
  EXPECT_EQ(SendMail("kim@a.kr\nBcc: evil@x.kr", "kim\" <evil@x.kr>\r\nCc: evil@y.kr",
                     "op@b.kr\r\nBcc: evil@z.kr", "", "hi\nTo: evil@w.kr", "body", "", ""),
            0);
  EXPECT_EQ(Captured(),
            "ARGS: -t\n"
            "From: \"kim\\\" <evil@x.kr>Cc: evil@y.kr\" <kim@a.krBcc: evil@x.kr>\n"
            "To: op@b.krBcc: evil@z.kr\n"
            "Subject: hiTo: evil@w.kr\n\nbody\n");
}

}  // namespace
