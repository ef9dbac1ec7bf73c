// Keeping every tag of a table in line with one record: on a write the old
// key leaves and the new one enters (filters decide membership), on an
// append the new record's keys are added. A unique tag that refuses a key
// makes the whole change roll back across the tags already changed. The
// changes stay in the node buffers, under index locks that are kept: the
// store writes them when the record is written (d4write.cc).
#include <cassert>
#include <string>
#include <vector>

#include "t4tag.h"

namespace {

// One tag's view of the record before and after the change.
struct KEY4CHANGE {
  TAG4 *tag;
  bool old_in, new_in;  // the record passes the filter
  std::string old_key, new_key;
};

const unsigned char *bytes(const std::string &s) {
  return reinterpret_cast<const unsigned char *>(s.data());
}

// Takes the index locks unless they are held.
int lock_indexes(DATA4 *data) {
  if (d4lock_test_index(data)) return 0;
  int rc = d4lock_index(data);
  assert(rc != 0 || d4lock_test_index(data) > 0);
  return rc;
}

// Puts back the record's old keys in the tags changed so far, newest first.
void roll_back(std::vector<KEY4CHANGE> &done, long rec) {
  for (auto c = done.rbegin(); c != done.rend(); ++c) {
    if (c->new_in) t4remove(c->tag, bytes(c->new_key), rec);
    if (c->old_in) t4add(c->tag, bytes(c->old_key), rec);
  }
}

}  // namespace

int d4write_keys(DATA4 *data, long rec) {
  CODE4 *c4 = data->code_base;
  if (c4->error_code < 0) return -1;
  if (rec < 1) return 0;
  if (d4tag_next(data, nullptr) == nullptr) {
    data->rec_num_old = -1;
    return 0;
  }
  data->bof_flag = data->eof_flag = 0;
  // The record's lock comes before the index locks (rule 3 of file4lock.cc).
  int rc = d4lock(data, rec);
  if (rc != 0) {
    data->rec_num_old = -1;
    return rc;
  }
  assert(d4lock_test(data, rec) > 0);
  bool have_old = data->rec_num_old == rec;
  if (!have_old) {
    rc = d4read(data, rec, data->record_old);
    if (rc < 0) {
      data->rec_num_old = -1;
      return -1;
    }
    have_old = rc == 0;
    if (have_old) data->rec_num_old = rec;
  }

  std::vector<KEY4CHANGE> done;
  int result = 0;
  for (TAG4 *tag = d4tag_next(data, nullptr); tag != nullptr; tag = d4tag_next(data, tag)) {
    KEY4CHANGE c{tag, false, false, {}, {}};
    if (t4expr_entry(tag, &c.new_in, &c.new_key) < 0) {
      result = -1;
      break;
    }
    if (have_old) {
      std::swap(data->record, data->record_old);
      int r = t4expr_entry(tag, &c.old_in, &c.old_key);
      std::swap(data->record, data->record_old);
      if (r < 0) {
        result = -1;
        break;
      }
    }
    if (c.old_in == c.new_in && (!c.new_in || c.old_key == c.new_key)) continue;
    rc = lock_indexes(data);
    if (rc != 0) {
      result = rc;
      break;
    }
    if (c.old_in && t4remove(tag, bytes(c.old_key), rec) < 0) {
      result = -1;
      break;
    }
    if (c.new_in) {
      rc = t4add(tag, bytes(c.new_key), rec);
      if (rc == r4unique || rc == e4unique) {
        int saved = e4set(c4, 0);
        if (c.old_in) t4add(tag, bytes(c.old_key), rec);
        roll_back(done, rec);
        e4set(c4, saved);
        result = rc;
        break;
      }
      if (rc < 0) {
        result = -1;
        break;
      }
      if (rc == r4unique_continue) c.new_in = false;
    }
    done.push_back(c);
  }
  return result;
}

int d4append_keys(DATA4 *data) {
  CODE4 *c4 = data->code_base;
  if (c4->error_code < 0) return -1;
  if (d4tag_next(data, nullptr) == nullptr) return 0;
  assert(d4lock_test_append(data) > 0);
  long rec = data->rec_num;
  int rc = lock_indexes(data);
  if (rc != 0) return rc;
  std::vector<TAG4 *> added;
  for (TAG4 *tag = d4tag_next(data, nullptr); tag != nullptr; tag = d4tag_next(data, tag)) {
    rc = t4add_calc(tag, rec);
    if (rc < 0 || rc == r4unique) {
      int saved = e4set(c4, 0);
      for (auto t = added.rbegin(); t != added.rend(); ++t) t4remove_calc(*t, rec);
      e4set(c4, saved);
      return rc;
    }
    if (rc == 0) added.push_back(tag);
  }
  return c4->error_code < 0 ? -1 : 0;
}
