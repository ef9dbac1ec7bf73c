// Building index files in one pass from the records: creating a compound
// index from a tag list (i4create), rebuilding every tag of an open index
// (i4reindex, d4reindex). Each tag's keys go through the sorter and are
// written bottom-up: leaves are filled in key order and written as they
// fill, each written node hands its last key to the level above, and a
// level is written when it is full. The file is written sequentially; the
// right-sibling pointers of nodes that were followed by nodes of other
// levels are corrected at the end. The tags' sorts share one work file.
#include <algorithm>
#include <cassert>
#include <cctype>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "sort4.h"
#include "t4tag.h"

namespace {

constexpr int i4max_source_len = 255;  // an expression source with its zero byte
constexpr int i4tag_name_len = 10;
// Least size of the buffers through which a build reads the table and
// writes the index: every record is read once per tag, so few large reads
// matter more than the engine's usual sequential buffer size.
constexpr unsigned i4build_buffer_size = 65536;

// One level of the tree being written: the node being filled and the
// positions of the nodes already written on it, in order.
struct LEVEL {
  unsigned char node[x4node_size];
  int n = 0;
  std::vector<long> written;
};

struct BUILD {
  INDEX4 *index;
  CODE4 *c4;
  FILE4SEQ_WRITE seq;
  std::vector<char> seq_buffer;
  long position;             // where the next node goes
  long rec_count;
  int smallest_capacity = 0; // fewest branch entries per node over the tags
  // The tag being written.
  TAG4 *tag = nullptr;
  int key_len = 0;
  unsigned char pad = ' ';
  int capacity = 0;          // branch entries per node of this tag's tree
  X4LAYOUT layout;
  std::vector<X4ENTRY> leaf; // keys of the leaf being filled
  int leaf_space = 0;        // bytes they take
  std::vector<LEVEL> levels; // [0] the leaves
  std::string previous;      // last key taken, for unique tags
  bool any = false;
  FILE4 work{};              // the sorts' work file, shared by the tags

  BUILD() { work.hand = -1; }
  ~BUILD() {
    if (work.hand >= 0) file4close(&work);
  }
};

const unsigned char *bytes_of(const std::string &s) {
  return reinterpret_cast<const unsigned char *>(s.data());
}

void upper_name(char *out, const char *name) {
  int n = 0;
  for (; name != nullptr && n < i4tag_name_len && name[n] != 0; n++)
    out[n] = char(toupper(static_cast<unsigned char>(name[n])));
  out[n] = 0;
}

// Writes the node of a level at the next position. The right sibling is
// provisionally the position after it (-1 for the last node of a level).
long write_node(BUILD *b, int level, int attribute, bool last) {
  LEVEL &l = b->levels[size_t(level)];
  long pos = b->position;
  b->position += x4node_size;
  x4set_attribute(l.node, attribute);
  x4set_left(l.node, l.written.empty() ? -1 : int32_t(l.written.back()));
  x4set_right(l.node, last ? -1 : int32_t(pos + x4node_size));
  if (level > 0) x4set_num_keys(l.node, l.n);
  l.written.push_back(pos);
  if (file4seq_write(&b->seq, l.node, x4node_size) < 0) return -1;
  return pos;
}

LEVEL &level_at(BUILD *b, int level) {
  if (size_t(level) >= b->levels.size()) {
    b->levels.emplace_back();
    memset(b->levels.back().node, 0, x4node_size);
  }
  return b->levels[size_t(level)];
}

// Adds (key, recno, child) to a branch level, writing the node when full.
int branch_add(BUILD *b, int level, const unsigned char *key, uint32_t recno, long child) {
  LEVEL &l = level_at(b, level);
  x4branch_set(l.node, b->key_len, l.n++, key, recno & b->layout.rec_mask, uint32_t(child));
  if (l.n < b->capacity) return 0;
  long pos = write_node(b, level, x4branch, false);
  if (pos < 0) return -1;
  unsigned char last_key[x4max_key_len];
  memcpy(last_key, x4branch_key(l.node, b->key_len, l.n - 1), size_t(b->key_len));
  uint32_t last_recno = x4branch_recno(l.node, b->key_len, l.n - 1);
  memset(l.node, 0, x4node_size);
  l.n = 0;
  return branch_add(b, level + 1, last_key, last_recno, pos);
}

int leaf_write(BUILD *b, int attribute, bool last) {
  LEVEL &l = level_at(b, 0);
  memset(l.node, 0, x4node_size);
  if (!x4leaf_encode(l.node, b->key_len, b->pad, b->layout, b->leaf))
    return e4describe(b->c4, e4index, "Creating Tag", b->tag->alias, nullptr);
  return int(write_node(b, 0, attribute, last) < 0 ? -1 : 0);
}

// Bytes a key takes in the current leaf after the key before it.
int leaf_cost(const BUILD *b, const unsigned char *key) {
  int trail = x4trail_count(key, b->key_len, b->pad);
  int dup = b->leaf.empty()
                ? 0
                : x4dup_count(bytes_of(b->leaf.back().key), key, b->key_len, b->pad);
  return b->layout.bytes + b->key_len - dup - trail;
}

int leaf_add(BUILD *b, const unsigned char *key, long recno) {
  int cost = leaf_cost(b, key);
  if (x4leaf_usable - b->leaf_space < cost) {
    if (leaf_write(b, x4leaf, false) < 0) return -1;
    const X4ENTRY &last = b->leaf.back();
    std::string last_key = last.key;
    uint32_t last_recno = last.recno;
    b->leaf.clear();
    b->leaf_space = 0;
    if (branch_add(b, 1, bytes_of(last_key), last_recno, b->levels[0].written.back()) < 0)
      return -1;
    cost = leaf_cost(b, key);
  }
  b->leaf.push_back({std::string(reinterpret_cast<const char *>(key), size_t(b->key_len)),
                     uint32_t(recno), 0});
  b->leaf_space += cost;
  return 0;
}

// Writes what is left on every level; the top node becomes the root.
long tree_finish(BUILD *b) {
  level_at(b, 0);
  int top = int(b->levels.size()) - 1;
  if (top == 0) return leaf_write(b, x4root_leaf, true) < 0 ? -1 : b->levels[0].written.back();
  if (leaf_write(b, x4leaf, true) < 0) return -1;
  const X4ENTRY &last = b->leaf.back();
  std::string key = last.key;
  uint32_t recno = last.recno;
  long child = b->levels[0].written.back();
  for (int level = 1; level <= top; level++) {
    LEVEL &l = b->levels[size_t(level)];
    x4branch_set(l.node, b->key_len, l.n++, bytes_of(key), recno & b->layout.rec_mask,
                 uint32_t(child));
    child = write_node(b, level, level == top ? x4root_branch : x4branch, true);
    if (child < 0) return -1;
    key.assign(reinterpret_cast<const char *>(x4branch_key(l.node, b->key_len, l.n - 1)),
               size_t(b->key_len));
    recno = x4branch_recno(l.node, b->key_len, l.n - 1);
  }
  return child;
}

// Corrects the right pointers that the provisional guess got wrong.
int fix_siblings(BUILD *b) {
  for (const LEVEL &l : b->levels)
    for (size_t i = 0; i + 1 < l.written.size(); i++) {
      if (l.written[i] + x4node_size == l.written[i + 1]) continue;
      unsigned char right[4];
      x4put32(right, uint32_t(l.written[i + 1]));
      if (file4write(&b->index->file, l.written[i] + x4node_right, right, 4) < 0) return -1;
    }
  return 0;
}

void tree_start(BUILD *b, TAG4 *tag, int key_len, unsigned char pad, long layout_count) {
  b->tag = tag;
  b->key_len = key_len;
  b->pad = pad;
  // Every tree gets the branch capacity of the index's longest key; the
  // tag directory's own is the bound when its names are the longer keys.
  b->capacity = std::min(b->smallest_capacity, x4branch_capacity(key_len));
  b->layout = x4build_layout(key_len, layout_count);
  b->leaf.clear();
  b->leaf_space = 0;
  b->levels.clear();
  b->previous.clear();
  b->any = false;
}

// Takes the sorted entries into the tree. Returns the root position, or
// -r4unique when a unique tag with code r4unique meets a duplicate, or -1.
long tree_write(BUILD *b, SORT4 *sort) {
  TAG4 *tag = b->tag;
  for (;;) {
    long recno;
    void *key;
    int rc = sort4get(sort, &recno, &key, nullptr);
    if (rc < 0) return -1;
    if (rc == 1) break;
    if (tag->unique_error != 0 && b->any &&
        memcmp(b->previous.data(), key, size_t(b->key_len)) == 0) {
      if (tag->unique_error == e4unique) {
        e4describe(b->c4, e4unique, "Creating Tag", tag->alias, nullptr);
        return -1;
      }
      if (tag->unique_error == r4unique) return -r4unique;
      continue;
    }
    b->previous.assign(static_cast<const char *>(key), size_t(b->key_len));
    b->any = true;
    if (leaf_add(b, static_cast<const unsigned char *>(key), recno) < 0) return -1;
  }
  return tree_finish(b);
}

// Puts the keys of every record that passes the tag's filter into the sort.
int supply_keys(BUILD *b, TAG4 *tag, SORT4 *sort) {
  DATA4 *data = b->index->data;
  CODE4 *c4 = b->c4;
  unsigned size = c4->seq_buffer_size < i4build_buffer_size ? i4build_buffer_size : c4->seq_buffer_size;
  std::vector<char> buffer(size);
  FILE4SEQ_READ seq;
  file4seq_read_init(&seq, &data->file, d4record_position(data, 1), buffer.data(), size);
  for (long rec = 1; rec <= b->rec_count; rec++) {
    if (file4seq_read_all(&seq, data->record, unsigned(data->record_width)) < 0) return -1;
    data->rec_num = rec;
    for (int i = 0; i < data->n_fields_memo; i++) f4memo_reset(data->fields_memo[i].field);
    if (tag->filter != nullptr) {
      int passes = expr4true(tag->filter);
      if (passes < 0) return -1;
      if (!passes) continue;
    }
    tag->has_keys = 1;
    char *key;
    if (expr4key(tag->expr, &key) < 0) return -1;
    if (sort4put(sort, rec, key, nullptr) < 0) return -1;
  }
  return 0;
}

// Sorts and writes one tag; its root, -r4unique or -1.
long build_tag(BUILD *b, TAG4 *tag) {
  SORT4 sort;
  if (sort4init(&sort, b->c4, tag->header.key_len, 0) < 0) return -1;
  sort4share_file(&sort, &b->work);
  tree_start(b, tag, tag->header.key_len, tag->pad, b->rec_count);
  long root = -1;
  if (supply_keys(b, tag, &sort) == 0) root = tree_write(b, &sort);
  if (sort4free(&sort) < 0 && root >= 0) root = -1;
  if (root >= 0 && (file4seq_write_flush(&b->seq) < 0 || fix_siblings(b) < 0)) root = -1;
  return root;
}

// The tag directory: the tag names in name order, each with the position
// of its header as record number.
long build_directory(BUILD *b) {
  INDEX4 *index = b->index;
  SORT4 sort;
  if (sort4init(&sort, b->c4, i4tag_name_len, 0) < 0) return -1;
  long count = long(index->tags.size());
  for (long n = 1; n <= count; n++) {
    char name[i4tag_name_len];
    memset(name, ' ', i4tag_name_len);
    memcpy(name, index->tags[size_t(n - 1)]->alias, strlen(index->tags[size_t(n - 1)]->alias));
    if (sort4put(&sort, n * x4tag_header_size, name, nullptr) < 0) {
      sort4free(&sort);
      return -1;
    }
  }
  // Header positions may need more record bits than the record count.
  long largest = count * x4tag_header_size > b->rec_count ? count * x4tag_header_size : b->rec_count;
  tree_start(b, index->header_tag, i4tag_name_len, ' ', largest);
  long root = tree_write(b, &sort);
  if (sort4free(&sort) < 0 && root >= 0) root = -1;
  if (root >= 0 && (file4seq_write_flush(&b->seq) < 0 || fix_siblings(b) < 0)) root = -1;
  return root;
}

// Takes the key length, type and pad byte from the tag's key expression.
int tag_prepare(TAG4 *tag) {
  if (t4flush_blocks(tag) < 0) return -1;
  int key_len = expr4key_len(tag->expr);
  if (key_len < 1 || key_len > x4max_key_len)
    return e4describe(tag->code_base, e4index, "Creating Tag", tag->alias, nullptr);
  tag->header.key_len = uint16_t(key_len);
  tag->header.free_list = 0;
  return t4set_key_type(tag, expr4type(tag->expr));
}

const char *source_or_empty(const EXPR4 *expr) { return expr ? expr4source(expr) : ""; }

int write_headers(BUILD *b, bool compound) {
  INDEX4 *index = b->index;
  FILE4SEQ_WRITE seq;
  file4seq_write_init(&seq, &index->file, 0, b->seq_buffer.data(), unsigned(b->seq_buffer.size()));
  unsigned char image[x4tag_header_size];
  if (compound) {
    T4HEADER &h = index->header_tag->header;
    x4header_image(&h, "", "", image);
    if (file4seq_write(&seq, image, x4tag_header_size) < 0) return -1;
  }
  for (TAG4 *tag : index->tags) {
    x4header_image(&tag->header, source_or_empty(tag->expr), source_or_empty(tag->filter), image);
    if (file4seq_write(&seq, image, x4tag_header_size) < 0) return -1;
  }
  return file4seq_write_flush(&seq);
}

// Rebuilds every tag.
// REQUIRES: the index is locked (rule 2 of file4lock.cc).
int reindex_locked(INDEX4 *index) {
  assert(i4locked(index));
  CODE4 *c4 = index->code_base;
  DATA4 *data = index->data;
  bool compound = (index->header_tag->header.type_code & x4compound) != 0;
  if (!compound && index->tags.size() > 1)
    return e4describe(c4, e4index, "Corrupt IDX FoxPro index file", index->file.name, nullptr);
  BUILD b;
  b.smallest_capacity = x4branch_capacity(1);
  for (TAG4 *tag : index->tags) {
    if (tag_prepare(tag) < 0) return -1;
    b.smallest_capacity = std::min(b.smallest_capacity, x4branch_capacity(tag->header.key_len));
  }
  if (compound && t4flush_blocks(index->header_tag) < 0) return -1;

  b.index = index;
  b.c4 = c4;
  b.rec_count = d4reccount(data);
  if (b.rec_count < 0) return -1;
  b.seq_buffer.assign(c4->seq_buffer_size < i4build_buffer_size ? i4build_buffer_size : c4->seq_buffer_size, 0);
  long first_node = compound ? long(index->tags.size() + 1) * x4tag_header_size : x4tag_header_size;
  b.position = first_node;
  file4seq_write_init(&b.seq, &index->file, first_node, b.seq_buffer.data(),
                      unsigned(b.seq_buffer.size()));

  T4HEADER &head = index->header_tag->header;
  if (!index->file.is_exclusive) head.version = index->version_old + 1;
  head.free_list = 0;
  for (size_t n = 0; n < index->tags.size(); n++)
    index->tags[n]->header_offset = compound ? long(n + 1) * x4tag_header_size : 0;

  if (compound) {
    long root = build_directory(&b);
    if (root < 0) return -1;
    head.root = int32_t(root);
  }
  for (TAG4 *tag : index->tags) {
    long root = build_tag(&b, tag);
    if (root == -r4unique) return r4unique;
    if (root < 0) return -1;
    tag->header.root = int32_t(root);
    tag->root_write = 0;
  }
  if (file4seq_write_flush(&b.seq) < 0) return -1;
  if (write_headers(&b, compound) < 0) return -1;
  index->version_old = head.version;
  index->file_len = b.position;
  return file4len_set(&index->file, b.position) < 0 ? -1 : 0;
}

// Keeps the table's current record (the build moves through every record).
struct RECORD_KEEPER {
  DATA4 *data;
  std::string record;
  long rec_num;
  explicit RECORD_KEEPER(DATA4 *d)
      : data(d), record(d->record, size_t(d->record_width)), rec_num(d->rec_num) {}
  ~RECORD_KEEPER() {
    memcpy(data->record, record.data(), record.size());
    data->rec_num = rec_num;
    for (int i = 0; i < data->n_fields_memo; i++) f4memo_reset(data->fields_memo[i].field);
  }
};

// Suspends the block cache for a build and restarts it afterwards.
struct CACHE_PAUSE {
  CODE4 *c4;
  bool running;
  explicit CACHE_PAUSE(CODE4 *c) : c4(c), running(c->opt != nullptr) {
    if (running) d4opt_suspend(c4);
  }
  ~CACHE_PAUSE() {
    if (running) d4opt_start(c4);
  }
};

TAG4 *new_tag(INDEX4 *index, const char *name) {
  TAG4 *tag = new (std::nothrow) TAG4();
  if (tag == nullptr) {
    e4(index->code_base, e4memory, "i4create()");
    return nullptr;
  }
  tag->index = index;
  tag->code_base = index->code_base;
  upper_name(tag->alias, name);
  return tag;
}

// Parses a key or filter source for a new tag; null after an error.
EXPR4 *parse_source(INDEX4 *index, const char *source) {
  CODE4 *c4 = index->code_base;
  if (strlen(source) + 1 > size_t(i4max_source_len)) {
    e4describe(c4, e4index, "expression source length > max allowable chars for index",
               nullptr, nullptr);
    return nullptr;
  }
  return expr4parse(index->data, source);
}

// Makes a tag from one row of the tag list.
TAG4 *tag_from_info(INDEX4 *index, const TAG4INFO &info) {
  TAG4 *tag = new_tag(index, info.name);
  if (tag == nullptr) return nullptr;
  T4HEADER &h = tag->header;
  h.type_code = x4compact | x4compound;
  if (info.unique != 0) h.type_code |= x4unique;
  tag->unique_error = info.unique;
  h.descending = info.descending ? 1 : 0;
  tag->expr = parse_source(index, info.expression);
  if (tag->expr == nullptr) {
    t4free(tag);
    return nullptr;
  }
  if (info.filter != nullptr && info.filter[0] != 0) {
    h.type_code |= x4has_filter;
    tag->filter = parse_source(index, info.filter);
    if (tag->filter == nullptr) {
      t4free(tag);
      return nullptr;
    }
  }
  h.key_len = uint16_t(expr4key_len(tag->expr));
  if (t4set_key_type(tag, expr4type(tag->expr)) < 0) {
    t4free(tag);
    return nullptr;
  }
  return tag;
}

void free_new_index(INDEX4 *index) {
  if (index->header_tag != nullptr) t4free(index->header_tag);
  for (TAG4 *tag : index->tags) t4free(tag);
  if (index->file.hand >= 0) file4close(&index->file);
  delete index;
}

// Makes the new index object with its file, tag directory and tags.
INDEX4 *index_new(DATA4 *data, const char *file_name, const TAG4INFO *tags) {
  CODE4 *c4 = data->code_base;
  INDEX4 *index = new (std::nothrow) INDEX4();
  if (index == nullptr) {
    e4(c4, e4memory, "i4create()");
    return nullptr;
  }
  index->data = data;
  index->code_base = c4;
  index->file.hand = -1;
  if (file4create(&index->file, c4, file_name, 1) != 0) {
    delete index;
    return nullptr;
  }
  char base[u4name_max + 1];
  u4name_piece(base, sizeof base, file_name, 0, 0);
  upper_name(index->alias, base);
  index->header_tag = new_tag(index, base);
  if (index->header_tag == nullptr) {
    free_new_index(index);
    return nullptr;
  }
  T4HEADER &h = index->header_tag->header;
  h.type_code = x4compact | x4compound | x4tag_directory;
  h.key_len = i4tag_name_len;
  t4set_key_type(index->header_tag, 'C');
  for (const TAG4INFO *info = tags; info->name != nullptr; info++) {
    TAG4 *tag = tag_from_info(index, *info);
    if (tag == nullptr) {
      free_new_index(index);
      return nullptr;
    }
    index->tags.push_back(tag);
  }
  return index;
}

int set_production_flag(DATA4 *data) {
  unsigned char flag = 1;
  data->has_mdx = 1;
  return file4write(&data->file, d4head_production, &flag, 1);
}

}  // namespace

int i4reindex(INDEX4 *index) {
  CODE4 *c4 = index->code_base;
  if (c4->error_code < 0) return -1;
  DATA4 *data = index->data;
  if (data->rec_num > 0 && d4update_record(data, 0) < 0) return -1;
  CACHE_PAUSE pause(c4);
  bool was_locked = i4locked(index);
  int rc = i4lock(index);
  if (rc != 0) return rc;
  {
    RECORD_KEEPER keep(data);
    rc = reindex_locked(index);
  }
  if (rc < 0) i4drop_blocks(index);
  if (!was_locked && i4unlock(index) < 0 && rc == 0) rc = -1;
  return rc;
}

INDEX4 *i4create(DATA4 *data, const char *name, const TAG4INFO *tags) {
  CODE4 *c4 = data->code_base;
  if (c4->error_code < 0) return nullptr;
  CACHE_PAUSE pause(c4);
  bool had_file_lock = d4lock_test_file(data) != 0;
  if (d4lock_file(data) != 0) return nullptr;
  char file_name[u4name_max + 1];
  u4ncpy(file_name, name != nullptr ? name : data->file.name, sizeof file_name);
  u4name_ext(file_name, sizeof file_name, "cdx", name == nullptr);
  INDEX4 *index = index_new(data, file_name, tags);
  if (index == nullptr) {
    if (!had_file_lock) d4unlock_file(data);
    return nullptr;
  }
  l4add(&data->indexes, index);
  int rc = i4reindex(index);
  if (rc == r4unique || rc < 0) {
    c4->error_code = r4unique;
    i4close(index);
    if (!had_file_lock) d4unlock_file(data);
    return nullptr;
  }
  if (name == nullptr && set_production_flag(data) < 0) {
    i4close(index);
    return nullptr;
  }
  if (!had_file_lock) d4unlock_file(data);
  file4optimize(&index->file, c4->optimize, opt4index);
  return index;
}

int d4reindex(DATA4 *data) {
  CODE4 *c4 = data->code_base;
  if (c4->error_code < 0) return -1;
  CACHE_PAUSE pause(c4);
  bool had_file_lock = d4lock_test_file(data) != 0;
  int rc = d4lock_file(data);
  if (rc != 0) return rc;
  rc = d4lock_index(data);
  for (void *on = l4first(&data->indexes); rc == 0 && on; on = l4next(&data->indexes, on))
    rc = i4reindex(static_cast<INDEX4 *>(on));
  if (!had_file_lock && d4unlock_file(data) < 0 && rc == 0) rc = -1;
  if (d4unlock_index(data) < 0 && rc == 0) rc = -1;
  return rc;
}
