// Index files as the table layer sees them: the handles, the tag list from
// which an index is created, and the entry points through which records,
// appends and tag-ordered navigation reach the index layer. An INDEX4 starts
// with a LINK4 and sits on its DATA4's list of open indexes.
#pragma once

struct CODE4;
struct DATA4;
struct INDEX4;   // an open index file
struct TAG4;     // one order of an index file
struct B4BLOCK;  // one index node
struct EXPR4;    // a parsed expression

// The tag list given to d4create / i4create; ends at the first row whose
// name is null.
struct TAG4INFO {
  const char *name;
  const char *expression;
  const char *filter;  // null or "" for none
  int unique;          // 0, r4unique, r4unique_continue or e4unique
  int descending;
};

// Opening, creating and closing index files.
INDEX4 *i4open(DATA4 *data, const char *name);  // null name: production index
INDEX4 *i4create(DATA4 *data, const char *name, const TAG4INFO *tags);
int i4reindex(INDEX4 *index);   // rebuild every tag from the records
int i4close(INDEX4 *index);
int i4update(INDEX4 *index);    // write back changed nodes and headers
int i4flush(INDEX4 *index);     // i4update, then flush the file
int i4lock(INDEX4 *index);      // 0, r4locked or an error
int i4unlock(INDEX4 *index);
int i4lock_test(INDEX4 *index); // 1 when locked (or opened exclusive)
// Forgets every change made while the index is locked without writing it:
// the node buffers go, and the roots, the free list, the change counter and
// the length are taken from the file again. A store that failed calls it
// after the undo log put the file back; when the store had overwritten
// bytes of the index meanwhile, the change counter is raised by one, so
// that a reader who read a node in between reads it again. Keeps the
// CODE4's error code. REQUIRES: the index is locked.
int i4discard(INDEX4 *index);

// Key maintenance for one record. d4write_keys brings every tag in line
// with the changed current record; d4append_keys adds the keys of the record
// being appended (number data->rec_num) to every tag, taking back the keys
// already added when a tag refuses one. Both take the index locks when they
// are not held and keep them: the changes wait in the node buffers until the
// caller writes them (i4update) and lets the locks go. They return 0,
// r4unique, r4unique_continue, r4locked or an error code. d4write_keys takes
// the lock of record rec itself, before the indexes, and leaves the record's
// image as read under that lock in data->record_old (data->rec_num_old).
// REQUIRES: data->record holds the image about to be written to record rec.
int d4write_keys(DATA4 *data, long rec);
// REQUIRES: the append lock (or the file lock, or an exclusive file), and
// data->rec_num is the record count + 1 (rule 2 of file4lock.cc).
int d4append_keys(DATA4 *data);

// Navigation through the selected tag (data->tag_selected is not null):
// results as for d4top, d4bottom and d4skip.
int d4tag_top(DATA4 *data);
int d4tag_bottom(DATA4 *data);
int d4tag_skip(DATA4 *data, long n);
// Whether the entry on which the selected tag stands is the current
// record's own: its record number, the record passing the tag's filter and
// the key the record gives. A store writes the record before the index, so
// a reader may find them apart while another process stores, and for good
// when a process was killed in between. Returns 1 when they agree (also
// without a selected tag or a current record), 0 when not, or an error.
int d4tag_agrees(DATA4 *data);

// Tag lookup and seeking on a table.
TAG4 *d4tag(DATA4 *data, const char *name);
TAG4 *d4tag_default(DATA4 *data);
TAG4 *d4tag_next(DATA4 *data, TAG4 *tag);
TAG4 *d4tag_prev(DATA4 *data, TAG4 *tag);
INDEX4 *d4index(DATA4 *data, const char *name);
int d4seek(DATA4 *data, const char *str);
int d4seek_n(DATA4 *data, const char *str, int len);
int d4reindex(DATA4 *data);
