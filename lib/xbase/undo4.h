// The undo log of a store: what the files looked like before the store
// began, kept until it ends, so that a store that cannot finish (a full
// disk, a file size limit, a failed write, a refused key) puts the table,
// its memo file and its indexes back as they were before it lets its
// locks go. Bytes appended are cut off again; bytes overwritten are
// written back.
//
// One store runs at a time in a process; a begin inside a store joins it.
// While a store runs, file4write asks the log to keep the bytes each
// write will replace (undo4before_write): the callers hand over the bytes
// they already hold (a node as it was read, a header read under its lock),
// and the log reads whatever it was not given. Outside a store nothing is
// kept.
#pragma once

struct FILE4;

void undo4begin();
// Forgets the log at the end of the outermost store.
void undo4end();
bool undo4active();

// The file's length when the store began: whatever the store writes past it
// is cut off on undo. Only the first length given for a file counts.
void undo4length(FILE4 *file, long len);
// The bytes at pos before the store changed them.
void undo4bytes(FILE4 *file, long pos, const void *old, unsigned len);
// Keeps what a write of len bytes at pos will replace, reading it when the
// log does not hold it yet. 0, or an error (recorded in the CODE4).
int undo4before_write(FILE4 *file, long pos, unsigned len);

// True when the store overwrote bytes of file (or was about to), also
// after undo4rollback put them back.
bool undo4overwrote(const FILE4 *file);

// Puts every file of the log back, the newest change first, whatever the
// CODE4's error state, and empties the log (the store stays open until
// undo4end). 0, or -1 when a file could not be put back; the index of a
// table then may not match it, which the index checker reports.
int undo4rollback();
