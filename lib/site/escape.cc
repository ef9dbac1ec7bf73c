// Script and attribute escaping for the navigation pages.
#include "escape.h"

namespace {

// Appends c as a JavaScript escape when it must not appear literally.
bool AppendScriptEscape(std::string& out, char c) {
  // Shared by ScriptText and EventText: true means the byte was written escaped, false leaves it
  // to the caller. "<" becomes \x3c so that text holding "</SCRIPT>" cannot close the script
  // block. For example, a'b becomes a\'b.
  switch (c) {
    case '\\': out += "\\\\"; return true;
    case '"': out += "\\\""; return true;
    case '\'': out += "\\'"; return true;
    case '<': out += "\\x3c"; return true;
    case '\n': out += "\\n"; return true;
    case '\r': out += "\\r"; return true;
    default: return false;
  }
}

}  // namespace

std::string ScriptText(const char* text) {
  std::string out;
  for (const char* p = text ? text : ""; *p; ++p) {
    if (!AppendScriptEscape(out, *p)) out += *p;
  }
  return out;
}

std::string EventText(const char* text) {
  std::string out;
  for (const char* p = text ? text : ""; *p; ++p) {
    // The script escapes run first, and only bytes they leave reach the cases below, so no byte is
    // escaped twice.
    if (AppendScriptEscape(out, *p)) continue;
    switch (*p) {
      case ' ': out += "\\x20"; break;
      case '\t': out += "\\t"; break;
      case '>': out += "\\x3e"; break;
      default: out += *p;
    }
  }
  return out;
}

std::string AttributeText(const char* text) {
  std::string out;
  for (const char* p = text ? text : ""; *p; ++p) {
    switch (*p) {
      // Unlike HtmlText, "&" and ">" pass unchanged, so an existing reference such as "&amp;" in
      // the text is still read as a reference.
      case '"': out += "&quot;"; break;
      case '\'': out += "&#39;"; break;
      case '<': out += "&lt;"; break;
      case '\n': out += "&#10;"; break;
      case '\r': out += "&#13;"; break;
      default: out += *p;
    }
  }
  return out;
}

std::string HtmlText(const char* text) {
  std::string out;
  for (const char* p = text ? text : ""; *p; ++p) {
    switch (*p) {
      // "&" is escaped too, so text that already holds "&lt;" shows those four characters instead
      // of "<".
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      case '\'': out += "&#39;"; break;
      default: out += *p;
    }
  }
  return out;
}
