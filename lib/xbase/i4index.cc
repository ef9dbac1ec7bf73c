// Open index files: opening (reading the tag directory), closing, the index
// lock, writing changed nodes and headers back, noticing through the change
// counter that another process changed the file, and the free-node list.
#include <unistd.h>

#include <cassert>
#include <cctype>
#include <cstring>
#include <initializer_list>
#include <new>

#include "t4tag.h"
#include "undo4.h"

namespace {

// Every tag of the index, the header tag first when it is a separate one.
template <typename Visit>
int for_each_tag(INDEX4 *index, Visit visit) {
  int rc = 0;
  bool separate = index->tags.empty() || index->tags.front() != index->header_tag;
  if (index->header_tag != nullptr && separate && visit(index->header_tag) < 0) rc = -1;
  for (TAG4 *tag : index->tags)
    if (visit(tag) < 0) rc = -1;
  return rc;
}

void free_index(INDEX4 *index) {
  bool separate = index->tags.empty() || index->tags.front() != index->header_tag;
  if (separate) t4free(index->header_tag);
  for (TAG4 *tag : index->tags) t4free(tag);
  if (index->data != nullptr && l4seek(&index->data->indexes, index))
    l4remove(&index->data->indexes, index);
  if (index->file.hand >= 0) file4close(&index->file);
  delete index;
}

// Reads the tags named by the tag directory, in its (name) order.
int read_directory(INDEX4 *index) {
  TAG4 *dir = index->header_tag;
  int was_locked = index->file_locked;
  index->file_locked = 1;  // no change check while the directory is walked
  int rc = t4top(dir);
  while (rc == 0 && !t4eof(dir)) {
    char name[11];
    memcpy(name, t4key_data(dir), 10);
    name[10] = 0;
    TAG4 *tag = t4init(index, t4recno(dir), name);
    if (tag == nullptr) {
      rc = -1;
      break;
    }
    index->tags.push_back(tag);
    if (t4skip(dir, 1) != 1) break;
  }
  if (t4flush_blocks(dir) < 0) rc = -1;
  index->file_locked = was_locked;
  return index->code_base->error_code < 0 ? -1 : rc;
}

// True when the table's selected tag belongs to this index.
bool data_selected_in(INDEX4 *index) {
  TAG4 *selected = index->data->tag_selected;
  return selected != nullptr && selected->index == index;
}

}  // namespace

int i4locked(const INDEX4 *index) { return index->file_locked || index->file.is_exclusive; }

int i4read_only(const INDEX4 *index) { return index->file.is_read_only; }

int i4writers_excluded(const INDEX4 *index) {
  return i4locked(index) || index->lock_held || i4read_only(index);
}

int i4lock_test(INDEX4 *index) { return i4locked(index); }

INDEX4 *i4open(DATA4 *data, const char *name) {
  CODE4 *c4 = data->code_base;
  if (c4->error_code < 0) return nullptr;
  char file_name[u4name_max + 1];
  if (name != nullptr) {
    u4ncpy(file_name, name, sizeof file_name);
    u4name_ext(file_name, sizeof file_name, "cdx", 0);
  } else {
    u4ncpy(file_name, data->file.name, sizeof file_name);
    u4name_ext(file_name, sizeof file_name, "cdx", 1);
  }
  INDEX4 *index = new (std::nothrow) INDEX4();
  if (index == nullptr) {
    e4(c4, e4memory, "i4open()");
    return nullptr;
  }
  index->data = data;
  index->code_base = c4;
  index->file.hand = -1;
  if (file4open(&index->file, c4, file_name, 1) != 0) {
    delete index;
    return nullptr;
  }
  l4add(&data->indexes, index);
  index->file_len = file4len(&index->file);
  if (name != nullptr) {
    char base[u4name_max + 1];
    u4name_piece(base, sizeof base, file_name, 0, 0);
    u4ncpy(index->alias, base, sizeof index->alias);
    for (char *p = index->alias; *p; p++) *p = char(toupper(static_cast<unsigned char>(*p)));
  }
  index->header_tag = t4init(index, 0, index->alias);
  if (index->header_tag == nullptr) {
    free_index(index);
    return nullptr;
  }
  const T4HEADER &h = index->header_tag->header;
  index->version_old = h.version;
  if (h.root <= 0 || h.type_code < x4compact) {
    e4describe(c4, e4index, index->file.name, nullptr, nullptr);
    free_index(index);
    return nullptr;
  }
  if (h.type_code & x4compound) {
    if (read_directory(index) < 0) {
      free_index(index);
      return nullptr;
    }
  } else {
    index->tags.push_back(index->header_tag);
  }
  // A tag directory's header where a tag belongs has no key expression.
  for (TAG4 *tag : index->tags)
    if (tag->expr == nullptr) {
      e4describe(c4, e4index, index->file.name, nullptr, nullptr);
      free_index(index);
      return nullptr;
    }
  file4optimize(&index->file, c4->optimize, opt4index);
  return index;
}

int i4close(INDEX4 *index) {
  if (index == nullptr) return -1;
  CODE4 *c4 = index->code_base;
  int rc = 0;
  if (c4->error_code >= 0) {
    DATA4 *data = index->data;
    if (data->rec_num > 0 && d4update_record(data, 0) < 0) rc = -1;
    // An exclusive file is never locked, so unlocking would not write it.
    if (i4update(index) < 0) rc = -1;
    if (i4unlock(index) < 0 && rc == 0) rc = -1;
  }
  if (data_selected_in(index)) index->data->tag_selected = nullptr;
  free_index(index);
  return rc < 0 ? rc : (c4->error_code < 0 ? c4->error_code : 0);
}

TAG4 *i4tag(INDEX4 *index, const char *name) {
  CODE4 *c4 = index->code_base;
  if (c4->error_code < 0) return nullptr;
  char wanted[11];
  int n = 0;
  for (; name != nullptr && n < 10 && name[n] != 0; n++)
    wanted[n] = char(toupper(static_cast<unsigned char>(name[n])));
  while (n > 0 && wanted[n - 1] == ' ') n--;
  wanted[n] = 0;
  for (TAG4 *tag : index->tags)
    if (strcmp(tag->alias, wanted) == 0) return tag;
  if (c4->tag_name_error) e4describe(c4, e4tag_name, name, nullptr, nullptr);
  return nullptr;
}

int i4update(INDEX4 *index) {
  CODE4 *c4 = index->code_base;
  if (c4->error_code < 0) return -1;
  if (!i4locked(index)) return 0;
  // Nodes past the end of the file go first: when the file cannot grow,
  // nothing inside it has been overwritten yet.
  std::vector<B4BLOCK *> &changed = index->changed;
  changed.clear();
  for_each_tag(index, [&changed](TAG4 *tag) {
    for (auto *list : {&tag->blocks, &tag->saved})
      for (B4BLOCK *b : *list)
        if (b->changed && b->file_block >= 0) changed.push_back(b);
    return 0;
  });
  for (bool past_end : {true, false})
    for (B4BLOCK *b : changed)
      if ((b->file_block >= index->lock_len) == past_end && b4flush(b) < 0) return -1;
  int rc = for_each_tag(index, [index](TAG4 *tag) {
    if (!tag->root_write) return 0;
    unsigned char root[4];
    x4put32(root, uint32_t(tag->header.root));
    if (file4write(&index->file, tag->header_offset + x4head_root, root, 4) < 0) return -1;
    tag->root_write = 0;
    return 0;
  });
  if (rc < 0) return -1;
  T4HEADER &h = index->header_tag->header;
  if (h.version != index->version_old) {
    // Nodes dropped while unlocked forget the root; take it from the file
    // rather than write 0 over it.
    if (t4root(index->header_tag) < 0) return -1;
    unsigned char head[x4head_first_size];
    x4header_put16(&h, head);
    if (index->head_known) undo4bytes(&index->file, 0, index->head_disk, x4head_first_size);
    if (file4write(&index->file, 0, head, x4head_first_size) < 0) return -1;
    memcpy(index->head_disk, head, x4head_first_size);
    index->head_known = 1;
    index->version_old = h.version;
  }
  return 0;
}

int i4flush(INDEX4 *index) {
  if (i4update(index) < 0) return -1;
  return file4flush(&index->file);
}

int i4lock(INDEX4 *index) {
  CODE4 *c4 = index->code_base;
  if (c4->error_code < 0) return -1;
  if (i4locked(index)) return 0;
  int rc = file4lock(&index->file, lock4append_offset, 1);
  if (rc != 0) return rc;
  // From here no other writer is at work: a node that fails its checks while
  // the change counter is followed below is damage, reported at once.
  index->lock_held = 1;
  // Whatever was read before the lock may be older than the last writer's
  // changes (rule 4 of file4lock.cc): cached blocks, nodes, roots and the file length.
  file4refresh(&index->file);
  long len = file4len(&index->file);
  if (len > 0 && i4version_check(index, 1, 1) < 0) {
    file4unlock(&index->file, lock4append_offset, 1);
    index->lock_held = 0;
    return -1;
  }
  index->file_len = len;
  index->lock_len = len;
  undo4length(&index->file, len);
  index->file_locked = 1;
  return 0;
}

int i4unlock(INDEX4 *index) {
  if (!index->file_locked) return 0;
  // Everything changed is written before the byte is released (rule 5).
  int rc = i4update(index);
  if (rc < 0) {
    // Changes that could not be written must never reach the file later,
    // when another process may have changed it meanwhile.
    for_each_tag(index, [](TAG4 *tag) {
      t4unload(tag);
      for (B4BLOCK *b : tag->saved) {
        b->changed = 0;
        b->file_block = -1;
      }
      tag->root_write = 0;
      return 0;
    });
  }
  if (file4unlock(&index->file, lock4append_offset, 1) < 0) rc = -1;
  index->file_locked = 0;
  index->lock_held = 0;
  return rc;
}

int i4drop_blocks(INDEX4 *index) {
  bool forget_roots = !i4locked(index);
  return for_each_tag(index, [forget_roots](TAG4 *tag) {
    if (forget_roots) tag->header.root = 0;
    return t4flush_blocks(tag);
  });
}

int i4discard(INDEX4 *index) {
  CODE4 *c4 = index->code_base;
  bool raise_counter = undo4overwrote(&index->file);
  for_each_tag(index, [](TAG4 *tag) {
    t4unload(tag);
    for (B4BLOCK *b : tag->saved) {
      b->changed = 0;
      b->file_block = -1;
      b->disk_pos = -1;
    }
    tag->root_write = 0;
    tag->header.root = 0;  // read again when next needed
    tag->has_keys = 0;
    return 0;
  });
  int saved = e4set(c4, 0);
  T4HEADER &h = index->header_tag->header;
  unsigned char head[x4head_first_size];
  index->head_known = 0;
  int rc = file4read_all(&index->file, 0, head, x4head_first_size);
  if (rc == 0) {
    x4header_get16(&h, head);
    index->version_old = h.version;
    memcpy(index->head_disk, head, x4head_first_size);
    index->head_known = 1;
    if (raise_counter) {
      i4changed(index);
      rc = i4update(index);
    }
  }
  long len = rc < 0 ? -1 : file4len(&index->file);
  if (len >= 0) index->file_len = len;
  if (saved != 0) e4set(c4, saved);
  return len < 0 ? -1 : 0;
}

// Readers notice a writer through the change counter (rule 6).
int i4version_check(INDEX4 *index, int keep_position, int take_new) {
  CODE4 *c4 = index->code_base;
  if (c4->error_code < 0 || i4locked(index) || i4read_only(index)) return 0;
  unsigned char head[x4head_first_size];
  if (pread(index->file.hand, head, x4head_first_size, 0) != x4head_first_size)
    return e4describe(c4, e4read, "Reading File", index->file.name, nullptr);
  memcpy(index->head_disk, head, x4head_first_size);
  index->head_known = 1;
  T4HEADER disk;
  x4header_get16(&disk, head);
  if (disk.version == index->version_old) return 0;
  T4HEADER &h = index->header_tag->header;
  if (take_new) {
    h.root = disk.root;
    h.free_list = disk.free_list;
    h.version = disk.version;
    index->version_old = disk.version;
  }
  TAG4 *selected = data_selected_in(index) ? index->data->tag_selected : nullptr;
  bool at_eof = false;
  std::string key;
  long recno = -1;
  if (keep_position && selected != nullptr && t4block(selected) != nullptr) {
    at_eof = t4eof(selected) && b4num_keys(t4block(selected)) > 0;
    const unsigned char *k = at_eof ? nullptr : t4key_data(selected);
    if (k != nullptr) {
      key.assign(reinterpret_cast<const char *>(k), size_t(t4key_len(selected)));
      recno = t4recno(selected);
    }
  }
  if (i4drop_blocks(index) < 0) return -1;
  if (at_eof) return t4go_eof(selected);
  if (!key.empty()) return t4go(selected, reinterpret_cast<const unsigned char *>(key.data()), recno) < 0 ? -1 : 0;
  return 0;
}

int i4is_production(INDEX4 *index) {
  DATA4 *data = index->data;
  if (!data->has_mdx) return 0;
  char mine[u4name_max + 1], table[u4name_max + 1];
  u4name_piece(mine, sizeof mine, index->file.name, 1, 0);
  u4name_piece(table, sizeof table, data->file.name, 1, 0);
  return strcmp(mine, table) == 0;
}

void i4changed(INDEX4 *index) {
  assert(i4locked(index));
  index->header_tag->header.version = index->version_old + 1;
}

namespace {

// Forgets any buffer that holds position: the node is no longer in use.
void forget_position(INDEX4 *index, long position) {
  for_each_tag(index, [position](TAG4 *tag) {
    for (B4BLOCK *b : tag->saved)
      if (b->file_block == position) {
        b->file_block = -1;
        b->changed = 0;
      }
    return 0;
  });
}

}  // namespace

int i4extend(INDEX4 *index) {
  assert(i4locked(index));
  T4HEADER &h = index->header_tag->header;
  if (h.free_list > 0) {
    long position = h.free_list;
    unsigned char next[4];
    bool usable = position % x4node_size == 0 && position >= x4node_size &&
                  position + x4node_size <= index->file_len &&
                  file4read(&index->file, position + x4free_next, next, 4) == 4;
    if (index->code_base->error_code < 0) return -1;
    if (usable) {
      h.free_list = int32_t(x4get32(next));
      forget_position(index, position);
      return int(position);
    }
    h.free_list = 0;
  }
  // Nodes start on a multiple of 512, even after a file was cut short.
  long position = (index->file_len + x4node_size - 1) / x4node_size * x4node_size;
  index->file_len = position + x4node_size;
  return int(position);
}

int i4shrink(INDEX4 *index, long position) {
  assert(i4locked(index));
  T4HEADER &h = index->header_tag->header;
  unsigned char link[4];
  x4put32(link, uint32_t(h.free_list));
  forget_position(index, position);
  if (file4write(&index->file, position + x4free_next, link, 4) < 0) return -1;
  h.free_list = int32_t(position);
  return 0;
}
