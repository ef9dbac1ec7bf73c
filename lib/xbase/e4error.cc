// Error numbers, their messages, and the report printed when an error is
// recorded. In a CGI process the report lands in the page being written.
#include "e4error.h"

#include <cstdio>
#include <cstdlib>
#include <initializer_list>

#include "code4.h"

namespace {

struct ErrorText {
  int code;
  const char *text;
};

// e4text searches this table in order; a code that is not listed prints only its number.
const ErrorText kErrorTexts[] = {
    {e4close, "Closing File"},
    {e4create, "Creating File"},
    {e4len, "Determining File Length"},
    {e4len_set, "Setting File Length"},
    {e4lock, "Locking File"},
    {e4open, "Opening File"},
    {e4read, "Reading File"},
    {e4remove, "Removing File"},
    {e4rename, "Renaming File"},
    {e4seek, "Seeking to File Position"},
    {e4unlock, "Unlocking File"},
    {e4write, "Writing to File"},
    {e4full, "Disk Full or File Too Large"},
    {e4data, "File is not a Data File"},
    {e4field_name, "Unrecognized Field Name"},
    {e4field_type, "Unrecognized Field Type"},
    {e4record_len, "Record Length is too Large"},
    {e4entry, "Tag Entry Missing"},
    {e4index, "Not a Correct Index File"},
    {e4tag_name, "Tag Name not Found"},
    {e4unique, "Unique Key Error"},
    {e4comma_expected, "Comma or Bracket Expected"},
    {e4complete, "Expression not Complete"},
    {e4data_name, "Data File Name not Located"},
    {e4length_err, "IIF() Needs Parameters of Same Length"},
    {e4not_constant, "SUBSTR() and STR() need Constant Parameters"},
    {e4num_parms, "Number of Parameters is Wrong"},
    {e4overflow, "Overflow while Evaluating Expression"},
    {e4right_missing, "Right Bracket Missing"},
    {e4type_sub, "Sub-expression Type is Wrong"},
    {e4unrec_function, "Unrecognized Function"},
    {e4unrec_operator, "Unrecognized Operator"},
    {e4unrec_value, "Unrecognized Value"},
    {e4unterminated, "Unterminated String"},
    {e4opt, "Optimization Error"},
    {e4opt_suspend, "Optimization Removal Failure"},
    {e4opt_flush, "Optimization File Flushing Failure"},
    {e4lookup_err, "Matching Slave Record Not Located"},
    {e4relate, "Relation Error"},
    {e4info, "Unexpected Information"},
    {e4memory, "Out of Memory"},
    {e4parm, "Unexpected Parameter"},
    {e4result, "Unexpected Result"},
};

// "Error Number" (or "Severe Error Number"), the code in six columns and,
// when the table knows it, the code's text.
void e4print_number(const char *title, int code) {
  // Each report begins on a fresh line after a blank line, with \r\n line ends.
  std::printf("\r\n\r\n%s%6d", title, code);
  const char *text = e4text(code);
  if (text != nullptr) std::printf("\r\n%s", text);
}

}  // namespace

const char *e4text(int code) {
  for (const ErrorText &row : kErrorTexts)
    if (row.code == code) return row.text;
  return nullptr;
}

int e4(CODE4 *c4, int code, const char *text) {
  return e4describe(c4, code, text, nullptr, nullptr);
}

// When c4 is null nothing is recorded and the report is always printed.
int e4describe(CODE4 *c4, int code, const char *text1, const char *text2,
               const char *text3) {
  if (c4 != nullptr) {
    // The code is recorded before the error off check, so a silenced error still stops later
    // engine operations and can be read with e4code.
    c4->error_code = code;
    if (c4->error_off) return code;
  }
  e4print_number("Error Number", code);
  // Printing stops at the first null text, so text3 is ignored when text2 is null.
  for (const char *text : {text1, text2, text3}) {
    if (text == nullptr) break;
    std::printf("\r\n%s", text);
  }
  // The report ends with the console prompt; nothing is read back, since a
  // CGI process has no one to press Enter.
  std::printf("\r\nPress Enter ...");
  // The flush makes the report reach the output before the caller goes on or the process exits.
  std::fflush(stdout);
  return code;
}

// This takes no CODE4, so the error off setting cannot silence it; the process always ends with
// status 1.
void e4severe(int code, const char *text) {
  e4print_number("Severe Error Number", code);
  std::printf("\r\n%s\r\nPress Enter ...", text != nullptr ? text : "");
  std::fflush(stdout);
  std::exit(1);
}

// Passing 0 clears a recorded error so that engine operations run again, as open_whole does after
// a failed quiet open.
int e4set(CODE4 *c4, int code) {
  int previous = c4->error_code;
  c4->error_code = code;
  return previous;
}

int e4code(const CODE4 *c4) { return c4->error_code; }

// On POSIX the parent sees only the low 8 bits of the status, so -340 arrives as 172.
void e4exit(CODE4 *c4) { std::exit(c4 != nullptr ? c4->error_code : 0); }

void e4exit_test(CODE4 *c4) {
  // Positive return codes such as r4eof do not exit; only error numbers do.
  if (c4 != nullptr && c4->error_code < 0) e4exit(c4);
}
