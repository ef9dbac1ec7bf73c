// Commands on a whole table: create it, describe it, compress its memo file.
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "commands.h"
#include "d4all.h"

namespace xbtool {
namespace {

// Parses NAME:TYPE[:WIDTH[:DEC]] into the name kept in `name` and a row;
// C, N and F fields need a width, the others have a fixed one.
bool ParseFieldDefinition(const std::string &text, std::string *name, FIELD4INFO *row) {
  // The text is split at every colon: "AGE:N:3" gives "AGE", "N", "3", and a definition without a
  // colon gives one part.
  std::vector<std::string> parts;
  size_t start = 0;
  for (;;) {
    size_t colon = text.find(':', start);
    parts.push_back(text.substr(start, colon - start));
    if (colon == std::string::npos) break;
    start = colon + 1;
  }
  // It needs a non-empty name, a one-character type and at most a width and a decimal count.
  if (parts.size() < 2 || parts.size() > 4 || parts[0].empty() || parts[1].size() != 1)
    return false;
  int numbers[2] = {0, 0};
  for (size_t i = 2; i < parts.size(); i++) {
    char *end = nullptr;
    long n = std::strtol(parts[i].c_str(), &end, 10);
    // Width and decimals must each be plain digits from 0 to 65535, so "AGE:N:x" fails.
    if (parts[i].empty() || *end != '\0' || n < 0 || n > 65535) return false;
    numbers[i - 2] = static_cast<int>(n);
  }
  // The type letter is case-insensitive: "age:n:3" gives type 'N'.
  char type = static_cast<char>(std::toupper(static_cast<unsigned char>(parts[1][0])));
  bool sized = type == 'C' || type == 'N' || type == 'F';
  // "AGE:N" fails, while "BORN:D" passes with width 0. A width given for other types is passed on
  // as it is.
  if (sized && numbers[0] == 0) return false;  // these types need an explicit width
  *name = parts[0];
  row->type = type;
  row->len = numbers[0];
  row->dec = numbers[1];
  return true;
}

long MemoNextBlock(DATA4 *data) {
  unsigned char header[memo4head_used];
  if (file4read_all(&data->memo_file.file, 0, header, sizeof header) < 0) return -1;
  const unsigned char *p = header + memo4head_next_block;
  // The next free block number is read as four big-endian bytes at memo4head_next_block: bytes 00
  // 00 01 02 give 258.
  return (long(p[0]) << 24) | (long(p[1]) << 16) | (long(p[2]) << 8) | p[3];
}

}  // namespace

int CreateTable(CODE4 *c4, const Args &args) {
  std::vector<std::string> names(args.size() - 1);
  // There is one row more than definitions; it becomes the null terminator.
  std::vector<FIELD4INFO> rows(args.size());  // the last row stays null
  for (size_t i = 1; i < args.size(); i++) {
    if (!ParseFieldDefinition(args[i], &names[i - 1], &rows[i - 1]))
      return Complain("bad field \"" + args[i] + "\" (NAME:TYPE[:WIDTH[:DEC]])");
  }
  // The name pointers are taken only after parsing, from a vector that is never resized, so they
  // stay valid through d4create.
  for (size_t i = 0; i < names.size(); i++) rows[i].name = names[i].c_str();
  rows.back() = FIELD4INFO{nullptr, 0, 0, 0};
  DATA4 *data = d4create(c4, args[0].c_str(), rows.data(), nullptr);
  if (data == nullptr) return 1;
  return d4close(data) < 0 ? 1 : 0;
}

int ShowInfo(CODE4 *c4, const Args &args) {
  DATA4 *data = d4open(c4, args[0].c_str());
  if (data == nullptr) return 1;
  long count = d4reccount(data);
  if (count < 0) return 1;
  // The version byte is shown in hex, and the stored year is offset from 1900 to give CCYYMMDD.
  std::printf("version\t0x%02X\n", data->version);
  std::printf("date\t%04d%02d%02d\n", 1900 + data->yy, data->mm, data->dd);
  std::printf("records\t%ld\n", count);
  std::printf("header length\t%u\n", unsigned(data->header_len));
  std::printf("record length\t%d\n", d4record_width(data));
  for (int j = 1; j <= d4num_fields(data); j++) {
    FIELD4 *field = d4field_j(data, j);
    std::printf("field\t%s\t%c\t%d\t%d\n", f4name(field), f4type(field), f4len(field),
                f4decimals(field));
  }
  // The memo lines appear only when the table has an open memo file.
  if (data->memo_file.file.hand >= 0) {
    long next = MemoNextBlock(data);
    if (next < 0) return 1;
    std::printf("memo block size\t%d\n", data->memo_file.block_size);
    std::printf("memo next block\t%ld\n", next);
  }
  return 0;
}

int PackMemo(CODE4 *c4, const Args &args) {
  DATA4 *data = d4open(c4, args[0].c_str());
  if (data == nullptr) return 1;
  int rc = d4memo_compress(data);
  // A positive code is a refusal, reported here; a negative one is an engine error. Both give
  // status 1.
  if (rc > 0) {
    std::fprintf(stderr, "xbtool: memo file not compressed (code %d)\n", rc);
    return 1;
  }
  return rc < 0 ? 1 : 0;
}

}  // namespace xbtool
