// The pages of rebo.cgi: its command table, the list and read pages byte for
// byte, the body modes and the sanitizer on the read page, the forms, the
// ownership check and the search.
#include <gtest/gtest.h>

#include <string>

#include "post_site.h"

namespace vadi_test {
namespace {

constexpr char kTable[] = "bddata.dbf";

// This is the same site the gallery tests use, run as rebo.cgi. Both programs share the reply
// layout and so the same table, as the store tests show.
BoardSite ReplyBoard(const std::string& menu_lines = "") {
  return BoardSite(menu_lines, "rebo", Layout::kReply);
}

// The body as the read page prints it: between the body cell's start and
// the break that ends it.
std::string Body(const std::string& page) {
  // The read page opens the body cell with this font tag and a break, so Body returns what lies
  // between it and the first row end after it. For the whole-page test's "a<b>b</b>\r\nc" this is
  // "a<b>b</b><BR>\nc".
  const std::string start = "<FONT face='굴림' size=2><BR>\n";
  size_t from = page.find(start);
  size_t to = page.find("<BR></font></TD>\n</TR>");
  // "<no body>" matches no expected body, so a page missing either marker fails the compare and
  // prints the page.
  if (from == std::string::npos || to == std::string::npos) return "<no body>";
  from += start.size();
  return page.substr(from, to - from);
}

TEST(ReboCommands, DownloadAndUnknownCommandsPrintNothing) {
  BoardSite site = ReplyBoard();
  site.AddPosts(1);
  // Command 13, the download, prints nothing even with a post code. Commands 10, 14 and -1 and an
  // empty query also end with status 0 and no output.
  for (const char* query :
       {"menu=pds&cmd=13&code=1", "menu=pds&cmd=10", "menu=pds&cmd=14", "menu=pds&cmd=-1", ""}) {
    auto r = site.Get(query);
    EXPECT_EQ(r.exit_status, 0) << query;
    EXPECT_EQ(r.out, "") << query;
  }
}

TEST(ReboCommands, MenuMustDeclareTheReplyBoard) {
  BoardSite site = ReplyBoard();
  // Two menus declaring other programs, vadi and galo, are each refused with status 1 and the CGI
  // error.
  site.WriteFile("Menu/archive", "CGI=vadi\n");
  site.WriteFile("Menu/gallery", "CGI=galo\n");
  for (const char* menu : {"archive", "gallery"}) {
    auto r = site.Get(std::string("menu=") + menu);
    EXPECT_EQ(r.exit_status, 1) << menu;
    EXPECT_TRUE(Has(r.out, "CGI 지정이 잘못되었습니다")) << menu << r.out;
  }
  // The site's own pds menu is accepted. Afterwards the table in its directory is bddata.dbf, and
  // no vadidata.dbf exists there.
  EXPECT_EQ(site.Get("menu=pds").exit_status, 0);
  EXPECT_TRUE(site.Exists("pds/bddata.dbf"));
  EXPECT_FALSE(site.Exists("pds/vadidata.dbf"));
}

// A thread with a reply and a plain post; the list page as a whole: no
// download column and no centring around the list table.
TEST(ReboList, WholePage) {
  // TABLE_WIDTH sets every width=600 on the page. BACK_IMAGE with BACK_URL puts the home link in
  // the first cell of the bottom table.
  BoardSite site = ReplyBoard("TABLE_WIDTH=600\nBACK_IMAGE=Icon/home.gif\nBACK_URL=index.html\n");
  Post first;
  first.email = "kim@example.com";
  first.title = "글 하나";
  first.view = 7;
  first.date = "20260305101112";
  // The reply starts as a copy of the first post and then drops the email, so its writer is
  // printed without a mailto link.
  Post reply = first;
  reply.num = 1;
  reply.email = "";
  reply.name = "Lee";
  reply.title = "Re: 글 하나";
  reply.view = 1;
  reply.date = "20260306000000";
  Post plain;
  plain.title = "<plain>";
  // Codes follow the order of Add: first is 1, plain is 2 and reply is 3. The list shows plain
  // first, then the reply indented with six &nbsp; and ☞ and without its "Re: " prefix, then its
  // parent. The number column counts 3, 2, 1 down the rows.
  site.Add({first, plain, reply});
  // cmd=0 is the list. The views print as stored, 0, 1 and 7, dates show as month/day, and rows
  // alternate an empty bgcolor with #f1efbf.
  auto r = site.Get("menu=pds&cmd=0");
  ASSERT_EQ(r.exit_status, 0);
  const std::string expected = R"page(Content-type: text/html; charset=euc-kr

<META HTTP-EQUIV='Content-Type' CONTENT='text/html;charset=euc-kr'>
<META HTTP-EQUIV='pragma' CONTENT='no-cache'>
)page" + std::string(kBrand) + R"page(<html>
<META HTTP-EQUIV='Content-Type' CONTENT='text/html;charset=euc-kr'>
<head><title> PDS </title></head>
<body bgcolor=white background='' text=black link=blue vlink=663399 alink=red>
<link rel='stylesheet' href='list.css'>
<CENTER>
<a href='/ad/adver0/adva00.htm' target='adwin'><img src='/ad/adver0/adva00.gif' border=0></a><br><br>
<TABLE border=0 width=600>
<TR><TD align=left valign=center><h4>&nbsp;PDS</h4></TD></TR>
</TABLE>
<TABLE border=0 cellspacing=1 cellpadding=2 width=600>
<TR bgcolor=black align=center><TD><font color=white>번호</font></TD><TD><font color=white>날짜</font></TD><TD width=330><font color=white> 제&nbsp;&nbsp;목</font></TD><TD width=80><font color=white>올린이</font></TD><TD><font color=white>조회</font></TD></TR>
<TR bgcolor=>
<TD align=center>3</TD>
<TD align=center>01/02</TD>
<TD><a href="rebo.cgi?menu=pds&cmd=2&code=2&depth=0">&nbsp;&lt;plain&gt;</a></TD>
<TD align=center>Kim</TD>
<TD align=center>0</TD>
</TR>
<TR bgcolor=#f1efbf>
<TD align=center>2</TD>
<TD align=center>03/06</TD>
<TD><a href="rebo.cgi?menu=pds&cmd=2&code=3&depth=0">&nbsp;&nbsp;&nbsp;&nbsp;&nbsp;&nbsp;☞ 글 하나</a></TD>
<TD align=center>Lee</TD>
<TD align=center>1</TD>
</TR>
<TR bgcolor=>
<TD align=center>1</TD>
<TD align=center>03/05</TD>
<TD><a href="rebo.cgi?menu=pds&cmd=2&code=1&depth=0">&nbsp;글 하나</a></TD>
<TD align=center><a href=mailto:kim@example.com>Kim</a></TD>
<TD align=center>7</TD>
</TR>
</TABLE>
<font size=1><font color=red>[1] </font>
</font><HR width=600>
<TABLE border=0 bordercolor=white  WIDTH=600>
<TR><TD><a href=index.html ><img src=Icon/home.gif border=0></a></TD>
<TD align=right>
<a href='rebo.cgi?menu=pds&cmd=7' onMouseOver="window.status=' 글 쓰기';return true"><img src=Icon/write.gif alt=' 글 쓰기' border=0></a>
<a href='rebo.cgi?menu=pds&cmd=1&move=24&code=3' onMouseOver="window.status=' 이전 목록';return true"><img src=Icon/up.gif alt=' 이전 목록' border=0></a>
<a href='rebo.cgi?menu=pds&cmd=1&move=23&code=3' onMouseOver="window.status=' 다음 목록';return true"><img src=Icon/down.gif alt=' 다음 목록' border=0></a>
<a href='rebo.cgi?menu=pds&cmd=11' onMouseOver="window.status=' 자료 찾기';return true"><img src=Icon/search.gif alt=' 자료 찾기' border=0></a>
</TD></TR>
</TABLE>
</CENTER>
</body>
</html>
)page";
  EXPECT_EQ(FixBanner(r.out), expected);
}

TEST(ReboRead, WholePage) {
  BoardSite site = ReplyBoard("TABLE_WIDTH=600\n");
  Post post;
  post.email = "kim@example.com";
  post.title = "글 <하나>";
  // The stored view of 4 prints as 5 and is written back as "    5": unlike the gallery, the read
  // page counts the read.
  post.view = 4;
  post.date = "20260305101112";
  post.from = "host.example.com";
  // With no flags set, the body's HTML takes effect: <b> stays markup, the CRLF becomes <BR> and a
  // newline, and a final <BR> closes the cell.
  post.note = "a<b>b</b>\r\nc";
  site.Add({post});
  // The read query carries depth=0; the up and down links on the page carry depth=1 and depth=-1
  // with their own move values.
  auto r = site.Get("menu=pds&cmd=2&code=1&depth=0");
  ASSERT_EQ(r.exit_status, 0);
  // The title is escaped both in <title> and in the heading. The date keeps hour and minute in
  // parentheses, and the writer's email is printed beside the name inside one mailto link.
  const std::string expected = R"page(Content-type: text/html; charset=euc-kr

<META HTTP-EQUIV='Content-Type' CONTENT='text/html;charset=euc-kr'>
)page" + std::string(kBrand) + R"page(<html>
<head><title>글 &lt;하나&gt;</title>
</head>
<BODY bgcolor=white background='' text=black link=blue vlink=purple alink=red>
<link rel='stylesheet' href='style.css'>
<CENTER>
<a href='/ad/adver0/advb00.htm' target='adwin'><img src='/ad/adver0/advb00.gif' border=0></a><br><br>
<TABLE border=0 width=600>
<TR><TD align=left valign=center><h4>&nbsp;PDS</h4></TD></TR>
</TABLE>
<TABLE border=0 width=600>
<TR bgcolor=black><TD height=30 colspan=3 align=center><FONT size=2 face='굴림' color=white><b>글 &lt;하나&gt;</b></FONT></TD>
</TR>
<TR><TD width=25%><font size=-1>&nbsp;2026.03.05 (10:11)</font></TD>
<TD align=center><a href=mailto:kim@example.com><font size=-1>Kim (kim@example.com)</font></a></TD>
<TD width=25% align=right><font size=-1>조회 : 5&nbsp;</font></TD>
</TR><TR bgcolor=#fdffef>
<TD height=200 valign=top colspan=3><p style='margin-left: 6px'><FONT face='굴림' size=2><BR>
a<b>b</b><BR>
c<BR></font></TD>
</TR>
<TR>
<TD><a href="rebo.cgi?menu=pds&cmd=3&code=1" onMouseOver="window.status=' 글 수정하기';return true"><font color=gray size=-2> [수정] </font></a>
        <A HREF='rebo.cgi?menu=pds&cmd=9&code=1' onMouseOver="window.status=' 글 삭제하기';return true" onClick="return confirm('이 자료를 삭제할까요?')"><font color=gray size=-2> [삭제] </font></a>
</td>
<td align=right colspan=3><font face=arial size=-1> from host.example.com </font></td></tr>
</TABLE>
<HR width=600>
<TABLE border=0 bordercolor=white  WIDTH=600>
<TR><TD>&nbsp;</TD>
<TD align=right>
<A HREF=rebo.cgi?menu=pds&cmd=7 onMouseOver="window.status=' 글 쓰기';return true"><img src=Icon/write.gif alt='글' border=0></a>
<A HREF=rebo.cgi?menu=pds&cmd=5&code=1 onMouseOver="window.status=' 답장 쓰기';return true"><img src=Icon/reply.gif alt='답장쓰기' border=0></a>
<A HREF=javascript:history.go(-1) onMouseOver="window.status=' 목록 보기';return true"><img src=Icon/list.gif alt='목록 보기' border=0></a>
<A HREF=rebo.cgi?menu=pds&cmd=2&move=34&code=1&depth=1 onMouseOver="window.status=' 위 자료';return true"><img src=Icon/up.gif alt='위 자료' border=0></a>
<A HREF=rebo.cgi?menu=pds&cmd=2&move=33&code=1&depth=-1  onMouseOver="window.status=' 아래 자료';return true"><img src=Icon/down.gif alt='아래 자료' border=0></a>
</TD></TR>
</TABLE>
</CENTER>
</body>
</html>
)page";
  EXPECT_EQ(FixBanner(r.out), expected);
  EXPECT_EQ(site.Record(1)["VIEW"], "    5");
}

// The post's flags choose how its body is shown, as on the file archive;
// a body whose HTML takes effect keeps only its harmless HTML.
TEST(ReboRead, BodyFollowsItsFlagsAndItsHtmlIsSanitized) {
  BoardSite site = ReplyBoard();
  const std::string hostile = "<img src=x onerror=alert(1)><script>alert(2)</script><b>b</b>";
  // html and type go straight into the post's flags, and body is what Body must return. html=1
  // prints HTML as text; type=1 wraps the body in <pre> with a space before each line, and with
  // both set ' becomes &acute;. With both at 0 the HTML takes effect and CRLF turns into <BR>,
  // while the hostile body loses onerror and the script but keeps a quoted img and <b>.
  struct Case {
    int html, type;
    std::string note, body;
  } cases[] = {
      {1, 0, "a<b>\r\nc", "a&lt;b&gt;<BR>\nc"},
      {1, 1, "a'\nc", "<pre> a&acute;\n c</pre>\n"},
      {0, 1, "<i>a</i>\nc", "<pre> <i>a</i>\n c</pre>\n"},
      {0, 0, "<i>a</i>\r\nc", "<i>a</i><BR>\nc"},
      {0, 0, hostile, "<img src=\"x\"><b>b</b>"},
  };
  // Each case adds one post, so case i becomes record i + 1, the code the next loop reads.
  for (const Case& c : cases) {
    Post post;
    post.html = c.html;
    post.type = c.type;
    post.note = c.note;
    site.Add({post});
  }
  for (size_t i = 0; i < std::size(cases); ++i) {
    const std::string code = std::to_string(i + 1);
    const std::string page = site.Get("menu=pds&cmd=2&code=" + code).out;
    // The code and the whole page are streamed, so a mismatch shows which case failed and what was
    // printed.
    EXPECT_EQ(Body(page), cases[i].body) << code << page;
  }
}

TEST(ReboForm, RepliesOfferNoNoticeAndNoFileField) {
  BoardSite site = ReplyBoard();
  Post parent;
  parent.email = "parent@example.com";
  parent.title = "Parent";
  parent.note = "quoted";
  site.Add({parent});
  // This cookie logs in member lee with a name, an email and level 3. The reply form then focuses
  // the title, whereas the guest form of cmd=7 focuses the name.
  const std::string member = "UID=lee; UNAME=Lee; UEMAIL=lee@example.com; ULEVEL=3";
  // cmd=5 on code 1 is the reply form. It offers no mailsend or mailto field and no upfile, only
  // the uptext file input.
  const std::string reply = site.Get("menu=pds&cmd=5&code=1", member).out;
  EXPECT_FALSE(Has(reply, "mailsend")) << reply;
  EXPECT_FALSE(Has(reply, "name=mailto"));
  EXPECT_FALSE(Has(reply, "name=upfile"));
  EXPECT_TRUE(Has(reply, "onLoad=document.inputForm.title.focus()>"));
  // The title field holds the parent's title unchanged; the stored reply gets its "Re: " prefix,
  // as the store tests show.
  EXPECT_TRUE(Has(reply, "colspan=3><INPUT type=text name=title size=30 value='Parent'>"));
  // The parent's body is quoted with a leading "> ", escaped as &gt; inside the textarea.
  EXPECT_TRUE(Has(reply,
                  "<INPUT type=file name=uptext size=30></TD></TR>\n<TR bgcolor=#fdffef> "
                  "<TD colspan=4 align=center><textarea name=doc wrap=physical rows=13 "
                  "cols=68>&gt; quoted</textarea>"))
      << reply;
  EXPECT_TRUE(Has(reply, "action='rebo.cgi'"));
  // Unlike the gallery form, the reply board's form keeps the html_ignore and text_type boxes.
  EXPECT_TRUE(Has(reply, "name=html_ignore") && Has(reply, "name=text_type"));
  const std::string guest = site.Get("menu=pds&cmd=7").out;
  EXPECT_TRUE(Has(guest, "onLoad=document.inputForm.uname.focus()>"));
  EXPECT_FALSE(Has(guest, "name=upfile"));
}

// Edit and delete check the owner as on the file archive: the password page
// posts back to the reply board, a wrong password is refused, the right one
// opens the form with the whole record loaded, and the writing member needs
// none.
TEST(ReboCommands, EditAndDeleteNeedTheOwner) {
  BoardSite site = ReplyBoard();
  Post post;
  post.pass = "pw";
  // userid lee ties the post to the member whose cookie later opens it without a password; pass pw
  // serves every other caller.
  post.userid = "lee";
  post.title = "Mine";
  site.Add({post});
  // cmd=3 with neither a password nor a cookie gets the password page, which posts back to
  // rebo.cgi with cmd 3 kept hidden.
  const std::string ask = site.Get("menu=pds&cmd=3&code=1").out;
  EXPECT_TRUE(Has(ask, "action='rebo.cgi?'")) << ask;
  EXPECT_TRUE(Has(ask, "<input type=hidden name=cmd value='3'>"));
  // A delete with a wrong password is refused with the password error.
  EXPECT_TRUE(Has(site.Get("menu=pds&cmd=9&code=1&pass=no").out, "비밀번호가 틀렸습니다"));
  const std::string form = site.Get("menu=pds&cmd=3&code=1&pass=pw").out;
  // The right password opens the edit form with the password filled in, and the hidden cmd becomes
  // 4 for the store.
  EXPECT_TRUE(Has(form, "name=pass maxlength=8 size=8 value='pw'")) << form;
  EXPECT_TRUE(Has(form, "<INPUT NAME=cmd VALUE=4 TYPE=hidden >"));
  // A cookie whose UID matches the stored userid opens the form with no password sent.
  EXPECT_TRUE(Has(site.Get("menu=pds&cmd=3&code=1", "UID=lee; ULEVEL=2").out,
                  "name=title size=30 value='Mine'"));
  // The delete keeps the record and only sets DELETED to "1", then refreshes to the list with
  // move=21.
  auto deleted = site.Get("menu=pds&cmd=9&code=1&pass=pw");
  EXPECT_TRUE(Has(deleted.out, "url='rebo.cgi?menu=pds&cmd=1&move=21'")) << deleted.out;
  EXPECT_EQ(site.Record(1)["DELETED"], "1");
}

// Requests no page of either board links to: missing, deleted and foreign
// records, menus outside the menu directory, fields sent twice, a lying
// length. Each ends in an error page and leaves the table as it was.
TEST(ReplyBoardsHostile, RequestsEndInErrorPagesAndChangeNothing) {
  BoardSite site = ReplyBoard();
  Post deleted;
  deleted.deleted = true;
  deleted.pass = "pw";
  // Record 1 is a live post with no fields set, and record 2 is deleted with password pw. Each
  // case aims at one of them, at a code that does not exist, or at a menu path.
  site.Add({Post(), deleted});
  const std::string unexpected = "예기치 못한 에러가 발생했습니다";
  // program picks rebo or galo for the case, and message is the text the error page must contain.
  struct Case {
    std::string program, query, message;
  } cases[] = {
      {"rebo", "menu=pds&cmd=2&code=2", unexpected},
      {"rebo", "menu=pds&cmd=2&code=99", unexpected},
      {"rebo", "menu=pds&cmd=5&code=-3", unexpected},
      {"rebo", "menu=pds&cmd=3&code=2&pass=pw", unexpected},
      {"rebo", "menu=pds&cmd=6&code=1&num=77&uname=Kim&title=t&doc=d", unexpected},
      {"rebo", "menu=pds&cmd=8&uname=Kim&uname=Lee&title=t&doc=d", "잘못된 요청입니다"},
      {"rebo", "menu=../pds&cmd=0", "메뉴를 열 수 없습니다"},
      {"galo", "menu=pds&cmd=9&code=2&pass=pw", unexpected},
      {"galo", "menu=pds&cmd=4&code=2&pass=pw&uname=Kim&title=t&doc=d", unexpected},
      {"galo", "menu=pds&cmd=3&code=0", unexpected},
      {"galo", "menu=pds%2F..%2Fpds&cmd=0", "메뉴를 열 수 없습니다"},
  };
  // Reads, replies and stores on a deleted, missing, negative or zero code, and a reply naming num
  // 77 under code 1, all end in the unexpected-error page. A field sent twice is a bad request,
  // and a menu climbing out with .., plain or percent-encoded, cannot be opened.
  for (const Case& c : cases) {
    // set_program changes the program for the next Get, so the rebo and galo cases share one site
    // and one table.
    site.set_program(c.program);
    auto r = site.Get(c.query);
    EXPECT_EQ(r.exit_status, 1) << c.program << " " << c.query << r.out;
    EXPECT_TRUE(Has(r.out, c.message)) << c.program << " " << c.query << r.out;
  }
  // After all eleven requests the table still holds two records, record 2 is still deleted and
  // record 1's counter is still 0. No case stored, undeleted or counted anything.
  EXPECT_EQ(site.RecordCount(), 2);
  EXPECT_EQ(site.Record(2)["DELETED"], "1");
  EXPECT_EQ(site.Record(1)["VIEW"], "    0");
}

TEST(ReboSearch, FindsByTitleAndRefusesTheFileNameSearch) {
  BoardSite site = ReplyBoard();
  // The three posts include the titles t1 and t2; only the entry of code 2 may answer the search
  // for t2.
  site.AddPosts(3);
  // The search form posts back to rebo.cgi and offers no option with value '1', the file-name
  // search that is refused below.
  const std::string form = site.Get("menu=pds&cmd=11").out;
  EXPECT_TRUE(Has(form, "<form name=searchForm action='rebo.cgi?'>"));
  EXPECT_FALSE(Has(form, "value='1'"));
  // stag=0 searches titles: skey t2 lists the entry of code 2 in list form and does not list t1.
  const std::string found = site.Get("menu=pds&cmd=12&stag=0&skey=t2").out;
  EXPECT_TRUE(Has(found, "<a href=\"rebo.cgi?menu=pds&cmd=2&code=2&depth=0\">&nbsp;t2</a>"))
      << found;
  EXPECT_FALSE(Has(found, "&nbsp;t1<"));
  // stag=1 is answered with status 1 and an error about a temporary file, so the file-name search
  // does not run on this board.
  auto by_file = site.Get("menu=pds&cmd=12&stag=1&skey=a");
  EXPECT_EQ(by_file.exit_status, 1);
  EXPECT_TRUE(Has(by_file.out, "Error : 임시파일을 생성할 수 없음(")) << by_file.out;
}

}  // namespace
}  // namespace vadi_test
