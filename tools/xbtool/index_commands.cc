// Commands on a table's production index: create it from tag options, list
// its tags, walk a tag, seek on it, rebuild it, and check the whole table
// (header, records, memo file and indexes). Key bytes are
// printed in lower-case hex, fields separated by tabs.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "commands.h"
#include "d4all.h"
#include "t4tag.h"

namespace xbtool {
namespace {

struct TagOptions {
  std::string name, key, filter;
  int unique = 0;
  bool descending = false;
};

bool ParseUnique(const std::string &text, int *code) {
  struct Name {
    const char *text;
    int code;
  };
  static const Name kNames[] = {{"r4unique", r4unique},
                                {"r4unique_continue", r4unique_continue},
                                {"e4unique", e4unique}};
  for (const Name &n : kNames)
    if (text == n.text) {
      *code = n.code;
      return true;
    }
  char *end = nullptr;
  long n = std::strtol(text.c_str(), &end, 10);
  if (text.empty() || *end != '\0') return false;
  if (n != 0 && n != r4unique && n != r4unique_continue && n != e4unique) return false;
  *code = int(n);
  return true;
}

// Reads the --tag groups; an empty string when they are fine, else the complaint.
std::string ParseTags(const Args &args, std::vector<TagOptions> *tags) {
  for (size_t i = 1; i < args.size(); i++) {
    const std::string &option = args[i];
    if (option == "--descending") {
      if (tags->empty()) return "--descending before --tag";
      tags->back().descending = true;
      continue;
    }
    if (i + 1 >= args.size()) return "missing value after " + option;
    const std::string &value = args[++i];
    if (option == "--tag") {
      tags->emplace_back();
      tags->back().name = value;
      continue;
    }
    if (tags->empty()) return option + " before --tag";
    TagOptions &tag = tags->back();
    if (option == "--key") {
      tag.key = value;
    } else if (option == "--filter") {
      tag.filter = value;
    } else if (option == "--unique") {
      if (!ParseUnique(value, &tag.unique)) return "bad unique code \"" + value + "\"";
    } else {
      return "unknown option \"" + option + "\"";
    }
  }
  if (tags->empty()) return "no --tag given";
  for (const TagOptions &tag : *tags)
    if (tag.name.empty() || tag.key.empty()) return "every tag needs a name and --key";
  return "";
}

std::string Hex(const unsigned char *bytes, int len) {
  static const char kDigits[] = "0123456789abcdef";
  std::string out;
  for (int i = 0; i < len; i++) {
    out += kDigits[bytes[i] >> 4];
    out += kDigits[bytes[i] & 15];
  }
  return out;
}

// Opens the table and finds the tag; null after printing why not.
TAG4 *OpenTag(CODE4 *c4, const std::string &table, const std::string &name, DATA4 **data) {
  *data = d4open(c4, table.c_str());
  if (*data == nullptr) return nullptr;
  return d4tag(*data, name.c_str());
}

int Close(DATA4 *data, int status) {
  if (d4close(data) < 0 && status == 0) status = 1;
  return status;
}

}  // namespace

int CreateIndex(CODE4 *c4, const Args &args) {
  std::vector<TagOptions> options;
  std::string complaint = ParseTags(args, &options);
  if (!complaint.empty()) return Complain(complaint);
  std::vector<TAG4INFO> rows;
  for (const TagOptions &o : options)
    rows.push_back({o.name.c_str(), o.key.c_str(), o.filter.c_str(), o.unique, o.descending});
  rows.push_back({nullptr, nullptr, nullptr, 0, 0});
  DATA4 *data = d4open(c4, args[0].c_str());
  if (data == nullptr) return 1;
  INDEX4 *index = i4create(data, nullptr, rows.data());
  return Close(data, index == nullptr ? 1 : 0);
}

int ShowTags(CODE4 *c4, const Args &args) {
  DATA4 *data = d4open(c4, args[0].c_str());
  if (data == nullptr) return 1;
  for (TAG4 *tag = d4tag_next(data, nullptr); tag != nullptr; tag = d4tag_next(data, tag))
    std::printf("%s\t%s\t%s\t%d\t%c\n", tag->alias, expr4source(tag->expr),
                tag->filter ? expr4source(tag->filter) : "", tag->unique_error,
                tag->header.descending ? 'D' : 'A');
  return Close(data, 0);
}

int WalkTag(CODE4 *c4, const Args &args) {
  bool reverse = args.size() > 2 && args[2] == "--reverse";
  if (args.size() > 2 && !reverse) return Complain("unknown option \"" + args[2] + "\"");
  DATA4 *data;
  TAG4 *tag = OpenTag(c4, args[0], args[1], &data);
  if (tag == nullptr) return data == nullptr ? 1 : Close(data, 1);
  d4tag_select(data, tag);
  int rc = reverse ? d4bottom(data) : d4top(data);
  while (rc == 0 && !d4eof(data) && !d4bof(data)) {
    std::printf("%ld\t%s\n", d4recno(data), Hex(t4key_data(tag), t4key_len(tag)).c_str());
    rc = d4skip(data, reverse ? -1 : 1);
  }
  return Close(data, rc < 0 ? 1 : 0);
}

int SeekTag(CODE4 *c4, const Args &args) {
  DATA4 *data;
  TAG4 *tag = OpenTag(c4, args[0], args[1], &data);
  if (tag == nullptr) return data == nullptr ? 1 : Close(data, 1);
  d4tag_select(data, tag);
  int rc = d4seek(data, args[2].c_str());
  std::printf("%d\t%ld\n", rc, d4recno(data));
  return Close(data, rc < 0 ? 1 : 0);
}

// The repair after a killed store: the table cut back to its record count
// (or the count to the file), then every index rebuilt (d4repair).
int ReindexTable(CODE4 *c4, const Args &args) {
  DATA4 *data = d4open(c4, args[0].c_str());
  if (data == nullptr) return 1;
  return Close(data, d4repair(data) != 0 ? 1 : 0);
}

// The header first, straight from the file: a damaged one is reported
// without opening the table. Then the records, memo file and indexes under
// the table's locks, so that no writer moves anything meanwhile.
int CheckTable(CODE4 *c4, const Args &args) {
  if (d4check_header(c4, args[0].c_str(), stdout) != 0) return 1;
  DATA4 *data = d4open(c4, args[0].c_str());
  if (data == nullptr) return 1;
  if (d4lock_all(data) != 0) return Close(data, 1);
  int faults = d4check(data, stdout);
  if (faults == 0) std::printf("ok\n");
  return Close(data, faults == 0 ? 0 : 1);
}

}  // namespace xbtool
