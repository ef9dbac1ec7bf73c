// Joining and making rooms, and the chat window that follows.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "chat_files.h"
#include "chat_key.h"
#include "chat_message.h"
#include "chat_room.h"
#include "qrequest.h"
#include "site.h"
#include "wchat.h"

namespace {

[[noreturn]] void room_closed() { go2history(-2, "이 대화방은 종료되었습니다"); }

// A heap text from qURLencode as a string.
std::string url_encoded(const std::string& text) {
  char* encoded = qURLencode(text.c_str());
  std::string out = encoded ? encoded : "";
  free(encoded);
  return out;
}

void print_chat_window(int n, const std::string& chat_name) {
  RoomHeader header;
  if (!read_room_header(room_header_path(chatdir, n), &header)) room_closed();
  const std::string menu = html_escape(Env.menu);
  const std::string id = url_encoded(userid);
  printf("Content-type: %s\n\n", kHtmlContentType);
  printf("<HTML><HEAD>\n");
  printf("<TITLE>%s</TITLE>\n</HEAD>\n", html_escape(header.name).c_str());
  printf("<FRAMESET ROWS='70, *, 70' border=0>\n");
  printf("<FRAME SRC='%s' NAME=adver noresize scrolling=no>\n", html_escape(Opt.adver_url).c_str());
  printf("<FRAME SRC='vistel.cgi?menu=%s&roomno=%d&userid=%s' NAME=msg>\n", menu.c_str(), n,
         id.c_str());
  printf("<FRAME SRC='murmo.cgi?menu=%s&roomno=%d&cmd=%d&userid=%s&chatname=%s' NAME=talk>\n",
         menu.c_str(), n, 1, id.c_str(), url_encoded(chat_name).c_str());
  printf("</FRAMESET>\n</HTML>\n");
}

// Admits the current user to room n, which holds at most `maximum`
// participants, hands his browser the secret that his input and message
// frames show, and prints the chat window.
void enter_room(int n, const std::string& chat_name, int maximum) {
  const std::string secret = new_chat_secret();
  if (secret.empty()) xGoback("대화방에 들어갈 수 없습니다");
  UserRecord user = web_user(userid, time(nullptr), username, chat_name);
  switch (enter_room_files(chatdir, n, user, secret, std::min(maximum, kRoomCapacity))) {
    case EnterResult::kEntered:
      break;
    case EnterResult::kFull:
      xGoback("이 방은 만원입니다");
    case EnterResult::kAlreadyIn:
      xGoback("이미 이 대화방에 참여하고 있습니다");
    case EnterResult::kNoUserFile:
    case EnterResult::kNoKey:
      xGoback("대화방에 들어갈 수 없습니다");
    case EnterResult::kNoPipe:
      xGoback("Error : Broken Pipe");
  }
  fputs(key_cookie_header(chatdir, n, userid, secret).c_str(), stdout);
  print_chat_window(n, chat_name);
}

// Refuses a chat name that a participant of room n already shows.
void check_name_free(int n, const std::string& chat_name) {
  std::vector<std::string> names;
  if (!room_entries(chatdir, n, &names)) xGoback("같은 대화명이 이미 있습니다");
  const std::string stored = record_field(chat_name);
  for (const std::string& name : names) {
    UserRecord user;
    if (read_user_record(user_file_path(chatdir, n, name), &user) && user.display_name == stored)
      xGoback("같은 대화명이 이미 있습니다");
  }
}

}  // namespace

std::string take_chat_name() {
  const char* value = qValue("chatname");
  std::string chat_name = value ? value : "";
  Atrim(chat_name.data());
  // Cleaned once, as a record field is: the file names, the record and every
  // message then carry the same name.
  chat_name = record_field(chat_name.c_str());
  if (chat_name.empty()) xGoback("대화명을 정확히 입력하세요");
  if (userid == nullptr) {
    static std::string visitor;
    visitor = chat_name;
    userid = visitor.c_str();
    username = visitor.c_str();
  }
  if (!is_safe_name(userid)) xGoback("대화명이나 회원번호에 쓸 수 없는 글자가 있습니다");
  return chat_name;
}

void join_room() {
  const std::string chat_name = take_chat_name();
  RoomHeader header;
  if (!read_room_header(room_header_path(chatdir, roomno), &header)) room_closed();
  if (header.openness != kOpenPublic) {
    // Compared in the form it was stored in.
    const char* pass = qValue("roompass");
    if (pass == nullptr || header.password != record_field(pass)) xGoback("비밀번호가 틀렸습니다");
  }
  check_name_free(roomno, chat_name);
  enter_room(roomno, chat_name, header.maxuser);
}

void make_room() {
  const std::string chat_name = take_chat_name();
  const char* subject = qValue("roomname");
  if (qiValue("maxuser") < 2) xGoback("참여 가능인원을 정확히 기입하십시오");
  const char* pass = qValue("roompass");
  // No room holds more than its participant list does.
  RoomHeader header{userid, qiValue("roomopen") != 0 ? kOpenPrivate : kOpenPublic,
                    subject ? subject : "", pass ? pass : "",
                    std::min(qiValue("maxuser"), kRoomCapacity)};
  int n = create_room(chatdir, header);
  if (n == 0) xGoback("더 이상 대화방을 만들 수 없습니다");
  if (n < 0) xGoback("대화방을 만들 수 없습니다");
  enter_room(n, chat_name, header.maxuser);
}
