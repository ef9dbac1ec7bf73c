// The FPT memo file (layout in m4memo.h): a 512-byte header holding the next
// free block number and the block size, then memos in runs of consecutive
// blocks, each run opened by an 8-byte block header. New memos go to the
// next free block under the memo lock (rule 2 of file4lock.cc); a memo that
// still fits its old blocks is rewritten in place by the holder of its
// record's lock.
#include <cstdint>
#include <cstring>
#include <vector>

#include "d4data.h"
#include "e4error.h"
#include "mem4.h"
#include "u4util.h"
#include "undo4.h"

namespace {

constexpr long memo4max_block = 0xFFFFFFFFL;
// Reads above this size are checked against the file length before the
// buffer is grown, so that a damaged length cannot ask for gigabytes.
constexpr unsigned memo4trusted_len = 0x10000;
// Bytes read at once when a whole memo is read: the block header and the
// text of a typical post body.
constexpr unsigned memo4first_read = 2048;
constexpr unsigned memo4first_read_max = 8192;

uint32_t get_be32(const unsigned char *p) {
  return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) |
         (uint32_t(p[2]) << 8) | uint32_t(p[3]);
}

void put_be32(unsigned char *p, uint32_t v) {
  p[0] = static_cast<unsigned char>(v >> 24);
  p[1] = static_cast<unsigned char>(v >> 16);
  p[2] = static_cast<unsigned char>(v >> 8);
  p[3] = static_cast<unsigned char>(v);
}

// The settings record of a memo file; a table without a memo file still
// reaches its CODE4 through the table.
CODE4 *memo4code(MEMO4FILE *memo) {
  if (memo->file.code_base) return memo->file.code_base;
  return memo->data ? memo->data->code_base : nullptr;
}

// The first block after the 512-byte header area.
long memo4first_block(int block_size) {
  return (memo4header_size + block_size - 1) / block_size;
}

long memo4blocks_for(long bytes, int block_size) {
  return (bytes + block_size - 1) / block_size;
}

int memo4not_open(MEMO4FILE *memo) {
  return e4describe(memo4code(memo), e4info, "Memo File not Open", nullptr, nullptr);
}

int memo4damaged(MEMO4FILE *memo) {
  return e4describe(memo4code(memo), e4read, "Memo Beyond End of File",
                    "File Name:", memo->file.name);
}

// Reads the block header of the memo at memo_id and returns its length in
// *len, checking that the whole text lies inside the file when it is large.
int memo4text_len(MEMO4FILE *memo, long memo_id, uint32_t *len) {
  if (memo->file.hand < 0) return memo4not_open(memo);
  if (memo_id > memo4max_block) return memo4damaged(memo);
  long pos = memo_id * memo->block_size;
  unsigned char header[memo4block_header];
  int rc = file4read_all(&memo->file, pos, header, sizeof header);
  if (rc < 0) return rc;
  *len = get_be32(header + memo4block_len);
  if (*len > memo4trusted_len) {
    long file_len = file4len(&memo->file);
    if (file_len < 0) return -1;
    if (pos + long(memo4block_header) + long(*len) > file_len) return memo4damaged(memo);
  }
  return 0;
}

// True when the memo at memo_id is whole and holds at least `needed` blocks,
// counted from its length as ceil(length / block size). During a store the
// bytes a rewrite of `write_len` bytes in place will replace come in the
// same read and go to the undo log.
bool memo4fits_in_place(MEMO4FILE *memo, long memo_id, long needed, long write_len) {
  if (memo_id > memo4max_block) return false;
  long pos = memo_id * memo->block_size;
  std::vector<char> old(undo4active() ? size_t(write_len) : memo4block_header);
  unsigned got = file4read(&memo->file, pos, old.data(), unsigned(old.size()));
  if (got < memo4block_header) return false;
  long old_len = get_be32(reinterpret_cast<unsigned char *>(old.data()) + memo4block_len);
  if (memo4blocks_for(old_len, memo->block_size) < needed) return false;
  long file_len = file4len(&memo->file);
  if (file_len < pos + long(memo4block_header) + old_len) return false;
  undo4length(&memo->file, file_len);
  undo4bytes(&memo->file, pos, old.data(), got);
  return true;
}

// Takes `needed` blocks at the next free block under the memo lock (rule 2
// of file4lock.cc). Blocks below the end of the file are never handed out
// again, even when a damaged header says so, so an allocation cannot
// overwrite the header or a memo.
int memo4allocate(MEMO4FILE *memo, long needed, long *memo_id) {
  int was_locked = memo->file_lock;
  int rc = memo4file_lock(memo);
  if (rc != 0) return rc;
  unsigned char header[memo4head_used];
  rc = file4read_all(&memo->file, 0, header, sizeof header);
  long file_len = rc < 0 ? -1 : file4len(&memo->file);
  if (file_len >= 0) {
    undo4length(&memo->file, file_len);
    undo4bytes(&memo->file, 0, header, sizeof header);
    long start = get_be32(header + memo4head_next_block);
    long end_block = memo4blocks_for(file_len, memo->block_size);
    if (start < end_block) start = end_block;
    if (start < memo4first_block(memo->block_size)) start = memo4first_block(memo->block_size);
    if (start + needed > memo4max_block) {
      rc = e4describe(memo4code(memo), e4write, "Memo File Full", "File Name:",
                      memo->file.name);
    } else {
      put_be32(header + memo4head_next_block, static_cast<uint32_t>(start + needed));
      rc = file4write(&memo->file, 0, header, sizeof header);
      *memo_id = start;
    }
  } else {
    rc = -1;
  }
  if (!was_locked) {
    int unlock_rc = memo4file_unlock(memo);
    if (rc == 0) rc = unlock_rc;
  }
  return rc;
}

// Writes the block header and the first len bytes of the text at memo_id,
// in one write when the text is small.
int memo4write_first(MEMO4FILE *memo, long memo_id, const char *ptr,
                     long total_len, unsigned len) {
  long pos = memo_id * memo->block_size;
  unsigned char header[memo4block_header];
  put_be32(header + memo4block_type, memo4type_text);
  put_be32(header + memo4block_len, static_cast<uint32_t>(total_len));
  if (len <= 4096) {
    char joined[memo4block_header + 4096];
    std::memcpy(joined, header, sizeof header);
    if (len > 0) std::memcpy(joined + sizeof header, ptr, len);
    return file4write(&memo->file, pos, joined, sizeof header + len);
  }
  int rc = file4write(&memo->file, pos, header, sizeof header);
  if (rc < 0) return rc;
  return file4write(&memo->file, pos + long(sizeof header), ptr, len);
}

int memo4write_header(MEMO4FILE *memo, long next_block) {
  unsigned char header[memo4header_size] = {};
  put_be32(header + memo4head_next_block, static_cast<uint32_t>(next_block));
  header[memo4head_block_size] = static_cast<unsigned char>(memo->block_size >> 8);
  header[memo4head_block_size + 1] = static_cast<unsigned char>(memo->block_size);
  return file4write(&memo->file, 0, header, sizeof header);
}

}  // namespace

int memo4file_create(MEMO4FILE *memo, CODE4 *c4, DATA4 *data, const char *name) {
  memo->data = data;
  memo->file_lock = 0;
  memo->file.hand = -1;
  if (c4->error_code < 0) return -1;
  memo->block_size = c4->memo_block_size;
  if (memo->block_size < 1 || memo->block_size > 0xFFFF)
    return e4describe(c4, e4parm, "Memo Block Size", nullptr, nullptr);

  char file_name[u4name_max + 1];
  const char *base = name ? name : (data ? data->file.name : nullptr);
  if (base == nullptr || std::strlen(base) > u4name_max)
    return e4describe(c4, e4parm, "File Name:", base ? base : "", nullptr);
  std::strcpy(file_name, base);
  if (u4name_ext(file_name, sizeof file_name, name ? "fpt" : "tmp", 1) < 0)
    return e4describe(c4, e4parm, "File Name:", base, nullptr);

  int rc;
  if (name) {
    rc = file4create(&memo->file, c4, file_name, 1);
  } else {
    int safety = c4->safety, create_error = c4->create_error;
    c4->safety = 0;
    c4->create_error = 0;
    rc = file4create(&memo->file, c4, file_name, 1);
    c4->safety = safety;
    c4->create_error = create_error;
    memo->file.is_temp = 1;
  }
  if (rc != 0) return rc;
  return memo4write_header(memo, memo4first_block(memo->block_size));
}

int memo4file_open(MEMO4FILE *memo, DATA4 *data, const char *name) {
  CODE4 *c4 = data->code_base;
  memo->data = data;
  memo->file_lock = 0;
  memo->file.hand = -1;
  if (c4->error_code < 0) return -1;
  int rc = file4open(&memo->file, c4, name, 1);
  if (rc != 0) return rc;
  file4optimize(&memo->file, c4->optimize, opt4other);
  unsigned char header[memo4head_used];
  rc = file4read_all(&memo->file, 0, header, sizeof header);
  if (rc < 0) return rc;
  memo->block_size = (header[memo4head_block_size] << 8) | header[memo4head_block_size + 1];
  if (memo->block_size == 0)
    return e4describe(c4, e4data, "Memo Block Size is Zero", "File Name:", name);
  return 0;
}

long memo4file_len(MEMO4FILE *memo, long memo_id) {
  CODE4 *c4 = memo4code(memo);
  if (c4 == nullptr || c4->error_code < 0) return -1;
  if (memo_id <= 0) return 0;
  uint32_t len = 0;
  if (memo4text_len(memo, memo_id, &len) < 0) return -1;
  return len;
}

namespace {

// The block header and the start of the text come in one read into the
// caller's buffer, which is all there is for most memos; a longer text takes
// a second read for the rest. With in_order the first read goes through the
// memo file's read-ahead, which expects the memo after this one next.
int memo4read(MEMO4FILE *memo, long memo_id, char **ptr, unsigned *ptr_len, unsigned *ptr_max,
              bool in_order) {
  CODE4 *c4 = memo4code(memo);
  if (memo_id <= 0 || c4 == nullptr || c4->error_code < 0)
    return memo4file_read_part(memo, memo_id, ptr, ptr_len, ptr_max, 0, 0);
  *ptr_len = 0;
  if (memo->file.hand < 0) return memo4not_open(memo);
  if (memo_id > memo4max_block) return memo4damaged(memo);
  unsigned first = *ptr_max < memo4first_read ? memo4first_read
                   : *ptr_max > memo4first_read_max ? memo4first_read_max : *ptr_max;
  if (*ptr_max == 0) *ptr = nullptr;  // not owned: null or a shared ""
  if (u4alloc_again(c4, ptr, ptr_max, first) < 0) return -1;
  long pos = memo_id * memo->block_size;
  unsigned got = in_order ? file4ahead_read(&memo->ahead, &memo->file, pos, *ptr, first)
                          : file4read(&memo->file, pos, *ptr, first);
  if (c4->error_code < 0) return -1;
  if (got < memo4block_header) {
    unsigned char header[memo4block_header];
    return file4read_all(&memo->file, pos, header, sizeof header);  // reports the short read
  }
  uint32_t len = get_be32(reinterpret_cast<unsigned char *>(*ptr) + memo4block_len);
  unsigned have = got - memo4block_header;
  if (len <= have) {
    std::memmove(*ptr, *ptr + memo4block_header, len);
  } else {
    if (len == 0xFFFFFFFFu) return memo4damaged(memo);  // no room for the NUL
    if (len > memo4trusted_len) {
      long file_len = file4len(&memo->file);
      if (file_len < 0) return -1;
      if (pos + long(memo4block_header) + long(len) > file_len) return memo4damaged(memo);
    }
    std::memmove(*ptr, *ptr + memo4block_header, have);
    if (u4alloc_again(c4, ptr, ptr_max, len + 1) < 0) return -1;
    int rc = file4read_all(&memo->file, pos + long(memo4block_header) + long(have), *ptr + have,
                           len - have);
    if (rc < 0) return rc;
  }
  (*ptr)[len] = '\0';
  *ptr_len = len;
  if (in_order)
    file4ahead_expect(&memo->ahead,
                      pos + memo4blocks_for(long(memo4block_header) + long(len), memo->block_size) *
                                memo->block_size);
  return 0;
}

}  // namespace

int memo4file_read(MEMO4FILE *memo, long memo_id, char **ptr, unsigned *ptr_len,
                   unsigned *ptr_max) {
  file4ahead_reset(&memo->ahead);
  return memo4read(memo, memo_id, ptr, ptr_len, ptr_max, false);
}

int memo4file_read_in_order(MEMO4FILE *memo, long memo_id, char **ptr, unsigned *ptr_len,
                            unsigned *ptr_max) {
  return memo4read(memo, memo_id, ptr, ptr_len, ptr_max, true);
}

int memo4file_read_part(MEMO4FILE *memo, long memo_id, char **ptr,
                        unsigned *ptr_len, unsigned *ptr_max,
                        unsigned long offset, unsigned read_max) {
  CODE4 *c4 = memo4code(memo);
  *ptr_len = 0;
  if (c4 == nullptr || c4->error_code < 0) return -1;
  uint32_t len = 0;
  if (memo_id > 0) {
    int rc = memo4text_len(memo, memo_id, &len);
    if (rc < 0) return rc;
  }
  unsigned n = 0;
  if (offset < len) {
    n = static_cast<unsigned>(len - offset);
    if (n > read_max) n = read_max;
  }
  if (n == 0xFFFFFFFFu) return memo4damaged(memo);  // no room for the NUL
  if (*ptr_max == 0) *ptr = nullptr;  // not owned: null or a shared ""
  if (u4alloc_again(c4, ptr, ptr_max, n + 1) < 0) return -1;
  if (n > 0) {
    long pos = memo_id * memo->block_size + long(memo4block_header) + long(offset);
    int rc = file4read_all(&memo->file, pos, *ptr, n);
    if (rc < 0) return rc;
  }
  (*ptr)[n] = '\0';
  *ptr_len = n;
  return 0;
}

int memo4file_write(MEMO4FILE *memo, long *memo_id, const char *ptr, unsigned len) {
  return memo4file_write_part(memo, memo_id, ptr, len, 0, len);
}

int memo4file_write_part(MEMO4FILE *memo, long *memo_id, const char *ptr,
                         long total_len, long offset, unsigned len) {
  CODE4 *c4 = memo4code(memo);
  if (c4 == nullptr || c4->error_code < 0) return -1;
  if (total_len < 0 || total_len > 0xFFFFFFFFL || offset < 0 || offset + long(len) > total_len)
    return e4describe(c4, e4parm, "Memo Length", nullptr, nullptr);
  if (total_len == 0) {
    *memo_id = 0;
    return 0;
  }
  if (memo->file.hand < 0) return memo4not_open(memo);
  if (offset > 0)
    return file4write(&memo->file, *memo_id * memo->block_size + long(memo4block_header) + offset,
                      ptr, len);
  long needed = memo4blocks_for(total_len + long(memo4block_header), memo->block_size);
  long write_len = total_len + long(memo4block_header);
  if (*memo_id <= 0 || !memo4fits_in_place(memo, *memo_id, needed, write_len)) {
    int rc = memo4allocate(memo, needed, memo_id);
    if (rc != 0) return rc;
  }
  return memo4write_first(memo, *memo_id, ptr, total_len, len);
}

int memo4file_lock(MEMO4FILE *memo) {
  if (memo->file_lock || memo->file.hand < 0) return 0;
  CODE4 *c4 = memo4code(memo);
  if (c4 == nullptr || c4->error_code < 0) return -1;
  // The header is held only for a moment, so the lock always waits; the
  // cached blocks go (rule 4 of file4lock.cc).
  int attempts = c4->lock_attempts;
  c4->lock_attempts = -1;
  int rc = file4lock(&memo->file, lock4append_offset, 1);
  c4->lock_attempts = attempts;
  if (rc != 0) return rc;
  memo->file_lock = 1;
  return file4refresh(&memo->file);
}

int memo4file_unlock(MEMO4FILE *memo) {
  if (!memo->file_lock) return 0;
  memo->file_lock = 0;
  return file4unlock(&memo->file, lock4append_offset, 1);
}
