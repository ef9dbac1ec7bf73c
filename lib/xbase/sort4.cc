// The index-build sorter. Entries are kept as key bytes, the record number
// high byte first and the extra bytes, so one memcmp over key and record
// number gives their order. Memory grows in units of the CODE4's sort unit
// size up to a pointer array of unit size / 4 entries; beyond that the
// sorted entries go to a temporary work file as one spool each, and reading
// merges the spools.
#include "sort4.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <new>

#include "code4.h"
#include "e4error.h"
#include "mem4.h"

namespace {

constexpr unsigned sort4min_pointers = 256;

int sort_memory_error(SORT4 *sort) { return e4(sort->code_base, e4memory, "Sorting"); }

int compare_len(const SORT4 *sort) { return sort->key_len + 4; }

// Eight bytes as a number whose order is their unsigned byte order.
uint64_t load_ordered(const char *p) {
  uint64_t v;
  memcpy(&v, p, 8);
#if __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
  v = __builtin_bswap64(v);
#endif
  return v;
}

// Unsigned byte order of two entries over n bytes, eight bytes at a time:
// keys are short, and a call to memcmp per comparison dominated the sort.
int entry_compare(const char *a, const char *b, size_t n) {
  for (; n >= 8; n -= 8, a += 8, b += 8) {
    uint64_t x = load_ordered(a), y = load_ordered(b);
    if (x != y) return x < y ? -1 : 1;
  }
  return n == 0 ? 0 : memcmp(a, b, n);
}

void sort_in_memory(SORT4 *sort) {
  size_t n = size_t(compare_len(sort));
  std::sort(sort->pointers.begin(), sort->pointers.end(),
            [n](const char *a, const char *b) { return entry_compare(a, b, n) < 0; });
}

void free_units(SORT4 *sort) {
  for (char *unit : sort->units) delete[] unit;
  sort->units.clear();
}

// Room for one more entry in memory; null when memory is full.
char *next_slot(SORT4 *sort) {
  size_t used = sort->pointers.size();
  if (used >= sort->pointers_max) return nullptr;
  size_t capacity = sort->units.size() * sort->unit_entries;
  if (used == capacity) {
    if (sort->stop_growing) return nullptr;
    char *unit = new (std::nothrow) char[sort->code_base->sort_unit_size];
    if (unit == nullptr) {
      sort->stop_growing = 1;
      return nullptr;
    }
    sort->units.push_back(unit);
  }
  char *unit = sort->units[used / sort->unit_entries];
  return unit + (used % sort->unit_entries) * size_t(sort->entry_len);
}

// Sorts the entries in memory and writes them to the work file as a spool.
int spool(SORT4 *sort) {
  CODE4 *c4 = sort->code_base;
  if (sort->work->hand < 0 && file4temp(sort->work, c4, nullptr, 1) < 0) return -1;
  if (sort->seq_buffer == nullptr) {
    sort->seq_buffer = new (std::nothrow) char[c4->seq_buffer_size];
    if (sort->seq_buffer == nullptr) return sort_memory_error(sort);
  }
  sort_in_memory(sort);
  long start = sort->spools.empty() ? 0 : sort->spools.back().end;
  FILE4SEQ_WRITE seq;
  file4seq_write_init(&seq, sort->work, start, sort->seq_buffer, c4->seq_buffer_size);
  for (const char *entry : sort->pointers)
    if (file4seq_write(&seq, entry, unsigned(sort->entry_len)) < 0) return -1;
  if (file4seq_write_flush(&seq) < 0) return -1;
  SORT4SPOOL s{};
  s.pos = start;
  s.end = start + long(sort->pointers.size()) * sort->entry_len;
  sort->spools.push_back(s);
  sort->pointers.clear();
  return 0;
}

// Reads the spool's next stretch into its buffer; 0 or an error.
int spool_fill(SORT4 *sort, SORT4SPOOL *s) {
  long left = (s->end - s->pos) / sort->entry_len;
  unsigned n = left < long(s->capacity) ? unsigned(left) : s->capacity;
  unsigned bytes = n * unsigned(sort->entry_len);
  if (n > 0 && file4read_all(sort->work, s->pos, s->buffer, bytes) < 0) return -1;
  s->pos += bytes;
  s->count = n;
  s->on = 0;
  return 0;
}

const char *spool_entry(const SORT4 *sort, const SORT4SPOOL &s) {
  return s.buffer + size_t(s.on) * size_t(sort->entry_len);
}

// Puts spool i into the order (greatest entry first, smallest last).
void order_insert(SORT4 *sort, int i) {
  size_t n = size_t(compare_len(sort));
  const char *entry = spool_entry(sort, sort->spools[size_t(i)]);
  auto at = std::lower_bound(sort->order.begin(), sort->order.end(), entry,
                             [sort, n](int spool_index, const char *e) {
                               const char *current = spool_entry(sort, sort->spools[size_t(spool_index)]);
                               return entry_compare(current, e, n) > 0;
                             });
  sort->order.insert(at, i);
}

// Shares the sort memory among the spools and loads their first entries.
int merge_init(SORT4 *sort) {
  CODE4 *c4 = sort->code_base;
  size_t n_spools = sort->spools.size();
  for (const SORT4SPOOL &s : sort->spools)
    if ((s.end - s.pos) % sort->entry_len != 0)
      return e4describe(c4, e4read, sort->work->name, nullptr, nullptr);
  size_t total = sort->units.size() * size_t(c4->sort_unit_size);
  free_units(sort);
  size_t share = total / n_spools / size_t(sort->entry_len);
  if (share == 0) share = 1;
  try {
    sort->merge_memory.assign(share * n_spools * size_t(sort->entry_len), 0);
  } catch (const std::bad_alloc &) {
    return sort_memory_error(sort);
  }
  sort->order.reserve(n_spools);
  for (size_t i = 0; i < n_spools; i++) {
    SORT4SPOOL &s = sort->spools[i];
    s.buffer = sort->merge_memory.data() + i * share * size_t(sort->entry_len);
    s.capacity = unsigned(share);
    if (spool_fill(sort, &s) < 0) return -1;
    if (s.count > 0) order_insert(sort, int(i));
  }
  return 0;
}

// Moves past the entry handed out last and puts its spool back in order.
int merge_advance(SORT4 *sort) {
  if (sort->last_spool < 0) return 0;
  SORT4SPOOL &s = sort->spools[size_t(sort->last_spool)];
  int i = sort->last_spool;
  sort->last_spool = -1;
  if (++s.on == s.count && spool_fill(sort, &s) < 0) return -1;
  if (s.count > 0) order_insert(sort, i);
  return 0;
}

void hand_out(const SORT4 *sort, char *entry, long *recno, void **key, void **info) {
  const unsigned char *r = reinterpret_cast<unsigned char *>(entry + sort->key_len);
  *recno = long(uint32_t(r[0]) << 24 | uint32_t(r[1]) << 16 | uint32_t(r[2]) << 8 | r[3]);
  *key = entry;
  if (info != nullptr) *info = entry + sort->key_len + 4;
}

}  // namespace

int sort4init(SORT4 *sort, CODE4 *c4, int key_len, int info_len) {
  if (c4->error_code < 0) return -1;
  sort->code_base = c4;
  sort->key_len = key_len;
  sort->info_len = info_len;
  sort->entry_len = key_len + 4 + info_len;
  sort->units.clear();
  sort->pointers.clear();
  sort->stop_growing = 0;
  sort->file.hand = -1;
  sort->work = &sort->file;
  sort->spools.clear();
  sort->order.clear();
  sort->last_spool = -1;
  sort->seq_buffer = nullptr;
  sort->getting = 0;
  sort->get_on = 0;
  unsigned unit = c4->sort_unit_size;
  if (unit < 8 + unsigned(sort->entry_len)) return sort_memory_error(sort);
  sort->unit_entries = (unit - 8) / unsigned(sort->entry_len);
  for (unsigned n = unit / 4;; n /= 2) {
    if (n < sort4min_pointers) return sort_memory_error(sort);
    try {
      sort->pointers.reserve(n);
      sort->pointers_max = n;
      return 0;
    } catch (const std::bad_alloc &) {
    }
  }
}

int sort4put(SORT4 *sort, long recno, const void *key, const void *info) {
  if (sort->code_base->error_code < 0) return -1;
  char *slot = next_slot(sort);
  if (slot == nullptr) {
    if (sort->pointers.empty()) return sort_memory_error(sort);
    if (spool(sort) < 0) return -1;
    slot = next_slot(sort);
  }
  memcpy(slot, key, size_t(sort->key_len));
  unsigned char *r = reinterpret_cast<unsigned char *>(slot + sort->key_len);
  r[0] = uint8_t(recno >> 24);
  r[1] = uint8_t(recno >> 16);
  r[2] = uint8_t(recno >> 8);
  r[3] = uint8_t(recno);
  if (sort->info_len > 0) memcpy(slot + sort->key_len + 4, info, size_t(sort->info_len));
  sort->pointers.push_back(slot);
  return 0;
}

int sort4get_init(SORT4 *sort) {
  if (sort->code_base->error_code < 0) return -1;
  sort->getting = 1;
  if (sort->spools.empty()) {
    sort_in_memory(sort);
    return 0;
  }
  if (!sort->pointers.empty() && spool(sort) < 0) return -1;
  return merge_init(sort);
}

int sort4get(SORT4 *sort, long *recno, void **key, void **info) {
  if (sort->code_base->error_code < 0) return -1;
  if (!sort->getting && sort4get_init(sort) < 0) return -1;
  if (sort->spools.empty()) {
    if (sort->get_on >= sort->pointers.size()) return 1;
    hand_out(sort, sort->pointers[sort->get_on++], recno, key, info);
    return 0;
  }
  if (merge_advance(sort) < 0) return -1;
  if (sort->order.empty()) return 1;
  int i = sort->order.back();
  sort->order.pop_back();
  sort->last_spool = i;
  SORT4SPOOL &s = sort->spools[size_t(i)];
  hand_out(sort, s.buffer + size_t(s.on) * size_t(sort->entry_len), recno, key, info);
  return 0;
}

int sort4free(SORT4 *sort) {
  free_units(sort);
  std::vector<char *>().swap(sort->pointers);
  std::vector<char>().swap(sort->merge_memory);
  sort->spools.clear();
  sort->order.clear();
  delete[] sort->seq_buffer;
  sort->seq_buffer = nullptr;
  int rc = 0;
  if (sort->file.hand >= 0) rc = file4close(&sort->file);
  return rc;
}

void sort4share_file(SORT4 *sort, FILE4 *work) {
  sort->work = work;
}
