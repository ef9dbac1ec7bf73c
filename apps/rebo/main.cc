// rebo.cgi: the reply board, posts and threaded replies without attached
// files. Decodes the request, finds the caller and his level, loads the menu
// and the board's table ("bddata.dbf", which the gallery board shows too),
// and answers one command: the list, a post, the forms and stores of new
// posts, replies and edits, deleting, or searching.
#include <cstdio>

#include "board.h"
#include "dbctrl.h"
#include "qrequest.h"
#include "site.h"

namespace {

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
    default: return 0;  // 10, 13 and unknown commands answer nothing
  }
}

}  // namespace

int main() {
  dbSettings(&cb);
  if (qFormDecoder() < 1) return 0;
  if (qcDecoder() > 0) get_cookie();
  if (userid == nullptr) set_guest();
  SetMenu("rebo", "550");
  Env.cgi = "rebo";
  Opt = set_option("#f1efbf", "#fdffef");
  check_sysop();
  board_kind = kReboBoard;
  open_board();
  read_board_request();
  int rc = dispatch();
  dbFinish();
  if (rc < 0) xGoback("예기치 못한 에러가 발생했습니다");
  std::fflush(stdout);
  return 0;
}
