// The counters a visit raises: a post's read count and its file's download
// count. Many visitors raise them at once, and the record in memory was read
// without a lock, so a raise locks the record, reads it again from the file
// and writes it back at once: no raise is lost, and a stale copy of the
// record never undoes another process's store.
#include "board.h"
#include "board_html.h"

long raise_counter(const char* name) {
  FIELD4* field = board_field(name);
  if (field == nullptr) return 0;
  const long rec = d4recno(db);
  if (d4lock(db, rec) != 0) return -1;
  long raised = -1;
  if (d4go(db, rec) == 0) {
    raised = f4long(field) + 1;
    f4assign_long(field, raised);
    if (d4flush(db) != 0) raised = -1;
  }
  d4unlock(db);
  return raised;
}
