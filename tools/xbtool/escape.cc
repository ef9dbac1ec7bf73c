// Escaping of values in xbtool's tab-separated record lines.
#include "escape.h"

namespace xbtool {

// Each of the four special characters becomes two characters, so "a<TAB>b" (3 characters) comes
// out as a, backslash, t, b (4 characters). The reserve covers only the unescaped size, and the
// string grows past it as needed.
std::string Escape(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    switch (c) {
      case '\t': out += "\\t"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\\': out += "\\\\"; break;
      default: out += c;
    }
  }
  return out;
}

// A recognised pair consumes both characters through the extra ++i. Any other backslash is copied
// on its own, and the character after it is handled normally on the next turn. So backslash-q
// stays backslash-q, and a trailing backslash survives.
std::string Unescape(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c == '\\' && i + 1 < text.size()) {
      switch (text[i + 1]) {
        case 't': c = '\t'; ++i; break;
        case 'n': c = '\n'; ++i; break;
        case 'r': c = '\r'; ++i; break;
        case '\\': ++i; break;
        default: break;
      }
    }
    out += c;
  }
  return out;
}

// This always yields at least one value. An empty line gives one empty string, and "a<TAB>" gives
// "a" and "". Splitting at raw tabs before unescaping is what keeps an escaped \t inside a single
// value.
std::vector<std::string> SplitLine(std::string_view line) {
  std::vector<std::string> values;
  for (;;) {
    size_t tab = line.find('\t');
    values.push_back(Unescape(line.substr(0, tab)));
    if (tab == std::string_view::npos) return values;
    line.remove_prefix(tab + 1);
  }
}

}  // namespace xbtool
