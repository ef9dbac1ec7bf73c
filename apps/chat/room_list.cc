// The room list page: one row per room 1 to maxroom, with the clean-up of
// idle web participants and of rooms that nobody is left in.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "chat_files.h"
#include "chat_message.h"
#include "chat_room.h"
#include "qrequest.h"
#include "site.h"
#include "wchat.h"

namespace {

// The display names of a room's participants, in directory order. An idle
// web participant loses his user file and pipe here but is still listed
// this once.
std::vector<std::string> take_participants(int n) {
  // names holds the room's directory entries; shown holds the display names from their records.
  std::vector<std::string> names, shown;
  // The result is not checked; the loop covers whatever names holds.
  room_entries(chatdir, n, &names);
  const time_t now = time(nullptr);
  for (const std::string& name : names) {
    UserRecord user;
    // An entry without a readable record is neither shown nor counted.
    if (!read_user_record(user_file_path(chatdir, n, name), &user)) continue;
    // An idle participant is removed but still pushed below, so this pass shows him and counts him
    // once more.
    if (is_idle(user, now)) remove_participant(chatdir, n, name);
    shown.push_back(user.display_name);
  }
  return shown;
}

// The room name becomes a link to the name form. Callers below write_perm get only an alert. A
// full room gets an alert instead of the link. roomopen passes 0 for a public room and 1
// otherwise.
void print_room_link(int n, const RoomHeader& header, int count) {
  const std::string menu = html_escape(Env.menu);
  const std::string name = html_escape(header.name);
  if (perm < Env.write_perm) {
    printf("<a href='#' onClick=\"alert('%s 참여할 수 없습니다'); return false;\">%s</a>",
           usertype[perm], name.c_str());
    return;
  }
  // With maxuser 10 and 10 names shown, count >= maxuser and the click only alerts. That count may
  // include idle participants removed during this pass.
  const char* full =
      count >= header.maxuser ? "onClick=\"alert('이 방은 만원입니다'); return false;\"" : "";
  printf("<a href='chat.cgi?menu=%s&roomno=%d&cmd=%d&roomopen=%d' %s>%s</a>", menu.c_str(), n, 1,
         header.openness == kOpenPublic ? 0 : 1, full, name.c_str());
}

// Room numbers without a directory print nothing.
void print_room_row(int n) {
  struct stat st;
  if (stat(room_dir_path(chatdir, n).c_str(), &st) != 0) return;
  std::vector<std::string> shown = take_participants(n);
  // No participant is left, so the header goes. A later join then fails to read the header and
  // reports the room as closed.
  if (shown.empty()) {
    unlink(room_header_path(chatdir, n).c_str());
    return;
  }
  RoomHeader header;
  // An unreadable header leaves the room out of the list, even though its participants were
  // already checked.
  if (!read_room_header(room_header_path(chatdir, n), &header)) return;
  const int count = static_cast<int>(shown.size());
  printf("<tr>\n<td bgcolor=%s>", Opt.list_color);
  print_room_link(n, header, count);
  printf("</td>\n<td bgcolor=%s align=center>%s</td>\n", Opt.list_color,
         html_escape(header.creator).c_str());
  printf("<td bgcolor=%s align=center>%s</td>\n", Opt.list_color,
         html_escape(header.openness).c_str());
  printf("<td bgcolor=%s align=center>%d / %d</td>\n", Opt.list_color, count, header.maxuser);
  printf("<td bgcolor=%s align=center><select>\n<option>참가자</option>\n", Opt.list_color);
  for (const std::string& name : shown) printf("<option>%s</option>\n", html_escape(name).c_str());
  printf("</select></td>\n</tr>\n");
}

// The page reloads itself every 20 seconds. Each load runs the idle clean-up again, even if nobody
// acts.
void print_list_head() {
  const std::string menu = html_escape(Env.menu);
  printf("Content-type: %s\n\n", kHtmlContentType);
  printf("<META HTTP-EQUIV='Content-Type' CONTENT='text/html;charset=euc-kr'>\n");
  printf("<META HTTP-EQUIV='pragma' CONTENT='no-cache'>\n");
  printf("<meta http-equiv='refresh' content='20; url=chat.cgi?menu=%s'>\n", menu.c_str());
  print_brand();
  printf("<html>\n<head>\n<title>%s</title>\n</head>\n", Env.title);
  printf("<BODY bgcolor=%s background='%s' text=black link=blue vlink=purple alink=red>\n",
         Env.bg_color, Env.back_ground);
  printf("<style type='text/css'>\n<!--\n");
  printf("\tbody {font-family:'굴림',바탕;}\n");
  printf("\tA:link {font-family:'굴림',바탕; text-decoration:none;}\n");
  printf("\tA:visited {font-family:'굴림',바탕; text-decoration:none;}\n");
  printf("-->\n</style>\n<center>\n");
  printf("<table width=%s><tr><td align=center>", Env.table_width);
  // The title image is used only when its path has at least 4 characters; otherwise the title is
  // printed as text.
  if (strlen(Env.title_image) >= 4)
    printf("<img src='%s' alt='%s'>", Env.title_image, Env.title);
  else
    printf("<h4>%s</h4>", Env.title);
  printf("</td></tr></table>\n");
}

// Submits command 3, the new room form. Below write_perm, the button only alerts.
void print_list_buttons() {
  printf("<form name=formMakeRoom action=chat.cgi method=post>\n");
  printf("<input type=hidden name=menu value='%s'>\n", html_escape(Env.menu).c_str());
  printf("<input type=hidden name=cmd value=3>\n");
  if (perm >= Env.write_perm)
    printf("<input type=submit value='새로운 방 만들기'>\n");
  else
    printf(
        "<input type=button value='새로운 방 만들기' onClick=\"alert('%s 방을 만들 수 "
        "없습니다')\">\n",
        usertype[perm]);
  printf("<input type=button value='목록 다시 출력' onClick='location.reload()'>\n");
  printf("</form>\n");
}

}  // namespace

void disp_list() {
  print_list_head();
  printf("<table border=0 width=%d><br>\n", 550);
  printf("<tr bgcolor=black>\n");
  for (const char* column : {"제 목", "개설자", "공개여부", "현재인원", "참가자"})
    printf("<td align=center><font color=white size=-1>%s</font></td>\n", column);
  printf("</tr>\n");
  // Covers the same numbers 1 to maxroom that check_room_number accepts.
  for (int n = 1; n <= maxroom; ++n) print_room_row(n);
  printf("</table>\n");
  print_list_buttons();
  printf("</center>\n</body>\n</html>\n");
}
