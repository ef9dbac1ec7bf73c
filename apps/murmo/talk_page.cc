// The input form page: the message field, the whisper target, the colour
// choice and the button that leaves the room.
#include <cstdio>
#include <cstring>
#include <string>

#include "chat_message.h"
#include "qrequest.h"
#include "site.h"
#include "wmurmo.h"

namespace {

// A display name shortened for the whisper list.
std::string list_name(std::string name) {
  // After CutHan writes a terminator inside the buffer, resize makes the string's length match it
  // before escaping.
  CutHan(name.data(), kListNameMax);
  name.resize(strlen(name.c_str()));
  return html_escape(name);
}

// The empty first option means everyone. The sender is left out of the list. The current whisper
// target stays selected, so later messages go to him until the choice changes.
void print_whisper_choice() {
  printf("<select name=whisper>\n<option value=''> 전 체\n");
  for (const Participant& p : ulist) {
    if (p.userid == sender) continue;
    printf("<option %s value='%s'><font size=-1> %s </font>\n",
           p.userid == whisper ? "selected" : "", html_escape(p.userid).c_str(),
           list_name(p.display_name).c_str());
  }
  printf("</select>\n");
}

void print_colour_choice() {
  // Indexed by colour number, so the order must match what the message code draws for each ucolor.
  // The array has kColorCount entries.
  static const char* const hearts[kColorCount] = {"blue",    "brown", "black", "green",
                                                  "magenta", "RED",   "336699"};
  printf("<tr><td><font size=-1>글씨</font>\n");
  // Checking the current ucolor keeps the chosen colour across reloads of this form.
  for (int i = 0; i < kColorCount; ++i)
    printf("<input type=radio name=ucolor value=%d%s><font color=%s>♥</font>\n", i,
           i == ucolor ? " checked" : "", hearts[i]);
  // The reset button leaves the room through chatFormClose rather than clearing the form.
  printf("<input type=reset value='대화방 나감' onClick='chatFormClose()'>\n</td></tr>\n");
}

}  // namespace

void print_talk_page() {
  printf("Content-type: %s\n\n", kHtmlContentType);
  printf("<html>\n<head>\n");
  printf("<script language=javascript>\nfunction chatFormClose() {\n");
  // Command 2 makes murmo.cgi leave. Targeting _parent lets its redirect replace the whole
  // frameset, not just this frame.
  printf("\tdocument.chatForm.cmd.value='%d';\n", 2);
  printf("\tdocument.chatForm.target='_parent';\n");
  printf("\tdocument.chatForm.submit();\n}\n</script>\n</head>\n");
  printf("<BODY bgcolor=%s background='%s' onLoad=document.chatForm.say.focus()>\n", Opt.src_color,
         Env.back_ground);
  printf("<form name=chatForm action=murmo.cgi method=post>\n");
  printf("<input type=hidden name=menu value='%s'>\n", html_escape(Env.menu).c_str());
  printf("<input type=hidden name=roomno value='%d'>\n", roomno);
  printf("<input type=hidden name=cmd value='0'>\n");
  printf("<input type=hidden name=userid value='%s'>\n", html_escape(sender).c_str());
  printf("<input type=hidden name=chatname value='%s'>\n", html_escape(chatname).c_str());
  // This also fills ulist for say(), which delivers after this page is printed. Idle participants
  // are removed here, and other participants may be notified.
  get_user_list();
  printf("<table border=0 cellpadding=0 cellspacing=0>\n<tr><td>\n");
  printf("<input name=say type=text size=40>\n");
  print_whisper_choice();
  printf("</td></tr>\n");
  print_colour_choice();
  printf("</table>\n</form>\n</body>\n</html>\n");
  fflush(stdout);
}
