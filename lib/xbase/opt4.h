// The block cache behind FILE4 (internal to the engine). Blocks of a fixed
// size are kept per file and replaced least recently used first. Writes of
// an exclusive file whose write mode allows it stay in the cache until the
// file is flushed or closed, the block is evicted or the cache stops; every
// other write goes straight to the file (so nothing is held past an unlock)
// and updates the cached copy.
#pragma once

struct CODE4;
struct FILE4;
struct OPT4;

OPT4 *opt4create(CODE4 *c4);  // null when the memory cannot be had
int opt4free(OPT4 *opt);      // writes held blocks, frees everything
unsigned opt4read(OPT4 *opt, FILE4 *file, long pos, void *ptr, unsigned len);
int opt4write(OPT4 *opt, FILE4 *file, long pos, const void *ptr, unsigned len,
              bool write_behind);
int opt4flush_file(OPT4 *opt, FILE4 *file);  // writes the file's held blocks
int opt4drop_file(OPT4 *opt, FILE4 *file);   // writes, then forgets its blocks
long opt4len(OPT4 *opt, FILE4 *file, long disk_len);
void opt4len_set(OPT4 *opt, FILE4 *file, long len);

// Uncached file access used by the cache: bytes read or -1; 0 or -1.
long file4read_disk(FILE4 *file, long pos, void *ptr, unsigned len);
int file4write_disk(FILE4 *file, long pos, const void *ptr, unsigned len);
// True when reads and writes of file go through the running cache.
bool file4cached(const FILE4 *file);
