// Fuzzes the body sanitizer with arbitrary bodies. A body that is not EUC-KR
// must come back as escaped text. Any other must come back either as that
// text (when its parse runs over budget) or as EUC-KR whose markup is
// nothing but allowed tags with double-quoted allowed attributes, whose
// addresses carry no scheme but http, https and mailto, whose text holds no
// raw "<", ">" or stray "&", and which a browser-grade parser reads back
// into allowed elements only.
#include <gumbo.h>

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "html_sanitizer.h"
#include "html_sanitizer_charset.h"

namespace {

const std::set<std::string, std::less<>> kElements = {
    "b", "i", "u", "s", "strike", "em", "strong", "small", "big", "sub", "sup", "tt",
    "code", "pre", "blockquote", "center", "br", "hr", "p", "div", "span", "h1", "h2",
    "h3", "h4", "h5", "h6", "font", "ul", "ol", "li", "dl", "dt", "dd", "table", "thead",
    "tbody", "tfoot", "tr", "td", "th", "caption", "a", "img"};

const std::set<std::string, std::less<>> kAttributes = {
    "align", "valign", "width", "height", "size", "noshade", "color", "face", "type",
    "start", "value", "border", "cellpadding", "cellspacing", "bgcolor", "colspan",
    "rowspan", "nowrap", "clear", "href", "target", "title", "src", "alt"};

void Fail(const char* why) {
  fprintf(stderr, "invariant broken: %s\n", why);
  abort();
}

std::string EscapedAsText(std::string_view body) {
  std::string out;
  for (char c : body) {
    if (c == '<') out += "&lt;";
    else if (c == '>') out += "&gt;";
    else if (c == '"') out += "&quot;";
    else if (c == '\'') out += "&acute;";
    else out += c;
  }
  return out;
}

// Length of the character reference at text[0] ("&"), or 0 when it is none
// of those the sanitizer writes.
size_t ReferenceLength(std::string_view text) {
  for (std::string_view named : {"&amp;", "&lt;", "&gt;", "&quot;"}) {
    if (text.substr(0, named.size()) == named) return named.size();
  }
  size_t n = 2;
  while (n < text.size() && n < 10 && text[n] >= '0' && text[n] <= '9') ++n;
  return text.substr(0, 2) == "&#" && n > 2 && n < text.size() && text[n] == ';' ? n + 1 : 0;
}

// The attribute value as the browser reads it: our references decoded
// (numeric ones only as far as ASCII matters here).
std::string Decoded(std::string_view value) {
  std::string out;
  for (size_t i = 0; i < value.size();) {
    size_t n = value[i] == '&' ? ReferenceLength(value.substr(i)) : 0;
    if (n == 0) {
      out += value[i++];
      continue;
    }
    std::string_view ref = value.substr(i, n);
    if (ref == "&amp;") out += '&';
    else if (ref == "&lt;") out += '<';
    else if (ref == "&gt;") out += '>';
    else if (ref == "&quot;") out += '"';
    else {
      long code = strtol(std::string(ref.substr(2)).c_str(), nullptr, 10);
      out += code < 0x80 ? static_cast<char>(code) : '?';
    }
    i += n;
  }
  return out;
}

// Whether a browser would give the address a scheme other than http, https
// or mailto (after dropping blanks, controls, tabs and line ends).
bool HasForbiddenScheme(std::string value) {
  std::string url;
  for (char c : value) {
    if (static_cast<unsigned char>(c) > ' ') url += static_cast<char>(tolower(c));
  }
  if (url.empty() || !isalpha(static_cast<unsigned char>(url[0]))) return false;
  size_t end = 1;
  while (end < url.size() && (isalnum(static_cast<unsigned char>(url[end])) ||
                              strchr("+-.", url[end]))) {
    ++end;
  }
  if (end == url.size() || url[end] != ':') return false;
  std::string scheme = url.substr(0, end);
  return scheme != "http" && scheme != "https" && scheme != "mailto";
}

// Checks one tag written by the sanitizer: "<name( attr=\"value\")*>" or
// "</name>"; tag is the text between "<" and ">".
void CheckTag(std::string_view tag) {
  bool end_tag = !tag.empty() && tag[0] == '/';
  if (end_tag) tag.remove_prefix(1);
  size_t blank = tag.find(' ');
  if (!kElements.count(tag.substr(0, blank))) Fail("element outside the list");
  if (end_tag && blank != std::string_view::npos) Fail("end tag with attributes");
  while (blank != std::string_view::npos) {
    tag.remove_prefix(blank + 1);
    size_t open = tag.find("=\"");
    if (open == std::string_view::npos) Fail("attribute without a quoted value");
    std::string_view name = tag.substr(0, open);
    if (!kAttributes.count(name)) Fail("attribute outside the list");
    size_t close = tag.find('"', open + 2);
    if (close == std::string_view::npos) Fail("unterminated attribute value");
    std::string_view value = tag.substr(open + 2, close - open - 2);
    if (value.find_first_of("\n\r") != std::string_view::npos) Fail("line end in a tag");
    if ((name == "href" || name == "src") && HasForbiddenScheme(Decoded(value))) {
      Fail("forbidden address scheme");
    }
    tag.remove_prefix(close + 1);
    if (!tag.empty() && tag[0] != ' ') Fail("junk after an attribute value");
    blank = tag.empty() ? std::string_view::npos : 0;
  }
}

void CheckMarkup(std::string_view out) {
  for (size_t i = 0; i < out.size();) {
    if (out[i] == '<') {
      size_t close = out.find('>', i);
      if (close == std::string_view::npos) Fail("unclosed tag");
      std::string_view tag = out.substr(i + 1, close - i - 1);
      if (tag.find('<') != std::string_view::npos) Fail("raw < inside a tag");
      CheckTag(tag);
      i = close + 1;
    } else if (out[i] == '>') {
      Fail("raw > in text");
    } else if (out[i] == '&') {
      size_t n = ReferenceLength(out.substr(i));
      if (n == 0) Fail("stray & in text");
      i += n;
    } else {
      ++i;
    }
  }
}

// Parses the output again as a browser would and checks every node.
void CheckReparse(const std::string& utf8) {
  GumboOptions options = kGumboDefaultOptions;
  options.fragment_context = GUMBO_TAG_DIV;
  options.max_errors = 0;
  GumboOutput* tree = gumbo_parse_with_options(&options, utf8.data(), utf8.size());
  std::vector<const GumboNode*> pending = {tree->root};
  bool root = true;
  while (!pending.empty()) {
    const GumboNode* node = pending.back();
    pending.pop_back();
    if (node->type == GUMBO_NODE_COMMENT || node->type == GUMBO_NODE_CDATA ||
        node->type == GUMBO_NODE_TEMPLATE) {
      Fail("comment, CDATA or template after parsing again");
    }
    if (node->type != GUMBO_NODE_ELEMENT) continue;
    const GumboElement& element = node->v.element;
    if (!root) {
      if (element.tag_namespace != GUMBO_NAMESPACE_HTML) Fail("foreign element after parsing again");
      if (!kElements.count(gumbo_normalized_tagname(element.tag))) {
        Fail("element outside the list after parsing again");
      }
      for (unsigned i = 0; i < element.attributes.length; ++i) {
        auto* attribute = static_cast<const GumboAttribute*>(element.attributes.data[i]);
        if (!kAttributes.count(attribute->name)) Fail("attribute outside the list after parsing again");
      }
    }
    root = false;
    for (unsigned i = 0; i < element.children.length; ++i) {
      pending.push_back(static_cast<const GumboNode*>(element.children.data[i]));
    }
  }
  gumbo_destroy_output(&options, tree);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view body(reinterpret_cast<const char*>(data), size);
  std::string out = sanitize_html(body);
  // A body that is too costly to parse is shown as text as well.
  if (out == EscapedAsText(body)) return 0;
  std::string utf8;
  if (!euckr::to_utf8(body, &utf8)) Fail("a body that is not EUC-KR must be shown as text");
  utf8.clear();
  if (!euckr::to_utf8(out, &utf8)) Fail("output is not EUC-KR");
  CheckMarkup(out);
  CheckReparse(utf8);
  return 0;
}
