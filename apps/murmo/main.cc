// murmo.cgi entry: checks the sender, then announces his arrival (cmd 1),
// sends his message or whisper (cmd 0) or lets him leave (cmd 2).
#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <ctime>

#include "chat_files.h"
#include "chat_key.h"
#include "chat_message.h"
#include "chat_pipe.h"
#include "chat_room.h"
#include "qrequest.h"
#include "site.h"
#include "wmurmo.h"

std::string chatdir;
MurmoOption Opt;
int roomno = 0;
std::string sender;
std::string chatname;
std::string whisper;
int ucolor = 0;

namespace {

std::string form_text(const char* name) {
  const char* value = qValue(name);
  return value ? value : "";
}

// A sender who is gone or idle: his view ends and the window returns to
// the room list with an alert.
[[noreturn]] void log_out() {
  send_end_marker(pipe_path(chatdir, roomno, sender));
  printf("Content-type: %s\n\n", kHtmlContentType);
  printf("<html>\n<body %s>\n", "");
  printf("<script language=javascript> parent.document.location = 'chat.cgi?menu=chat'\n");
  printf("alert('시간초과로 퇴장되었습니다')</script>\n</body>\n</html>\n");
  fflush(stdout);
  exit(0);
}

// Rewrites the start of the sender's record with the time of his message.
void update_mylog() {
  int fd = open(user_file_path(chatdir, roomno, sender).c_str(), O_WRONLY);
  if (fd < 0) return;
  const std::string record =
      format_user_record(web_user(sender, time(nullptr), chatname, chatname));
  Writen(fd, record.data(), record.size());
  close(fd);
}

// Command 0: a message to everyone, or a whisper that reaches its target
// and the sender alone.
void say() {
  print_talk_page();
  const std::string text = form_text("say");
  if (text.empty()) return;
  const ChatMessage message = say_message(ucolor, chatname, text, !whisper.empty());
  for (const Participant& p : ulist) {
    if (!whisper.empty() && p.userid != whisper && p.userid != sender) continue;
    talk_to(chatdir, roomno, UserRecord{p.userid, p.activity, p.display_name, ""}, message);
  }
  update_mylog();
}

// Command 1: the join notice, a second after the window opened so that the
// new participant's view has its pipe open; the colour comes from the clock.
void announce_join() {
  char stamp[15];
  Date4Today(stamp, sizeof stamp);
  sleep(1);
  ucolor = atoi(stamp + 12) % kColorCount;
  print_talk_page();
  print_all(chatdir, roomno,
            join_message(chatname, (stamp[8] - '0') * 10 + stamp[9] - '0',
                         (stamp[10] - '0') * 10 + stamp[11] - '0'));
}

// Command 2: the leave notice, the end of the sender's view, his files gone,
// and the window back at the room list.
[[noreturn]] void leave() {
  const time_t now = time(nullptr);
  struct tm local;
  localtime_r(&now, &local);
  print_all(chatdir, roomno, leave_message(chatname, local.tm_hour, local.tm_min));
  send_end_marker(pipe_path(chatdir, roomno, sender));
  remove_participant(chatdir, roomno, sender);
  fputs(key_cookie_expiry(chatdir, roomno, sender).c_str(), stdout);
  go2metapage("chat.cgi?menu=chat", 0, nullptr);
}

}  // namespace

int main() {
  if (qFormDecoder() <= 0) return 0;
  if (qValue("userid") == nullptr) xGoback("Error : 회원번호를 얻을 수 없습니다");
  if (qValue("chatname") == nullptr) xGoback("Error : 대화명을 얻을 수 없습니다");
  sender = form_text("userid");
  chatname = form_text("chatname");
  SetMenu("chat", "500");
  Opt = murmo::set_option();
  chatdir = Env.directory;
  const int cmd = qiValue("cmd");
  // Messages and leaving act for the participant; the join notice comes
  // from the chat window's own frame.
  if (cmd != 1) check_same_site();
  roomno = qiValue("roomno");
  ucolor = color_number(qValue("ucolor"));
  if (!is_safe_name(sender)) xGoback("Error : 회원번호를 얻을 수 없습니다");
  if (roomno < 1 || roomno > maxroom) xGoback("대화방 번호가 잘못되었습니다");
  // Only the browser that joined as this participant may act for him.
  const char* secret = qcValue(key_cookie_name(chatdir, roomno, sender).c_str());
  if (check_key(chatdir, roomno, sender, secret) == KeyCheck::kMismatch)
    xGoback("대화방 참여자임을 확인할 수 없습니다");

  Participant me;
  if (check_user(sender, true, &me) != 0) log_out();
  // The name he joined with, whatever the form says.
  if (!me.chat_name.empty()) chatname = me.chat_name;
  whisper = form_text("whisper");
  switch (cmd) {
    case 1:
      announce_join();
      break;
    case 2:
      leave();
    default:
      say();
  }
  fflush(stdout);
  return 0;
}
