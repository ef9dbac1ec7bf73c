// The undo log of a store (undo4.h). Kept bytes live in one buffer that
// keeps its memory from store to store, so a store allocates nothing once
// the process has run one.
#include "undo4.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <vector>

#include "code4.h"
#include "file4.h"
#include "opt4.h"

namespace {

struct UNDO4LENGTH {
  FILE4 *file;
  long len;
};

struct UNDO4BYTES {
  FILE4 *file;
  long pos;
  unsigned len;
  size_t at;  // offset of the bytes in UNDO4LOG::kept
};

struct UNDO4LOG {
  int depth = 0;
  std::vector<UNDO4LENGTH> lengths;
  std::vector<UNDO4BYTES> bytes;
  std::vector<char> kept;
  std::vector<const FILE4 *> put_back;  // files with bytes undone

  void clear() {
    lengths.clear();
    bytes.clear();
    kept.clear();
    put_back.clear();
  }

  const UNDO4LENGTH *length_of(const FILE4 *file) const {
    for (const UNDO4LENGTH &l : lengths)
      if (l.file == file) return &l;
    return nullptr;
  }

  // True when one kept run covers [pos, pos + len) of file.
  bool holds(const FILE4 *file, long pos, long len) const {
    for (const UNDO4BYTES &b : bytes)
      if (b.file == file && b.pos <= pos && pos + len <= b.pos + long(b.len)) return true;
    return false;
  }
};

UNDO4LOG undo_log;

// Writes and length changes that ignore the CODE4's error state, through
// the block cache when the file is in it.
int restore_bytes(FILE4 *file, long pos, const char *ptr, unsigned len) {
  if (file4cached(file)) return opt4write(file->code_base->opt, file, pos, ptr, len, false);
  return file4write_disk(file, pos, ptr, len);
}

int restore_length(FILE4 *file, long len) {
  struct stat st;
  if (fstat(file->hand, &st) < 0) return -1;
  if (file4cached(file)) opt4len_set(file->code_base->opt, file, len);
  if (st.st_size <= len) return 0;
  file4ahead_stale_all();
  return ftruncate(file->hand, len);
}

}  // namespace

void undo4begin() {
  if (undo_log.depth++ == 0) undo_log.clear();
}

void undo4end() {
  if (undo_log.depth > 0 && --undo_log.depth == 0) undo_log.clear();
}

bool undo4active() { return undo_log.depth > 0; }

void undo4length(FILE4 *file, long len) {
  if (!undo4active() || undo_log.length_of(file) != nullptr) return;
  undo_log.lengths.push_back({file, len});
}

void undo4bytes(FILE4 *file, long pos, const void *old, unsigned len) {
  if (!undo4active() || len == 0) return;
  size_t at = undo_log.kept.size();
  undo_log.kept.resize(at + len);
  std::memcpy(undo_log.kept.data() + at, old, len);
  undo_log.bytes.push_back({file, pos, len, at});
}

int undo4before_write(FILE4 *file, long pos, unsigned len) {
  if (!undo4active()) return 0;
  const UNDO4LENGTH *known = undo_log.length_of(file);
  long file_len;
  if (known != nullptr) {
    file_len = known->len;
  } else {
    file_len = file4len(file);
    if (file_len < 0) return -1;
    undo4length(file, file_len);
  }
  long end = pos + long(len) < file_len ? pos + long(len) : file_len;
  if (end <= pos || undo_log.holds(file, pos, end - pos)) return 0;
  std::vector<char> &kept = undo_log.kept;
  size_t at = kept.size();
  kept.resize(at + size_t(end - pos));
  unsigned got = file4read(file, pos, kept.data() + at, unsigned(end - pos));
  kept.resize(at + got);
  if (file->code_base->error_code < 0) return -1;
  if (got > 0) undo_log.bytes.push_back({file, pos, got, at});
  return 0;
}

bool undo4overwrote(const FILE4 *file) {
  for (const UNDO4BYTES &b : undo_log.bytes)
    if (b.file == file) return true;
  for (const FILE4 *undone : undo_log.put_back)
    if (undone == file) return true;
  return false;
}

int undo4rollback() {
  int rc = 0;
  for (auto b = undo_log.bytes.rbegin(); b != undo_log.bytes.rend(); ++b) {
    if (restore_bytes(b->file, b->pos, undo_log.kept.data() + b->at, b->len) < 0) rc = -1;
    undo_log.put_back.push_back(b->file);
  }
  for (const UNDO4LENGTH &l : undo_log.lengths)
    if (restore_length(l.file, l.len) < 0) rc = -1;
  undo_log.lengths.clear();
  undo_log.bytes.clear();
  undo_log.kept.clear();
  return rc;
}
