// The read page: one post with its writer, date, read counter, attached
// file and body, the edit and delete links, and the icon bar that steps to
// the neighbouring posts. Reading a post raises its read counter.
#include <cstdio>
#include <cstring>
#include <string>

#include "banner.h"
#include "board.h"
#include "board_html.h"
#include "download.h"
#include "html_sanitizer.h"
#include "menu.h"
#include "navigation.h"
#include "qrequest.h"
#include "user.h"

namespace {

// Prints c, or "<", ">" and the quotes as character references.
void print_escaped(char c) {
  switch (c) {
    case '<': std::fputs("&lt;", stdout); break;
    case '>': std::fputs("&gt;", stdout); break;
    case '"': std::fputs("&quot;", stdout); break;
    case '\'': std::fputs("&acute;", stdout); break;
    default: std::putchar(c);
  }
}

// Prints text inside "<pre> " ... "</pre>", each line feed followed by a
// blank; put prints every other byte.
template <typename PutByte>
void print_pre(const std::string& text, PutByte put) {
  std::fputs("<pre> ", stdout);
  for (char c : text) {
    if (c == '\n') {
      std::fputs("\n ", stdout);
    } else {
      put(c);
    }
  }
  std::fputs("</pre>\n", stdout);
}

// Prints text without carriage returns and with each line feed as a break.
template <typename PutByte>
void print_broken(const std::string& text, PutByte put) {
  for (char c : text) {
    if (c == '\r') continue;
    if (c == '\n') {
      std::fputs("<BR>\n", stdout);
    } else {
      put(c);
    }
  }
}

// The window-status handler and status text of a link.
void print_status(const char* text) {
  std::printf(" onMouseOver=\"window.status='%s';return true\">", StatusText(text).c_str());
}

// The file-archive board's attached-file line above the body.
void print_attachment(long recno) {
  const char* shown = std::strlen(hd.filename) > 2 ? hd.filename + 2 : "";
  int kbytes = hd.filesize / 1024;
  std::string status =
      std::string("자료받기: ") + shown + " (" + std::to_string(kbytes) + " Kbytes)";
  std::printf("<a href=\"%s.cgi?menu=%s&cmd=%d&code=%ld\"", Env.cgi, menu_arg(), 13, recno);
  print_status(status.c_str());
  std::printf("<img src=%s width=16 height=16 border=0> 자료받기: %s (%d Kbytes)</a><br>\n",
              choose_file_icon(hd.filename), HtmlText(shown).c_str(), kbytes);
  std::printf("<hr size=1 noshade width=300 align=left><br><br>\n");
}

// Link of the icon bar; href is printed as it is given.
void print_dicon_link(const std::string& href, const char* status, const char* image,
                      const char* alt) {
  std::printf("%s", href.c_str());
  print_status(status);
  std::printf("<img src=%s alt='%s' border=0></a>\n", image, alt);
}

std::string board_href(const char* query) {
  return std::string("<A HREF=") + Env.cgi + ".cgi?menu=" + menu_arg() + "&" + query;
}

// How a board frames the post on its read page: the file archive's table
// stands in a centred block with larger type; the reply board's is plain.
struct PostTable {
  const char* table_open;   // before the table tag
  const char* cell_width;   // of the date and counter cells, in percent
  const char* font_size;
  const char* view_tail;    // after the counter
  const char* body_start;   // the body cell's content before the body
  const char* body_end;     // after the body, closing the row
  const char* table_end;
};

constexpr PostTable kFileArchiveTable = {
    "<DIV align=center>", "30", "2", "&nbsp;&nbsp;",
    "\n<P style='font: 10pt 굴림체; margin-left: 6px'><br>\n", "</p></TD></TR>\n",
    "</TABLE></CENTER>\n"};
constexpr PostTable kReplyTable = {
    "", "25", "-1", "&nbsp;",
    "<p style='margin-left: 6px'><FONT face='굴림' size=2><BR>\n", "<BR></font></TD>\n</TR>\n",
    "</TABLE>\n"};

const PostTable& post_table() { return reply_layout() ? kReplyTable : kFileArchiveTable; }

}  // namespace

int disp_data() {
  int rc = go2rec(CurNo, move);
  if (rc < 0) return -1;
  if (rc == 1) xGoback("맨 처음 자료입니다");
  if (rc == 2) xGoback("마지막 자료입니다");
  raise_counter("VIEW");
  read_data();
  long recno = d4recno(db);
  std::printf("Content-type: %s\n\n", kHtmlContentType);
  std::printf("<META HTTP-EQUIV='Content-Type' CONTENT='text/html;charset=euc-kr'>\n");
  print_brand();
  std::printf("<html>\n<head><title>%s</title>\n</head>\n", HtmlText(hd.title).c_str());
  std::printf("<BODY bgcolor=%s background='%s' text=black link=blue vlink=purple alink=red>\n",
              Env.bg_color, Env.back_ground);
  std::printf("<link rel='stylesheet' href='%s'>\n<CENTER>\n", Opt.src_css);
  print_banner(Env.ad_code, 'b');
  print_title();
  print_data();
  std::printf("<HR width=%s>\n", Env.table_width);
  print_dicon(recno);
  // The reply board leaves out the file archive's paragraph before the end.
  std::printf("</CENTER>\n%s</body>\n</html>\n", reply_layout() ? "" : "<P>\n");
  return 0;
}

// The list fields come from read_head; the attached file's name keeps its
// inner blanks here, as stored.
void read_data() {
  read_head();
  hd.num = field_int("NUM");
  field_copy(hd.userid, "USERID", true);
  field_copy(hd.homepage, "HOMEPAGE", true);
  field_copy(hd.pass, "PASS", true);
  field_copy(hd.filename, "FILENAME", false);
  field_copy(hd.from, "FROM", true);
  hd.line = field_int("LINE");
  hd.html = field_int("HTML");
  hd.type = field_int("TYPE");
  std::string d = field_text("DATE", true);
  d.resize(14, ' ');
  if (reply_layout()) {
    snprintf(hd.date, sizeof hd.date, "%c%c%c%c.%c%c.%c%c", d[0], d[1], d[2], d[3], d[4], d[5],
             d[6], d[7]);
  } else {
    snprintf(hd.date, sizeof hd.date, "%c%c.%c%c.%c%c", d[2], d[3], d[4], d[5], d[6], d[7]);
  }
  snprintf(hd.time, sizeof hd.time, "%c%c:%c%c", d[8], d[9], d[10], d[11]);
  FIELD4* note = board_field("NOTE");
  hd.note = note != nullptr ? f4memo_str(note) : "";
  if (hd.note == nullptr) hd.note = "";
}

void print_data() {
  const PostTable& t = post_table();
  long recno = d4recno(db);
  std::printf("%s<TABLE border=0 width=%s>\n", t.table_open, Env.table_width);
  std::printf("<TR bgcolor=black><TD height=30 colspan=3 align=center>");
  std::printf("<FONT size=2 face='굴림' color=%s><b>%s</b></FONT></TD>\n", "white",
              HtmlText(hd.title).c_str());
  std::printf("</TR>\n<TR><TD width=%s%%><font size=%s>&nbsp;%s (%s)</font></TD>\n", t.cell_width,
              t.font_size, hd.date, hd.time);
  if (hd.email[0] != '\0') {
    std::string address = MailtoText(hd.email);
    std::printf("<TD align=center><a href=mailto:%s><font size=%s>%s (%s)</font></a></TD>\n",
                address.c_str(), t.font_size, HtmlText(hd.name).c_str(),
                HtmlText(hd.email).c_str());
  } else {
    std::printf("<TD align=center><font size=%s>%s</font></TD>\n", t.font_size,
                HtmlText(hd.name).c_str());
  }
  std::printf("<TD width=%s%% align=right><font size=%s>조회 : %d%s</font></TD>\n", t.cell_width,
              t.font_size, hd.view, t.view_tail);
  std::printf("</TR><TR bgcolor=%s>\n<TD height=200 valign=top colspan=3>%s", Opt.src_color,
              t.body_start);
  if (hd.filesize != 0) print_attachment(recno);
  print_text(hd.note, hd.html, hd.type);
  std::printf("%s", t.body_end);
  print_from(recno, hd.from);
  std::printf("%s", t.table_end);
}

void print_text(const char* text, int html, int type) {
  std::string body = text ? text : "";
  auto plain = [](char c) { std::putchar(c); };
  if (html && type) {
    print_pre(body, print_escaped);
  } else if (html) {
    print_broken(body, print_escaped);
  } else if (type) {
    print_pre(sanitize_html(body), plain);
  } else {
    print_broken(sanitize_html(body), plain);
  }
}

void print_from(long recno, const char* from) {
  std::printf("<TR>\n<TD><a href=\"%s.cgi?menu=%s&cmd=%d&code=%ld\"", Env.cgi, menu_arg(), 3,
              recno);
  print_status(" 글 수정하기");
  std::printf("<font color=gray size=-2> [수정] </font></a>\n");
  if (perm >= Env.write_perm) {
    std::printf("        <A HREF='%s.cgi?menu=%s&cmd=%d&code=%ld'", Env.cgi, menu_arg(), 9, recno);
    std::printf(" onMouseOver=\"window.status=' 글 삭제하기';return true\"");
    std::printf(" onClick=\"return confirm('이 자료를 삭제할까요?')\">");
    std::printf("<font color=gray size=-2> [삭제] </font></a>\n");
  }
  std::printf("</td>\n<td align=right colspan=3>");
  if (from != nullptr && std::strchr(from, '.') != nullptr)
    std::printf("<font face=arial size=-1> from %s </font>", HtmlText(from).c_str());
  std::printf("</td></tr>\n");
}

void print_dicon(long recno) {
  print_logo_cell();
  std::printf("<TD align=right>\n");
  std::string code = "&code=" + std::to_string(recno);
  print_dicon_link(board_href("cmd=7"), " 글 쓰기", "Icon/write.gif", "글");
  print_dicon_link(board_href(("cmd=5" + code).c_str()), " 답장 쓰기", "Icon/reply.gif", "답장쓰기");
  char list[64];
  std::snprintf(list, sizeof list, "<A HREF=javascript:history.go(%d)",
                depth < 1 ? depth - 1 : -depth - 1);
  print_dicon_link(list, " 목록 보기", "Icon/list.gif", "목록 보기");
  if (search_mode == 0) {
    char step[64];
    std::string back = "<A HREF=javascript:history.back()";
    std::snprintf(step, sizeof step, "cmd=2&move=34&code=%ld&depth=%d", recno, depth + 1);
    print_dicon_link(depth >= 0 ? board_href(step) : back, " 위 자료", "Icon/up.gif", "위 자료");
    std::snprintf(step, sizeof step, "cmd=2&move=33&code=%ld&depth=%d ", recno, depth - 1);
    print_dicon_link(depth < 1 ? board_href(step) : back, " 아래 자료", "Icon/down.gif",
                     "아래 자료");
  }
  std::printf("</TD></TR>\n</TABLE>\n");
}
