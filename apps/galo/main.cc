// galo.cgi: the gallery board, a second front end on a reply board's data
// that shows every post of a page in full. Its menu declares the reply
// board ("rebo") and names that board's data; this program's own links name
// "galo". There is no read page, no reply and no search: the gallery page,
// the forms and stores of new posts and edits, and deleting.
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
    case 3: return edit_or_delete(3);
    case 4: return store_edit();
    case 7: return new_post_form();
    case 8: return write_data();
    case 9: return edit_or_delete(9);
    default: return 0;  // 2, 5, 6, 10 to 13 and unknown commands answer nothing
  }
}

}  // namespace

int main() {
  if (qFormDecoder() < 1) return 0;
  if (qcDecoder() > 0) get_cookie();
  if (userid == nullptr) set_guest();
  SetMenu("rebo", "90%");
  Opt = set_option("efdfff", "efefcf");
  Env.cgi = "galo";
  check_sysop();
  dbSettings(&cb);
  board_kind = kGaloBoard;
  open_board();
  read_board_request();
  int rc = dispatch();
  dbFinish();
  if (rc < 0) xGoback("예기치 못한 에러가 발생했습니다");
  std::fflush(stdout);
  return 0;
}
