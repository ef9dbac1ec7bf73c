// The fatal error report: an error page (or a line outside a web request),
// an optional line in the error log, and exit status 1.
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>

#include "qrequest.h"

namespace {

// The pointers are stored as given, so their strings must stay valid until qError runs.
const char* _error_log_filename = nullptr;
const char* _error_contact_info = nullptr;

// A formatted message of 1024 bytes or more is refused rather than cut.
constexpr size_t kMessageSize = 1024;

const char* EnvOr(const char* name, const char* fallback) {
  const char* value = getenv(name);
  return value ? value : fallback;
}

// Appends one line with the local time to the minute, the message, the host (REMOTE_HOST, else
// REMOTE_ADDR, else "null") and the user agent. Returns false when the file cannot be opened or
// closed.
bool WriteLogLine(const char* message) {
  FILE* log = fopen(_error_log_filename, "a");
  if (!log) return false;
  time_t now = time(nullptr);
  struct tm local;
  localtime_r(&now, &local);
  const char* host = getenv("REMOTE_HOST");
  if (!host) host = EnvOr("REMOTE_ADDR", "null");
  fprintf(log, "%04d/%02d/%02d(%02d:%02d) : '%s' from %s (%s)\n", local.tm_year + 1900,
          local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, message, host,
          EnvOr("HTTP_USER_AGENT", "null"));
  // fclose flushes the line, so a failed write shows up here.
  return fclose(log) == 0;
}

// The message goes into the page title and a script string; it may carry
// request text (a field name), so both are escaped for where they stand.
std::string ForTitle(const std::string& message) {
  std::string out;
  for (char c : message) {
    switch (c) {
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '&': out += "&amp;"; break;
      default: out += c; break;
    }
  }
  return out;
}

// Escapes for a double-quoted script string. '<' and '>' become \x3c and \x3e, so the message
// cannot close the script element.
std::string ForScriptString(const std::string& message) {
  std::string out;
  for (char c : message) {
    switch (c) {
      case '\\': out += "\\\\"; break;
      case '"': out += "\\\""; break;
      case '<': out += "\\x3c"; break;
      case '>': out += "\\x3e"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      default: out += c; break;
    }
  }
  return out;
}

void PrintPage(std::string message, bool log_failed) {
  qContentType(kHtmlContentType);
  // The contact text is added before escaping, so it is escaped along with the message.
  if (_error_contact_info) message += std::string(" [Administrator:") + _error_contact_info + "]";
  if (log_failed) message += " [ERROR LOGGING FAIL]";
  printf("<html>\n<head>\n<title>Error: %s</title>\n<script language='JavaScript'>\n"
         "  alert(\"%s\");\n  history.back();\n</script>\n</head>\n</html>\n",
         ForTitle(message).c_str(), ForScriptString(message).c_str());
}

}  // namespace

void qErrorLog(const char* path) { _error_log_filename = path; }

void qErrorContact(const char* text) { _error_contact_info = text; }

void qError(const char* format, ...) {
  char buffer[kMessageSize];
  va_list args;
  va_start(args, format);
  int length = vsnprintf(buffer, sizeof buffer, format, args);
  va_end(args);
  // vsnprintf returns the length it needed, so a value of at least the buffer size means the
  // message was cut. Such a message gets only a plain line, with no page and no log entry.
  if (length < 0 || length >= static_cast<int>(sizeof buffer)) {
    printf("qError() : Message is too long or not valid\n");
    fflush(stdout);
    exit(1);
  }
  // The log is written before the page, and only when a log path was set.
  bool log_failed = _error_log_filename && !WriteLogLine(buffer);
  // REMOTE_ADDR marks a web request; outside one, a single plain line is printed.
  if (getenv("REMOTE_ADDR")) {
    PrintPage(buffer, log_failed);
  } else {
    printf("Error: %s\n", buffer);
  }
  // Releases the form and cookie lists before exiting.
  qFree();
  qcFree();
  // qError never returns, which callers such as qcDecoder and EntryAppender rely on.
  exit(1);
}
