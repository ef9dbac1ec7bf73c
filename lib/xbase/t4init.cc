// Making a tag from its header in the file: name, key length, options,
// key and filter expressions, and the seek conversion chosen from the key
// type. Also frees a tag with everything it owns.
#include <cctype>
#include <cstring>
#include <new>

#include "t4tag.h"

namespace {

// Copies the search string unchanged, so a short string gives a partial key of len bytes.
int seek_character(TAG4 *, const char *str, int len, unsigned char *key) {
  memcpy(key, str, size_t(len));
  return len;
}

// Turns the text into a number and stores it as the 8-byte key form, whatever len was.
int seek_numeric(TAG4 *, const char *str, int len, unsigned char *key) {
  expr4key_double(c4atod(str, len), key);
  return 8;
}

// Takes at most 8 bytes and fills a shorter string with trailing spaces, so a 6-byte string gets
// two spaces before conversion.
int seek_date(TAG4 *, const char *str, int len, unsigned char *key) {
  char date[9];
  memset(date, ' ', 8);
  memcpy(date, str, size_t(len < 8 ? len : 8));
  date[8] = 0;
  expr4key_double(double(date4long(date)), key);
  return 8;
}

// The first byte found in either set decides and other bytes are skipped; strchr also matches a
// zero byte (the terminator), hence the != 0 tests. With no deciding byte the key stays 'F'.
int seek_logical(TAG4 *, const char *str, int len, unsigned char *key) {
  key[0] = 'F';
  for (int i = 0; i < len; i++) {
    if (strchr("FfNn", str[i]) != nullptr && str[i] != 0) break;
    if (strchr("TtYy", str[i]) != nullptr && str[i] != 0) {
      key[0] = 'T';
      break;
    }
  }
  return 1;
}

// Reads len bytes of the expression pool into a zero-terminated string.
bool read_source(INDEX4 *index, long position, int len, std::string *out) {
  // Bytes after the first zero are dropped by the resize, so the string ends at the pool's
  // terminator.
  if (len < 1 || len > x4node_size) return false;
  out->assign(size_t(len), '\0');
  if (file4read_all(&index->file, position, out->data(), unsigned(len)) < 0) return false;
  out->resize(strlen(out->c_str()));
  return true;
}

// Without text the file name alone describes the error.
int index_error(INDEX4 *index, const char *text) {
  if (text == nullptr) return e4describe(index->code_base, e4index, index->file.name, nullptr, nullptr);
  return e4describe(index->code_base, e4index, text, index->file.name, nullptr);
}

}  // namespace

// Only character keys pad with spaces; the others pad with 0. An unknown type still sets key_type
// but leaves seek_conv as it was.
int t4set_key_type(TAG4 *tag, char type) {
  tag->key_type = type;
  tag->pad = 0;
  switch (type) {
    case 'C':
      tag->seek_conv = seek_character;
      tag->pad = ' ';
      return 0;
    case 'N':
    case 'n':
      tag->seek_conv = seek_numeric;
      return 0;
    case 'D':
    case 'd':
      tag->seek_conv = seek_date;
      return 0;
    case 'L':
      tag->seek_conv = seek_logical;
      return 0;
    default:
      return e4(tag->code_base, e4info, "Invalid key type in index file");
  }
}

// Each failure frees the partial tag with t4free and returns null; an error already set in the
// CODE4 is not overwritten.
TAG4 *t4init(INDEX4 *index, long header_offset, const char *name) {
  CODE4 *c4 = index->code_base;
  TAG4 *tag = new (std::nothrow) TAG4();
  if (tag == nullptr) {
    e4(c4, e4memory, "i4open()");
    return nullptr;
  }
  tag->index = index;
  tag->code_base = c4;
  tag->header_offset = header_offset;
  unsigned char head[x4head_first_size], tail[x4head_tail_size];
  if (file4read_all(&index->file, header_offset, head, x4head_first_size) < 0 ||
      file4read_all(&index->file, header_offset + x4head_tail, tail, x4head_tail_size) < 0) {
    t4free(tag);
    return nullptr;
  }
  x4header_get16(&tag->header, head);
  x4header_get_tail(&tag->header, tail);
  int n = 0;
  // Up to 10 bytes of name, upper-cased, with trailing spaces cut: "cust  " becomes "CUST".
  for (; name != nullptr && n < 10 && name[n] != 0; n++)
    tag->alias[n] = char(toupper(static_cast<unsigned char>(name[n])));
  while (n > 0 && tag->alias[n - 1] == ' ') n--;
  tag->alias[n] = 0;
  tag->unique_error = (tag->header.type_code & x4unique) ? c4->default_unique_error : 0;
  // A directory tag has no expression in the pool; its keys are compared as character keys.
  if (tag->header.type_code >= x4tag_directory) {
    // Directory keys are tag names of exactly 10 bytes.
    if (tag->header.key_len != 10) {
      index_error(index, nullptr);
      t4free(tag);
      return nullptr;
    }
    t4set_key_type(tag, 'C');
    return tag;
  }

  std::string source;
  if (!read_source(index, header_offset + x4head_pool, tag->header.expr_len, &source)) {
    if (c4->error_code >= 0) index_error(index, nullptr);
    t4free(tag);
    return nullptr;
  }
  tag->expr = expr4parse(index->data, source.c_str());
  // The key length in the header must match the parsed expression's and stay within
  // 1..x4max_key_len.
  if (tag->expr == nullptr || expr4key_len(tag->expr) != tag->header.key_len ||
      tag->header.key_len < 1 || tag->header.key_len > x4max_key_len) {
    if (c4->error_code >= 0) index_error(index, nullptr);
    t4free(tag);
    return nullptr;
  }
  if (t4set_key_type(tag, expr4type(tag->expr)) < 0) {
    t4free(tag);
    return nullptr;
  }
  if (tag->header.type_code & x4has_filter) {
    // The filter source follows the key expression in the pool.
    if (!read_source(index, header_offset + x4head_pool + tag->header.expr_len, tag->header.filter_len,
                     &source)) {
      if (c4->error_code >= 0) index_error(index, nullptr);
      t4free(tag);
      return nullptr;
    }
    tag->filter = expr4parse(index->data, source.c_str());
    // The filter is evaluated once here so that an expression that cannot be evaluated is refused
    // at opening.
    if (tag->filter == nullptr || expr4type(tag->filter) != 'L' || expr4true(tag->filter) < 0) {
      if (c4->error_code >= 0) index_error(index, "Filter should be Logical");
      t4free(tag);
      return nullptr;
    }
  }
  return tag;
}

// Accepts null and the partly built tags that t4init hands back on failure.
void t4free(TAG4 *tag) {
  if (tag == nullptr) return;
  if (tag->expr != nullptr) expr4free(tag->expr);
  if (tag->filter != nullptr) expr4free(tag->filter);
  for (B4BLOCK *b : tag->blocks) b4free(b);
  for (B4BLOCK *b : tag->saved) b4free(b);
  delete tag;
}
