// Output: the content-type header (sent once) and text printed in one of
// the qPuts modes: raw, HTML-escaped, with tags removed, with automatic
// links, and with blanks and line ends converted for HTML.
#include <cstdarg>
#include <cstring>
#include <string>

#include "qinternal.h"

using namespace qrequest;

namespace {

bool content_type_sent = false;

constexpr char kTokenDelimiters[] = " `(){}[]<>&\"',\r\n";
constexpr const char* kLinkPrefixes[] = {"http://", "ftp://", "telnet://", "news:", "mailto:"};

bool StartsWithLink(const char* token) {
  for (const char* prefix : kLinkPrefixes) {
    if (strncmp(token, prefix, strlen(prefix)) == 0) return true;
  }
  return false;
}

// Mode 10: line ends become "<br>", a blank after a blank "&nbsp;".
void PutConverted(FILE* out, const char* text) {
  char previous = '\0';
  for (const char* p = text; *p; previous = *p++) {
    if (*p == '\n') {
      fputs("<br>\n", out);
    } else if (*p == '\r') {
      continue;
    } else if (*p == ' ' && previous == ' ') {
      fputs("&nbsp;", out);
    } else {
      putc_unlocked(*p, out);
    }
  }
}

void PutToken(FILE* out, const char* token, bool autolink, const char* target) {
  if (autolink && StartsWithLink(token)) {
    fprintf(out, "<a href='%s' target='%s'>%s</a>", token, target, token);
  } else if (autolink && qCheckEmail(token)) {
    fprintf(out, "<a href='mailto:%s' target='%s'>%s</a>", token, target, token);
  } else {
    fputs(token, out);
  }
}

// Blank, CR and LF under the conversion rule; false for other bytes.
bool PutSpacing(FILE* out, char stop, bool convert, bool blank_after_blank) {
  if (stop != ' ' && stop != '\r' && stop != '\n') return false;
  if (!convert) {
    putc_unlocked(stop, out);
  } else if (stop == ' ') {
    fputs(blank_after_blank ? "&nbsp;" : " ", out);
  } else if (stop == '\n') {
    fputs("<br>\n", out);
  }
  return true;
}

// Modes 1-6 and 11-16: the text is split into tokens at the delimiter
// bytes; tokens may become links, delimiters are escaped or start and end
// tags that are dropped.
bool _autolink(FILE* out, int mode, const char* text) {
  int base = mode > 10 ? mode - 10 : mode;
  if (base < 1 || base > 6) return false;
  bool convert = mode > 10;
  bool remove_tags = base >= 4;
  bool autolink = base != 1 && base != 4;
  const char* target = base == 3 || base == 6 ? "_top" : "";

  std::string copy(text);
  bool in_tag = false;
  char previous_stop = '\0';
  char stop = '\0';
  for (char* token = _strtok2(copy.data(), kTokenDelimiters, &stop); token;
       token = _strtok2(nullptr, kTokenDelimiters, &stop)) {
    if (!in_tag) PutToken(out, token, autolink, target);
    bool blank_after_blank = previous_stop == ' ' && *token == '\0';
    previous_stop = stop;
    if (remove_tags && (stop == '<' || stop == '>')) {
      in_tag = stop == '<';
      continue;
    }
    if (in_tag || stop == '\0') continue;
    if (PutSpacing(out, stop, convert, blank_after_blank)) continue;
    switch (stop) {
      case '<': fputs("&lt;", out); break;
      case '>': fputs("&gt;", out); break;
      case '"': fputs("&quot;", out); break;
      case '&': fputs("&amp;", out); break;
      default: putc_unlocked(stop, out); break;
    }
  }
  return true;
}

}  // namespace

namespace qrequest {

bool PutsTo(FILE* out, int mode, const char* text) {
  if (!text) return true;
  if (mode == 0) {
    fputs(text, out);
    return true;
  }
  if (mode == 10) {
    PutConverted(out, text);
    return true;
  }
  return _autolink(out, mode, text);
}

}  // namespace qrequest

void qContentType(const char* mimetype) {
  if (content_type_sent) return;
  printf("Content-type: %s\n\n", mimetype);
  content_type_sent = true;
}

void qPuts(int mode, const char* text) {
  if (!PutsTo(stdout, mode, text)) qError("_autolink() : Invalid Mode (%d)", mode);
}

int qPrintf(int mode, const char* format, ...) {
  char buffer[256];
  va_list args;
  va_start(args, format);
  int result = vsnprintf(buffer, sizeof buffer, format, args);
  va_end(args);
  if (result < 0) return result;
  if (result >= static_cast<int>(sizeof buffer)) qError("qprintf() : Message is too long");
  qPuts(mode, buffer);
  return result;
}
