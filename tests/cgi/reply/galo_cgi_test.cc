// The pages of galo.cgi on a reply board's data: its command table, the
// gallery page byte for byte, whole bodies of a full page, escaping and the
// sanitizer in every entry, and the gallery's form.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "post_site.h"

namespace vadi_test {
namespace {

// Every test here builds its site through this helper, so galo.cgi runs on the reply layout;
// menu_lines are extra menu settings, such as TITLE_IMAGE and MAX_LINE in WholePage, handed to
// BoardSite first.
BoardSite Gallery(const std::string& menu_lines = "") {
  return BoardSite(menu_lines, "galo", Layout::kReply);
}

// Counts the places where part stands in text.
size_t Count(const std::string& text, const std::string& part) {
  // FullPageOfTwelve uses this to count entry rows and icons, where the exact number matters and
  // Has would pass on a single match.
  size_t n = 0;
  // The search resumes one character after each hit, so overlapping hits count: Count("aaa", "aa")
  // finds positions 0 and 1 and returns 2. An empty part matches at every position from 0 to
  // text.size(), giving text.size() + 1.
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

TEST(GaloCommands, CommandsOfOtherBoardsPrintNothing) {
  BoardSite site = Gallery();
  site.AddPosts(1);
  // The gallery answers none of these command numbers. Each one must leave status 0 and an empty
  // body, and the streamed cmd names any that fails. With code and skey present, the silence
  // depends on cmd alone.
  for (const char* cmd : {"2", "5", "6", "10", "11", "12", "13", "-1"}) {
    auto r = site.Get(std::string("menu=pds&code=1&skey=t&cmd=") + cmd);
    EXPECT_EQ(r.exit_status, 0) << cmd;
    EXPECT_EQ(r.out, "") << cmd;
  }
  // A request with no query at all, not even a menu, prints nothing either.
  EXPECT_EQ(site.Get("").out, "");
}

TEST(GaloCommands, MenuMustDeclareTheReplyBoard) {
  BoardSite site = Gallery();
  // This menu names galo itself and points at the site's own data directory, yet galo ends with
  // status 1 and the CGI error. The store tests, by contrast, run galo on a menu that declares
  // rebo.
  site.WriteFile("Menu/own", "CGI=galo\nDIRECTORY=" + site.datadir() + "\n");
  auto r = site.Get("menu=own");
  EXPECT_EQ(r.exit_status, 1);
  EXPECT_TRUE(Has(r.out, "CGI 지정이 잘못되었습니다")) << r.out;
}

// A post in HTML mode with an address, a home page and a host, a reply
// without them, a post whose HTML is ignored; the page as a whole.
TEST(Gallery, WholePage) {
  // MAX_LINE=2 lets two entries onto a page, so the first page holds codes 2 and 3 and record 1
  // moves to page two. TITLE_IMAGE becomes the IMG in the heading table.
  BoardSite site = Gallery("TITLE_IMAGE=Icon/t_photo.gif\nMAX_LINE=2\n");
  // The first post sets every contact field, so it is the only entry printed with a mailto link, a
  // Home link and a from line. Its title and body also test escaping and the sanitizer.
  Post first;
  first.email = "kim@example.com";
  first.homepage = "http://kim.example/~a";
  first.title = "사진 <하나>";
  // The date is stored as year, month, day, hour, minute and second; the page prints 2026.03.05
  // 10:11, dropping the seconds.
  first.date = "20260305101112";
  first.from = "host.example.com";
  // The CRLF becomes <BR> and a newline, and the sanitizer quotes the bare src, giving <img
  // src="a.gif">.
  first.note = "<img src=a.gif>\r\n둘째 줄";
  Post reply;
  // num 1 puts the reply in the first post's thread. It carries no email, home page or host, so
  // its entry ends with the date and the icons.
  reply.num = 1;
  reply.name = "Lee";
  reply.title = "Re: 사진";
  reply.date = "20260306000000";
  reply.note = "ok";
  Post ignored;
  // With html set, the body's HTML is shown as text, so "<b>" prints as &lt;b&gt;. The fields left
  // unset appear as title, Kim and 2026.01.02 03:04.
  ignored.html = 1;
  ignored.note = "<b>";
  // Records take codes in this order, 1, 2 and 3, which the edit and delete links of each entry
  // carry.
  site.Add({first, ignored, reply});
  // A menu without cmd gets the gallery page, unlike the empty query in
  // CommandsOfOtherBoardsPrintNothing.
  auto r = site.Get("menu=pds");
  ASSERT_EQ(r.exit_status, 0);
  // The page shows codes 2 and 3 in alternating colours, efdfff then efefcf. It marks page 1 in
  // red with a link to page 2 and ends with the write, up, down and search icons.
  const std::string expected = R"page(Content-type: text/html; charset=euc-kr

<META HTTP-EQUIV='pragma' CONTENT='no-cache'>
<META HTTP-EQUIV='Content-Type' CONTENT='text/html;charset=euc-kr'>
)page" + std::string(kBrand) + R"page(<html>
<head><title>PDS</title></head>
<BODY bgcolor=white background= text=black link=blue vlink=purple alink=red>
<link rel='stylesheet' href='style.css'>
<CENTER>
<font size=2>
<a href='/ad/adver0/advb00.htm' target='adwin'><img src='/ad/adver0/advb00.gif' border=0></a><br><br>
<TABLE border=0 width=90%>
    <tr><TD align=left><IMG SRC=Icon/t_photo.gif border=0 ></TD></tr>
</TABLE>
<table border=0 cellpadding=2 width=90%>
    <tr><td bgcolor=black align=center height=30><font color=white><b>PDS</b></font></td></tr>
<tr bgcolor=efdfff><td height=20 valign=middle><font size=2><b>title</b></font>
<div style='font: 10pt 굴림체; margin-left: 6px'><br>
&lt;b&gt;</div>
<div align=right style='margin-right: 6px'>
<font size=2>
☞ Writer: Kim<br><font size=2><i> 2026.01.02 03:04&nbsp;&nbsp;</i></font>
<a href=galo.cgi?menu=pds&cmd=3&code=2><img src=Icon/d_edit.gif width=11 height=11 border=0 alt=수정></a>&nbsp;<a href=galo.cgi?menu=pds&cmd=9&code=2 onClick="return confirm('이 글을 삭제할까요?')"><img src=Icon/d_delete.gif width=11 height=11 border=0 alt=삭제></a>
</font></div></td></tr>
<tr bgcolor=efefcf><td height=20 valign=middle><font size=2><b>Re: 사진</b></font>
<div style='font: 10pt 굴림체; margin-left: 6px'><br>
ok</div>
<div align=right style='margin-right: 6px'>
<font size=2>
☞ Writer: Lee<br><font size=2><i> 2026.03.06 00:00&nbsp;&nbsp;</i></font>
<a href=galo.cgi?menu=pds&cmd=3&code=3><img src=Icon/d_edit.gif width=11 height=11 border=0 alt=수정></a>&nbsp;<a href=galo.cgi?menu=pds&cmd=9&code=3 onClick="return confirm('이 글을 삭제할까요?')"><img src=Icon/d_delete.gif width=11 height=11 border=0 alt=삭제></a>
</font></div></td></tr>
</table>
<font size=1><font color=red>[1] </font>
<a href='galo.cgi?menu=pds&cmd=1&move=25&code=2' onMouseOver="window.status=' 2 번째 페이지로';return true">[2] </a>
</font><HR width=90%>
<TABLE border=0 bordercolor=white  WIDTH=90%>
<TR><TD>&nbsp;</TD>
<TD align=right>
<a href='galo.cgi?menu=pds&cmd=7' onMouseOver="window.status=' 글 쓰기';return true"><img src=Icon/write.gif alt=' 글 쓰기' border=0></a>
<a href='galo.cgi?menu=pds&cmd=1&move=24&code=3' onMouseOver="window.status=' 이전 목록';return true"><img src=Icon/up.gif alt=' 이전 목록' border=0></a>
<a href='galo.cgi?menu=pds&cmd=1&move=23&code=3' onMouseOver="window.status=' 다음 목록';return true"><img src=Icon/down.gif alt=' 다음 목록' border=0></a>
<a href='galo.cgi?menu=pds&cmd=11' onMouseOver="window.status=' 자료 찾기';return true"><img src=Icon/search.gif alt=' 자료 찾기' border=0></a>
</TD></TR>
</TABLE>
</CENTER>
</font>
</body>
</html>
)page";
  // The output passes through FixBanner before the byte-for-byte compare; the expected text puts
  // kBrand where the banner stands.
  EXPECT_EQ(FixBanner(r.out), expected);
  // This is the same query that the [2] link of the first page carries, so it is what a visitor
  // following that link sees.
  const std::string second = site.Get("menu=pds&cmd=1&move=25&code=2").out;
  // Record 1 is the last entry of page two, hence the closing </table>. The href writes ~ as
  // &#126; while the link text keeps it, and the from line appears only for a post that has a
  // host.
  const char* entry =
      R"entry(<tr bgcolor=efdfff><td height=20 valign=middle><font size=2><b>사진 &lt;하나&gt;</b></font>
<div style='font: 10pt 굴림체; margin-left: 6px'><br>
<img src="a.gif"><BR>
둘째 줄</div>
<div align=right style='margin-right: 6px'>
<font size=2>
☞ Writer: Kim(<a href=mailto:kim@example.com>kim@example.com</a>)<br>☞; Home: <a href=http://kim.example/&#126;a target=adwin>http://kim.example/~a</a>
;<br><font size=2><i> 2026.03.05 10:11&nbsp;&nbsp;</i></font><font size=2><i>from host.example.com <i></font>
<a href=galo.cgi?menu=pds&cmd=3&code=1><img src=Icon/d_edit.gif width=11 height=11 border=0 alt=수정></a>&nbsp;<a href=galo.cgi?menu=pds&cmd=9&code=1 onClick="return confirm('이 글을 삭제할까요?')"><img src=Icon/d_delete.gif width=11 height=11 border=0 alt=삭제></a>
</font></div></td></tr>
</table>)entry";
  EXPECT_TRUE(Has(second, entry)) << second;
}

// Thirteen posts, each thread's reply an entry of its own: a page of twelve
// whole bodies in alternating colours, every one with both icons, and no
// read counter raised.
TEST(Gallery, FullPageOfTwelve) {
  // Without MAX_LINE the page holds twelve entries, so thirteen records fill one page and leave
  // one for page two.
  BoardSite site = Gallery();
  std::vector<Post> posts(13);
  for (size_t i = 0; i < posts.size(); ++i) {
    // i / 2 + 1 pairs the posts: indexes 0 and 1 share thread 1, indexes 2 and 3 share thread 2,
    // and so on up to index 12, which is alone in thread 7.
    posts[i].num = static_cast<int>(i / 2 + 1);  // two posts a thread
    // The bodies end in a bare newline, not CRLF, and still come out with <BR>. All 300 x's must
    // appear before </div>, so the gallery prints each body in full.
    posts[i].note = "body " + std::to_string(i + 1) + "\n" + std::string(300, 'x');
    posts[i].view = 3;
  }
  site.Add(posts);
  const std::string page = site.Get("menu=pds").out;
  // Bodies are numbered index + 1. Bodies 2 to 13 are on page one, and body 1, the first post of
  // thread 1, is the entry pushed to page two, as the last check of this test confirms.
  for (int i = 2; i <= 13; ++i) {
    EXPECT_TRUE(
        Has(page, "body " + std::to_string(i) + "<BR>\n" + std::string(300, 'x') + "</div>"))
        << i;
  }
  EXPECT_FALSE(Has(page, "body 1<BR>"));
  // Six rows of each colour make up the twelve entries, and the next check shows that the first
  // row takes efdfff.
  EXPECT_EQ(Count(page, "<tr bgcolor=efdfff>"), 6u);
  EXPECT_EQ(Count(page, "<tr bgcolor=efefcf>"), 6u);
  EXPECT_LT(page.find("<tr bgcolor=efdfff>"), page.find("<tr bgcolor=efefcf>"));
  // The icons show for every caller, down to a suspended member; the
  // ownership check comes when one is used.
  for (const char* cookie : {"", "UID=kim; ULEVEL=0", "UID=op; ULEVEL=7"}) {
    const std::string seen = site.Get("menu=pds", cookie).out;
    EXPECT_EQ(Count(seen, "alt=수정></a>"), 12u) << cookie;
    EXPECT_EQ(Count(seen, "onClick=\"return confirm('이 글을 삭제할까요?')\">"), 12u) << cookie;
  }
  // Every record keeps VIEW at 3 after the four page requests, so showing a body on the gallery
  // does not count as a read. The field is stored right-aligned in five characters.
  for (long rec = 1; rec <= 13; ++rec) EXPECT_EQ(site.Record(rec)["VIEW"], "    3") << rec;
  // The move=25&code=2 link, the same one WholePage follows, brings up body 1 on the second page.
  EXPECT_TRUE(Has(site.Get("menu=pds&cmd=1&move=25&code=2").out, "body 1<BR>"));
}

TEST(Gallery, VisitorTextIsEscapedAndBodiesSanitized) {
  BoardSite site = Gallery();
  Post post;
  post.title = "<script>alert(1)</script>";
  post.name = "<i>n</i>";
  // The quote in the address is percent-encoded as %27 in the mailto href and written as &#39; in
  // the link text.
  post.email = "a@b.c'x";
  // In the home page href the quote, the equals sign and both parentheses become entities; the
  // link text escapes only the quote, leaving =alert(1) as typed.
  post.homepage = "http://x.example/'onmouseover=alert(1)";
  post.from = "<h>.example";
  // The body keeps the img without its onerror attribute, loses the script element entirely and
  // keeps <b>kept</b> as markup, as the last three checks require.
  post.note = "<img src=x onerror=alert(1)><script>alert(2)</script><b>kept</b>";
  site.Add({post});
  const std::string page = site.Get("menu=pds").out;
  // Title HTML is escaped, not sanitized, so the script tags print as text inside the bold title.
  EXPECT_TRUE(Has(page, "<b>&lt;script&gt;alert(1)&lt;/script&gt;</b>")) << page;
  EXPECT_TRUE(
      Has(page, "☞ Writer: &lt;i&gt;n&lt;/i&gt;(<a href=mailto:a@b.c%27x>a@b.c&#39;x</a>)"));
  EXPECT_TRUE(Has(page,
                  "<a href=http://x.example/&#39;onmouseover&#61;alert&#40;1&#41; "
                  "target=adwin>http://x.example/&#39;onmouseover=alert(1)</a>"));
  EXPECT_TRUE(Has(page, "from &lt;h&gt;.example"));
  EXPECT_TRUE(Has(page, "<b>kept</b>"));
  EXPECT_FALSE(Has(page, "onerror"));
  EXPECT_FALSE(Has(page, "<script"));
}

TEST(GalleryForm, HomePageRowAndNoFlags) {
  BoardSite site = Gallery();
  Post post;
  post.pass = "pw";
  post.homepage = "http://kim.example";
  post.note = "stored body";
  // The first record, with a password and a home page, is the one edited. The empty Post() becomes
  // code 2, which is deleted at the end.
  site.Add({post, Post()});
  const std::string fresh = site.Get("menu=pds&cmd=7").out;
  EXPECT_TRUE(Has(fresh,
                  "<FORM name=inputForm METHOD=post onSubmit='return CheckForm();' "
                  "action='galo.cgi' enctype='multipart/form-data'>"));
  EXPECT_TRUE(Has(fresh,
                  "<FONT face='굴림' size=2> Homepage </FONT></TD>\n<TD bgcolor=efefcf "
                  "colspan=3><INPUT type=text name=homepage size=20 maxlength=30 "
                  "value='http://'></TD>"))
      << fresh;
  EXPECT_FALSE(Has(fresh, "html_ignore"));
  EXPECT_FALSE(Has(fresh, "text_type"));
  EXPECT_FALSE(Has(fresh, "name=upfile"));
  EXPECT_TRUE(Has(fresh, "name=uptext"));
  EXPECT_TRUE(Has(fresh, "onLoad=document.inputForm.uname.focus()>"));
  // The right password opens the edit form, filled from the stored record with its home page and
  // body, and a hidden cmd of 4 for the store.
  const std::string edit = site.Get("menu=pds&cmd=3&code=1&pass=pw").out;
  EXPECT_TRUE(Has(edit, "name=homepage size=20 maxlength=30 value='http://kim.example'"));
  EXPECT_TRUE(Has(edit, "cols=68>stored body</textarea>"));
  EXPECT_TRUE(Has(edit, "<INPUT NAME=cmd VALUE=4 TYPE=hidden >"));
  // Without a password, cmd=3 gets the password page instead, which posts back to galo.cgi.
  EXPECT_TRUE(Has(site.Get("menu=pds&cmd=3&code=1").out, "action='galo.cgi?'"));
  // UID=admin at ULEVEL=7 deletes code 2 with no password. The reply is a refresh to the list, and
  // the record stays in the table with DELETED set to "1".
  auto deleted = site.Get("menu=pds&cmd=9&code=2", "UID=admin; ULEVEL=7");
  EXPECT_TRUE(Has(deleted.out, "url='galo.cgi?menu=pds&cmd=1&move=21'")) << deleted.out;
  EXPECT_EQ(site.Record(2)["DELETED"], "1");
}

}  // namespace
}  // namespace vadi_test
