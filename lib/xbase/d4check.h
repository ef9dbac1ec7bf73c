// Checking a table's files for damage: the DBF header read straight from
// the file before the table is opened, and then the open table with its
// record count, end-of-file marker, memo file and indexes. Each fault is
// printed as one line on out; the result is the number of faults, or -1
// after an engine error (already reported through the CODE4).
#pragma once

#include <cstdio>

struct CODE4;
struct DATA4;

// The header of the table file name ("dbf" added when it has no
// extension): header length, the field descriptors and the 0x0D that ends
// them, each field's type and width, and the record length they add up to.
// A table with faults here cannot be opened safely.
int d4check_header(CODE4 *c4, const char *name, FILE *out);

// The open table: the record count against the file length and what
// follows the last record (nothing, or the 0x1A marker alone); the memo file (header, block size, next free
// block, and every memo reference of every record pointing at a whole memo
// inside the file); every open index (i4check). Other processes may append
// meanwhile unless the caller holds the file lock (d4lock_all).
int d4check(DATA4 *data, FILE *out);
