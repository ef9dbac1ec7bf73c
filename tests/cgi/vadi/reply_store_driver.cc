// A test program that answers the store commands (4, 6 and 8) on a board of
// the reply layout ("bddata.dbf"), the way the reply and gallery boards
// start: it lets the store of that layout run as a whole CGI process
// before those boards' own programs exist.
#include <cstdio>

#include "board.h"
#include "dbctrl.h"
#include "qrequest.h"
#include "site.h"

int main() {
  dbSettings(&cb);
  if (qFormDecoder() < 1) return 0;
  if (qcDecoder() > 0) get_cookie();
  if (userid == nullptr) set_guest();
  SetMenu(nullptr, "550");
  Opt = set_option("#f1efbf", "#fdffef");
  check_sysop();
  board_kind = kReboBoard;
  db = dbOpen(Env.directory, kBdTable, fld4bd, tag4bd);
  if (db == nullptr) {
    dbFinish();
    xGoback("데이타를 열 수 없습니다");
  }
  CurNo = qiValue("code");
  cmd = qiValue("cmd");
  tag = d4tag(db, "NUM");
  d4tag_select(db, tag);
  int rc = 0;
  if (cmd == 4 || cmd == 6 || cmd == 8) rc = write_data();
  dbFinish();
  if (rc < 0) xGoback("예기치 못한 에러가 발생했습니다");
  return 0;
}
