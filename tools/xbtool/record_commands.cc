// Commands on records: append one, import many, dump all, change one,
// delete or recall one.
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <string>
#include <string_view>

#include "commands.h"
#include "d4all.h"
#include "escape.h"
#include "field_value.h"

namespace xbtool {
namespace {

// Assigns NAME=VALUE pairs to the current record buffer.
int AssignPairs(DATA4 *data, Args::const_iterator first, Args::const_iterator last) {
  // Pairs are applied in order, so a later pair for the same field overwrites an earlier one. The
  // first failure stops the loop and leaves the earlier assignments in the buffer.
  for (auto it = first; it != last; ++it) {
    // The split is at the first '=', so the value may hold '=': "NOTE=a=b" sets NOTE to "a=b".
    size_t equals = it->find('=');
    if (equals == std::string::npos) return Complain("expected NAME=VALUE, got \"" + *it + "\"");
    FIELD4 *field = d4field(data, it->substr(0, equals).c_str());
    // An unknown field name gives status 1, the engine-error status.
    if (field == nullptr) return 1;
    int status = AssignValue(field, it->substr(equals + 1));
    if (status != 0) return status;
  }
  return 0;
}

// Appends the record in the buffer; reports a refusal by an index.
int Append(DATA4 *data) {
  // A positive code is a refusal, for example by an index, and is printed here. A negative code is
  // an engine error. Both give status 1.
  int rc = d4append(data);
  if (rc > 0) std::fprintf(stderr, "xbtool: record not appended (code %d)\n", rc);
  return rc == 0 ? 0 : 1;
}

bool ParseRecno(const std::string &text, long *recno) {
  char *end = nullptr;
  *recno = std::strtol(text.c_str(), &end, 10);
  // This rejects empty text, trailing characters and numbers below 1: "12x" and "0" both fail.
  return !text.empty() && *end == '\0' && *recno > 0;
}

// Locks record RECNO, reads it, lets `change` alter the buffer and writes
// the record back.
template <typename Change>
int ChangeRecord(CODE4 *c4, const Args &args, Change change) {
  long recno;
  if (!ParseRecno(args[1], &recno)) return Complain("bad record number \"" + args[1] + "\"");
  DATA4 *data = d4open(c4, args[0].c_str());
  if (data == nullptr) return 1;
  // The record is locked before it is read, so the buffer that is changed and written back is the
  // one no other writer can touch meanwhile.
  if (d4lock(data, recno) != 0 || d4go(data, recno) != 0) return 1;
  // A non-zero status from the change returns before d4write, so a refused value never reaches the
  // file.
  int status = change(data);
  if (status != 0) return status;
  if (d4write(data, recno) != 0) return 1;
  return d4unlock(data) < 0 ? 1 : 0;
}

void AppendEscaped(std::string *line, std::string_view text) {
  // Each field is preceded by a tab, so a dump line is the record number, a tab, the deleted flag,
  // then one tab and escaped value per field.
  line->push_back('\t');
  line->append(Escape(text));
}

}  // namespace

int AppendRecord(CODE4 *c4, const Args &args) {
  DATA4 *data = d4open(c4, args[0].c_str());
  if (data == nullptr) return 1;
  if (d4append_start(data, 0) < 0) return 1;
  // The buffer is blanked after d4append_start, so fields not named in the pairs are stored blank.
  d4blank(data);
  int status = AssignPairs(data, args.begin() + 1, args.end());
  if (status != 0) return status;
  return Append(data);
}

int ImportRecords(CODE4 *c4, const Args &args) {
  DATA4 *data = d4open(c4, args[0].c_str());
  if (data == nullptr) return 1;
  // This unties the C++ streams from C stdio so that getline over large inputs runs faster.
  std::ios::sync_with_stdio(false);
  std::string line;
  for (long line_no = 1; std::getline(std::cin, line); line_no++) {
    // A trailing carriage return from CRLF input is dropped. Blank lines are skipped but still
    // counted in line_no, so complaints name the line in the file.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty()) continue;
    std::vector<std::string> values = SplitLine(line);
    // Fewer values than fields are allowed and the rest stay blank. More values than fields are
    // refused before anything is appended for that line.
    if (values.size() > static_cast<size_t>(d4num_fields(data)))
      return Complain("line " + std::to_string(line_no) + ": " + std::to_string(values.size()) +
                      " values for " + std::to_string(d4num_fields(data)) + " fields");
    if (d4append_start(data, 0) < 0) return 1;
    d4blank(data);
    for (size_t j = 0; j < values.size(); j++) {
      // Values map to fields by position: value j goes to field j+1, because field numbers start
      // at 1.
      int status = AssignValue(d4field_j(data, static_cast<int>(j + 1)), values[j]);
      if (status != 0) {
        std::fprintf(stderr, "xbtool: line %ld not imported\n", line_no);
        return status;
      }
    }
    // Records appended from earlier lines stay in the table when a later line fails.
    if (Append(data) != 0) return 1;
  }
  return 0;
}

int DumpRecords(CODE4 *c4, const Args &args) {
  DATA4 *data = d4open(c4, args[0].c_str());
  if (data == nullptr) return 1;
  int n_fields = d4num_fields(data);
  std::string line;
  int rc = d4top(data);
  while (rc == 0) {
    line = std::to_string(d4recno(data));
    line += '\t';
    // Deleted records are dumped too, marked '*'; live ones get a space.
    line += d4deleted(data) ? '*' : ' ';
    for (int j = 1; j <= n_fields; j++) {
      std::string_view text;
      if (!StoredText(d4field_j(data, j), &text)) return 1;
      AppendEscaped(&line, text);
    }
    line += '\n';
    std::fwrite(line.data(), 1, line.size(), stdout);
    // The loop ends on any non-zero result from d4skip. Only a negative one turns into status 1.
    rc = d4skip(data, 1);
  }
  return rc < 0 ? 1 : 0;
}

int SetFields(CODE4 *c4, const Args &args) {
  return ChangeRecord(c4, args, [&args](DATA4 *data) {
    // The record number is args[1], so the pairs start at args[2].
    return AssignPairs(data, args.begin() + 2, args.end());
  });
}

int DeleteRecord(CODE4 *c4, const Args &args) {
  return ChangeRecord(c4, args, [](DATA4 *data) {
    // This only changes the buffer; ChangeRecord then writes the record back.
    d4delete(data);
    return 0;
  });
}

int RecallRecord(CODE4 *c4, const Args &args) {
  return ChangeRecord(c4, args, [](DATA4 *data) {
    d4recall(data);
    return 0;
  });
}

}  // namespace xbtool
