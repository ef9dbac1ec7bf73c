// Until the allow-list parser is in place every body is shown as text.
#include "html_sanitizer.h"

std::string sanitize_html(std::string_view body) {
  std::string out;
  for (char c : body) {
    switch (c) {
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '&': out += "&amp;"; break;
      case '"': out += "&quot;"; break;
      default: out += c;
    }
  }
  return out;
}
