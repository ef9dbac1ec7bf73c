// vadi.cgi: the file-archive board, whose posts may carry one attached file.
// Decodes the request, finds the caller and his level, loads the menu and
// the board's table, and answers one command: the list, a post, the forms
// and stores of new posts, replies and edits, deleting, searching, or the
// download of a post's attached file.
#include <cstdio>
#include <cstring>
#include <string>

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
    char given[9];
    AtrimCpy(given, pass, sizeof given);
    return std::strcmp(given, hd.pass) == 0 ? Ownership::kOwner : Ownership::kWrongPassword;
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

// Command 5: the reply form, prefilled from the parent post.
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

// Command 13: sends the record's attached file and counts the download.
// A name that could leave the board's file directory is never opened.
int download() {
  if (go2rec(CurNo, 0) < 0) return -1;
  std::string name = field_text("FILENAME", true);
  if (name.find('/') != std::string::npos || name.starts_with(".")) return -1;
  std::string path = std::string(Env.directory) + "/File/" + name;
  const char* offered = name.size() > 2 ? name.c_str() + 2 : "";
  if (offered[0] == '\0' || !qCheckFile(path.c_str())) xDownload(path.c_str(), offered);
  f4assign_int(board_field("DOWN"), field_int("DOWN") + 1);
  xDownload(path.c_str(), offered);
  return 0;
}

int dispatch() {
  switch (cmd) {
    case 0:
      writeLog();
      return disp_list();
    case 1: return disp_list();
    case 2: return disp_data();
    case 3: return edit_or_delete(3);
    case 4:
      if (go2rec(CurNo, 0) < 0) return -1;
      read_head();
      return write_data();
    case 5: return reply_form();
    case 6: return write_data();
    case 7:
      check_write_perm();
      set_header_null();
      return print_input();
    case 8: return write_data();
    case 9: return edit_or_delete(9);
    case 11: return print_search();
    case 12: return search_result();
    case 13: return download();
    default: return 0;  // 10 and unknown commands answer nothing
  }
}

}  // namespace

int main() {
  dbSettings(&cb);
  if (qFormDecoder() < 1) return 0;
  if (qcDecoder() > 0) get_cookie();
  if (userid == nullptr) set_guest();
  SetMenu("vadi", "550");
  Opt = set_option("#dfeaff", "#ecfcff");
  check_sysop();
  board_kind = kVadiBoard;
  db = dbOpen(Env.directory, kVadiTable, fld4vadi, tag4vadi);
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
  int rc = dispatch();
  dbFinish();
  if (rc < 0) xGoback("예기치 못한 에러가 발생했습니다");
  std::fflush(stdout);
  return 0;
}
