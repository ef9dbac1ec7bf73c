// What the board programs share around their pages: decoding the request
// and making the caller, opening the board's table, answering from a
// command table, and the commands every board answers the same way (the
// ownership check in front of the edit form and the delete, the reply and
// new-post forms, storing an edit).
#include <cstdio>
#include <cstring>

#include "board.h"
#include "board_html.h"
#include "dbctrl.h"
#include "qrequest.h"
#include "site.h"

namespace {

enum class Ownership { kOwner, kWrongPassword, kAsk, kNoRecord };

// Whether the caller may edit or delete the record numbered CurNo: the
// operator may; a password given decides for everyone else; a member may
// change his own posts. Loads the record whole when it exists.
Ownership check_owner() {
  if (go2rec(CurNo, 0) < 0) return Ownership::kNoRecord;
  read_data();
  if (perm > 6) return Ownership::kOwner;
  if (const char* pass = qValue("pass")) {
    return post_password_matches(pass, hd.pass) ? Ownership::kOwner : Ownership::kWrongPassword;
  }
  if (perm > 1 && std::strcmp(userid, hd.userid) == 0) return Ownership::kOwner;
  return Ownership::kAsk;
}

// Commands 3 (edit form) and 9 (delete) after the ownership check.
int edit_or_delete(int command) {
  switch (check_owner()) {
    case Ownership::kNoRecord: return -1;
    case Ownership::kWrongPassword: xGoback("비밀번호가 틀렸습니다");
    case Ownership::kAsk: return check_passwd(command, CurNo);
    case Ownership::kOwner: break;
  }
  if (command == 9) delete_data();
  return print_input();
}

// Storing an edit, a reply or a new post, and deleting.
bool changes_data(int command) {
  return command == 4 || command == 6 || command == 8 || command == 9;
}

}  // namespace

bool post_password_matches(const char* submitted, const std::string& stored) {
  char given[9];
  AtrimCpy(given, submitted, sizeof given);
  return given[0] != '\0' && stored == given;
}

bool decode_board_request() {
  if (qFormDecoder() < 1) return false;
  if (changes_data(qiValue("cmd"))) check_same_site();
  if (qcDecoder() > 0) get_cookie();
  if (userid == nullptr) set_guest();
  return true;
}

void open_board(BoardKind kind) {
  board_kind = kind;
  check_storage(Env.directory);
  db = reply_layout() ? dbOpen(Env.directory, kBdTable, fld4bd, tag4bd)
                      : dbOpen(Env.directory, kVadiTable, fld4vadi, tag4vadi);
  if (db == nullptr) {
    dbFinish();
    xGoback("데이타를 열 수 없습니다");
  }
  move = qiValue("move");
  CurNo = qiValue("code");
  cmd = qiValue("cmd");
  depth = qiValue("depth");
  if (cmd != 12) {
    tag = d4tag(db, "NUM");
    d4tag_select(db, tag);
  }
}

int answer_command(std::span<const BoardCommand> table) {
  int rc = 0;
  for (const BoardCommand& command : table) {
    if (command.cmd == cmd) {
      rc = command.answer();
      break;
    }
  }
  dbFinish();
  if (rc < 0) xGoback("예기치 못한 에러가 발생했습니다");
  std::fflush(stdout);
  return 0;
}

int list_with_log() {
  writeLog();
  return disp_list();
}

int edit_form() { return edit_or_delete(3); }
int delete_post() { return edit_or_delete(9); }

int reply_form() {
  check_write_perm();
  set_header_null();
  if (go2rec(CurNo, 0) < 0) return -1;
  hd.num = field_int("NUM");
  std::snprintf(hd.title, sizeof hd.title, "%s", field_text("TITLE", false).c_str());
  FIELD4* note = board_field("NOTE");
  hd.note_buffer = note != nullptr && f4memo_str(note) != nullptr ? f4memo_str(note) : "";
  hd.note = hd.note_buffer.c_str();
  std::snprintf(mail_to, sizeof mail_to, "%s", field_text("EMAIL", true).c_str());
  return print_input();
}

int new_post_form() {
  check_write_perm();
  set_header_null();
  return print_input();
}

// The reply layout's store writes every field it read, so it starts from
// the whole record; the file archive's store needs the list fields only.
int store_edit() {
  if (go2rec(CurNo, 0) < 0) return -1;
  if (reply_layout()) {
    read_data();
  } else {
    read_head();
  }
  return write_data();
}
