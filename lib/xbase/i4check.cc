// The index checker: walks every node of every tag straight from the file
// and verifies the structure (attributes, key counts, free bytes, sibling
// links both ways, branch entries equal to the last entry of their child,
// ascending (key, record number) order, record numbers within the table),
// then compares each tag with the table: every record that passes the
// filter must appear exactly once, with the key its expression gives. A reader
// makes the same comparison for the entry it stands on (d4tag_agrees): a
// store killed between its record and its keys leaves entries that no
// longer belong to their records, which only such a comparison finds.
#include <algorithm>
#include <cstdarg>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "t4tag.h"

namespace {

struct CHECK4 {
  TAG4 *tag;
  FILE *out;
  int faults = 0;
  long rec_count = -1;                  // -1: record numbers are not records
  int leaf_depth = -1;
  std::set<long> seen;                  // nodes visited
  std::map<int, std::vector<std::pair<long, std::pair<long, long>>>> levels;  // pos, (left, right)
  std::vector<X4ENTRY> keys;            // every leaf entry in tree order

  void fault(long node, const char *format, ...) {
    va_list args;
    va_start(args, format);
    fprintf(out, "%s tag %s", tag->index->file.name, tag->alias[0] ? tag->alias : "(directory)");
    if (node >= 0) fprintf(out, " node %ld", node);
    fprintf(out, ": ");
    vfprintf(out, format, args);
    fprintf(out, "\n");
    va_end(args);
    faults++;
  }
};

bool entry_less(const X4ENTRY &a, const X4ENTRY &b) {
  if (a.key != b.key) return a.key < b.key;  // std::string compares as unsigned char
  return a.recno < b.recno;
}

std::string printable(const std::string &key) {
  std::string s;
  for (unsigned char c : key) {
    if (c >= 0x20 && c < 0x7F) {
      s += char(c);
    } else {
      char hex[5];
      snprintf(hex, sizeof hex, "\\x%02X", c);
      s += hex;
    }
  }
  return s;
}

// Checks the subtree at position; *last receives its last entry.
bool walk(CHECK4 &ck, long position, int depth, bool is_root, X4ENTRY *last) {
  TAG4 *tag = ck.tag;
  int key_len = tag->header.key_len;
  if (position <= 0 || position % x4node_size != 0) {
    ck.fault(position, "bad node position");
    return false;
  }
  if (!ck.seen.insert(position).second) {
    ck.fault(position, "node reached twice");
    return false;
  }
  unsigned char node[x4node_size];
  if (file4read(&tag->index->file, position, node, x4node_size) != x4node_size) {
    ck.fault(position, "node beyond the end of the file");
    return false;
  }
  int attribute = x4attribute(node);
  bool leaf = attribute >= x4leaf;
  int expected = (leaf ? x4leaf : x4branch) + (is_root ? 1 : 0);
  if (attribute != expected) ck.fault(position, "attribute %d, expected %d", attribute, expected);
  ck.levels[depth].push_back({position, {x4left(node), x4right(node)}});
  if (is_root && (x4left(node) != -1 || x4right(node) != -1))
    ck.fault(position, "root has siblings");

  std::vector<X4ENTRY> entries;
  int n = x4num_keys(node);
  if (leaf) {
    if (ck.leaf_depth < 0) ck.leaf_depth = depth;
    if (depth != ck.leaf_depth) ck.fault(position, "leaf at depth %d, others at %d", depth, ck.leaf_depth);
    X4LAYOUT layout;
    if (n > 0 && !x4layout_get(node, &layout)) {
      ck.fault(position, "leaf layout is inconsistent");
      return false;
    }
    if (!x4leaf_valid(node, key_len) || !x4leaf_decode(node, key_len, tag->pad, &entries)) {
      ck.fault(position, "leaf entries do not fit the node");
      return false;
    }
    if (n > 0) {
      // Builders may choose duplicate counts differently; the free count
      // must agree with what the entries actually store.
      int stored = 0;
      for (int i = 0; i < n; i++) {
        X4FIELDS f = x4leaf_fields(node, layout, i);
        stored += layout.bytes + key_len - f.dup - f.trail;
      }
      if (x4leaf_free(node) != x4leaf_usable - stored)
        ck.fault(position, "free bytes %d, expected %d", x4leaf_free(node), x4leaf_usable - stored);
    }
  } else {
    if (n < 1 || n > x4branch_capacity(key_len)) {
      ck.fault(position, "branch with %d keys", n);
      return false;
    }
    x4branch_decode(node, key_len, &entries);
  }
  if (n == 0 && !is_root) ck.fault(position, "node without keys");
  for (int i = 0; i < n; i++) {
    const X4ENTRY &e = entries[size_t(i)];
    if (i > 0 && !entry_less(entries[size_t(i) - 1], e))
      ck.fault(position, "key %d out of order", i);
    if (leaf) {
      if (!ck.keys.empty() && !entry_less(ck.keys.back(), e))
        ck.fault(position, "key %d not above the previous leaf's last key", i);
      if (ck.rec_count >= 0 && (e.recno < 1 || long(e.recno) > ck.rec_count))
        ck.fault(position, "record number %lu outside the table", static_cast<unsigned long>(e.recno));
      ck.keys.push_back(e);
      continue;
    }
    X4ENTRY child_last;
    if (!walk(ck, long(e.child), depth + 1, false, &child_last)) continue;
    if (child_last.key != e.key || child_last.recno != e.recno)
      ck.fault(position, "entry %d (%s, %lu) differs from its child's last (%s, %lu)", i,
               printable(e.key).c_str(), static_cast<unsigned long>(e.recno),
               printable(child_last.key).c_str(), static_cast<unsigned long>(child_last.recno));
  }
  if (n > 0) *last = entries.back();
  return n > 0;
}

void check_siblings(CHECK4 &ck) {
  for (auto &[depth, nodes] : ck.levels) {
    for (size_t i = 0; i < nodes.size(); i++) {
      long want_left = i == 0 ? -1 : nodes[i - 1].first;
      long want_right = i + 1 == nodes.size() ? -1 : nodes[i + 1].first;
      if (nodes[i].second.first != want_left)
        ck.fault(nodes[i].first, "left sibling %ld, expected %ld", nodes[i].second.first, want_left);
      if (nodes[i].second.second != want_right)
        ck.fault(nodes[i].first, "right sibling %ld, expected %ld", nodes[i].second.second, want_right);
    }
  }
}

// A unique tag holds each key of the records passing its filter once, for
// one of the records that have it (duplicates are refused or dropped).
void check_unique(CHECK4 &ck, const std::vector<X4ENTRY> &expected,
                  const std::vector<X4ENTRY> &have) {
  std::map<std::string, std::set<uint32_t>> records;
  for (const X4ENTRY &e : expected) records[e.key].insert(e.recno);
  std::map<std::string, int> seen;
  for (const X4ENTRY &e : have) {
    auto it = records.find(e.key);
    if (it == records.end() || it->second.count(e.recno) == 0)
      ck.fault(-1, "entry for record %lu with key %s matches no record",
               static_cast<unsigned long>(e.recno), printable(e.key).c_str());
    else if (++seen[e.key] == 2)
      ck.fault(-1, "key %s appears more than once in a unique tag", printable(e.key).c_str());
  }
  for (const auto &[key, recs] : records)
    if (seen.count(key) == 0)
      ck.fault(-1, "record %lu missing (key %s)", static_cast<unsigned long>(*recs.begin()),
               printable(key).c_str());
}

// Every record passing the filter exactly once, with its key.
void check_table(CHECK4 &ck) {
  TAG4 *tag = ck.tag;
  DATA4 *data = tag->index->data;
  std::vector<X4ENTRY> expected;
  for (long rec = 1; rec <= ck.rec_count; rec++) {
    if (d4go(data, rec) != 0) {
      ck.fault(-1, "record %ld cannot be read", rec);
      return;
    }
    X4ENTRY e;
    bool in;
    if (t4expr_entry(tag, &in, &e.key) < 0) return;
    if (!in) continue;
    e.recno = uint32_t(rec);
    expected.push_back(e);
  }
  std::sort(expected.begin(), expected.end(), entry_less);
  std::vector<X4ENTRY> have = ck.keys;
  std::sort(have.begin(), have.end(), entry_less);
  if (tag->header.type_code & x4unique) {
    check_unique(ck, expected, have);
    return;
  }
  size_t i = 0, j = 0;
  while (i < expected.size() || j < have.size()) {
    if (j == have.size() || (i < expected.size() && entry_less(expected[i], have[j]))) {
      ck.fault(-1, "record %lu missing (key %s)", static_cast<unsigned long>(expected[i].recno),
               printable(expected[i].key).c_str());
      i++;
    } else if (i == expected.size() || entry_less(have[j], expected[i])) {
      ck.fault(-1, "entry for record %lu with key %s matches no record",
               static_cast<unsigned long>(have[j].recno), printable(have[j].key).c_str());
      j++;
    } else {
      i++;
      j++;
    }
  }
}

int check_tag(TAG4 *tag, FILE *out, bool against_table) {
  CHECK4 ck;
  ck.tag = tag;
  ck.out = out;
  if (against_table) ck.rec_count = d4reccount(tag->index->data);
  long root = t4root(tag);
  X4ENTRY last;
  walk(ck, root, 0, true, &last);
  check_siblings(ck);
  if (against_table && ck.rec_count >= 0) check_table(ck);
  return ck.faults;
}

}  // namespace

int i4check(INDEX4 *index, FILE *out) {
  CODE4 *c4 = index->code_base;
  if (c4->error_code < 0) return -1;
  if (i4update(index) < 0) return -1;
  DATA4 *data = index->data;
  long rec = data->rec_num;
  int faults = 0;
  bool separate = index->tags.empty() || index->tags.front() != index->header_tag;
  if (separate) faults += check_tag(index->header_tag, out, false);
  for (TAG4 *tag : index->tags) faults += check_tag(tag, out, true);
  if (rec > 0) d4go(data, rec);
  return c4->error_code < 0 ? -1 : faults;
}

int d4tag_agrees(DATA4 *data) {
  CODE4 *c4 = data->code_base;
  if (c4->error_code < 0) return -1;
  TAG4 *tag = data->tag_selected;
  if (tag == nullptr || data->bof_flag || data->eof_flag) return 1;
  if (t4recno(tag) != data->rec_num) return 0;
  const unsigned char *stored = t4key_data(tag);
  if (stored == nullptr) return t4corrupt(tag);
  bool in;
  std::string key;
  if (t4expr_entry(tag, &in, &key) < 0) return -1;
  return in && memcmp(stored, key.data(), key.size()) == 0 ? 1 : 0;
}
