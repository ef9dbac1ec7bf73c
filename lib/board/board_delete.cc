// The password page that edit and delete show when the caller is not known
// as the post's owner, and deleting a post.
#include <cstdio>

#include "board.h"
#include "board_html.h"
#include "dbctrl.h"
#include "qrequest.h"
#include "site.h"
#include "table_repair.h"

namespace {

constexpr char kNoSpaceForDelete[] = "저장 공간이 부족하여 글을 지우지 못했습니다";

}  // namespace

int check_passwd(int cmd, long code) {
  printf("Content-type: %s\n\n", kHtmlContentType);
  printf("<META HTTP-EQUIV='Content-Type' CONTENT='text/html;charset=euc-kr'>\n");
  print_brand();
  printf("<html>\n<head><title> %s </title></head>\n", HtmlText(Env.title).c_str());
  printf("<SCRIPT language='JavaScript'>\n");
  printf("function CheckForm() {\n");
  printf("  if (document.checkForm.pass.value == '') {\n");
  printf("    alert('비밀번호를 정확히 입력하세요');\n");
  printf("    document.checkForm.pass.focus();\n");
  printf("    return false;\n  }\n  return true;\n}\n</SCRIPT>\n");
  printf("<body bgcolor=%s background='%s' onLoad='document.checkForm.pass.focus()'>\n",
         Env.bg_color, Env.back_ground);
  printf("<CENTER>\n");
  printf("<form name=checkForm method=POST action='%s.cgi?' onSubmit='return CheckForm()'>\n",
         Env.cgi);
  printf("<input type=hidden name=menu value='%s'>\n", HtmlText(Env.menu).c_str());
  printf("<input type=hidden name=cmd value='%d'>\n", cmd);
  printf("<input type=hidden name=code value='%ld'>\n", code);
  printf("<input type=hidden name=depth value='-1'>\n");
  printf("<BR><BR>\n<TABLE border=0 width=450 height=250 >\n");
  printf("<TR bgcolor=%s><TD align=center><br>비밀번호를 입력하세요<br><br></TD></TR>\n",
         Opt.list_color);
  printf("<TR bgcolor=%s><TD align=center>\n", Opt.list_color);
  printf("<input type='password' name='pass' size='8' maxlength=8><br>\n");
  printf("<input type=submit value='입    력'>\n");
  printf("<input type=button value='취    소' onClick='history.back()'>\n");
  printf("</TD></TR>\n</TABLE>\n</form>\n</CENTER>\n</body>\n</html>\n");
  return 0;
}

// Marks the post that the request names (form field "code") deleted; its
// replies and its attached file stay. A post that does not exist or is
// already deleted is refused and nothing changes.
void delete_data() {
  // The delete goes by record number and keeps no place in an order, so
  // that the index lock it takes has no position to look for again.
  d4tag_select(db, nullptr);
  {
    SIGNAL4HOLD hold;
    bool missing = false;
    int rc = RunRepairing(db, [&missing] {
      d4changed(db, 0);  // a write that failed is not tried again
      long count = d4reccount(db);
      // Read again under the record's lock: a stale copy would undo a
      // counter raised meanwhile.
      missing = CurNo < 1 || CurNo > count || d4lock(db, CurNo) != 0 || d4go(db, CurNo) != 0 ||
                d4deleted(db) != 0;
      if (missing) return e4code(&cb) < 0 ? -1 : 0;
      d4delete(db);
      return d4flush(db) == 0 && d4unlock(db) == 0 ? 0 : -1;
    });
    if (rc != 0) refuse_store(kNoSpaceForDelete);
    close_after_store();
    if (missing) xGoback("예기치 못한 에러가 발생했습니다");
  }
  std::snprintf(rmessage, sizeof rmessage, "%s.cgi?menu=%s&cmd=%d&move=%d", Env.cgi, menu_arg(), 1,
                21);
  go2metapage(rmessage);
}
