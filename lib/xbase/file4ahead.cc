// Read-ahead windows for reads that walk a file in order without locks
// (records of a physical-order scan, the memos they point to). A window is
// filled by one read at the position of the walk and serves the following
// reads while they continue the walk; it grows from a few kilobytes so that
// a short walk reads little more than it needs.
//
// Staleness is tracked by one process-wide counter that every write, length
// change, lock, unlock, refresh and close of any file advances: a window
// filled before such an event is never used again. So a change this process
// made, through any handle, is seen by its next read, and bytes read after a
// lock was taken always come from the file. Between such events a window
// only hands out what one read of the file returned moments earlier, which
// is all an unlocked reader could rely on anyway.
#include <atomic>
#include <cstring>

#include "file4.h"
#include "mem4.h"

namespace {

constexpr unsigned file4ahead_first_fill = 8192;
constexpr unsigned file4ahead_last_fill = 65536;

std::atomic<unsigned long> g_epoch{1};  // a zeroed window is never current

unsigned long file4ahead_epoch() { return g_epoch.load(std::memory_order_relaxed); }

bool file4ahead_holds(const FILE4AHEAD *ahead, long pos, unsigned len) {
  return ahead->len > 0 && ahead->epoch == file4ahead_epoch() && pos >= ahead->pos &&
         pos + static_cast<long>(len) <= ahead->pos + static_cast<long>(ahead->len);
}

// Reads the window from pos: at least len bytes, more as the walk goes on.
// False when no buffer could be had (the caller then reads plainly).
bool file4ahead_refill(FILE4AHEAD *ahead, FILE4 *file, long pos, unsigned len) {
  if (len > file4ahead_last_fill) return false;
  if (ahead->buffer == nullptr) {
    ahead->buffer = static_cast<char *>(u4alloc(file4ahead_last_fill));
    if (ahead->buffer == nullptr) return false;
  }
  unsigned size = ahead->fill < file4ahead_first_fill ? file4ahead_first_fill : ahead->fill;
  if (size < len) size = len;
  ahead->epoch = file4ahead_epoch();
  ahead->pos = pos;
  ahead->len = file4read(file, pos, ahead->buffer, size);
  ahead->fill = size * 2 > file4ahead_last_fill ? file4ahead_last_fill : size * 2;
  return true;
}

}  // namespace

void file4ahead_stale_all() { g_epoch.fetch_add(1, std::memory_order_relaxed); }

unsigned file4ahead_read(FILE4AHEAD *ahead, FILE4 *file, long pos, void *ptr, unsigned len) {
  if (!ahead->has_next || pos != ahead->next) {
    file4ahead_reset(ahead);
    return file4read(file, pos, ptr, len);
  }
  ahead->source = file4ahead_window;
  if (!file4ahead_holds(ahead, pos, len)) {
    ahead->source = file4ahead_fill;
    if (!file4ahead_refill(ahead, file, pos, len)) {
      file4ahead_reset(ahead);
      return file4read(file, pos, ptr, len);
    }
  }
  long offset = pos - ahead->pos;
  unsigned got = ahead->len - static_cast<unsigned>(offset);  // short only at end of file
  if (got > len) got = len;
  std::memcpy(ptr, ahead->buffer + offset, got);
  return got;
}

void file4ahead_expect(FILE4AHEAD *ahead, long next_pos) {
  ahead->next = next_pos;
  ahead->has_next = 1;
}

void file4ahead_drop(FILE4AHEAD *ahead) { ahead->len = 0; }

void file4ahead_reset(FILE4AHEAD *ahead) {
  ahead->len = 0;
  ahead->fill = 0;
  ahead->has_next = 0;
  ahead->source = file4ahead_file;
}

void file4ahead_free(FILE4AHEAD *ahead) {
  u4free(ahead->buffer);
  std::memset(ahead, 0, sizeof *ahead);
}
