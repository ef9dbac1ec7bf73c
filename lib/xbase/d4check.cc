// The table checker: the DBF header and descriptors (layout in d4data.h),
// the record count against the file, and the memo references against the
// FPT file (layout in m4memo.h). The indexes are checked by i4check.cc.
#include "d4check.h"

#include <cctype>
#include <cstdarg>
#include <cstring>
#include <string>
#include <vector>

#include "d4internal.h"
#include "e4error.h"
#include "t4tag.h"

namespace {

// Prints each fault as "name: message" on out and counts it. The table and memo file each get
// their own so that every line names the file it is about.
struct TABLE4CHECK {
  FILE *out;
  const char *name;
  int faults = 0;

  void fault(const char *format, ...) {
    va_list args;
    va_start(args, format);
    fprintf(out, "%s: ", name);
    vfprintf(out, format, args);
    fprintf(out, "\n");
    va_end(args);
    faults++;
  }
};

// Memo file numbers are big-endian, unlike the DBF header. For example, bytes 00 00 02 00 give
// 512.
uint32_t get_be32(const unsigned char *p) {
  return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | uint32_t(p[3]);
}

// The width a descriptor gives its field, as d4open reads it.
long descriptor_width(const unsigned char *desc, char type) {
  // Only C and unknown types take the decimals byte as a high byte of the width. For example,
  // width byte 0x2C and decimals byte 0x01 give 44 + 256 = 300.
  switch (type) {
    case 'N': case 'F': case 'D': case 'L': case 'M': case 'G':
      return desc[d4desc_width];
    default:
      return desc[d4desc_width] + 256L * desc[d4desc_dec];
  }
}

// Type and width of one descriptor; the width is added to *record_len.
void check_descriptor(TABLE4CHECK &ck, const unsigned char *desc, int number, long *record_len) {
  // The extra zeroed byte terminates an 11-byte name that has no NUL of its own.
  char name[d4desc_name_len + 1] = {0};
  memcpy(name, desc + d4desc_name, d4desc_name_len);
  if (name[0] == 0) {
    ck.fault("field %d has no name", number);
    // A nameless field is called by its number in the messages that follow.
    snprintf(name, sizeof name, "%d", number);
  }
  char type = char(toupper(desc[d4desc_type]));
  long width = descriptor_width(desc, type);
  *record_len += width;
  int dec = desc[d4desc_dec];
  // The fixed widths are D 8, L 1, and M or G 10; 0 means the type has no fixed width. The else-if
  // chain reports at most one fault per descriptor.
  long fixed = type == 'D' ? 8 : type == 'L' ? 1 : type == 'M' || type == 'G' ? 10 : 0;
  // strchr also matches the string's terminating NUL, so a type byte of 0 needs its own test.
  if (strchr("CNFDLMG", type) == nullptr || type == 0) {
    ck.fault("field %s has the unknown type 0x%02X", name, desc[d4desc_type]);
  } else if (fixed != 0 && width != fixed) {
    ck.fault("field %s of type %c has width %ld, not %ld", name, type, width, fixed);
  } else if (width < 1) {
    ck.fault("field %s of type %c has width 0", name, type);
  } else if ((type == 'N' || type == 'F') && dec > 0 && dec >= width) {
    ck.fault("field %s has %d decimals in a width of %ld", name, dec, width);
  }
}

// The descriptors between the 32-byte header and the header length.
void check_descriptors(TABLE4CHECK &ck, const std::vector<unsigned char> &area,
                       unsigned record_len) {
  // Stops at a slot starting with 0x0D, or when no whole 32-byte slot is left.
  size_t n = 0;
  while (d4descriptor_size * (n + 1) <= area.size() && area[d4descriptor_size * n] != d4header_end)
    n++;
  // The marker must be the first byte after the n descriptors. For example, an area of 65 bytes
  // holding 2 descriptors needs 0x0D at index 64, and a 64-byte area has no room for it.
  if (d4descriptor_size * n >= area.size() || area[d4descriptor_size * n] != d4header_end)
    ck.fault("no end marker 0x0D after the field descriptors");
  if (n == 0) ck.fault("no field descriptors");
  // Starts at 1 for the deletion flag byte.
  long sum = 1;
  for (size_t i = 0; i < n; i++) check_descriptor(ck, &area[d4descriptor_size * i], int(i + 1), &sum);
  // Skipped with no descriptors, which were already reported.
  if (n > 0 && sum != long(record_len))
    ck.fault("record length %u, but the fields add up to %ld", record_len, sum);
}

// The record count against the file length, and the end-of-file marker.
void check_records(TABLE4CHECK &ck, DATA4 *data) {
  long count = d4reccount(data);
  long len = file4len(&data->file);
  if (count < 0 || len < 0) return;
  // end is the offset just past the last counted record. For example, header 97, width 20 and
  // count 3 give 97 + 2 × 20 + 20 = 157.
  long end = d4record_position(data, count + 1);
  if (len < end) {
    // Clamped at 0 when the file is shorter than the header.
    long whole = (len - data->header_len) / data->record_width;
    ck.fault("record count %ld, but the file of %ld bytes holds %ld whole records", count, len,
             whole < 0 ? 0 : whole);
    return;
  }
  if (len == end) return;  // some writers leave the end-of-file marker out
  unsigned char marker = 0;
  // A failed read ends this check without a fault.
  if (file4read(&data->file, end, &marker, 1) != 1) return;
  if (marker != d4file_end)
    ck.fault("byte 0x%02X after record %ld, not the end-of-file marker 0x1A", marker, count);
  else if (len > end + 1)
    ck.fault("%ld bytes after the end-of-file marker (records beyond the count?)", len - end - 1);
}

// The memo reference of one field: blanks, or a block number.
bool memo_reference(const char *text, int len, long *block) {
  // Leading blanks are skipped, and all blanks give block 0, which callers treat as no memo. After
  // the first digit, any blank or other character makes the reference invalid.
  int i = 0;
  while (i < len && text[i] == ' ') i++;
  *block = 0;
  if (i == len) return true;
  for (; i < len; i++) {
    // The test rejects the number before it multiplies a value above 0x7FFFFFFF / 10.
    if (!isdigit(static_cast<unsigned char>(text[i])) || *block > 0x7FFFFFFFL / 10) return false;
    *block = *block * 10 + (text[i] - '0');
  }
  return true;
}

// Holds the memo header values that every reference check shares, read once per memo file.
struct MEMO4CHECK {
  long file_len;
  long block_size;
  long first_block;  // first block after the header
  long next_block;
};

// One memo reference: a whole memo inside the file, below the next free
// block. field names the place in the messages.
void check_memo(TABLE4CHECK &ck, MEMO4FILE *memo, const MEMO4CHECK &m, long rec,
                const char *field, long block) {
  // For example, block 8 with block size 64 starts at byte 512.
  long pos = block * m.block_size;
  if (block < m.first_block) {
    ck.fault("record %ld field %s: memo block %ld lies in the memo file's header", rec, field,
             block);
    return;
  }
  unsigned char head[memo4block_header];
  // The block header must lie wholly inside the file before it is read.
  if (pos + long(memo4block_header) > m.file_len ||
      file4read(&memo->file, pos, head, sizeof head) != sizeof head) {
    ck.fault("record %ld field %s: memo block %ld is past the end of the memo file (%ld bytes)",
             rec, field, block, m.file_len);
    return;
  }
  long len = long(get_be32(head + memo4block_len));
  // An overrunning length is reported in preference to the next-free-block fault.
  if (pos + long(memo4block_header) + len > m.file_len)
    ck.fault("record %ld field %s: the memo of %ld bytes at block %ld runs past the end of the "
             "memo file (%ld bytes)", rec, field, len, block, m.file_len);
  else if (block >= m.next_block)
    ck.fault("record %ld field %s: memo block %ld is not below the next free block %ld", rec,
             field, block, m.next_block);
}

// The memo file's header, then every memo reference of every record.
void check_memo_file(TABLE4CHECK &ck, DATA4 *data) {
  MEMO4FILE *memo = &data->memo_file;
  // A negative handle means the table has no memo file open, so nothing is checked.
  if (memo->file.hand < 0) return;
  TABLE4CHECK mk{ck.out, memo->file.name};
  MEMO4CHECK m;
  m.file_len = file4len(&memo->file);
  unsigned char head[memo4head_used];
  if (m.file_len < 0 || file4read_all(&memo->file, 0, head, sizeof head) < 0) return;
  m.block_size = memo->block_size;
  // The header size is rounded up to whole blocks. For example, 512 bytes with 64-byte blocks
  // gives 8, and with 100-byte blocks gives 6.
  m.first_block = (long(memo4header_size) + m.block_size - 1) / m.block_size;
  m.next_block = long(get_be32(head + memo4head_next_block));
  if (m.file_len < long(memo4header_size))
    mk.fault("file of %ld bytes is shorter than the %u-byte header", m.file_len, memo4header_size);
  if (m.next_block < m.first_block)
    mk.fault("next free block %ld lies in the header", m.next_block);
  else if (m.next_block * m.block_size < m.file_len)
    mk.fault("next free block %ld lies inside the file of %ld bytes (block size %ld)",
             m.next_block, m.file_len, m.block_size);

  long count = d4reccount(data);
  std::vector<char> record(size_t(data->record_width));
  for (long rec = 1; rec <= count; rec++) {
    // A record that cannot be read ends the scan, and the faults found so far still count.
    if (d4read(data, rec, record.data()) != 0) break;
    for (int i = 0; i < data->n_fields_memo; i++) {
      const FIELD4 *field = data->fields_memo[i].field;
      long block;
      if (!memo_reference(record.data() + field->offset, field->len, &block)) {
        mk.fault("record %ld field %s: memo reference \"%.*s\" is not a block number", rec,
                 field->name, field->len, record.data() + field->offset);
      } else if (block > 0) {
        check_memo(mk, memo, m, rec, field->name, block);
      }
    }
  }
  // Memo faults were printed under the memo file's name and are added to the table's count here.
  ck.faults += mk.faults;
}

}  // namespace

// The file is opened and read directly, without d4open, so a header too damaged to open can still
// be examined.
int d4check_header(CODE4 *c4, const char *name, FILE *out) {
  if (c4->error_code < 0) return -1;
  char file_name[u4name_max + 1];
  d4name_with_ext(file_name, name, "dbf", 0);
  FILE4 file;
  if (file4open(&file, c4, file_name, 0) != 0) return -1;
  TABLE4CHECK ck{out, file_name};
  long len = file4len(&file);
  unsigned char head[d4header_size];
  // A negative length from file4len skips every check, and the result depends only on the error
  // state.
  if (len >= 0 && len < d4header_size) {
    ck.fault("file of %ld bytes is shorter than the %d-byte header", len, d4header_size);
  } else if (len >= 0 && file4read_all(&file, 0, head, sizeof head) == 0) {
    unsigned header_len = d4get16(head + d4head_header_len);
    unsigned record_len = d4get16(head + d4head_record_len);
    // Any header length of 32 or less leaves no room for even one descriptor plus the end marker.
    if (header_len <= unsigned(d4header_size)) {
      ck.fault("header length %u leaves no room for field descriptors", header_len);
    } else if (long(header_len) > len) {
      ck.fault("header length %u is beyond the end of the file (%ld bytes)", header_len, len);
    } else {
      std::vector<unsigned char> area(header_len - d4header_size);
      if (file4read_all(&file, d4header_size, area.data(), unsigned(area.size())) == 0)
        check_descriptors(ck, area, record_len);
    }
  }
  // The file is closed even after faults. An engine error or a failed close turns the result into
  // -1, discarding the fault count.
  int rc = file4close(&file);
  if (c4->error_code < 0 || rc < 0) return -1;
  return ck.faults;
}

int d4check(DATA4 *data, FILE *out) {
  CODE4 *c4 = data->code_base;
  if (c4->error_code < 0) return -1;
  // d4update runs before any reading, and its failure ends the check with -1.
  if (d4update(data) < 0) return -1;
  TABLE4CHECK ck{out, data->file.name};
  check_records(ck, data);
  check_memo_file(ck, data);
  // An engine error during the table and memo checks gives -1, even though faults may already have
  // been printed.
  if (c4->error_code < 0) return -1;
  int faults = ck.faults;
  for (INDEX4 *index = static_cast<INDEX4 *>(l4first(&data->indexes)); index != nullptr;
       index = static_cast<INDEX4 *>(l4next(&data->indexes, index))) {
    // Indexes are checked in open order and their fault counts added. The first negative result
    // ends the check with -1.
    int rc = i4check(index, out);
    if (rc < 0) return -1;
    faults += rc;
  }
  return faults;
}
