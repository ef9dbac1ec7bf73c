// The list order and the list page: positioning the table for a page of the
// "NUM" order walked backwards (newest thread first), with the check that
// the rows shown are their records' own entries, the list table, the page
// bar and the icon bar under the list.
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>

#include "banner.h"
#include "board.h"
#include "board_html.h"
#include "dbctrl.h"
#include "download.h"
#include "menu.h"
#include "navigation.h"
#include "qrequest.h"
#include "table_repair.h"
#include "text_util.h"

namespace {

// ceil(a / b) as the page bar counts: truncating division, so 0 gives 1.
long ceil_div(long a, long b) { return (a - 1) / b + 1; }

// Steps back n entries of the order (towards older posts).
void step_back(long n) {
  if (n != 0) d4skip(db, -n);
}

// The link of the page bar to page, with its status text and label.
void print_page_link(long page, const char* status, const std::string& label) {
  std::printf("<a href='%s.cgi?menu=%s&cmd=%d&move=%d&code=%ld'", Env.cgi, menu_arg(), 1, 25, page);
  std::printf(" onMouseOver=\"window.status='%s';return true\">%s </a>\n", status, label.c_str());
}

std::string bracket(long page) {
  char label[32];
  std::snprintf(label, sizeof label, "[%ld]", page);
  return label;
}

// One icon link of an icon bar: the board's address with query, the
// window-status text that is also the image's alternative text.
void print_icon_link(const std::string& query, const char* status, const char* image,
                     const char* alt) {
  std::printf("<a href='%s.cgi?menu=%s&%s' onMouseOver=\"window.status='%s';return true\">", Env.cgi,
              menu_arg(), query.c_str(), status);
  std::printf("<img src=%s alt='%s' border=0></a>\n", image, alt);
}

// The writer of a list row: a mail link when an address is stored.
void print_writer_cell() {
  if (hd.email[0] != '\0') {
    std::printf("<TD align=center><a href=mailto:%s>%s</a></TD>\n", MailtoText(hd.email).c_str(),
                HtmlText(hd.name).c_str());
  } else {
    std::printf("<TD align=center>%s</TD>\n", HtmlText(hd.name).c_str());
  }
}

// The list table's heading row; the reply layout has no download column.
void print_list_heading() {
  std::printf("<TR bgcolor=black align=center>");
  std::printf("<TD><font color=white>번호</font></TD>");
  if (board_kind == kVadiBoard) std::printf("<TD><font color=white>#</font></TD>");
  std::printf("<TD><font color=white>날짜</font></TD>");
  std::printf("<TD width=330><font color=white> 제&nbsp;&nbsp;목</font></TD>");
  std::printf("<TD width=80><font color=white>올린이</font></TD>");
  std::printf("<TD><font color=white>조회</font></TD></TR>\n");
}

// One row of the list for the current record, already in hd.
void print_list_row(const char* color) {
  long recno = d4recno(db);
  std::printf("<TR bgcolor=%s>\n<TD align=center>%d</TD>\n", color, CurNo);
  if (board_kind == kVadiBoard) print_file_icon();
  std::printf("<TD align=center>%s</TD>\n", hd.date);
  std::printf("<TD><a href=\"%s.cgi?menu=%s&cmd=%d&code=%ld&depth=0\">&nbsp;", Env.cgi, menu_arg(),
              2, recno);
  const char* title = hd.title;
  if (std::strncmp(title, "Re:", 3) == 0) {
    std::printf("&nbsp;&nbsp;&nbsp;&nbsp;&nbsp;☞");
    title += 3;
  }
  std::printf("%s</a></TD>\n", HtmlText(title).c_str());
  print_writer_cell();
  std::printf("<TD align=center>%d</TD>\n</TR>\n", hd.view);
}

// The positioning of skip2rec and of go2rec (below). An engine error on
// the way shows as an empty order or a failed move; position_repairing
// tells it by the recorded error code.
int position_page(int move) {
  const long L = lines_per_page();
  MaxRec = CountRec(tag);
  if (MaxRec < 1) {  // an empty order: no rows, and the page bar shows page 1
    d4bottom(db);
    CurNo = static_cast<int>(MaxRec);
    return -1;
  }
  switch (move) {
    case 21:  // newest page
      d4bottom(db);
      CurNo = static_cast<int>(MaxRec);
      return 0;
    case 22: {  // oldest page
      long back = (MaxRec - 1) / L * L;
      d4bottom(db);
      step_back(back);
      CurNo = static_cast<int>(MaxRec - back);
      return 0;
    }
    case 25: {  // page CurNo, the newest being page 1
      // A page outside the page bar shows its nearest end.
      long last = MaxRec > 0 ? ceil_div(MaxRec, L) : 1;
      long page = CurNo < 1 ? 1 : (CurNo > last ? last : CurNo);
      d4bottom(db);
      step_back((page - 1) * L);
      CurNo = static_cast<int>(MaxRec - (page - 1) * L);
      return 0;
    }
  }
  if (CurNo != 0) {
    if (d4top(db) != 0 || d4eof(db)) return -1;
    if (CurNo < 1 || (CurNo > 1 && d4skip(db, CurNo - 1) != 0)) {
      d4bottom(db);
      CurNo = static_cast<int>(MaxRec);
    }
    if (move == 0) return 0;
  }
  if (move == 23) {  // next page, older
    if (CurNo <= L) return 1;
    step_back(L);
    CurNo -= static_cast<int>(L);
    return 0;
  }
  if (move == 24) {  // previous page, newer
    if (CurNo == 0 || CurNo == MaxRec) return 2;
    if (CurNo + L > MaxRec) {  // a page begun off the page grid: the newest page
      d4bottom(db);
      CurNo = static_cast<int>(MaxRec);
    } else {
      d4skip(db, L);
      CurNo += static_cast<int>(L);
    }
    return 0;
  }
  d4bottom(db);
  CurNo = static_cast<int>(MaxRec);
  return 0;
}

int position_post(long recno, int move) {
  if (recno < 1 || recno > d4reccount(db)) return -1;
  if (d4go(db, recno) != 0 || d4deleted(db)) return -1;
  if (move == 33) {
    int rc = d4skip(db, -1);
    if (rc == r4bof) {
      d4top(db);
      return 2;
    }
    if (rc != 0) return -1;
  } else if (move == 34) {
    int rc = d4skip(db, 1);
    if (rc == r4eof) {
      d4bottom(db);
      return 1;
    }
    if (rc != 0) return -1;
  }
  return 0;
}

// Whether each row the list page will show, from the entry the table
// stands on, is its record's own entry in the order (d4tag_agrees): at most
// a page of rows, stepping back as print_list does. Returns 1, 0 when a row
// is not, or -1 after an engine error; the table stands on the first row
// again.
int page_rows_agree() {
  if (d4bof(db) || d4eof(db)) return 1;
  const long first = d4recno(db);
  int agrees = 1;
  for (int row = 0; row < lines_per_page() && agrees == 1 && !d4bof(db) && !d4eof(db); ++row) {
    agrees = d4tag_agrees(db);
    if (agrees == 1) d4skip(db, -1);
  }
  if (e4code(&cb) < 0) return -1;
  return d4go(db, first) == 0 ? agrees : -1;
}

// Runs a positioning, which comes before anything of the page is printed,
// and checks the rows it reached with rows_agree (1 agree, 0 not, -1 an
// engine error). An entry that is not its record's own is a store between
// its record and its keys, in another process or killed there: under the
// table's file lock no store is at work, so the positioning runs again
// there, and only a row that still disagrees is damage. Damage, found this
// way or by the engine on the way, has the index rebuilt and the
// positioning run again, so the page is shown all the same. Returns the
// positioning's result.
int position_repairing(const std::function<int()>& position,
                       const std::function<int(int)>& rows_agree) {
  int rc = 0;
  bool file_locked = false;
  RunRepairing(db, [&] {
    for (;;) {
      rc = position();
      if (e4code(&cb) < 0) return -1;
      const int agrees = rows_agree(rc);
      if (agrees != 0) return agrees < 0 ? -1 : 0;
      if (d4lock_test_file(db) > 0) break;
      if (d4lock_file(db) != 0) return -1;
      file_locked = true;
    }
    // The file lock stays for the rebuild, so that no other request finds
    // the same damage meanwhile and rebuilds it again.
    e4describe(&cb, e4index, "Key Does Not Match its Record", db->file.name, nullptr);
    return -1;
  });
  if (file_locked) d4unlock_file(db);
  return rc;
}

}  // namespace

int lines_per_page() { return Opt.max_line > 0 ? Opt.max_line : 12; }

int skip2rec(int move) {
  // Each run of the positioning starts from the requested position.
  const int code = CurNo;
  // The search (cmd 12) lists through an order this request built from the
  // records: a snapshot that no store keeps, so its rows are not checked.
  const bool checked = cmd != 12;
  return position_repairing(
      [move, code] {
        CurNo = code;
        return position_page(move);
      },
      [checked](int rc) { return rc == 0 && checked ? page_rows_agree() : 1; });
}

int go2rec(long recno, int move) {
  // A move to the previous or the next post checks the post it lands on.
  const bool moves = move == 33 || move == 34;
  return position_repairing([recno, move] { return position_post(recno, move); },
                            [moves](int rc) { return rc == 0 && moves ? d4tag_agrees(db) : 1; });
}

void read_head() {
  hd = PostHeader();
  field_copy(hd.name, "NAME", false);
  field_copy(hd.email, "EMAIL", true);
  field_copy(hd.title, "TITLE", false);
  field_copy(hd.filename, "FILENAME", true);
  hd.view = field_int("VIEW");
  hd.down = field_int("DOWN");
  hd.filesize = field_int("FILESIZE");
  std::string date = field_text("DATE", true);
  date.resize(14, ' ');
  snprintf(hd.date, sizeof hd.date, "%c%c/%c%c", date[4], date[5], date[6], date[7]);
  hd.note = "";
}

int disp_list() {
  if (board_kind == kGaloBoard) return disp_gallery();
  if (skip2rec(move) >= 1) xGoback("더 이상 없습니다");
  std::printf("Content-type: %s\n\n", kHtmlContentType);
  std::printf("<META HTTP-EQUIV='Content-Type' CONTENT='text/html;charset=euc-kr'>\n");
  std::printf("<META HTTP-EQUIV='pragma' CONTENT='no-cache'>\n");
  print_brand();
  std::printf("<html>\n");
  std::printf("<META HTTP-EQUIV='Content-Type' CONTENT='text/html;charset=euc-kr'>\n");
  std::printf("<head><title> %s </title></head>\n", HtmlText(Env.title).c_str());
  std::printf("<body bgcolor=%s background='%s' text=black link=blue vlink=663399 alink=red>\n",
              Env.bg_color, Env.back_ground);
  std::printf("<link rel='stylesheet' href='%s'>\n", Opt.list_css);
  std::printf("<CENTER>\n");
  print_banner(Env.ad_code, 'a');
  print_title();
  print_list(0);
  print_block();
  std::printf("<HR width=%s>\n", Env.table_width);
  print_licon();
  std::printf("</CENTER>\n</body>\n</html>\n");
  return 0;
}

void print_title() {
  std::printf("<TABLE border=0 width=%s>\n<TR>", Env.table_width);
  if (std::strlen(Env.title_image) < 4) {
    std::printf("<TD align=left valign=center><h4>&nbsp;%s</h4>", HtmlText(Env.title).c_str());
  } else {
    std::printf("<TD align=left><IMG SRC=%s border=0 >", BareAttrText(Env.title_image).c_str());
  }
  std::printf("</TD></TR>\n</TABLE>\n");
}

void print_list(int all) {
  const int L = lines_per_page();
  if (board_kind == kVadiBoard) std::printf("<CENTER>\n");
  std::printf("<TABLE border=0 cellspacing=1 cellpadding=2 width=%s>\n", Env.table_width);
  print_list_heading();
  pNo = CurNo;
  for (int row = 0; d4bof(db) == 0 && d4eof(db) == 0; ++row) {
    if (!all && row >= L) break;
    read_head();
    CutHan(hd.title, 50);
    print_list_row(row % 2 == 0 ? "" : Opt.list_color);
    d4skip(db, -1);
    --CurNo;
  }
  std::printf("</TABLE>\n");
  if (board_kind == kVadiBoard) std::printf("</CENTER>\n");
}

void print_file_icon() {
  if (hd.filesize == 0) {
    std::printf("<TD align=center>&nbsp;</TD>\n");
    return;
  }
  const char* shown = std::strlen(hd.filename) > 2 ? hd.filename + 2 : "";
  char size_part[96];
  std::snprintf(size_part, sizeof size_part, " (%d Kbytes)   자료받은 횟수: %d", hd.filesize / 1024,
                hd.down);
  std::string status = StatusText("자료받기 : ") + StatusText(shown) + StatusText(size_part);
  std::string alt = std::string("자료받기 : ") + BareAttrText(shown) + size_part;
  std::printf("<TD align=center><a href=%s.cgi?menu=%s&cmd=%d&code=%ld", Env.cgi, menu_arg(), 13,
              d4recno(db));
  std::printf(" onMouseOver=\"window.status='%s';return true\">", status.c_str());
  std::printf("<img src=%s alt=%s width=16 height=16 border=0>", choose_file_icon(hd.filename),
              alt.c_str());
  std::printf("</a></TD>\n");
}

void print_block() {
  const long L = lines_per_page();
  long cur = ceil_div(MaxRec - CurNo, L);
  long last = ceil_div(MaxRec, L);
  long first = cur % 10 == 0 ? cur - 9 : cur - cur % 10 + 1;
  std::printf("<font size=1>");
  if (first != 1) {
    print_page_link(1, " 첫번째 페이지로", bracket(1));
    std::printf("<a href='%s.cgi?menu=%s&cmd=%d&move=%d&code=%ld'", Env.cgi, menu_arg(), 1, 25,
                first - 10);
    std::printf(" onMouseOver=\"window.status=' 이전 목록';return true\">[%s] </a>\n - ", "Prev");
  }
  for (long p = first; p < first + 10; ++p) {
    if (p == cur) {
      std::printf("<font color=red>[%ld] </font>\n", p);
    } else {
      char status[64];
      std::snprintf(status, sizeof status, " %ld 번째 페이지로", p);
      print_page_link(p, status, bracket(p));
    }
    if (p + 1 > last) {
      std::printf("</font>");
      return;
    }
  }
  std::printf(" - <a href='%s.cgi?menu=%s&cmd=%d&move=%d&code=%ld'", Env.cgi, menu_arg(), 1, 25,
              first + 10);
  std::printf(" onMouseOver=\"window.status=' 다음 목록';return true\">[%s] </a>\n", "Next");
  print_page_link(last, " 마지막 페이지로", bracket(last));
  std::printf("</font>\n");
}

void print_logo_cell() {
  std::printf("<TABLE border=0 bordercolor=%s  WIDTH=%s>\n<TR><TD>", Env.bg_color,
              Env.table_width);
  if (Env.back_url != nullptr) {
    std::printf("<a href=%s %s><img src=%s border=0></a>", Env.back_url,
                Env.back_target ? "target=_parent" : "", Env.back_image);
  } else if (Env.back_image != nullptr) {
    std::printf("<img src=%s>", Env.back_image);
  } else {
    std::printf("&nbsp;");
  }
  std::printf("</TD>\n");
}

void print_licon() {
  print_logo_cell();
  std::printf("<TD align=right>\n");
  print_icon_link("cmd=7", " 글 쓰기", "Icon/write.gif", " 글 쓰기");
  char query[64];
  std::snprintf(query, sizeof query, "cmd=1&move=24&code=%d", pNo);
  print_icon_link(query, " 이전 목록", "Icon/up.gif", " 이전 목록");
  std::snprintf(query, sizeof query, "cmd=1&move=23&code=%d", pNo);
  print_icon_link(query, " 다음 목록", "Icon/down.gif", " 다음 목록");
  print_icon_link("cmd=11", " 자료 찾기", "Icon/search.gif", " 자료 찾기");
  std::printf("</TD></TR>\n</TABLE>\n");
}
