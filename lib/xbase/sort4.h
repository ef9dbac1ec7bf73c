// The external sorter behind index builds: entries (key bytes, record
// number, optional extra bytes) are collected in memory units; when memory
// is full the entries are sorted and spooled to a temporary work file, and
// the spools are merged when the entries are read back in order. Entries
// are ordered by their key bytes as unsigned bytes, then by record number.
#pragma once

#include <vector>

#include "file4.h"

struct CODE4;

// One sorted run in the work file, read back through its own buffer.
struct SORT4SPOOL {
  long pos;             // file position of the next unread entry
  long end;             // end of the spool in the file
  char *buffer;         // share of the memory units
  unsigned capacity;    // entries the buffer holds
  unsigned count;       // entries in the buffer
  unsigned on;          // next entry in the buffer
};

struct SORT4 {
  CODE4 *code_base;
  int key_len;
  int info_len;          // extra bytes after the record number
  int entry_len;         // key_len + 4 + info_len

  std::vector<char *> units;   // memory units of sort_unit_size bytes
  unsigned unit_entries;       // entries one unit holds
  std::vector<char *> pointers;// entries in memory, sorted before spooling
  unsigned pointers_max;       // most entries kept in memory at once
  int stop_growing;            // no further unit could be allocated

  FILE4 file;                  // own work file, open once the first spool is written
  FILE4 *work;                 // the work file in use: &file or one lent by the caller
  std::vector<SORT4SPOOL> spools;
  std::vector<int> order;      // spools with entries left, greatest first
  int last_spool;              // spool whose entry was handed out last, or -1
  char *seq_buffer;            // spool writes
  std::vector<char> merge_memory;  // read buffers of the spools when units fall short

  int getting;                 // sort4get_init ran
  unsigned get_on;             // next in-memory entry when nothing was spooled
};

int sort4init(SORT4 *sort, CODE4 *c4, int key_len, int info_len);
// Spools go to work instead of a work file of the sort's own: it is created
// at the first spool when closed, and left open for the caller to close. A
// build lends one file to the sorts of all its tags, so that only one work
// file (and one wait for its name) is needed.
void sort4share_file(SORT4 *sort, FILE4 *work);
// Adds an entry; 0 or a negative error.
int sort4put(SORT4 *sort, long recno, const void *key, const void *info);
// Ends the input and prepares reading in order; 0 or a negative error.
int sort4get_init(SORT4 *sort);
// Next entry: 0 with the pointers set (valid until the next call), 1 when no
// entry is left, or a negative error. info may be null.
int sort4get(SORT4 *sort, long *recno, void **key, void **info);
// Releases the memory and removes the sort's own work file.
int sort4free(SORT4 *sort);
