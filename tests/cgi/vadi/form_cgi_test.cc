// The post form of vadi.cgi for a new post, a reply and an edit: what it is
// prefilled with, and stored text that tries to leave its field.
#include <gtest/gtest.h>

#include <string>

#include "post_site.h"

namespace vadi_test {
namespace {

// The fixture's menu names admin SYSOP, so this cookie may open any post's edit form.
const std::string kOperator = MemberCookie("admin", 2);

class Form : public ::testing::Test {
 protected:
  PostSite site_{"SYSOP=admin\n"};
};

// A guest's form focuses the empty name field, sends uid GUEST and submits command 8 with a file
// field, and it never offers mailsend.
TEST_F(Form, NewPostFormForAGuestAndForAMember) {
  CgiResult guest = site_.Get("menu=pds&cmd=7");
  ASSERT_EQ(guest.exit_status, 0);
  EXPECT_TRUE(guest.out.starts_with("Content-type: text/html; charset=euc-kr\n\n"));
  EXPECT_TRUE(Has(guest.out, "onLoad=document.inputForm.uname.focus()>"));
  EXPECT_TRUE(Has(guest.out, "<INPUT type=text name=uname size=8 maxlength=16 value=''>"));
  EXPECT_TRUE(Has(guest.out, "<INPUT NAME=uid VALUE=GUEST TYPE=hidden>"));
  EXPECT_TRUE(Has(guest.out, "<INPUT NAME=cmd VALUE=8 TYPE=hidden >"));
  EXPECT_TRUE(Has(guest.out, "<input type=file name=upfile size=32 value='찾아보기' >"));
  EXPECT_FALSE(Has(guest.out, "mailsend"));

  // A member's name and address come from the cookie, so the form starts at the title field with
  // both prefilled.
  CgiResult member = site_.Get("menu=pds&cmd=7", MemberCookie("kim", 3, "Kim", "kim@example.com"));
  EXPECT_TRUE(Has(member.out, "onLoad=document.inputForm.title.focus()>"));
  EXPECT_TRUE(Has(member.out, "name=uname size=8 maxlength=16 value='Kim'>"));
  EXPECT_TRUE(Has(member.out, "name=email size=20 maxlength=30 value='kim@example.com'>"));
  EXPECT_TRUE(Has(member.out, "<INPUT NAME=uid VALUE=kim TYPE=hidden>"));
}

TEST_F(Form, ReplyFormQuotesTheParentAndOffersNoticeOnlyWithAnAddress) {
  ASSERT_TRUE(IsListRedirect(site_.NewPost({{"title", "Question"}, {"doc", "first\nsecond"}})));
  ASSERT_TRUE(IsListRedirect(site_.NewPost({{"email", ""}})));
  CgiResult r = site_.Get("menu=pds&cmd=5&code=1", MemberCookie("kim", 3));
  ASSERT_EQ(r.exit_status, 0);
  EXPECT_TRUE(Has(r.out, "onLoad=document.inputForm.doc.focus()>"));
  // "Re:" stands outside the title field, which is prefilled with the parent's title. Each line of
  // the parent's body is quoted as "&gt; ".
  EXPECT_TRUE(Has(r.out, "Re:<INPUT type=text name=title size=30 value='Question'>"));
  EXPECT_TRUE(Has(r.out, "cols=68>&gt; first\n&gt; second</textarea>"));
  EXPECT_TRUE(Has(r.out, "<input name=mailto value=writer@example.com type=hidden>"));
  EXPECT_TRUE(Has(r.out, "<input name=mailsend value=1 type=checkbox>"));
  // The reply submits command 6, with code set to the parent's record and num set to its thread.
  EXPECT_TRUE(Has(r.out, "<INPUT NAME=cmd VALUE=6 TYPE=hidden >"));
  EXPECT_TRUE(Has(r.out, "<INPUT NAME=code VALUE=1 TYPE=hidden >"));
  EXPECT_TRUE(Has(r.out, "<INPUT type=hidden name=num size=30 value='1'>"));

  // Record 2 opened its own thread, so num is 2, and with no address there is no notice checkbox.
  CgiResult no_address = site_.Get("menu=pds&cmd=5&code=2", MemberCookie("kim", 3));
  EXPECT_FALSE(Has(no_address.out, "mailsend"));
  EXPECT_TRUE(Has(no_address.out, "<INPUT type=hidden name=num size=30 value='2'>"));
}

// Each special character in the stored text is escaped for its field: ' as &#39;, < and > as &lt;
// and &gt;, " as &quot;. & becomes &amp;, so a stored "&amp;" shows as "&amp;amp;" and the body
// cannot close its textarea.
TEST_F(Form, EditFormKeepsStoredTextInsideItsFields) {
  ASSERT_TRUE(IsListRedirect(site_.NewPost({{"title", "x'><script>alert(1)</script>"},
                                            {"uname", "N'>\"<b>"},
                                            {"pass", "p'w"},
                                            {"doc", "</textarea><script>alert(2)</script>&amp;"},
                                            {"html_ignore", "1"}})));
  CgiResult r = site_.Get("menu=pds&cmd=3&code=1", kOperator);
  ASSERT_EQ(r.exit_status, 0);
  EXPECT_FALSE(Has(r.out, "<script>"));
  EXPECT_FALSE(Has(r.out, "<b>"));
  EXPECT_TRUE(
      Has(r.out, "name=title size=30 value='x&#39;&gt;&lt;script&gt;alert(1)&lt;/script&gt;'>"))
      << r.out;
  EXPECT_TRUE(Has(r.out, "value='N&#39;&gt;&quot;&lt;b&gt;'>"));
  EXPECT_TRUE(Has(r.out, "value='p&#39;w'>"));
  EXPECT_TRUE(
      Has(r.out, ">&lt;/textarea&gt;&lt;script&gt;alert(2)&lt;/script&gt;&amp;amp;</textarea>"));
  // The stored html_ignore flag comes back checked, and the edit submits command 4.
  EXPECT_TRUE(Has(r.out, "<INPUT type=checkbox name=html_ignore value=1 checked>"));
  EXPECT_TRUE(Has(r.out, "<INPUT type=checkbox name=text_type value=1>"));
  EXPECT_TRUE(Has(r.out, "<INPUT NAME=cmd VALUE=4 TYPE=hidden >"));
}

}  // namespace
}  // namespace vadi_test
