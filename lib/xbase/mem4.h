// Memory: zero-filled allocation that records -920 "Out of Memory" in the
// CODE4, and pools of fixed-size units from which the engine takes its
// handles (DATA4, INDEX4, TAG4, index nodes). Pools with the same unit size
// are shared unless asked for as temporary; mem4reset frees every pool.
#pragma once

#include <cstddef>

#include "l4list.h"

struct CODE4;

struct MEMORY4TYPE {
  LINK4 link;        // on the process-wide list of pools in use / free list
  unsigned unit_size;
  int unit_start;    // units in the first chunk
  int unit_expand;   // units in every later chunk
  int n_repeat;      // use count (shared pools)
  int temporary;
  LIST4 chunks;      // allocated chunks
  LIST4 pieces;      // free units
};

void *u4alloc(size_t size);                   // zero-filled, or null
void *u4alloc_er(CODE4 *c4, size_t size);     // reports -920 on failure
void *u4alloc_free(CODE4 *c4, size_t size);   // stops the block cache and retries once
int u4alloc_again(CODE4 *c4, char **ptr, unsigned *size, unsigned new_size);
void u4free(void *ptr);

MEMORY4TYPE *mem4create(CODE4 *c4, int start, unsigned unit_size, int expand,
                        int temporary);
// Creates *pool on first use, then takes a unit from it.
void *mem4create_alloc(CODE4 *c4, MEMORY4TYPE **pool, int start,
                       unsigned unit_size, int expand, int temporary);
void *mem4alloc(MEMORY4TYPE *pool);             // zero-filled unit, or null
void *mem4alloc2(MEMORY4TYPE *pool, CODE4 *c4); // records -920 on failure
void mem4free(MEMORY4TYPE *pool, void *unit);
void mem4release(MEMORY4TYPE *pool);
void mem4init(void);
void mem4reset(void);
