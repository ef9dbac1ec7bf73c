// Opening, creating and closing tables, and the list of open tables.
#include <cctype>
#include <cstring>

#include "c4conv.h"
#include "d4internal.h"
#include "date4.h"
#include "e4error.h"
#include "file4buffer.h"
#include "i4index.h"
#include "u4util.h"

namespace {

void d4require_init(const CODE4 *c4) {
  // A CODE4 allocated with code4alloc(0) and never passed to d4init fails here, as does a null
  // pointer.
  if (c4 == nullptr || c4->initialized != code4initialized)
    e4severe(e4result, "d4init() has not been called.");
}

// Fields of these two types get an F4MEMO entry in d4fields_read and are flagged as memo fields by
// d4record_length.
bool d4memo_type(char type) { return type == 'M' || type == 'G'; }

// Builds the FIELD4 array from the descriptors; -200 when the widths do not
// add up to the header's record length.
int d4fields_read(DATA4 *data, const unsigned char *desc, int n, unsigned record_len) {
  CODE4 *c4 = data->code_base;
  // At least one FIELD4 is allocated, so a header with no descriptors still yields a non-null
  // array.
  data->fields = static_cast<FIELD4 *>(u4alloc_er(c4, sizeof(FIELD4) * (n > 0 ? n : 1)));
  if (data->fields == nullptr) return e4memory;
  data->n_fields = n;
  // Byte 0 of every record comes before the first field, which matches the 1 that d4record_length
  // starts from.
  long offset = 1;
  int n_memo = 0;
  for (int i = 0; i < n; i++, desc += d4descriptor_size) {
    FIELD4 *field = &data->fields[i];
    std::memcpy(field->name, desc + d4desc_name, d4desc_name_len - 1);
    // The name is always terminated at index 10, whatever bytes the descriptor holds.
    field->name[10] = '\0';
    field->type = static_cast<char>(std::toupper(desc[d4desc_type]));
    switch (field->type) {
      case 'N': case 'F':
        field->len = desc[d4desc_width];
        field->dec = desc[d4desc_dec];
        break;
      case 'D': case 'L': case 'M': case 'G':
        field->len = desc[d4desc_width];
        break;
      default:
        // For 'C' and other types, the decimals byte is the high byte of the width, as
        // d4descriptor_make writes it. For example, width byte 44 and decimals byte 1 give 44 +
        // 256 = 300.
        field->len = desc[d4desc_width] + 256 * desc[d4desc_dec];
    }
    // The clamp keeps the int bounded. A clamped offset can never survive anyway: record_len comes
    // from 16 bits, so a sum past 0xFFFF fails the check below.
    field->offset = static_cast<int>(offset < 0x10000 ? offset : 0x10000);
    field->data = data;
    offset += field->len;
    if (d4memo_type(field->type)) n_memo++;
  }
  // For example, fields of widths 10 and 8 end at offset 19. A header that does not say 19 is
  // rejected with e4data naming the file.
  if (offset != static_cast<long>(record_len))
    return e4describe(c4, e4data, data->file.name, nullptr, nullptr);
  data->record_width = static_cast<int>(record_len);
  if (n_memo == 0) return 0;
  // A second pass lists the memo fields in field order. Each one links back through field->memo to
  // its entry, which starts with status 1.
  data->fields_memo = static_cast<F4MEMO *>(u4alloc_er(c4, sizeof(F4MEMO) * n_memo));
  if (data->fields_memo == nullptr) return e4memory;
  for (int i = 0; i < n; i++) {
    if (!d4memo_type(data->fields[i].type)) continue;
    F4MEMO *memo = &data->fields_memo[data->n_fields_memo++];
    memo->field = &data->fields[i];
    memo->status = 1;
    data->fields[i].memo = memo;
  }
  return 0;
}

// Reads the header and descriptors of an opened data file.
int d4header_read(DATA4 *data) {
  CODE4 *c4 = data->code_base;
  unsigned char head[d4header_size];
  if (file4read_all(&data->file, 0, head, d4header_size) < 0) return -1;
  data->version = head[d4head_version];
  data->yy = head[d4head_date];
  data->mm = head[d4head_date + 1];
  data->dd = head[d4head_date + 2];
  data->header_len = static_cast<uint16_t>(d4get16(head + d4head_header_len));
  data->has_mdx = head[d4head_production];
  unsigned record_len = d4get16(head + d4head_record_len);
  // The header must be longer than its fixed part. rest_len is then the descriptor area plus the
  // end marker.
  if (data->header_len <= d4header_size)
    return e4describe(c4, e4data, data->file.name, nullptr, nullptr);
  unsigned rest_len = data->header_len - d4header_size;
  unsigned char *rest = static_cast<unsigned char *>(u4alloc_er(c4, rest_len));
  if (rest == nullptr) return e4memory;
  int rc = file4read_all(&data->file, d4header_size, rest, rest_len);
  if (rc == 0) {
    int n = 0;
    // Counting stops at the end marker, or when no whole descriptor fits in what remains. A header
    // without the marker therefore never reads past rest.
    while (static_cast<unsigned>(d4descriptor_size * (n + 1)) <= rest_len &&
           rest[d4descriptor_size * n] != d4header_end)
      n++;
    rc = d4fields_read(data, rest, n, record_len);
  }
  u4free(rest);
  return rc;
}

int d4buffers_alloc(DATA4 *data) {
  CODE4 *c4 = data->code_base;
  // One extra byte in each buffer holds a terminator; d4blank_buffer sets the one in record.
  // record_old is filled with blanks but not terminated here.
  data->record = static_cast<char *>(u4alloc_er(c4, data->record_width + 1));
  data->record_old = static_cast<char *>(u4alloc_er(c4, data->record_width + 1));
  if (data->record == nullptr || data->record_old == nullptr) return e4memory;
  d4blank_buffer(data);
  std::memset(data->record_old, ' ', data->record_width);
  return 0;
}

void d4handle_reset(DATA4 *data, CODE4 *c4) {
  // Handles of -1 mark both files as not open, so d4close can take apart a table that opened only
  // partly. The record numbers of -1 mean no current or saved record. Locks start in the single
  // inline slot, and d4locks_reserve replaces it when more are needed.
  data->code_base = c4;
  data->file.hand = -1;
  data->memo_file.file.hand = -1;
  data->rec_num = -1;
  data->rec_num_old = -1;
  data->num_recs = -1;
  data->locks = &data->lock_inline;
  data->locks_size = 1;
}

// Record length of a field list: 1 + the stored width of every field.
long d4record_length(const FIELD4INFO *fields, int *n_fields, bool *has_memo) {
  long len = 1;
  *n_fields = 0;
  *has_memo = false;
  // The list ends at the first entry with a null name. n_fields counts every entry, including ones
  // of unknown type that add no width. For example, C 10, D and M give 1 + 10 + 8 + 10 = 29.
  for (const FIELD4INFO *f = fields; f->name != nullptr; f++, (*n_fields)++) {
    switch (std::toupper(static_cast<unsigned char>(f->type))) {
      case 'C': case 'N': case 'F': len += f->len; break;
      case 'D': len += 8; break;
      case 'L': len += 1; break;
      case 'M': case 'G': len += 10; *has_memo = true; break;
      default: break;
    }
  }
  return len;
}

// The 32-byte descriptor of one field.
void d4descriptor_make(unsigned char *desc, const FIELD4INFO *f) {
  std::memset(desc, 0, d4descriptor_size);
  // The name is cut to 10 characters, trimmed and upper-cased. Only its strlen bytes are copied,
  // so the rest of the name area stays zero from the memset.
  char name[11] = {0};
  u4ncpy(name, f->name, sizeof name);
  c4trim_n(name, sizeof name);
  c4upper(name);
  std::memcpy(desc + d4desc_name, name, std::strlen(name));
  char type = static_cast<char>(std::toupper(static_cast<unsigned char>(f->type)));
  desc[d4desc_type] = static_cast<unsigned char>(type);
  switch (type) {
    case 'C':
      desc[d4desc_width] = static_cast<unsigned char>(f->len);
      // 'C' widths above 255 spill into the decimals byte, and d4fields_read reads them back
      // through its default case.
      desc[d4desc_dec] = static_cast<unsigned char>(f->len >> 8);
      break;
    case 'N': case 'F':
      desc[d4desc_width] = static_cast<unsigned char>(f->len);
      desc[d4desc_dec] = static_cast<unsigned char>(f->dec);
      break;
    case 'D': desc[d4desc_width] = 8; break;
    case 'L': desc[d4desc_width] = 1; break;
    case 'M': case 'G': desc[d4desc_width] = 10; break;
    default: break;
  }
}

// A width or decimals that the descriptor cannot hold would give a table
// that can never be opened again.
const FIELD4INFO *d4field_unstorable(const FIELD4INFO *fields) {
  for (const FIELD4INFO *f = fields; f->name != nullptr; f++) {
    char type = static_cast<char>(std::toupper(static_cast<unsigned char>(f->type)));
    // Negative values are refused for every type. 'N' and 'F' must fit their width and decimals in
    // one byte each.
    if (f->len < 0 || f->dec < 0) return f;
    if ((type == 'N' || type == 'F') && (f->len > 255 || f->dec > 255)) return f;
  }
  return nullptr;
}

// A table that no other process uses writes its records and memos through
// large buffers; its memos reach the disk before the records that name them.
void d4buffer_writes(DATA4 *data) {
  // If the data file cannot be buffered, nothing is. The memo file is buffered and ordered after
  // the data file only when it is open and its buffering starts.
  if (file4buffer_start(&data->file) < 0) return;
  if (data->memo_file.file.hand < 0 || file4buffer_start(&data->memo_file.file) < 0) return;
  file4buffer_after(&data->file, &data->memo_file.file);
}

int d4file_write_new(CODE4 *c4, const char *name, const FIELD4INFO *fields,
                     int n_fields, long record_len, bool has_memo) {
  FILE4 file;
  int rc = file4create(&file, c4, name, 0);
  if (rc != 0) return rc;
  char buffer[2048];
  FILE4SEQ_WRITE seq;
  file4seq_write_init(&seq, &file, 0, buffer, sizeof buffer);
  unsigned char head[d4header_size] = {0};
  head[d4head_version] = has_memo ? d4version_memo : d4version_plain;
  u4yymmdd(reinterpret_cast<char *>(head + d4head_date));
  // The header length is the fixed header plus one d4header_size slot per field plus the end
  // marker byte. For 3 fields that is d4header_size * 4 + 1.
  d4put16(head + d4head_header_len, static_cast<unsigned>(d4header_size * (n_fields + 1) + 1));
  d4put16(head + d4head_record_len, static_cast<unsigned>(record_len));
  rc = file4seq_write(&seq, head, d4header_size);
  for (int i = 0; rc == 0 && i < n_fields; i++) {
    unsigned char desc[d4descriptor_size];
    d4descriptor_make(desc, &fields[i]);
    rc = file4seq_write(&seq, desc, d4descriptor_size);
  }
  const unsigned char tail[2] = {d4header_end, d4file_end};
  if (rc == 0) rc = file4seq_write(&seq, tail, sizeof tail);
  if (rc == 0) rc = file4seq_write_flush(&seq);
  // The file is closed even after a failed write, and a write error takes precedence over the
  // close result.
  int close_rc = file4close(&file);
  return rc < 0 ? rc : close_rc;
}

}  // namespace

void d4name_with_ext(char *buf, const char *name, const char *ext, int replace) {
  u4ncpy(buf, name, u4name_max + 1);
  // u4name_ext fails when the name leaves no room. room keeps space for the dot and the extension,
  // so the second call fits.
  if (u4name_ext(buf, u4name_max + 1, ext, replace) < 0) {
    // No room: cut the name so that the extension fits.
    size_t room = u4name_max - std::strlen(ext) - 1;
    if (std::strlen(buf) > room) buf[room] = '\0';
    u4name_ext(buf, u4name_max + 1, ext, replace);
  }
}

void d4blank_buffer(DATA4 *data) {
  std::memset(data->record, ' ', data->record_width);
  data->record[data->record_width] = '\0';
}

DATA4 *d4open(CODE4 *c4, const char *name) {
  d4require_init(c4);
  if (c4->error_code < 0) return nullptr;
  // The DATA4 comes from the pool at c4->data_memory, sized by mem_start_data and mem_expand_data.
  DATA4 *data = static_cast<DATA4 *>(mem4create_alloc(
      c4, &c4->data_memory, c4->mem_start_data, sizeof(DATA4), c4->mem_expand_data, 0));
  if (data == nullptr) {
    e4describe(c4, e4memory, "d4open()", name, nullptr);
    return nullptr;
  }
  d4handle_reset(data, c4);
  char file_name[u4name_max + 1];
  d4name_with_ext(file_name, name, "dbf", 0);
  if (file4open(&data->file, c4, file_name, 1) != 0) {
    // The slot is freed directly here because the table is not yet on data_list.
    mem4free(c4->data_memory, data);
    return nullptr;
  }
  // From this point every failure goes through d4close. It takes the table off data_list and frees
  // whatever has been built so far.
  l4add(&c4->data_list, data);
  u4name_piece(data->alias, sizeof data->alias, file_name, 0, 0);

  if (d4header_read(data) < 0 || d4buffers_alloc(data) < 0) {
    d4close(data);
    return nullptr;
  }
  // The cache setting is applied to the data file, and its result is not checked.
  file4optimize(&data->file, c4->optimize, opt4dbf);
  if (data->version & d4version_has_memo) {
    char memo_name[u4name_max + 1];
    // The memo name is the data file name with its extension replaced by "fpt".
    d4name_with_ext(memo_name, file_name, "fpt", 1);
    if (memo4file_open(&data->memo_file, data, memo_name) != 0) {
      d4close(data);
      return nullptr;
    }
  }
  // The production index is opened only when the header flags one and auto_open is set.
  if (data->has_mdx && c4->auto_open && i4open(data, nullptr) == nullptr) {
    d4close(data);
    return nullptr;
  }
  if (data->file.is_exclusive) d4buffer_writes(data);
  return data;
}

DATA4 *d4create(CODE4 *c4, const char *name, const FIELD4INFO *fields,
                const TAG4INFO *tags) {
  d4require_init(c4);
  if (c4->error_code < 0) return nullptr;
  int n_fields;
  bool has_memo;
  long record_len = d4record_length(fields, &n_fields, &has_memo);
  // The record width must stay below 65535, so that it fits the 16-bit length in the header.
  if (record_len >= 65535) {
    e4describe(c4, e4record_len, name, nullptr, nullptr);
    return nullptr;
  }
  // The header length, a fixed part plus one slot per field, must also fit 16 bits.
  if (d4header_size * static_cast<long>(n_fields) + 34 >= 65535) {
    e4describe(c4, e4create, "Too Many Fields", nullptr, nullptr);
    return nullptr;
  }
  if (const FIELD4INFO *bad = d4field_unstorable(fields)) {
    e4describe(c4, e4field_type, bad->name, name, nullptr);
    return nullptr;
  }
  char file_name[u4name_max + 1];
  d4name_with_ext(file_name, name, "dbf", 0);
  if (d4file_write_new(c4, file_name, fields, n_fields, record_len, has_memo) != 0)
    return nullptr;
  if (has_memo) {
    char memo_name[u4name_max + 1];
    d4name_with_ext(memo_name, file_name, "fpt", 1);
    MEMO4FILE memo;
    std::memset(&memo, 0, sizeof memo);
    memo.file.hand = -1;
    // The memo file is only created and closed here. d4open opens it again because the version
    // byte carries the memo flag.
    if (memo4file_create(&memo, c4, nullptr, memo_name) == 0) file4close(&memo.file);
  }
  DATA4 *data = d4open(c4, file_name);
  // Without tags, the opened table (or null) is returned as is.
  if (data == nullptr || tags == nullptr) return data;
  if (i4create(data, nullptr, tags) == nullptr) {
    d4close(data);
    return nullptr;
  }
  return data;
}

int d4close(DATA4 *data) {
  CODE4 *c4 = data->code_base;
  // The pending error is cleared so that every closing step runs; it is restored at the end unless
  // a step fails.
  int saved = e4set(c4, 0);
  int last_error = 0;
  // note keeps the latest failure and clears error_code again, so the remaining steps still run.
  auto note = [&](int rc) {
    if (rc < 0) {
      last_error = rc;
      c4->error_code = 0;
    }
  };
  if (data->file.hand >= 0) {
    // When the pending error is e4unique, the changed record is dropped instead of being written
    // by d4update.
    if (saved == e4unique) data->record_changed = 0;
    note(d4update(data));
    if (data->file_changed && !data->file.is_read_only) {
      // Only the first d4head_count bytes are rewritten: the version byte and the date set here.
      unsigned char head[d4head_count];
      head[d4head_version] = data->version;
      u4yymmdd(reinterpret_cast<char *>(head + d4head_date));
      note(file4write(&data->file, 0, head, sizeof head));
    }
    note(d4unlock(data));
  }
  // The loop ends only because i4close removes each index from the list. Otherwise l4first would
  // return the same index forever.
  while (INDEX4 *index = static_cast<INDEX4 *>(l4first(&data->indexes))) {
    note(i4close(index));  // always takes the index off the list and frees it
  }
  // l4seek checks that the table is really on data_list before l4remove is called.
  if (l4seek(&c4->data_list, data)) l4remove(&c4->data_list, data);
  note(file4close(&data->file));
  for (int i = 0; i < data->n_fields_memo; i++) f4memo_free(data->fields_memo[i].field);
  if (data->memo_file.file.hand >= 0) note(file4close(&data->memo_file.file));
  file4ahead_free(&data->ahead);
  file4ahead_free(&data->memo_file.ahead);
  u4free(data->record);
  u4free(data->record_old);
  u4free(data->fields);
  u4free(data->fields_memo);
  // The locks array is freed only when it has grown beyond the inline slot.
  if (data->locks != &data->lock_inline) u4free(data->locks);
  mem4free(c4->data_memory, data);
  // The latest close error wins; otherwise the error that was pending on entry comes back.
  c4->error_code = last_error != 0 ? last_error : saved;
  return c4->error_code;
}

int d4close_all(CODE4 *c4) {
  int result = 0;
  // Each d4close takes the table off data_list, so repeatedly closing the first table visits them
  // all.
  while (DATA4 *data = static_cast<DATA4 *>(l4first(&c4->data_list))) {
    int rc = d4close(data);
    if (rc < 0) result = rc;
  }
  return result;
}

DATA4 *d4data(CODE4 *c4, const char *alias) {
  if (alias == nullptr) return nullptr;
  for (void *on = l4first(&c4->data_list); on; on = l4next(&c4->data_list, on)) {
    DATA4 *data = static_cast<DATA4 *>(on);
    // Aliases are compared case-sensitively, over at most 11 characters.
    if (std::strncmp(data->alias, alias, 11) == 0) return data;
  }
  return nullptr;
}

const char *d4alias(DATA4 *data) { return data->alias; }

void d4alias_set(DATA4 *data, const char *alias) {
  u4ncpy(data->alias, alias, sizeof data->alias);
}

int d4record_width(DATA4 *data) { return data->record_width; }

char *d4record(DATA4 *data) { return data->record; }

int d4tag_select(DATA4 *data, TAG4 *tag) {
  // Only records the choice, and returns 0 in every case.
  data->tag_selected = tag;
  return 0;
}

TAG4 *d4tag_selected(DATA4 *data) { return data->tag_selected; }
