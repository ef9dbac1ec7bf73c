// The gallery board's list page: every post of the page in full, with its
// title, its body as HTML, its writer, home page, date and host, and the
// edit and delete icons, the entries in alternating colours. Showing posts
// here does not raise their read counters.
#include <cstdio>
#include <cstring>

#include "banner.h"
#include "board.h"
#include "board_html.h"
#include "menu.h"
#include "navigation.h"
#include "qrequest.h"

namespace {

void print_gallery_start() {
  std::printf("Content-type: %s\n\n", kHtmlContentType);
  std::printf("<META HTTP-EQUIV='pragma' CONTENT='no-cache'>\n");
  std::printf("<META HTTP-EQUIV='Content-Type' CONTENT='text/html;charset=euc-kr'>\n");
  print_brand();
  std::printf("<html>\n<head><title>%s</title></head>\n", HtmlText(Env.title).c_str());
  std::printf("<BODY bgcolor=%s background=%s text=black link=blue vlink=purple alink=red>\n",
              Env.bg_color, Env.back_ground);
  std::printf("<link rel='stylesheet' href='%s'>\n<CENTER>\n<font size=2>\n", Opt.src_css);
  print_banner(Env.ad_code, 'b');
  if (std::strlen(Env.title_image) > 3) {
    std::printf("<TABLE border=0 width=%s>\n", Env.table_width);
    std::printf("    <tr><TD align=left><IMG SRC=%s border=0 ></TD></tr>\n</TABLE>\n",
                BareAttrText(Env.title_image).c_str());
  }
  std::printf("<table border=0 cellpadding=2 width=%s>\n", Env.table_width);
  std::printf(
      "    <tr><td bgcolor=%s align=center height=30><font color=white><b>%s</b></font>"
      "</td></tr>\n",
      "black", HtmlText(Env.title).c_str());
}

// The writer with his address, and his home page, below the body.
void print_writer() {
  std::printf("☞ Writer: %s", HtmlText(hd.name).c_str());
  if (hd.email[0] != '\0') {
    std::printf("(<a href=mailto:%s>%s</a>)", MailtoText(hd.email).c_str(),
                HtmlText(hd.email).c_str());
  }
  if (hd.homepage[0] != '\0') {
    std::printf("<br>☞; Home: <a href=%s target=adwin>%s</a>\n;", BareAttrText(hd.homepage).c_str(),
                HtmlText(hd.homepage).c_str());
  }
}

// One post, already loaded whole into hd; alternate picks the source colour
// instead of the list colour.
void print_entry(bool alternate) {
  const long recno = d4recno(db);
  std::printf("<tr bgcolor=%s><td height=20 valign=middle>",
              alternate ? Opt.src_color : Opt.list_color);
  std::printf("<font size=2><b>%s</b></font>\n", HtmlText(hd.title).c_str());
  std::printf("<div style='font: 10pt 굴림체; margin-left: 6px'><br>\n");
  print_text(hd.note, hd.html, hd.type);
  std::printf("</div>\n<div align=right style='margin-right: 6px'>\n<font size=2>\n");
  print_writer();
  std::printf("<br><font size=2><i> %s %s&nbsp;&nbsp;</i></font>", hd.date, hd.time);
  if (hd.from[0] != '\0')
    std::printf("<font size=2><i>from %s <i></font>", HtmlText(hd.from).c_str());
  std::printf("\n<a href=%s.cgi?menu=%s&cmd=%d&code=%ld>", Env.cgi, menu_arg(), 3, recno);
  std::printf("<img src=Icon/d_edit.gif width=11 height=11 border=0 alt=수정></a>");
  std::printf("&nbsp;<a href=%s.cgi?menu=%s&cmd=%d&code=%ld", Env.cgi, menu_arg(), 9, recno);
  std::printf(" onClick=\"return confirm('이 글을 삭제할까요?')\">");
  std::printf("<img src=Icon/d_delete.gif width=11 height=11 border=0 alt=삭제></a>\n");
  std::printf("</font></div></td></tr>\n");
}

}  // namespace

int disp_gallery() {
  if (skip2rec(move) >= 1) xGoback("더 이상 없습니다");
  print_gallery_start();
  pNo = CurNo;
  for (int row = 0; row < lines_per_page() && d4bof(db) == 0 && d4eof(db) == 0; ++row) {
    read_data();
    print_entry(row % 2 == 1);
    d4skip(db, -1);
    --CurNo;
  }
  std::printf("</table>\n");
  print_block();
  std::printf("<HR width=%s>\n", Env.table_width);
  print_licon();
  std::printf("</CENTER>\n</font>\n</body>\n</html>\n");
  return 0;
}
