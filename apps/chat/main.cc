// chat.cgi entry: decodes the request, finds the user and his level, loads
// the chat menu and dispatches on "cmd".
#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "chat_files.h"
#include "qrequest.h"
#include "site.h"
#include "wchat.h"

std::string chatdir;
ChatOption Opt;
int roomno = 0;

namespace {

// The member from the cookies; a missing level and a suspended member both
// count as guests (level 1), and a level outside the table is cut into it.
void take_user() {
  if (qcDecoder() > 0) get_cookie();
  if (username == nullptr) username = "";
  // A member id names files and records: cleaned as a record field is.
  if (userid != nullptr) {
    static std::string member;
    member = record_field(userid);
    userid = member.c_str();
  }
  perm = std::clamp(perm, 0, 9);
  if (perm == 0) perm = 1;
}

// Commands that name a room refuse a number no room can have.
void check_room_number() {
  if (roomno < 1 || roomno > maxroom) xGoback("대화방 번호가 잘못되었습니다");
}

}  // namespace

int main() {
  if (qFormDecoder() <= 0) xGoback("예기치 않은 에러가 발생했습니다");
  take_user();
  SetMenu("chat", "500");
  Opt = chat::set_option();
  if (userid != nullptr && Env.sysop != nullptr && strcmp(userid, Env.sysop) == 0) perm = 7;
  if (perm < Env.read_perm) xGoback(" %s 참여할 수 없습니다", usertype[perm]);
  chatdir = Env.directory;
  struct stat st;
  if (stat(chatdir.c_str(), &st) != 0) mkdir(chatdir.c_str(), 0775);

  int cmd = qiValue("cmd");
  roomno = qiValue("roomno");
  switch (cmd) {
    case 1:
      check_room_number();
      print_name_form();
      break;
    case 2:
      check_same_site();
      check_room_number();
      join_room();
      break;
    case 3:
      print_make_form();
      break;
    case 4:
      check_same_site();
      make_room();
      break;
    default:
      disp_list();
  }
  fflush(stdout);
  return 0;
}
