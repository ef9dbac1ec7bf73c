// Memory: zero-filled allocation with error reporting, and pools of
// fixed-size units. A pool allocates its units in chunks (start units
// first, then expand units at a time) and keeps freed units on a free list.
// Pool descriptors are themselves taken ten at a time from a process-wide
// free list.
#include "mem4.h"

#include <cstdlib>
#include <cstring>

#include "code4.h"
#include "e4error.h"

namespace {

constexpr int mem4descriptors_per_group = 10;

LIST4 g_pools_free;   // descriptors ready for use
LIST4 g_pools_used;   // descriptors of live pools
LIST4 g_groups;       // allocated descriptor groups

// The group starts with its own link so it can sit on g_groups, while its ten descriptors go on
// g_pools_free.
struct DescriptorGroup {
  LINK4 link;
  MEMORY4TYPE pools[mem4descriptors_per_group];
};

// Every unit must be large enough to hold the LINK4 that chains it on the free list, and it is
// rounded up to a multiple of 8. For example, 20 becomes 24.
unsigned mem4unit_size(unsigned size) {
  if (size < sizeof(LINK4)) size = sizeof(LINK4);
  return (size + 7u) & ~7u;
}

// A chunk starts with its link on the pool's chunk list; the units follow.
constexpr size_t mem4chunk_header = 16;
static_assert(sizeof(LINK4) <= mem4chunk_header);

// The first chunk holds unit_start units and later chunks hold unit_expand, with at least one in
// each. Example: unit_size 24 and start 4 give 16 + 96 = 112 bytes. Units are pushed in address
// order, and l4pop then hands out the highest address first.
int mem4add_chunk(MEMORY4TYPE *pool) {
  int n = pool->chunks.n_link == 0 ? pool->unit_start : pool->unit_expand;
  if (n < 1) n = 1;
  size_t bytes = mem4chunk_header + static_cast<size_t>(n) * pool->unit_size;
  unsigned char *chunk = static_cast<unsigned char *>(std::malloc(bytes));
  if (chunk == nullptr) return -1;
  l4add(&pool->chunks, chunk);
  for (int i = 0; i < n; i++)
    l4add(&pool->pieces, chunk + mem4chunk_header + static_cast<size_t>(i) * pool->unit_size);
  return 0;
}

void mem4free_chunks(MEMORY4TYPE *pool) {
  while (void *chunk = l4pop(&pool->chunks)) std::free(chunk);
  // The free units lived inside the chunks just freed, so the list is simply emptied.
  pool->pieces = LIST4{};
}

}  // namespace

// A size of 0 asks for 1 byte, so success never returns null.
void *u4alloc(size_t size) { return std::calloc(1, size == 0 ? 1 : size); }

void *u4alloc_er(CODE4 *c4, size_t size) {
  void *ptr = u4alloc(size);
  if (ptr == nullptr && c4 != nullptr) e4(c4, e4memory, nullptr);
  return ptr;
}

// On failure it suspends the block cache, tries once more, then restarts the cache. No error code
// is recorded.
void *u4alloc_free(CODE4 *c4, size_t size) {
  void *ptr = u4alloc(size);
  if (ptr == nullptr && c4 != nullptr && c4->opt != nullptr) {
    d4opt_suspend(c4);
    ptr = u4alloc(size);
    d4opt_restart(c4);
  }
  return ptr;
}

// The buffer is kept when it is already big enough. Otherwise the old size bytes are copied and
// the tail stays zero. On failure *ptr and *size are left as they were.
int u4alloc_again(CODE4 *c4, char **ptr, unsigned *size, unsigned new_size) {
  if (new_size <= *size && *ptr != nullptr) return 0;
  char *grown = static_cast<char *>(u4alloc(new_size));
  if (grown == nullptr) return e4(c4, e4memory, nullptr);
  if (*ptr != nullptr) {
    std::memcpy(grown, *ptr, *size);
    std::free(*ptr);
  }
  *ptr = grown;
  *size = new_size;
  return 0;
}

void u4free(void *ptr) { std::free(ptr); }

MEMORY4TYPE *mem4create(CODE4 *c4, int start, unsigned unit_size, int expand,
                        int temporary) {
  unit_size = mem4unit_size(unit_size);
  if (!temporary) {
    // A non-temporary request shares the first non-temporary pool with the same rounded unit size,
    // raising its start and expand counts to the larger values and counting one more user.
    for (void *on = l4first(&g_pools_used); on; on = l4next(&g_pools_used, on)) {
      MEMORY4TYPE *pool = static_cast<MEMORY4TYPE *>(on);
      if (pool->temporary || pool->unit_size != unit_size) continue;
      if (start > pool->unit_start) pool->unit_start = start;
      if (expand > pool->unit_expand) pool->unit_expand = expand;
      pool->n_repeat++;
      return pool;
    }
  }
  if (g_pools_free.n_link == 0) {
    DescriptorGroup *group =
        static_cast<DescriptorGroup *>(u4alloc(sizeof(DescriptorGroup)));
    if (group == nullptr) {
      // Sets error_code directly instead of calling e4.
      if (c4 != nullptr) c4->error_code = e4memory;
      return nullptr;
    }
    l4add(&g_groups, group);
    for (MEMORY4TYPE &pool : group->pools) l4add(&g_pools_free, &pool);
  }
  MEMORY4TYPE *pool = static_cast<MEMORY4TYPE *>(l4pop(&g_pools_free));
  // Clears links and lists left over from a released pool.
  std::memset(pool, 0, sizeof *pool);
  pool->unit_size = unit_size;
  pool->unit_start = start;
  pool->unit_expand = expand;
  pool->n_repeat = 1;
  pool->temporary = temporary;
  l4add(&g_pools_used, pool);
  return pool;
}

void *mem4create_alloc(CODE4 *c4, MEMORY4TYPE **pool, int start,
                       unsigned unit_size, int expand, int temporary) {
  if (*pool == nullptr) {
    *pool = mem4create(c4, start, unit_size, expand, temporary);
    if (*pool == nullptr) return nullptr;
  }
  return mem4alloc2(*pool, c4);
}

void *mem4alloc(MEMORY4TYPE *pool) {
  if (pool == nullptr) return nullptr;
  if (pool->pieces.n_link == 0 && mem4add_chunk(pool) < 0) return nullptr;
  void *unit = l4pop(&pool->pieces);
  // A freed unit still holds its list link, so every unit is cleared before it is handed out.
  std::memset(unit, 0, pool->unit_size);
  return unit;
}

void *mem4alloc2(MEMORY4TYPE *pool, CODE4 *c4) {
  void *unit = mem4alloc(pool);
  if (unit == nullptr && c4 != nullptr) c4->error_code = e4memory;
  return unit;
}

void mem4free(MEMORY4TYPE *pool, void *unit) {
  // A freed unit goes back on the free list; its memory is released only with the pool's chunks.
  if (pool != nullptr && unit != nullptr) l4add(&pool->pieces, unit);
}

void mem4release(MEMORY4TYPE *pool) {
  // The chunks are freed only when the last user releases the pool. The descriptor then returns to
  // the free list rather than to the heap.
  if (pool == nullptr || --pool->n_repeat > 0) return;
  mem4free_chunks(pool);
  l4remove(&g_pools_used, pool);
  l4add(&g_pools_free, pool);
}

void mem4init(void) {
  g_pools_free = LIST4{};
  g_pools_used = LIST4{};
  g_groups = LIST4{};
}

void mem4reset(void) {
  // The chunks of live pools are freed, then the groups that hold every descriptor, so any
  // MEMORY4TYPE pointer still held becomes invalid.
  for (void *on = l4first(&g_pools_used); on; on = l4next(&g_pools_used, on))
    mem4free_chunks(static_cast<MEMORY4TYPE *>(on));
  while (void *group = l4pop(&g_groups)) std::free(group);
  mem4init();
}
