// The alert-and-back page and the navigation pages.
#include "navigation.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "escape.h"
#include "qrequest.h"

namespace {

void PrintHeader() { std::printf("Content-type: %s\n\n", kHtmlContentType); }

// Measures first by calling vsnprintf with no buffer, on a copy, because a va_list can be walked
// only once. It then writes into length+1 bytes and trims the terminator.
std::string Format(const char* format, va_list args) {
  va_list copy;
  va_copy(copy, args);
  int length = std::vsnprintf(nullptr, 0, format, copy);
  va_end(copy);
  // A formatting error yields an empty message rather than a partial one.
  if (length < 0) return std::string();
  std::string text(static_cast<size_t>(length) + 1, '\0');
  std::vsnprintf(text.data(), text.size(), format, args);
  text.resize(static_cast<size_t>(length));
  return text;
}

[[noreturn]] void Finish(int status) {
  std::fflush(stdout);
  std::exit(status);
}

}  // namespace

void xGoback(const char* format, ...) {
  va_list args;
  va_start(args, format);
  std::string message = Format(format, args);
  va_end(args);

  PrintHeader();
  std::printf("<html>\n<head>\n<title>Error</title>\n<SCRIPT language='JavaScript'>\n");
  // The message stands in double quotes inside a SCRIPT block. ScriptText escapes quotes,
  // backslashes and "<", so the message can close neither the string nor the block.
  std::printf("  alert(\"%s\");\n", ScriptText(message.c_str()).c_str());
  std::printf("  history.back();\n</SCRIPT>\n</head>\n</html>\n");
  Finish(1);
}

void go2history(int steps, const char* message) {
  PrintHeader();
  std::printf("<html>\n<body %s>\n<SCRIPT language='JavaScript'>\n", "");
  std::printf("history.go(%d);\n", steps);
  if (message) std::printf("alert('%s')\n", ScriptText(message).c_str());
  std::printf("</SCRIPT>\n</body>\n</html>\n");
  Finish(0);
}

void go2metapage(const char* url, int steps, const char* message) {
  PrintHeader();
  std::printf("<html>\n<HEAD>\n");
  // The url stands in single quotes inside a double-quoted attribute. AttributeText turns both
  // kinds of quote into references.
  std::printf("<meta http-equiv='refresh' content=\"0; url='%s'\">\n", AttributeText(url).c_str());
  std::printf("</HEAD>\n<SCRIPT language='JavaScript'>\n");
  if (steps != 0) std::printf("history.go(%d)\n", steps);
  if (message) std::printf("alert('%s')\n", ScriptText(message).c_str());
  std::printf("</SCRIPT>\n</html>\n");
  Finish(0);
}

void go2page(const char* url, int steps, const char* message) {
  PrintHeader();
  std::printf("<html>\n<HEAD>\n<BODY>\n<SCRIPT language='JavaScript'>\n");
  std::printf("history.go(%d);\n", steps);
  // The location is set after history.go in the same script. The url stands in single quotes,
  // escaped by ScriptText.
  std::printf("location ='%s'\n", ScriptText(url).c_str());
  if (message) std::printf("alert('%s')", ScriptText(message).c_str());
  std::printf("</SCRIPT>\n</body>\n</html>\n");
  Finish(0);
}

void go2exit(const char* message) {
  PrintHeader();
  std::printf("<html>\n");
  if (message) {
    // The onLoad value is unquoted, so EventText also escapes blanks, tabs and ">", any of which
    // would end the attribute.
    std::printf("<body  onLoad=alert('%s')>\n", EventText(message).c_str());
  } else {
    std::printf("<body %s>\n", "");
  }
  std::printf("<SCRIPT language='JavaScript'>\nself.close();\n</SCRIPT>\n</body>\n</html>\n");
  Finish(0);
}
