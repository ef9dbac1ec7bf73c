// The member information form. Every stored value is escaped for the
// attribute or text area it is printed into, so that no stored text can end
// the value and add markup or script to the page.
#include <cstdio>
#include <string>

#include "escape.h"
#include "qrequest.h"
#include "wselfo.h"

namespace {

// An empty form, or one whose check fails, never reaches selfo.cgi.
void print_script() {
  std::printf("<SCRIPT language='JavaScript'>\n");
  std::printf("function CheckLength(str, length)\n{\n");
  // A password whose first character sorts before 'ㄱ' is measured by character count. One that
  // starts later counts each character as two. So "abc" (3 < 4) is refused, while three Hangul
  // characters (3 < 2 false) pass.
  std::printf("  if (str.charAt(0) < 'ㄱ') return str.length < length;\n");
  std::printf("  return str.length < length / 2;\n}\n");
  std::printf("function CheckForm()\n{\n");
  std::printf("  var form = document.inputForm;\n");
  // Mismatch is tested before length, so a mismatched pair gets only the mismatch alert.
  std::printf("  if (form.passwd.value != form.passwd1.value) {\n");
  std::printf("    alert('비밀번호가 틀렸습니다');\n");
  std::printf("    form.passwd.focus();\n    return false;\n  }\n");
  std::printf("  if (CheckLength(form.passwd.value, 4)) {\n");
  std::printf("    alert('비밀번호는 영문 4자 이상이어야 합니다');\n");
  std::printf("    form.passwd.focus();\n    return false;\n  }\n");
  std::printf("  return true;\n}\n");
  std::printf("</SCRIPT>\n");
}

void print_row(const char* label, const std::string& value_cell) {
  std::printf("<tr><td width=120 bgcolor='#e8eef8'>%s</td><td>%s</td></tr>\n", label,
              value_cell.c_str());
}

// The stored value is escaped for the single-quoted attribute. The field takes at most 40
// characters.
std::string text_box(const char* name, const char* value) {
  return std::string("<input type='text' name='") + name +
         "' size=40 maxlength=40 value='" + HtmlText(value) + "'>";
}

// Both boxes carry the stored password, so an untouched form passes the match and length checks
// and keeps the password.
std::string passwd_box(const char* name) {
  return std::string("<input type='password' name='") + name +
         "' size=12 maxlength=8 value='" + HtmlText(member.passwd) + "'>";
}

}  // namespace

void print_input() {
  std::printf("Content-type: %s\n\n", kHtmlContentType);
  std::printf("<HTML>\n<HEAD><TITLE> 회원정보 변경 </TITLE>\n");
  print_script();
  std::printf("</HEAD>\n<BODY bgcolor='white'>\n");
  std::printf("<form name='inputForm' method='post' action='selfo.cgi' "
              "onSubmit='return CheckForm()'>\n");
  // Command 4 sends the changes back to selfo.cgi.
  std::printf("<input type='hidden' name='cmd' value='4'>\n");
  std::printf("<table width=550 border=1 cellspacing=0 cellpadding=4>\n");
  std::printf("<tr><th colspan=2 bgcolor='#c8d8f0'> 나의 정보 변경하기 </th></tr>\n");
  // ID and name are printed as text, not as fields, so the form never submits them.
  print_row("I D", HtmlText(member.userid));
  print_row("성명", HtmlText(member.name));
  print_row("P.W.변경", passwd_box("passwd"));
  print_row("P.W.확인", passwd_box("passwd1"));
  print_row("E-mail 주소", text_box("email", member.email));
  print_row("홈페이지", text_box("homepage", member.homepage));
  print_row("우편번호", text_box("zipno", member.zipno));
  print_row("주 소", text_box("address", member.address));
  print_row("연락처", text_box("call", member.call));
  // The introduction is escaped as text-area content, so stored text cannot close the text area.
  print_row("자기 소개", "<textarea name='intro' cols=50 rows=6 wrap=physical>" +
                             HtmlText(member.intro.c_str()) + "</textarea>");
  std::printf("<tr><td colspan=2 align=center>\n");
  std::printf("<input type='button' value='이전화면으로' onClick='history.back()'>\n");
  // The confirm runs on the button click, before onSubmit's CheckForm.
  std::printf("<input type='submit' value='수정하기' "
              "onClick=\"return confirm('자료를 수정합니다')\">\n");
  std::printf("</td></tr>\n</table>\n</form>\n</BODY>\n</HTML>\n");
}
