// What the board's stores share: refusing a store that could not write with
// the reason the writer can act on, and raising the read and download
// counters, each written at once under held signals.
#include "board.h"
#include "board_html.h"
#include "dbctrl.h"
#include "navigation.h"
#include "table_repair.h"

namespace {

constexpr char kDamagedIndex[] = "게시판 색인이 손상되어 요청을 처리하지 못했습니다";

}  // namespace

void refuse_store(const char* no_space_message) {
  const bool full = DiskFull();
  const bool damaged = IndexDamaged();
  // The engine has put the files back; the record that failed to go out
  // must not be written when the table closes.
  e4set(&cb, 0);
  d4changed(db, 0);
  dbFinish();
  if (full) xGoback("%s", no_space_message);
  if (damaged) xGoback("%s", kDamagedIndex);
  xGoback("예기치 못한 에러가 발생했습니다");
}

void close_after_store() {
  cb.error_off = 1;
  dbFinish();
}

void raise_counter(const char* name) {
  FIELD4* counter = board_field(name);
  if (counter == nullptr) return;
  const long recno = d4recno(db);
  SIGNAL4HOLD hold;
  int rc = RunRepairing(db, [&] {
    d4changed(db, 0);  // a write that failed is not tried again
    if (d4lock(db, recno) != 0 || d4go(db, recno) != 0) return -1;
    f4assign_int(counter, f4int(counter) + 1);
    return d4flush(db) == 0 && d4unlock(db) == 0 ? 0 : -1;
  });
  if (rc != 0) {
    // The engine has put the files back; the record is read again as
    // stored, and closing the table does not try to write it.
    e4set(&cb, 0);
    d4changed(db, 0);
    d4unlock(db);
    d4go(db, recno);
  }
}
