// The name entry page of a room and the new room form.
#include <cstdio>
#include <string>

#include "chat_message.h"
#include "qrequest.h"
#include "site.h"
#include "wchat.h"

namespace {

// Opens the page and its head; callers print their own script after this and before
// print_form_body, which closes the head.
void print_form_head(const char* title) {
  printf("Content-type: %s\n\n", kHtmlContentType);
  printf("<html>\n<head>\n<META HTTP-EQUIV='Content-Type' CONTENT='text/html;charset=euc-kr'>\n");
  printf("<title>%s</title>\n", title);
}

// Closes the head that print_form_head opened and starts the centred body in the menu's background
// colour and image.
void print_form_body() {
  printf("</head>\n<BODY bgcolor=%s background='%s'>\n<center>\n", Env.bg_color, Env.back_ground);
}

// The value is escaped and single-quoted, so a quote inside it stays within the attribute.
void print_hidden(const char* name, const std::string& value) {
  printf("<input type=hidden name=%s value='%s'>\n", name, html_escape(value).c_str());
}

// A two-cell row: the label on the list colour, then the input.
void print_row(const char* label, const std::string& input) {
  printf("<tr><td bgcolor=%s><font size=-1>%s</font></td>%s</tr>\n", Opt.list_color, label,
         input.c_str());
}

// The chat name field is filled in with the current username, escaped for the double-quoted value,
// and takes at most 8 characters.
std::string chat_name_input() {
  return "<td><input type=text name=chatname size=8 maxlength=8 value=\"" + html_escape(username) +
         "\"></td>";
}

}  // namespace

// Posts command 2 for roomno back to chat.cgi. roomopen comes from the room list's link, where 0
// marks a public room; any other value asks for a password.
void print_name_form() {
  const bool open_room = qiValue("roomopen") == 0;
  print_form_head(Env.title);
  printf("<script language=javascript>\nfunction CheckForm() {\n");
  printf("\tif (document.formEnter.chatname.value == '') {\n");
  printf("\t\talert('대화명을 정확히 입력하세요');\n\t\treturn false;\n\t}\n");
  // The script always checks for a password, so the public-room form must still send a non-empty
  // roompass.
  printf("\tif (document.formEnter.roompass.value == '') {\n");
  printf("\t\talert('비밀번호를 정확히 입력하세요');\n\t\treturn false;\n\t}\n");
  printf("\treturn true;\n}\n</script>\n");
  print_form_body();
  printf("<form name=formEnter action=chat.cgi method=post onSubmit='return CheckForm()'>\n");
  print_hidden("menu", Env.menu);
  print_hidden("roomno", std::to_string(roomno));
  print_hidden("cmd", "2");
  printf("<table border=0>\n");
  print_row("대화명", chat_name_input());
  // For a public room, the hidden "pass" only satisfies the script. join_room decides from the
  // stored header whether to compare passwords at all.
  if (open_room)
    print_hidden("roompass", "pass");
  else
    print_row("비밀번호", "<td><input type=password name=roompass size=8 maxlength=8></td>");
  printf("</table>\n<input type=submit value='대화방 참여'>\n");
  printf("<input type=button value='취    소' onClick='history.back()'>\n");
  printf("</form>\n</center>\n</body>\n</html>\n");
}

// Posts command 4, which make_room answers. The script mirrors make_room's own refusal of fewer
// than two participants.
void print_make_form() {
  print_form_head("대화방 만들기");
  printf(
      "<script language=javascript>\nfunction CheckForm() {\n\tvar f = document.formMakeRoom;\n");
  printf("\tif (f.roomname.value == '') {\n\t\talert('대화방 주제를 정확히 입력하세요');\n");
  printf("\t\treturn false;\n\t}\n");
  printf("\tif (f.maxuser.value == '' || parseInt(f.maxuser.value) < 2) {\n");
  printf("\t\talert('참여가능 인원을 정확히 입력하세요');\n\t\treturn false;\n\t}\n");
  printf("\tif (f.chatname.value == '') {\n\t\talert('대화명을 정확히 입력하세요');\n");
  printf("\t\treturn false;\n\t}\n");
  // A password is required only when the select is not on public (0).
  printf("\tif (f.roomopen.value != '0' && f.roompass.value == '') {\n");
  printf("\t\talert('비밀번호를 정확히 입력하세요');\n\t\treturn false;\n\t}\n");
  printf("\treturn true;\n}\n</script>\n");
  print_form_body();
  printf("<h4>대화방 만들기</h4>\n");
  printf("<form name=formMakeRoom action=chat.cgi method=post onSubmit='return CheckForm()'>\n");
  print_hidden("menu", Env.menu);
  print_hidden("cmd", "4");
  printf("<table border=0>\n");
  print_row("대화방 주제", "<td><input type=text name=roomname size=20 maxlength=40></td>");
  print_row("대화명", chat_name_input());
  // Defaults to 10 and allows two digits; make_room then caps the number at kRoomCapacity.
  print_row("참여 가능 인원",
            "<td><input type=text name=maxuser size=2 maxlength=2 value=10></td>");
  print_row("공개 여부",
            "<td><select name=roomopen><option value=0 selected> 공  개</option>"
            "<option value=1> 비공개</option></select></td>");
  print_row("비밀번호(비공개일때만)",
            "<td><input type=password name=roompass size=8 maxlength=8></td>");
  printf("</table>\n<input type=submit value='등 록'>\n");
  printf("<input type=button value='취 소' onClick='history.back()'>\n");
  printf("</form>\n</center>\n</body>\n</html>\n");
}
