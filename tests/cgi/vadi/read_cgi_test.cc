// The read page of vadi.cgi: the page byte for byte, the read counter, the
// body modes, the host, the delete link, the depth links and the steps to
// the neighbouring posts.
#include <gtest/gtest.h>

#include <string>

#include "board_site.h"

namespace {

using vadi_test::BoardSite;
using vadi_test::FixBanner;
using vadi_test::Has;
using vadi_test::Post;

// The body as printed: between the paragraph start and the row's end.
std::string Body(const std::string& page) {
  // Cuts from the paragraph marker to the first row end. A missing marker returns "<no body>"
  // rather than "", so it cannot match the cases whose expected body is empty.
  const std::string start = "margin-left: 6px'><br>\n";
  size_t from = page.find(start);
  size_t to = page.find("</p></TD></TR>");
  if (from == std::string::npos || to == std::string::npos) return "<no body>";
  from += start.size();
  return page.substr(from, to - from);
}

// The expected page shows how stored values print. "01report.zip" appears as "report.zip",
// dropping its first two characters. 3000 bytes shows as "2 Kbytes", a whole-kilobyte count. The
// 14-digit date becomes two-digit year.month.day with hour:minute. VIEW 4 shows as 5 because the
// read raises the counter before printing. The CR LF in the note becomes "<BR>" plus a newline.
TEST(VadiRead, WholePage) {
  BoardSite site("TABLE_WIDTH=600\n");
  Post post;
  post.name = "Kim";
  post.email = "kim@example.com";
  post.title = "자료 <하나>";
  post.filename = "01report.zip";
  post.filesize = 3000;
  post.view = 4;
  post.date = "20260305101112";
  post.from = "host.example.com";
  post.html = 1;
  post.note = "a<b>\r\nc";
  site.Add({post});
  // At depth 0 the up link carries depth=1 and the down link depth=-1.
  auto r = site.Get("menu=pds&cmd=2&code=1&depth=0");
  ASSERT_EQ(r.exit_status, 0);
  const char* expected = R"page(Content-type: text/html; charset=euc-kr

<META HTTP-EQUIV='Content-Type' CONTENT='text/html;charset=euc-kr'>
<!--
  ==========================================================
   Talvo web community suite
   boards, gallery, member page and chat rooms for the site
  ----------------------------------------------------------
   file-archive board : vadi      reply board  : rebo
   gallery board      : galo      member page  : selfo
   chat rooms         : chat, murmo, vistel, portin
   all pages are sent in the EUC-KR character set
  ==========================================================
-->
<html>
<head><title>자료 &lt;하나&gt;</title>
</head>
<BODY bgcolor=white background='' text=black link=blue vlink=purple alink=red>
<link rel='stylesheet' href='style.css'>
<CENTER>
<a href='/ad/adver0/advb00.htm' target='adwin'><img src='/ad/adver0/advb00.gif' border=0></a><br><br>
<TABLE border=0 width=600>
<TR><TD align=left valign=center><h4>&nbsp;PDS</h4></TD></TR>
</TABLE>
<DIV align=center><TABLE border=0 width=600>
<TR bgcolor=black><TD height=30 colspan=3 align=center><FONT size=2 face='굴림' color=white><b>자료 &lt;하나&gt;</b></FONT></TD>
</TR>
<TR><TD width=30%><font size=2>&nbsp;26.03.05 (10:11)</font></TD>
<TD align=center><a href=mailto:kim@example.com><font size=2>Kim (kim@example.com)</font></a></TD>
<TD width=30% align=right><font size=2>조회 : 5&nbsp;&nbsp;</font></TD>
</TR><TR bgcolor=#ecfcff>
<TD height=200 valign=top colspan=3>
<P style='font: 10pt 굴림체; margin-left: 6px'><br>
<a href="vadi.cgi?menu=pds&cmd=13&code=1" onMouseOver="window.status='자료받기: report.zip (2 Kbytes)';return true"><img src=Icon/i_compress.gif width=16 height=16 border=0> 자료받기: report.zip (2 Kbytes)</a><br>
<hr size=1 noshade width=300 align=left><br><br>
a&lt;b&gt;<BR>
c</p></TD></TR>
<TR>
<TD><a href="vadi.cgi?menu=pds&cmd=3&code=1" onMouseOver="window.status=' 글 수정하기';return true"><font color=gray size=-2> [수정] </font></a>
        <A HREF='vadi.cgi?menu=pds&cmd=9&code=1' onMouseOver="window.status=' 글 삭제하기';return true" onClick="return confirm('이 자료를 삭제할까요?')"><font color=gray size=-2> [삭제] </font></a>
</td>
<td align=right colspan=3><font face=arial size=-1> from host.example.com </font></td></tr>
</TABLE></CENTER>
<HR width=600>
<TABLE border=0 bordercolor=white  WIDTH=600>
<TR><TD>&nbsp;</TD>
<TD align=right>
<A HREF=vadi.cgi?menu=pds&cmd=7 onMouseOver="window.status=' 글 쓰기';return true"><img src=Icon/write.gif alt='글' border=0></a>
<A HREF=vadi.cgi?menu=pds&cmd=5&code=1 onMouseOver="window.status=' 답장 쓰기';return true"><img src=Icon/reply.gif alt='답장쓰기' border=0></a>
<A HREF=javascript:history.go(-1) onMouseOver="window.status=' 목록 보기';return true"><img src=Icon/list.gif alt='목록 보기' border=0></a>
<A HREF=vadi.cgi?menu=pds&cmd=2&move=34&code=1&depth=1 onMouseOver="window.status=' 위 자료';return true"><img src=Icon/up.gif alt='위 자료' border=0></a>
<A HREF=vadi.cgi?menu=pds&cmd=2&move=33&code=1&depth=-1  onMouseOver="window.status=' 아래 자료';return true"><img src=Icon/down.gif alt='아래 자료' border=0></a>
</TD></TR>
</TABLE>
</CENTER>
<P>
</body>
</html>
)page";
  EXPECT_EQ(FixBanner(r.out), expected);
  // The raised counter is stored; each read raises it again.
  EXPECT_EQ(site.Record(1)["VIEW"], "    5");
  // A read without depth still counts.
  EXPECT_TRUE(Has(site.Get("menu=pds&cmd=2&code=1").out, "조회 : 6&nbsp;"));
  // VIEW is stored right-aligned in five characters, hence the leading spaces.
  EXPECT_EQ(site.Record(1)["VIEW"], "    6");
}

// Type 1 wraps the note in a pre block and starts every line with a space. Type 0 turns each line
// end into "<BR>" plus a newline. With html 1, < > " and ' are escaped. An empty note still prints
// an empty pre block under type 1 and nothing under type 0.
TEST(VadiRead, BodyModes) {
  struct Case {
    int html, type;
    std::string note, printed;
  } cases[] = {
      {1, 1, "a<b>\"'\r\nc", "<pre> a&lt;b&gt;&quot;&acute;\r\n c</pre>\n"},
      {1, 0, "a<b>\r\nc", "a&lt;b&gt;<BR>\nc"},
      {0, 1, "x  y\nz", "<pre> x  y\n z</pre>\n"},
      {0, 0, "ab\r\nc", "ab<BR>\nc"},
      {1, 1, "", "<pre> </pre>\n"},
      {1, 0, "", ""},
      {0, 1, "", "<pre> </pre>\n"},
      {0, 0, "", ""},
  };
  for (const auto& c : cases) {
    // A fresh site per case keeps each post at code 1.
    BoardSite site;
    Post post;
    post.html = c.html;
    post.type = c.type;
    post.note = c.note;
    site.Add({post});
    EXPECT_EQ(Body(site.Get("menu=pds&cmd=2&code=1").out), c.printed)
        << c.html << "," << c.type << " " << c.note;
  }
}

// Where the body's HTML takes effect (with or without the pre block) it
// goes through the sanitizer: no script and no handler reach the page.
TEST(VadiRead, BodyHtmlTakesEffectOnlyThroughTheSanitizer) {
  for (int type : {0, 1}) {
    BoardSite site;
    Post post;
    post.type = type;
    post.note = "<img src=x onerror=alert(1)><script>alert(2)</script><b>bold</b>";
    site.Add({post});
    std::string body = Body(site.Get("menu=pds&cmd=2&code=1").out);
    EXPECT_FALSE(Has(body, "<script")) << body;
    // No tag carries the handler (as text, escaped, it would be harmless).
    for (size_t tag = body.find('<'); tag != std::string::npos; tag = body.find('<', tag + 1))
      EXPECT_EQ(body.substr(tag, body.find('>', tag) - tag).find("onerror"), std::string::npos)
          << body;
    EXPECT_TRUE(Has(body, "bold")) << body;
    // The pre prefix appears only under type 1.
    EXPECT_EQ(body.starts_with("<pre> "), type == 1) << body;
  }
}

TEST(VadiRead, HostOnlyWithADotAndDeleteLinkOnlyForWriters) {
  BoardSite site("WRITE_PERM=3\n");
  Post post;
  post.from = "localhost";
  Post dotted;
  dotted.from = "10.0.0.1";
  site.Add({post, dotted});
  auto page = site.Get("menu=pds&cmd=2&code=1").out;
  EXPECT_TRUE(Has(page, "<td align=right colspan=3></td></tr>")) << page;
  EXPECT_FALSE(Has(page, "localhost"));
  EXPECT_TRUE(Has(page, "[수정]"));
  EXPECT_FALSE(Has(page, "[삭제]"));  // a guest is below the write level
  page = site.Get("menu=pds&cmd=2&code=2", "UID=lee; ULEVEL=3").out;
  EXPECT_TRUE(Has(page, "<font face=arial size=-1> from 10.0.0.1 </font>")) << page;
  EXPECT_TRUE(Has(page, "[삭제]"));
}

// The list link goes back depth's distance plus one: 0 gives -1, 2 gives -3 and -1 gives -2. Up
// adds one to depth and down subtracts one. A step that returns toward depth 0, such as down from
// 2 or up from -1, becomes history.back(). The trailing spaces match the page's exact spacing.
TEST(VadiRead, DepthLinks) {
  BoardSite site;
  site.AddPosts(3);
  struct Case {
    int depth;
    std::string list, up, down;
  } cases[] = {
      {0, "history.go(-1)", "code=2&depth=1 ", "code=2&depth=-1  "},
      {2, "history.go(-3)", "code=2&depth=3 ", "history.back() onMouseOver=\"window.status=' 아래"},
      {-1, "history.go(-2)", "history.back() onMouseOver=\"window.status=' 위", "code=2&depth=-2  "},
  };
  for (const auto& c : cases) {
    auto page = site.Get("menu=pds&cmd=2&code=2&depth=" + std::to_string(c.depth)).out;
    EXPECT_TRUE(Has(page, "<A HREF=javascript:" + c.list + " onMouseOver=\"window.status=' 목록"))
        << c.depth << page;
    EXPECT_TRUE(Has(page, c.up)) << c.depth;
    EXPECT_TRUE(Has(page, c.down)) << c.depth;
  }
}

// Records 1 to 3 are live and record 4 is deleted. move=34 steps to the newer neighbour and
// move=33 to the older one, so from code 2 they show t3 and t1. A step past either end alerts. A
// deleted record (4), a missing one (9) and code 0 all give the generic error with exit status 1.
TEST(VadiRead, StepsToNeighboursAndRefusals) {
  BoardSite site;
  site.AddPosts(3);
  Post gone;
  gone.deleted = true;
  site.Add({gone});
  struct Case {
    std::string query;
    int status;
    std::string shown;
  } cases[] = {
      {"code=2&move=34", 0, "<b>t3</b>"},
      {"code=2&move=33", 0, "<b>t1</b>"},
      {"code=3&move=34", 1, "alert(\"맨 처음 자료입니다\")"},
      {"code=1&move=33", 1, "alert(\"마지막 자료입니다\")"},
      {"code=4", 1, "alert(\"예기치 못한 에러가 발생했습니다\")"},
      {"code=9", 1, "alert(\"예기치 못한 에러가 발생했습니다\")"},
      {"code=0", 1, "alert(\"예기치 못한 에러가 발생했습니다\")"},
  };
  for (const auto& c : cases) {
    auto r = site.Get("menu=pds&cmd=2&" + c.query);
    EXPECT_EQ(r.exit_status, c.status) << c.query;
    EXPECT_TRUE(Has(r.out, c.shown)) << c.query << r.out;
  }
  // Record 2 starts both successful steps but is never the record shown, so its counter stays at
  // zero.
  EXPECT_EQ(site.Record(2)["VIEW"], "    0");  // refused steps count nothing
}

}  // namespace
