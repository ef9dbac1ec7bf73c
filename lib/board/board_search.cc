// Searching a board: the search form, a temporary index over the posts
// that hold the word (newest posting time last), and the result list.
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "board.h"
#include "board_html.h"
#include "dbctrl.h"
#include "qrequest.h"
#include "site.h"
#include "t4tag.h"

namespace {

constexpr size_t kSearchWordMax = 20;  // the form's limit

// The filter that keeps the posts matching the word: stag 1 the attached
// file's name (word lower-cased), 2 the writer's name (upper-cased), 3 a
// prefix of the posting time, anything else the title.
std::string search_filter(std::string word, int stag) {
  const char* format = "'%s'$TITLE .AND. .NOT. DELETED()";
  switch (stag) {
    case 1:
      ToLower(word.data());
      format = "'%s'$FILENAME .AND. .NOT. DELETED()";
      break;
    case 2:
      ToUpper(word.data());
      format = "'%s'$NAME .AND. .NOT. DELETED()";
      break;
    case 3:
      format = "DATE='%s' .AND. .NOT. DELETED()";
      break;
  }
  char filter[128];
  std::snprintf(filter, sizeof filter, format, word.c_str());
  return filter;
}

// The page start up to the body tag; the title is the menu's title and
// title_tail.
void print_page_start(const std::string& title_tail, const char* body_attributes) {
  printf("Content-type: %s\n\n", kHtmlContentType);
  printf("<META HTTP-EQUIV='Content-Type' CONTENT='text/html;charset=euc-kr'>\n");
  print_brand();
  printf("<html>\n<head><title> %s%s</title></head>\n", HtmlText(Env.title).c_str(),
         title_tail.c_str());
  printf("<body bgcolor=%s background='%s' %s>\n", Env.bg_color, Env.back_ground, body_attributes);
}

}  // namespace

int print_search() {
  print_page_start(" ", "onLoad='document.searchForm.skey.focus()'");
  print_banner(Env.ad_code, 'c');
  printf("<DIV align=center>\n");
  printf("<form name=searchForm action='%s.cgi?'>\n", Env.cgi);
  printf("<input type=hidden name=menu value='%s'>\n", HtmlText(Env.menu).c_str());
  printf("<input type=hidden name=cmd value='12'>\n");
  printf("<TABLE border=0 width=450 height=250 bgcolor=%s>\n", Opt.list_color);
  printf("<tr align=center><td><br>자료 찾기<br><br></td></tr>\n");
  printf("<tr align=center><td>\n<select name=stag>\n");
  printf("<option selected value='0'>제목 검색</option>\n");
  printf("<option value='2'>이름  검색</option>\n");
  printf("<option value='3'>날짜 검색</option>\n");
  printf("</select>\n");
  printf("<input type='text' name='skey' size='20' maxlength=20><br>\n");
  printf("<input type=submit value='검    색'>\n");
  printf("<input type=button value='취    소' onClick='history.back()'>\n");
  printf("</td></tr>\n</TABLE>\n");
  printf("<TABLE border=0 width=450>\n");
  printf("<TR><TD width='299'>예)1998년 7월 17일 검색</TD>");
  printf("<TD width='151'>&nbsp;-&gt;19980717</TD></TR>\n");
  printf("<TR><TD width='299'>1998년 7월 검색</TD>");
  printf("<TD width='151'></FORM>&nbsp;-&gt;199807(월,일은 두자리 표기)</TD></TR>\n");
  printf("</TABLE>\n</DIV>\n</body>\n</html>\n");
  return 0;
}

int search_result() {
  const char* word = qValue("skey");
  if (word == nullptr) word = "";
  if (std::strlen(word) > kSearchWordMax) {
    xGoback("검색어는 %d자 이내로 입력하세요", static_cast<int>(kSearchWordMax));
  }
  // The word stands between single quotes in the filter; a quote in it
  // would end that string and let the rest of the word be read as an
  // expression, so it is refused as an unterminated string.
  if (std::strchr(word, '\'') != nullptr) {
    xGoback("Error : 임시파일을 생성할 수 없음(%d)", e4unterminated);
  }
  const std::string filter = search_filter(word, qiValue("stag"));

  char name[32];
  std::snprintf(name, sizeof name, "Temp/i%d.idx", static_cast<int>(getpid()));
  unlink(name);
  const TAG4INFO order[] = {{"DATE", "DATE", filter.c_str(), 0, 0}, {}};
  // A filter that names a field this layout lacks fails here; the message
  // below reports it, so the engine's own report stays out of the page.
  cb.error_off = 1;
  INDEX4* index = i4create(db, name, order);
  cb.error_off = 0;
  if (index == nullptr) {
    int code = cb.error_code;
    unlink(name);
    dbFinish();
    xGoback("Error : 임시파일을 생성할 수 없음(%d)", code);
  }
  d4unlock(db);
  tag = i4tag(index, "DATE");
  d4tag_select(db, tag);
  print_search_result(word);
  d4tag_select(db, nullptr);
  i4close(index);
  unlink(name);
  return 0;
}

int print_search_result(const char* skey) {
  skip2rec(21);
  print_page_start(std::string(" (검색:").append(HtmlText(skey)).append(")"),
                   "text=black link=blue vlink=663399 alink=red");
  printf("<link rel='stylesheet' href='%s'>\n<center>\n", Opt.list_css);
  print_banner(Env.ad_code, 'c');
  print_title();
  print_list(1);
  printf("<HR width=%s>\n", Env.table_width);
  print_slicon();
  printf("</center>\n</BODY></HTML>\n");
  return 0;
}

void print_slicon() {
  print_logo_cell();
  printf("<TD align=right>");
  printf(
      "<A HREF=javascript:history.go(-2) onMouseOver=\"window.status=' 목록 보기';return true\">");
  printf("<img src=Icon/back.gif alt='목록 보기' border=0></a>");
  printf("</TD></TR>\n</TABLE>\n");
}
