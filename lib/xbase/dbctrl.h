// The database access cycle of the data programs: the process's engine
// settings record with the fixed start-up settings, opening or creating a
// table in a data directory, counting the entries of a tag, and closing
// everything before the process ends.
#pragma once

#include "d4all.h"

// The process's one engine settings and state record.
extern CODE4 cb;

// d4init on c4, then the start-up settings every data program runs with:
// safety and auto open on, open and create errors off, shared access with
// locking, no read locks, waiting for every lock, and duplicate keys in
// unique tags reported as the error "Unique Key Error" (-340). The member
// program puts default_unique_error back to r4unique_continue afterwards.
int dbSettings(CODE4 *c4);

// Opens "directory/name", creating the directory (0755) when it is missing,
// and creates the table (with its memo file and production index) when it
// is missing and a field list is given. Null when it cannot be opened or
// created; a missing table leaves r4no_open in cb.error_code. Processes that
// find the table missing at the same moment all get it whole: it is created
// under a lock on the directory.
DATA4 *dbOpen(const char *directory, const char *name, const FIELD4INFO *fields,
              const TAG4INFO *tags);

// Writes and closes every table of cb and releases the engine's memory.
void dbFinish(void);

// Entries of the tag (with the boards' filtered tags, the records not
// deleted); -99 for an empty tag, 0 when the tag cannot be positioned.
long CountRec(TAG4 *tag);
