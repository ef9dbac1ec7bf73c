// The list page of vadi.cgi: paging by move and code, the page bar, the
// title cut, the empty board, and the whole page byte for byte.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "board_site.h"

namespace {

using vadi_test::BoardSite;
using vadi_test::FixBanner;
using vadi_test::Has;
using vadi_test::Post;

// The positions of the rows of a list page, top to bottom.
std::vector<int> Positions(const std::string& page) {
  // A data row's opening tag is followed at once by the centred position cell. The black header
  // row is followed by a plain "<TD>" instead, so it is skipped.
  const std::string cell = ">\n<TD align=center>";
  std::vector<int> out;
  for (size_t at = page.find("<TR bgcolor="); at != std::string::npos;
       at = page.find("<TR bgcolor=", at + 1)) {
    size_t end = page.find('>', at);
    // stoi reads the digits at the start of the cell and stops at "</TD>".
    if (page.compare(end, cell.size(), cell) == 0) out.push_back(std::stoi(page.substr(end + cell.size())));
  }
  return out;
}

// Counts down from `from` to down_to inclusive: Range(6, 1) gives 6 to 1, and it is empty when
// from is below down_to.
std::vector<int> Range(int from, int down_to) {
  std::vector<int> out;
  for (int i = from; i >= down_to; --i) out.push_back(i);
  return out;
}

// Pages hold 12 rows, so 30 posts make three pages: 30–19, 18–7 and 6–1. move=25 takes a page
// number as code, while move=0 starts the page at the position given in code. move=23 and move=24
// step from the page whose top position is code, for example 30 to 18–7. A page number of 9 falls
// to the last page and -4 to the first.
TEST(VadiList, PagesOfThirtyAndTwentyFourPosts) {
  BoardSite thirty;
  thirty.AddPosts(30);
  struct Case {
    std::string query;
    std::vector<int> rows;
  } cases[] = {
      {"cmd=0", Range(30, 19)},
      {"", Range(30, 19)},  // no cmd: the list
      {"cmd=1&move=21", Range(30, 19)},
      {"cmd=1&move=25&code=2", Range(18, 7)},
      {"cmd=1&move=25&code=3", Range(6, 1)},
      {"cmd=1&move=22", Range(6, 1)},
      {"cmd=1&move=23&code=30", Range(18, 7)},
      {"cmd=1&move=24&code=6", Range(18, 7)},
      {"cmd=1&move=0&code=15", Range(15, 4)},
      {"cmd=1&move=0&code=3", Range(3, 1)},
      {"cmd=1&move=0&code=99", Range(30, 19)},   // beyond the count: the newest page
      {"cmd=1&move=25&code=9", Range(6, 1)},     // beyond the page bar: the last page
      {"cmd=1&move=25&code=-4", Range(30, 19)},  // before it: the first page
  };
  for (const auto& c : cases) {
    auto r = thirty.Get("menu=pds&" + c.query);
    EXPECT_EQ(r.exit_status, 0) << c.query;
    EXPECT_EQ(Positions(r.out), c.rows) << c.query;
  }
  // 24 posts fill exactly two pages, so the last page by move=22 is 12–1 and matches page 2 asked
  // for by number.
  BoardSite twenty_four;
  twenty_four.AddPosts(24);
  auto oldest = twenty_four.Get("menu=pds&cmd=1&move=22").out;
  EXPECT_EQ(Positions(oldest), Range(12, 1));
  // The banner digit is random per request, so both pages are fixed before being compared.
  EXPECT_EQ(FixBanner(oldest), FixBanner(twenty_four.Get("menu=pds&cmd=1&move=25&code=2").out));
}

// Stepping forward from the last page, back from the first, or forward with no code gives the "no
// more" alert and exit 1.
TEST(VadiList, MovesPastEitherEndAnswerNoMore) {
  BoardSite site;
  site.AddPosts(30);
  for (const char* query : {"cmd=1&move=23&code=6", "cmd=1&move=24&code=30", "cmd=1&move=23"}) {
    auto r = site.Get(std::string("menu=pds&") + query);
    EXPECT_EQ(r.exit_status, 1) << query;
    EXPECT_TRUE(Has(r.out, "alert(\"더 이상 없습니다\")")) << query << r.out;
  }
}

// MAX_LINE=2 gives two rows a page, so 50 posts make 25 pages. Page 11 shows positions 50 − 2·10 =
// 30 and 29. The bar covers the group 11–20, with the current page in red and unlinked, links to
// [1] and Prev (both code 1), Next to 21, and the last page [25].
TEST(VadiList, PageBarOfPageElevenOfTwentyFive) {
  BoardSite site("MAX_LINE=2\n");
  site.AddPosts(50);
  auto page = site.Get("menu=pds&cmd=1&move=25&code=11").out;
  EXPECT_EQ(Positions(page), Range(30, 29));
  std::string bar = "<font size=1>"
      "<a href='vadi.cgi?menu=pds&cmd=1&move=25&code=1' onMouseOver=\"window.status=' 첫번째 페이지로';return true\">[1] </a>\n"
      "<a href='vadi.cgi?menu=pds&cmd=1&move=25&code=1' onMouseOver=\"window.status=' 이전 목록';return true\">[Prev] </a>\n - "
      "<font color=red>[11] </font>\n";
  for (int p = 12; p <= 20; ++p)
    bar += "<a href='vadi.cgi?menu=pds&cmd=1&move=25&code=" + std::to_string(p) +
           "' onMouseOver=\"window.status=' " + std::to_string(p) + " 번째 페이지로';return true\">[" +
           std::to_string(p) + "] </a>\n";
  bar += " - <a href='vadi.cgi?menu=pds&cmd=1&move=25&code=21' onMouseOver=\"window.status=' 다음 목록';return true\">[Next] </a>\n"
         "<a href='vadi.cgi?menu=pds&cmd=1&move=25&code=25' onMouseOver=\"window.status=' 마지막 페이지로';return true\">[25] </a>\n"
         "</font>\n<HR width=550>";
  EXPECT_TRUE(Has(page, bar)) << page;
  // The last group stops at the last page.
  page = site.Get("menu=pds&cmd=1&move=25&code=25").out;
  EXPECT_TRUE(Has(page, "<font color=red>[25] </font>\n</font><HR width=550>")) << page;
  EXPECT_FALSE(Has(page, "[Next]"));
}

// With no posts, the list, a position request and the last-page request all show no rows and only
// a red [1]. The first of them also created the table file.
TEST(VadiList, EmptyBoardShowsNoRowsAndPageOneInRed) {
  BoardSite site;
  for (const char* query : {"cmd=0", "cmd=1&move=0&code=5", "cmd=1&move=22"}) {
    auto r = site.Get(std::string("menu=pds&") + query);
    EXPECT_EQ(r.exit_status, 0) << query << r.out;
    EXPECT_TRUE(Positions(r.out).empty()) << query;
    EXPECT_TRUE(Has(r.out, "<font size=1><font color=red>[1] </font>\n</font><HR")) << query;
  }
  EXPECT_TRUE(site.Exists("pds/vadidata.dbf"));  // the first request made the table
}

// Titles are cut at 50 bytes. With 49 'a's, the two-byte "가" straddles bytes 50–51 and is dropped
// whole. With 48 'a's, "가" fills bytes 49–50 and stays, while "나" is cut.
TEST(VadiList, TitlesAreCutWithoutSplittingACharacter) {
  BoardSite site;
  Post post;
  post.title = std::string(49, 'a') + "가나다";  // byte 50 begins a two-byte character
  site.Add({post});
  auto page = site.Get("menu=pds").out;
  EXPECT_TRUE(Has(page, "&nbsp;" + std::string(49, 'a') + "</a>")) << page;
  post.title = std::string(48, 'a') + "가나다";  // the cut falls after a whole character
  site.Add({post});
  page = site.Get("menu=pds").out;
  EXPECT_TRUE(Has(page, "&nbsp;" + std::string(48, 'a') + "가</a>")) << page;
}

// The title is HTML-escaped. The address loses its blank and is URL-encoded (%3D, %28, %29). The
// file name loses its leading "00" and its blanks, then uses \x escapes in the status script and
// entities in alt. 2048 bytes show as 2 Kbytes.
TEST(VadiList, VisitorTextIsEscapedForItsPlace) {
  BoardSite site;
  Post post;
  post.title = "<script>alert(1)</script>";
  post.name = "<b>x</b>";
  post.email = "a@b.c onmouseover=alert(1)";
  post.filename = "00a' onx='1.zip";
  post.filesize = 2048;
  site.Add({post});
  auto page = site.Get("menu=pds").out;
  EXPECT_TRUE(Has(page, "&nbsp;&lt;script&gt;alert(1)&lt;/script&gt;</a>")) << page;
  // Stored addresses and file names lose their blanks when read.
  EXPECT_TRUE(Has(page, "<a href=mailto:a@b.conmouseover%3Dalert%281%29>&lt;b&gt;x&lt;/b&gt;</a>"));
  EXPECT_TRUE(Has(page, "window.status='자료받기 : a\\x27onx\\x3d\\x271.zip (2 Kbytes)"));
  EXPECT_TRUE(Has(page, "alt=자료받기 : a&#39;onx&#61;&#39;1.zip (2 Kbytes)"));
  EXPECT_FALSE(Has(page, "<script>"));
}

// Three posts: one with an attached file and an address, a reply, a plain
// one; the page as a whole, byte for byte.
TEST(VadiList, WholePage) {
  // TABLE_WIDTH sets 600 on the tables and the HR, and BACK_IMAGE with BACK_URL forms the home
  // link.
  BoardSite site("TABLE_WIDTH=600\nBACK_IMAGE=Icon/home.gif\nBACK_URL=index.html\n");
  Post file;
  file.name = "Kim";
  file.email = "kim@example.com";
  file.title = "자료 하나";
  file.filename = "00report.zip";
  file.filesize = 5000;
  file.down = 3;
  file.view = 7;
  file.date = "20260305101112";
  Post reply = file;
  reply.num = 1;
  reply.email = "";
  reply.name = "Lee";
  reply.title = "Re: 자료 하나";
  reply.filename = "";
  reply.filesize = 0;
  reply.view = 1;
  reply.date = "20260306000000";
  Post plain;
  plain.title = "plain";
  // The records are file (1), plain (2) and reply (3, in thread 1). They list as plain at position
  // 3, then the reply indented under a "☞" marker, then file, with row colours alternating. 5000
  // bytes show as 5000/1024 = 4 Kbytes, and the zip takes the compress icon. The reply, having no
  // address, shows its name unlinked.
  site.Add({file, plain, reply});
  auto r = site.Get("menu=pds&cmd=0");
  ASSERT_EQ(r.exit_status, 0);
  const char* expected = R"page(Content-type: text/html; charset=euc-kr

<META HTTP-EQUIV='Content-Type' CONTENT='text/html;charset=euc-kr'>
<META HTTP-EQUIV='pragma' CONTENT='no-cache'>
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
<META HTTP-EQUIV='Content-Type' CONTENT='text/html;charset=euc-kr'>
<head><title> PDS </title></head>
<body bgcolor=white background='' text=black link=blue vlink=663399 alink=red>
<link rel='stylesheet' href='list.css'>
<CENTER>
<a href='/ad/adver0/adva00.htm' target='adwin'><img src='/ad/adver0/adva00.gif' border=0></a><br><br>
<TABLE border=0 width=600>
<TR><TD align=left valign=center><h4>&nbsp;PDS</h4></TD></TR>
</TABLE>
<CENTER>
<TABLE border=0 cellspacing=1 cellpadding=2 width=600>
<TR bgcolor=black align=center><TD><font color=white>번호</font></TD><TD><font color=white>#</font></TD><TD><font color=white>날짜</font></TD><TD width=330><font color=white> 제&nbsp;&nbsp;목</font></TD><TD width=80><font color=white>올린이</font></TD><TD><font color=white>조회</font></TD></TR>
<TR bgcolor=>
<TD align=center>3</TD>
<TD align=center>&nbsp;</TD>
<TD align=center>01/02</TD>
<TD><a href="vadi.cgi?menu=pds&cmd=2&code=2&depth=0">&nbsp;plain</a></TD>
<TD align=center>Kim</TD>
<TD align=center>0</TD>
</TR>
<TR bgcolor=#dfeaff>
<TD align=center>2</TD>
<TD align=center>&nbsp;</TD>
<TD align=center>03/06</TD>
<TD><a href="vadi.cgi?menu=pds&cmd=2&code=3&depth=0">&nbsp;&nbsp;&nbsp;&nbsp;&nbsp;&nbsp;☞ 자료 하나</a></TD>
<TD align=center>Lee</TD>
<TD align=center>1</TD>
</TR>
<TR bgcolor=>
<TD align=center>1</TD>
<TD align=center><a href=vadi.cgi?menu=pds&cmd=13&code=1 onMouseOver="window.status='자료받기 : report.zip (4 Kbytes)   자료받은 횟수: 3';return true"><img src=Icon/i_compress.gif alt=자료받기 : report.zip (4 Kbytes)   자료받은 횟수: 3 width=16 height=16 border=0></a></TD>
<TD align=center>03/05</TD>
<TD><a href="vadi.cgi?menu=pds&cmd=2&code=1&depth=0">&nbsp;자료 하나</a></TD>
<TD align=center><a href=mailto:kim@example.com>Kim</a></TD>
<TD align=center>7</TD>
</TR>
</TABLE>
</CENTER>
<font size=1><font color=red>[1] </font>
</font><HR width=600>
<TABLE border=0 bordercolor=white  WIDTH=600>
<TR><TD><a href=index.html ><img src=Icon/home.gif border=0></a></TD>
<TD align=right>
<a href='vadi.cgi?menu=pds&cmd=7' onMouseOver="window.status=' 글 쓰기';return true"><img src=Icon/write.gif alt=' 글 쓰기' border=0></a>
<a href='vadi.cgi?menu=pds&cmd=1&move=24&code=3' onMouseOver="window.status=' 이전 목록';return true"><img src=Icon/up.gif alt=' 이전 목록' border=0></a>
<a href='vadi.cgi?menu=pds&cmd=1&move=23&code=3' onMouseOver="window.status=' 다음 목록';return true"><img src=Icon/down.gif alt=' 다음 목록' border=0></a>
<a href='vadi.cgi?menu=pds&cmd=11' onMouseOver="window.status=' 자료 찾기';return true"><img src=Icon/search.gif alt=' 자료 찾기' border=0></a>
</TD></TR>
</TABLE>
</CENTER>
</body>
</html>
)page";
  // FixBanner sets the random banner digit to 0, which is what "adva00" in the expected page
  // holds.
  EXPECT_EQ(FixBanner(r.out), expected);
}

}  // namespace
