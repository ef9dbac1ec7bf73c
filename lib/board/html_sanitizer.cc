// The allow-list sanitizer for post bodies. The body is converted to UTF-8
// and parsed by an HTML5 parser (gumbo) as the content of a <div>, the way a
// browser parses it; the tree is then written back in EUC-KR with only the
// allowed elements and attributes, every text and attribute value escaped
// and every attribute value in double quotes. An element outside the list
// leaves its text behind, unless its content is script, style, metadata or
// an embedded document or foreign (SVG, MathML) markup: then it goes whole,
// as comments do. A body that is not EUC-KR, or whose parse runs over its
// budget (html_sanitizer_arena.h), is shown as text.
#include "html_sanitizer.h"

#include <gumbo.h>

#include <csetjmp>
#include <cstdint>
#include <string>
#include <vector>

#include "html_sanitizer_arena.h"
#include "html_sanitizer_charset.h"

namespace {

// The attributes an allowed element keeps, separated by blanks, or nullptr
// when the element is not allowed.
const char* allowed_attributes(GumboTag tag) {
  switch (tag) {
    case GUMBO_TAG_B: case GUMBO_TAG_I: case GUMBO_TAG_U: case GUMBO_TAG_S:
    case GUMBO_TAG_STRIKE: case GUMBO_TAG_EM: case GUMBO_TAG_STRONG:
    case GUMBO_TAG_SMALL: case GUMBO_TAG_BIG: case GUMBO_TAG_SUB: case GUMBO_TAG_SUP:
    case GUMBO_TAG_TT: case GUMBO_TAG_CODE: case GUMBO_TAG_PRE:
    case GUMBO_TAG_BLOCKQUOTE: case GUMBO_TAG_CENTER: case GUMBO_TAG_SPAN:
    case GUMBO_TAG_DL: case GUMBO_TAG_DT: case GUMBO_TAG_DD:
      return "";
    case GUMBO_TAG_P: case GUMBO_TAG_DIV: case GUMBO_TAG_CAPTION:
    case GUMBO_TAG_H1: case GUMBO_TAG_H2: case GUMBO_TAG_H3:
    case GUMBO_TAG_H4: case GUMBO_TAG_H5: case GUMBO_TAG_H6:
      return "align";
    case GUMBO_TAG_BR: return "clear";
    case GUMBO_TAG_HR: return "align width size noshade color";
    case GUMBO_TAG_FONT: return "color size face";
    case GUMBO_TAG_UL: return "type";
    case GUMBO_TAG_OL: return "type start";
    case GUMBO_TAG_LI: return "type value";
    case GUMBO_TAG_TABLE: return "align width height border cellpadding cellspacing bgcolor";
    case GUMBO_TAG_THEAD: case GUMBO_TAG_TBODY: case GUMBO_TAG_TFOOT: return "align valign";
    case GUMBO_TAG_TR: return "align valign bgcolor height";
    case GUMBO_TAG_TD: case GUMBO_TAG_TH:
      return "align valign bgcolor width height colspan rowspan nowrap";
    case GUMBO_TAG_A: return "href target title";
    case GUMBO_TAG_IMG: return "src alt width height border align";
    default: return nullptr;
  }
}

// Elements whose content is never text for the reader: it goes with them.
bool hides_content(GumboTag tag) {
  switch (tag) {
    case GUMBO_TAG_SCRIPT: case GUMBO_TAG_STYLE: case GUMBO_TAG_TEMPLATE:
    case GUMBO_TAG_HEAD: case GUMBO_TAG_TITLE: case GUMBO_TAG_NOSCRIPT:
    case GUMBO_TAG_IFRAME: case GUMBO_TAG_FRAME: case GUMBO_TAG_FRAMESET:
    case GUMBO_TAG_NOFRAMES: case GUMBO_TAG_NOEMBED: case GUMBO_TAG_OBJECT:
    case GUMBO_TAG_APPLET: case GUMBO_TAG_EMBED:
      return true;
    default:
      return false;
  }
}

bool is_void(GumboTag tag) {
  return tag == GUMBO_TAG_BR || tag == GUMBO_TAG_HR || tag == GUMBO_TAG_IMG;
}

bool is_listed(const char* list, std::string_view name) {
  for (std::string_view rest = list; !rest.empty();) {
    size_t blank = rest.find(' ');
    if (rest.substr(0, blank) == name) return true;
    if (blank == std::string_view::npos) break;
    rest.remove_prefix(blank + 1);
  }
  return false;
}

bool equals_ignoring_case(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    char c = a[i] >= 'A' && a[i] <= 'Z' ? static_cast<char>(a[i] - 'A' + 'a') : a[i];
    if (c != b[i]) return false;
  }
  return true;
}

// The address a browser takes from an href or src value (entities already
// decoded by the parser): without leading and trailing control characters
// and blanks, and without tabs and line ends anywhere.
std::string browser_url(std::string_view value) {
  while (!value.empty() && static_cast<unsigned char>(value.front()) <= ' ') value.remove_prefix(1);
  while (!value.empty() && static_cast<unsigned char>(value.back()) <= ' ') value.remove_suffix(1);
  std::string url;
  for (char c : value) {
    if (c != '\t' && c != '\n' && c != '\r') url += c;
  }
  return url;
}

// True for a relative address and for the schemes http, https and mailto.
// Any colon before the first "/", "?" or "#" is taken as the end of a scheme.
bool is_safe_url(std::string_view url) {
  size_t colon = url.find(':');
  if (colon == std::string_view::npos || url.find_first_of("/?#") < colon) return true;
  std::string_view scheme = url.substr(0, colon);
  return equals_ignoring_case(scheme, "http") || equals_ignoring_case(scheme, "https") ||
         equals_ignoring_case(scheme, "mailto");
}

// The code point of the UTF-8 sequence at text[*at], advancing *at past it.
// The parser lets a stray byte through now and then (after an overlong
// character reference); such a byte reads as the replacement character.
uint32_t next_code_point(std::string_view text, size_t* at) {
  constexpr uint32_t kReplacement = 0xFFFD;
  unsigned char c = static_cast<unsigned char>(text[*at]);
  size_t more = (c & 0xE0) == 0xC0 ? 1 : (c & 0xF0) == 0xE0 ? 2 : (c & 0xF8) == 0xF0 ? 3 : 0;
  if (more == 0 || *at + more >= text.size()) {
    ++*at;
    return kReplacement;
  }
  uint32_t code_point = c & (0x3F >> more);
  for (size_t k = 1; k <= more; ++k) {
    unsigned char next = static_cast<unsigned char>(text[*at + k]);
    if ((next & 0xC0) != 0x80) {
      ++*at;
      return kReplacement;
    }
    code_point = code_point << 6 | (next & 0x3F);
  }
  *at += more + 1;
  return code_point;
}

void append_reference(uint32_t code_point, std::string* out) {
  *out += "&#";
  *out += std::to_string(code_point);
  *out += ';';
}

// Control characters other than tab, line feed and form feed, which the
// parser keeps only where the body wrote them as references (the caller
// drops raw carriage returns). They are written as references again.
bool is_control(unsigned char c) {
  return (c < 0x20 && c != '\t' && c != '\n' && c != '\f') || c == 0x7F;
}

// Writes parser text (UTF-8) in EUC-KR with "&", "<", ">" and control
// characters escaped; in an attribute value also the double quote and the
// line feed, so that no line feed the caller turns into a break falls inside
// a tag. A character EUC-KR lacks is written as a numeric reference.
void append_escaped(std::string_view text, bool in_attribute, std::string* out) {
  for (size_t i = 0; i < text.size();) {
    unsigned char c = static_cast<unsigned char>(text[i]);
    if (c >= 0x80) {
      uint32_t code_point = next_code_point(text, &i);
      if (uint16_t code = euckr::from_unicode(code_point)) {
        *out += static_cast<char>(code >> 8);
        *out += static_cast<char>(code & 0xFF);
      } else {
        append_reference(code_point, out);
      }
      continue;
    }
    ++i;
    if (c == '&') {
      *out += "&amp;";
    } else if (c == '<') {
      *out += "&lt;";
    } else if (c == '>') {
      *out += "&gt;";
    } else if (c == '"' && in_attribute) {
      *out += "&quot;";
    } else if (is_control(c) || (c == '\n' && in_attribute)) {
      append_reference(c, out);
    } else {
      *out += static_cast<char>(c);
    }
  }
}

void append_attributes(const GumboElement& element, const char* allowed, std::string* out) {
  for (unsigned i = 0; i < element.attributes.length; ++i) {
    auto* attribute = static_cast<const GumboAttribute*>(element.attributes.data[i]);
    std::string_view name = attribute->name;
    if (attribute->attr_namespace != GUMBO_ATTR_NAMESPACE_NONE || !is_listed(allowed, name)) {
      continue;
    }
    std::string url;
    std::string_view value = attribute->value;
    if (name == "href" || name == "src") {
      url = browser_url(value);
      if (!is_safe_url(url)) continue;
      value = url;
    }
    *out += ' ';
    *out += name;
    *out += "=\"";
    append_escaped(value, true, out);
    *out += '"';
  }
}

// The parser drops a line feed right after <pre>; it is written back when
// the body had one, since the caller turns it into a visible break.
bool line_end_follows_tag(const GumboElement& element, std::string_view source) {
  const GumboStringPiece& tag = element.original_tag;
  if (tag.length == 0) return false;
  size_t after = static_cast<size_t>(tag.data - source.data()) + tag.length;
  return after < source.size() && (source[after] == '\n' || source[after] == '\r');
}

// Writes the children of root. An explicit stack instead of recursion: the
// nesting of a hostile body is bounded only by its length.
void append_children(const GumboNode* root, std::string_view source, std::string* out) {
  struct Open {
    const GumboVector* children;
    unsigned next;
    GumboTag tag;
    bool written;  // its start tag was written, so its end tag is due
  };
  std::vector<Open> open{{&root->v.element.children, 0, GUMBO_TAG_UNKNOWN, false}};
  while (!open.empty()) {
    Open& top = open.back();
    if (top.next == top.children->length) {
      if (top.written) {
        *out += "</";
        *out += gumbo_normalized_tagname(top.tag);
        *out += '>';
      }
      open.pop_back();
      continue;
    }
    auto* node = static_cast<const GumboNode*>(top.children->data[top.next++]);
    if (node->type == GUMBO_NODE_TEXT || node->type == GUMBO_NODE_WHITESPACE) {
      append_escaped(node->v.text.text, false, out);
      continue;
    }
    // Comments, CDATA (only in foreign markup) and template contents go.
    if (node->type != GUMBO_NODE_ELEMENT) continue;
    const GumboElement& element = node->v.element;
    if (element.tag_namespace != GUMBO_NAMESPACE_HTML || hides_content(element.tag)) continue;
    const char* allowed = allowed_attributes(element.tag);
    if (allowed) {
      *out += '<';
      *out += gumbo_normalized_tagname(element.tag);
      append_attributes(element, allowed, out);
      *out += '>';
      if (element.tag == GUMBO_TAG_PRE && line_end_follows_tag(element, source)) *out += '\n';
      if (is_void(element.tag)) continue;
    }
    open.push_back({&element.children, 0, element.tag, allowed != nullptr});
  }
}

// What the board shows of a body whose HTML is ignored, without its line
// feed handling: the markup characters escaped, everything else as is.
std::string escape_as_text(std::string_view body) {
  std::string out;
  out.reserve(body.size());
  for (char c : body) {
    switch (c) {
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      case '\'': out += "&acute;"; break;
      default: out += c;
    }
  }
  return out;
}

// Parses source as the content of a <div> into the arena; nullptr when the
// parse runs over the arena's budget.
GumboOutput* parse(const std::string& source, ParseArena* arena) {
  GumboOptions options = kGumboDefaultOptions;
  options.allocator = ParseArena::allocate;
  options.deallocator = ParseArena::release;
  options.userdata = arena;
  options.fragment_context = GUMBO_TAG_DIV;
  options.max_errors = 0;  // the errors are not used; recording them costs time
  if (setjmp(arena->over_budget) != 0) return nullptr;
  return gumbo_parse_with_options(&options, source.data(), source.size());
}

}  // namespace

std::string sanitize_html(std::string_view body) {
  std::string source;
  if (!euckr::to_utf8(body, &source)) return escape_as_text(body);
  // The tree lives in the arena and goes with it, not node by node.
  ParseArena arena(source.size());
  GumboOutput* tree = parse(source, &arena);
  if (!tree) return escape_as_text(body);
  std::string out;
  out.reserve(body.size() + body.size() / 8);
  append_children(tree->root, source, &out);
  return out;
}
