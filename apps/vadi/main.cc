// vadi.cgi: the file-archive board, whose posts may carry one attached file.
// Decodes the request, finds the caller and his level, loads the menu and
// the board's table, and answers one command: the list, a post, the forms
// and stores of new posts, replies and edits, deleting, searching, or the
// download of a post's attached file.
#include <cstdio>
#include <string>

#include "board.h"
#include "board_html.h"
#include "dbctrl.h"
#include "qrequest.h"
#include "site.h"

namespace {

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
    case 4: return store_edit();
    case 5: return reply_form();
    case 6: return write_data();
    case 7: return new_post_form();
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
  open_board();
  read_board_request();
  int rc = dispatch();
  dbFinish();
  if (rc < 0) xGoback("예기치 못한 에러가 발생했습니다");
  std::fflush(stdout);
  return 0;
}
