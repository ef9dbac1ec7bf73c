// The table's view of its indexes: finding tags and index files, moving
// through the table in tag order (top, bottom, skip), and seeking a key
// with the check for index entries that no longer match their record.
#include <cstring>
#include <strings.h>

#include "t4tag.h"

namespace {

INDEX4 *first_index(DATA4 *data) { return static_cast<INDEX4 *>(l4first(&data->indexes)); }

INDEX4 *next_index(DATA4 *data, INDEX4 *index) {
  return static_cast<INDEX4 *>(l4next(&data->indexes, index));
}

INDEX4 *prev_index(DATA4 *data, INDEX4 *index) {
  return static_cast<INDEX4 *>(l4prev(&data->indexes, index));
}

// The tag's record number, skipping entries of records that another
// process is still appending (rule 6 of file4lock.cc). Returns the record number, 0 when the tag
// ran out of entries, or -1.
long usable_recno(DATA4 *data, TAG4 *tag, long direction) {
  long rec = t4recno(tag);
  // Only an entry past both the last seen count and the current count is taken as a record still
  // being appended. Just one such entry is stepped over, in the search direction, and a failed
  // step means the tag ran out.
  if (rec > data->count_last_seen && rec > d4reccount(data)) {
    if (t4dskip(tag, direction) != direction) return 0;
    rec = t4recno(tag);
  }
  // After that single step, any number outside 1..count_last_seen is reported as an index error
  // rather than skipped again.
  if (rec < 1 || rec > data->count_last_seen) {
    e4describe(data->code_base, e4info, "Index entry beyond the data file",
               tag->index->file.name, nullptr);
    return -1;
  }
  return rec;
}

// bof_flag is set as well, so a tag with no usable position leaves both flags on.
int go_end(DATA4 *data) {
  data->bof_flag = 1;
  return d4go_eof(data);
}

int tag_edge(DATA4 *data, bool top) {
  CODE4 *c4 = data->code_base;
  if (c4->error_code < 0) return -1;
  TAG4 *tag = data->tag_selected;
  // A changed current record is written, and records unlocked, before the tag is positioned, so
  // the tag sees the stored keys.
  if (d4update_record(data, 1) < 0) return -1;
  if (t4version_check(tag, 0, 0) < 0) return -1;
  if ((top ? t4top(tag) : t4bottom(tag)) < 0) return -1;
  if (t4eof(tag)) return go_end(data);
  // From the top, entries being appended are passed forward; from the bottom, backward.
  long rec = usable_recno(data, tag, top ? 1 : -1);
  if (rec < 0) return -1;
  if (rec == 0) return go_end(data);
  return d4go(data, rec);
}

}  // namespace

TAG4 *d4tag(DATA4 *data, const char *name) {
  CODE4 *c4 = data->code_base;
  if (c4->error_code < 0) return nullptr;
  // Per-index misses are kept quiet while each index is searched, then reported once, only if no
  // index had the tag and the setting was on.
  int setting = c4->tag_name_error;
  c4->tag_name_error = 0;
  TAG4 *found = nullptr;
  for (INDEX4 *index = first_index(data); index != nullptr && found == nullptr;
       index = next_index(data, index))
    found = i4tag(index, name);
  c4->tag_name_error = setting;
  if (found == nullptr && setting) e4describe(c4, e4tag_name, name, nullptr, nullptr);
  return found;
}

TAG4 *d4tag_default(DATA4 *data) {
  if (data->tag_selected != nullptr) return data->tag_selected;
  INDEX4 *index = first_index(data);
  // With no selected tag, the first tag of the first index is used, or nullptr when there is no
  // index or it has no tags.
  return index != nullptr && !index->tags.empty() ? index->tags.front() : nullptr;
}

TAG4 *d4tag_next(DATA4 *data, TAG4 *tag) {
  INDEX4 *index = tag == nullptr ? first_index(data) : tag->index;
  if (tag != nullptr) {
    auto &tags = index->tags;
    // When tag is the last of its index, or is not in it, the search goes on to the first tag of
    // the next index with any tags.
    for (size_t i = 0; i + 1 < tags.size(); i++)
      if (tags[i] == tag) return tags[i + 1];
    index = next_index(data, index);
  }
  for (; index != nullptr; index = next_index(data, index))
    if (!index->tags.empty()) return index->tags.front();
  return nullptr;
}

TAG4 *d4tag_prev(DATA4 *data, TAG4 *tag) {
  INDEX4 *index = tag == nullptr ? prev_index(data, nullptr) : tag->index;
  if (tag != nullptr) {
    auto &tags = index->tags;
    for (size_t i = 1; i < tags.size(); i++)
      if (tags[i] == tag) return tags[i - 1];
    index = prev_index(data, index);
  }
  for (; index != nullptr; index = prev_index(data, index))
    if (!index->tags.empty()) return index->tags.back();
  return nullptr;
}

INDEX4 *d4index(DATA4 *data, const char *name) {
  char wanted[u4name_max + 1], have[u4name_max + 1];
  // Both names are reduced by u4name_piece the same way, then compared without regard to case.
  u4name_piece(wanted, sizeof wanted, name, 1, 0);
  for (INDEX4 *index = first_index(data); index != nullptr; index = next_index(data, index)) {
    u4name_piece(have, sizeof have, index->file.name, 1, 0);
    if (strcasecmp(have, wanted) == 0) return index;
  }
  return nullptr;
}

int d4tag_top(DATA4 *data) { return tag_edge(data, true); }

int d4tag_bottom(DATA4 *data) { return tag_edge(data, false); }

int d4tag_skip(DATA4 *data, long n) {
  CODE4 *c4 = data->code_base;
  if (c4->error_code < 0) return -1;
  TAG4 *tag = data->tag_selected;
  if (data->eof_flag) {
    // At end of file a forward skip stays there; a backward one goes to the bottom, which counts
    // as one step: n = -3 gives the bottom and then two more steps back. An empty tag then gives
    // r4bof.
    if (n >= 0) return r4eof;
    int rc = d4tag_bottom(data);
    if (rc != 0) return rc == r4eof ? r4bof : rc;
    n++;
  }
  data->bof_flag = 0;
  if (d4update_record(data, 1) < 0) return -1;
  if (t4version_check(tag, 1, 0) < 0) return -1;
  if (n == 0) return 0;
  bool descending = tag->header.descending != 0;
  // The tag no longer stands on the current record, so it is put back by the record's key and
  // number before skipping.
  if (t4recno(tag) != data->rec_num) {
    long rec = data->rec_num;
    if (d4go(data, rec) < 0) return -1;
    unsigned char *key;
    if (t4expr_key(tag, &key) < 0) return -1;
    int rc = t4go(tag, key, rec);
    if (rc < 0) return -1;
    // Not found exactly: the tag stands on the next entry in stored order,
    // which is already one step ahead in the tag's own order.
    if (rc != r4success) {
      if (!descending && n > 0) n--;
      if (descending && n < 0) n++;
    }
  }
  long moved = t4dskip(tag, n);
  // -1 is both a step count and an error, so the error code decides.
  if (moved == -1 && c4->error_code < 0) return -1;
  // A forward shortfall ran off the end; a backward shortfall stays on the first entry and returns
  // r4bof below.
  if (n >= 1 && moved != n) return d4go_eof(data);
  if (t4eof(tag)) return go_end(data);
  long rec = usable_recno(data, tag, n > 0 ? 1 : -1);
  if (rec < 0) return -1;
  if (rec == 0) return go_end(data);
  int rc = d4go(data, rec);
  if (rc != 0) return rc;
  if (moved == n || n >= 0) return 0;
  data->bof_flag = 1;
  return r4bof;
}

int d4seek(DATA4 *data, const char *str) { return d4seek_n(data, str, 0); }

int d4seek_n(DATA4 *data, const char *str, int len) {
  CODE4 *c4 = data->code_base;
  if (c4->error_code < 0) return -1;
  TAG4 *tag = d4tag_default(data);
  if (tag == nullptr) return r4no_tag;
  if (d4update_record(data, 1) < 0) return -1;
  int key_len = t4key_len(tag);
  // len below 1 means str is read up to its terminating nul.
  int given = len >= 1 ? len : int(strlen(str));
  if (tag->key_type == 'C' && given > key_len) given = key_len;
  unsigned char key[x4max_key_len + 8];
  // seek_conv gives the key in the tag's stored form and the length to compare, which may cover
  // only part of the key.
  int search_len = tag->seek_conv(tag, str, given, key);
  if (t4version_check(tag, 0, 0) < 0) return -1;
  int rc = t4seek(tag, key, search_len);
  if (rc < 0 || rc == r4locked) return rc;
  if (t4eof(tag)) return d4go_eof(data);
  // Under the file lock nobody else changes records, so the entry is trusted as it stands.
  if (d4lock_test_file(data)) {
    int go = d4go(data, t4recno(tag));
    return go != 0 ? go : rc;
  }
  // Without the file lock an entry may be stale: its record was changed
  // (or is still being appended) by another process.
  bool descending = tag->header.descending != 0;
  // More entries than the file can hold means the leaves link in a circle.
  long most = (tag->index->file_len / x4node_size + 1) * x4leaf_usable;
  long count = d4reccount(data);
  for (long step = 0;; step++) {
    bool first = step == 0;
    if (step > most) {
      t4corrupt(tag);
      return -1;
    }
    long rec = t4recno(tag);
    // Entries past the record count, records still being appended, are passed over.
    if (rec >= 1 && rec <= count) {
      if (d4go(data, rec) < 0) return -1;
      unsigned char *record_key;
      if (t4expr_key(tag, &record_key) < 0) return -1;
      // An entry whose key no longer matches its record's key is stale and is skipped.
      if (memcmp(record_key, t4key_data(tag), size_t(key_len)) == 0) {
        if (first) return rc;
        // After stale entries were skipped, the result is worked out again from the key found:
        // equal over search_len is r4success, past the search key in tag order is r4after, and a
        // key still before it keeps the walk going.
        int cmp = memcmp(record_key, key, size_t(search_len));
        if (cmp == 0) return r4success;
        if (descending ? cmp < 0 : cmp > 0) return r4after;
      }
    }
    if (t4dskip(tag, 1) != 1) return d4go_eof(data);
  }
}
