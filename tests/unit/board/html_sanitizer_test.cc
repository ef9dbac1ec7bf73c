// The body sanitizer: hostile bodies lose every piece that could run script
// or load foreign documents, ordinary bodies come through with their meaning,
// and a body that is not EUC-KR or too costly to parse is shown as text.
#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "html_sanitizer.h"

namespace {

// One sanitizer check: `what` labels failures, `body` goes into sanitize_html and `shown` is the
// exact output expected. `body` is a std::string so that a case can hold a NUL byte, as the "NUL
// inside" case does by giving its length, 36.
struct Case {
  const char* what;
  std::string body;
  std::string shown;
};

// Lowers only the ASCII letters A to Z. Bytes at or above 0x80 are outside that range even when
// char is signed, so EUC-KR text passes through unchanged.
std::string Lower(std::string s) {
  for (char& c : s) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  return s;
}

// Reads the tags of sanitized output, which writes every attribute as
// name="value", and fails on anything outside the allowed set.
void ExpectOnlyAllowedMarkup(const std::string& out, const std::string& what) {
  // The only element names a sanitized tag may carry. Any other name found between '<' and '>'
  // fails the case; "a" and "img" are further checked on their href and src values below.
  static const std::vector<std::string> kAllowed = {
      "b", "i", "u", "s", "strike", "em", "strong", "small", "big", "sub", "sup", "tt",
      "code", "pre", "blockquote", "center", "br", "hr", "p", "div", "span", "h1", "h2",
      "h3", "h4", "h5", "h6", "font", "ul", "ol", "li", "dl", "dt", "dd", "table",
      "thead", "tbody", "tfoot", "tr", "td", "th", "caption", "a", "img"};
  // Lowered once so that every check below ignores case. For example, "<SCRIPT" in the output is
  // still caught as "<script".
  const std::string lower = Lower(out);
  // Sanitized text writes a literal '<' as "&lt;", so every '<' left in the output should open a
  // tag. The next search starts one byte on, from at + 1.
  for (size_t at = lower.find('<'); at != std::string::npos; at = lower.find('<', at + 1)) {
    size_t end = lower.find('>', at);
    // ASSERT returns from this helper at once, so the substr calls below never see npos as `end`.
    ASSERT_NE(end, std::string::npos) << what << ": unclosed tag in " << out;
    // The tag's inner text. For example, <a href="x"> gives a href="x".
    std::string tag = lower.substr(at + 1, end - at - 1);
    // Closing tags are checked against the same list by name.
    if (!tag.empty() && tag[0] == '/') tag.erase(0, 1);
    // The name runs up to the first space. With no space, find returns npos and substr takes the
    // whole tag, so "br" stays "br".
    std::string name = tag.substr(0, tag.find(' '));
    EXPECT_NE(std::find(kAllowed.begin(), kAllowed.end(), name), kAllowed.end())
        << what << ": element " << name << " in " << out;
    // Each space here starts an attribute. After a value is read, `a` jumps to its closing quote,
    // so spaces inside a value such as alt="a b" are not taken as new attributes.
    for (size_t a = tag.find(' '); a != std::string::npos; a = tag.find(' ', a + 1)) {
      // The sanitizer writes every attribute as name="value". A space with no following ="
      // therefore means an unquoted or malformed attribute.
      size_t quote = tag.find("=\"", a);
      ASSERT_NE(quote, std::string::npos) << what << ": unquoted attribute in " << out;
      // The attribute name is the text between the space and the =". For example, href from the
      // text ` href="x"`.
      std::string attribute = tag.substr(a + 1, quote - a - 1);
      size_t close = tag.find('"', quote + 2);
      ASSERT_NE(close, std::string::npos) << what << ": open quote in " << out;
      std::string value = tag.substr(quote + 2, close - quote - 2);
      // Any attribute whose name begins with "on" fails, which covers onclick, onerror, onload and
      // every other handler.
      EXPECT_NE(attribute.substr(0, 2), "on") << what << ": handler in " << out;
      EXPECT_NE(attribute, "style") << what << ": style in " << out;
      // Values were lowered with the rest of the tag. A "script" search therefore catches
      // javascript: and vbscript: in any letter case, and data: is caught by its prefix.
      if (attribute == "href" || attribute == "src") {
        EXPECT_EQ(value.find("script"), std::string::npos) << what << ": " << out;
        EXPECT_NE(value.substr(0, 5), "data:") << what << ": " << out;
      }
      // The loop's next find starts after the closing quote, so the search for the next attribute
      // begins outside this value.
      a = close;
    }
  }
  // These pieces must not appear anywhere in the output, inside or outside a parsed tag. Escaped
  // text such as "&lt;script" does not match them.
  for (const char* piece : {"<script", "<style", "<iframe", "<svg", "<math", "<meta", "<object",
                            "<embed", "<form", "<input", "<base", "<link", "<frame"}) {
    EXPECT_EQ(lower.find(piece), std::string::npos) << what << ": " << piece << " in " << out;
  }
}

// The exact comparison pins the output down, and the markup scan still fails if an expected string
// is later edited to let a forbidden tag or attribute through.
void ExpectShown(const Case& c) {
  std::string out = sanitize_html(c.body);
  EXPECT_EQ(out, c.shown) << c.what;
  ExpectOnlyAllowedMarkup(out, c.what);
}

// The script element goes together with its content. In the split-name case, the inner <script> is
// removed and the leftover "ipt>alert(1)" stays as escaped text.
TEST(HtmlSanitizer, RemovesScriptAndItsContent) {
  const Case cases[] = {
      {"script element", "<script>alert(1)</script>hi", "hi"},
      {"upper-case script with source", "<SCRIPT SRC=//evil.example/a.js></SCRIPT>ok", "ok"},
      {"script never closed", "a<script>alert(1)", "a"},
      {"script inside allowed markup", "<b>x<script>alert(1)</script>y</b>", "<b>xy</b>"},
      {"tag name split around a script", "<scr<script>ipt>alert(1)</script>",
       "ipt&gt;alert(1)"},
      {"script behind a comment end with bang", "<!-- --!><script>alert(1)</script> -->",
       " --&gt;"},
      {"comment hiding script", "<!--<script>alert(1)</script>-->ok", "ok"},
      {"conditional comment", "<!--[if gte IE 4]><script>alert(1)</script><![endif]-->", ""},
      {"escaped script stays text", "&lt;script&gt;alert(1)&lt;/script&gt;",
       "&lt;script&gt;alert(1)&lt;/script&gt;"},
      {"numeric references stay text", "&#60;script&#62;", "&lt;script&gt;"},
      {"script in textarea becomes text", "<textarea><script>alert(1)</script></textarea>",
       "&lt;script&gt;alert(1)&lt;/script&gt;"},
      {"title closed early", "<title></title><script>alert(1)</script>", ""},
      {"noscript break-out", "<noscript><p title=\"</noscript><img src=x onerror=alert(1)>\">",
       ""},
      {"plaintext swallows the rest as text", "<plaintext><script>alert(1)",
       "&lt;script&gt;alert(1)"},
  };
  for (const Case& c : cases) ExpectShown(c);
}

// Handler, style, id, class and name attributes disappear. The allowed attributes that remain are
// rewritten as quoted name="value" pairs, with any quote inside a value escaped.
TEST(HtmlSanitizer, RemovesHandlersAndStyles) {
  const Case cases[] = {
      {"onerror on an image", "<img src=x onerror=alert(1)>", "<img src=\"x\">"},
      {"onclick on bold", "<b onclick=\"alert(1)\">x</b>", "<b>x</b>"},
      {"unquoted handler among unquoted attributes",
       "<font color=red onmouseover=alert(1) size=2>r</font>",
       "<font color=\"red\" size=\"2\">r</font>"},
      {"handler on a link", "<a href=\"http://example.com/\" onclick=\"alert(1)\">l</a>",
       "<a href=\"http://example.com/\">l</a>"},
      {"handler on body", "<body onload=alert(1)>x", "x"},
      {"quote inside a single-quoted value", "<a title='x\" onmouseover=\"alert(1)'>t</a>",
       "<a title=\"x&quot; onmouseover=&quot;alert(1)\">t</a>"},
      {"slashes between attributes", "<img/src=\"x\"/onerror=alert(1)>", "<img src=\"x\">"},
      {"backtick in an unquoted value", "<img src=x` onerror=alert(1)>", "<img src=\"x`\">"},
      {"tag never closed at the end", "ok<img src=x onerror=alert(1)", "ok"},
      {"style element", "<style>body{display:none}</style>x", "x"},
      {"style attribute", "<p style=\"background:url(javascript:alert(1))\">y</p>",
       "<p>y</p>"},
      {"id, class and name", "<div id=x class=y name=z>d</div>", "<div>d</div>"},
  };
  for (const Case& c : cases) ExpectShown(c);
}

// Every disguised scheme (case, tab, line feed, NUL, character references, leading controls) drops
// the whole attribute, leaving a bare <a> or <img>, while the element and its text stay.
TEST(HtmlSanitizer, DropsDangerousAddresses) {
  const Case cases[] = {
      {"javascript", "<a href=\"javascript:alert(1)\">x</a>", "<a>x</a>"},
      {"mixed case", "<a href=\"JaVaScRiPt:alert(1)\">x</a>", "<a>x</a>"},
      {"tab inside", "<a href=\"java\tscript:alert(1)\">x</a>", "<a>x</a>"},
      {"line feed inside", "<a href=\"java\nscript:alert(1)\">x</a>", "<a>x</a>"},
      {"tab as reference", "<a href=\"jav&#x09;ascript:alert(1)\">x</a>", "<a>x</a>"},
      {"named line feed", "<a href=\"java&NewLine;script:alert(1)\">x</a>", "<a>x</a>"},
      {"decimal reference", "<a href=\"&#106;avascript:alert(1)\">x</a>", "<a>x</a>"},
      {"padded references", "<a href=\"&#0000106&#0000097vascript:alert(1)\">x</a>",
       "<a>x</a>"},
      {"colon as reference", "<a href=\"javascript&colon;alert(1)\">x</a>", "<a>x</a>"},
      {"hex colon", "<a href=\"javascript&#x3A;alert(1)\">x</a>", "<a>x</a>"},
      {"leading blanks and controls", "<a href=\" \x01\x1f javascript:alert(1)\">x</a>",
       "<a>x</a>"},
      {"unquoted", "<a href=javascript:alert(1)>x</a>", "<a>x</a>"},
      {"NUL inside", std::string("<a href=\"java\0script:alert(1)\">x</a>", 36), "<a>x</a>"},
      {"vbscript", "<a href=\"vbscript:msgbox(1)\">x</a>", "<a>x</a>"},
      {"data", "<a href=\"data:text/html;base64,PHNjcmlwdD4=\">x</a>", "<a>x</a>"},
      {"image source", "<img src=\"jAvAsCrIpT:alert(1)\" alt=a>", "<img alt=\"a\">"},
      {"image data", "<img src=\"data:image/svg+xml,<svg onload=alert(1)>\">", "<img>"},
      {"link attributes of other elements", "<blockquote cite=\"javascript:x\">q</blockquote>",
       "<blockquote>q</blockquote>"},
  };
  for (const Case& c : cases) ExpectShown(c);
}

// Some removed elements lose their content too (iframe's "inside", the whole svg), while others
// keep their text, as the nested forms keep "go".
TEST(HtmlSanitizer, RemovesEmbeddedDocumentsAndForms) {
  const Case cases[] = {
      {"iframe", "<iframe src=\"http://evil.example/\">inside</iframe>after", "after"},
      {"frameset", "<frameset><frame src=x></frameset>f", "f"},
      {"object and embed", "<object data=x.swf><param name=a value=b>fb</object><embed src=x>",
       ""},
      {"svg onload", "<svg onload=alert(1)><circle r=1 /></svg>ok", "ok"},
      {"script in svg", "<svg><script>alert(1)</script><a xlink:href=\"javascript:x\">s</a></svg>",
       ""},
      {"mathml style break-out",
       "<math><mtext><table><mglyph><style><img src=x onerror=alert(1)>", ""},
      {"template", "<template><img src=x onerror=alert(1)></template>t", "t"},
      {"nested forms",
       "<form action=\"http://evil.example/\"><form><input name=a>"
       "<button formaction=javascript:alert(1)>go</button></form></form>",
       "go"},
      {"meta refresh", "<meta http-equiv=\"refresh\" content=\"0;url=javascript:alert(1)\">m",
       "m"},
      {"base and link", "<base href=\"http://evil.example/\"><link rel=stylesheet href=x.css>l",
       "l"},
  };
  for (const Case& c : cases) ExpectShown(c);
}

// The output is rebuilt from a parse, not copied. Unclosed elements are closed, misnested <i> is
// reopened after </b>, tables gain <tbody>, and CR or CR LF becomes LF outside attribute values.
TEST(HtmlSanitizer, KeepsOrdinaryHtml) {
  const Case cases[] = {
      {"empty", "", ""},
      {"plain text with line feeds", "first line\nsecond line\n", "first line\nsecond line\n"},
      {"carriage returns go with their line feeds", "a\r\nb\rc", "a\nb\nc"},
      {"quotes and ampersand in text", "He said \"hi\" & 'bye' a < b",
       "He said \"hi\" &amp; 'bye' a &lt; b"},
      {"bold and italic", "<b>bold</b> and <I>italic</I>", "<b>bold</b> and <i>italic</i>"},
      {"unclosed formatting", "<b>bold<i>both", "<b>bold<i>both</i></b>"},
      {"misnested formatting", "<b>1<i>2</b>3</i>", "<b>1<i>2</i></b><i>3</i>"},
      {"line breaks", "one<br>two<BR clear=all>\nthree", "one<br>two<br clear=\"all\">\nthree"},
      {"http link", "<a href=\"http://example.com/a?b=1&c=2\" target=\"_blank\">link</a>",
       "<a href=\"http://example.com/a?b=1&amp;c=2\" target=\"_blank\">link</a>"},
      {"https link", "<a href=\" https://example.com/ \" title=t>s</a>",
       "<a href=\"https://example.com/\" title=\"t\">s</a>"},
      {"line end inside an address", "<a href=\"http://exa\nmple.com/\">e</a>",
       "<a href=\"http://example.com/\">e</a>"},
      {"upper-case scheme", "<a href=\"HTTP://EXAMPLE.COM/\">u</a>",
       "<a href=\"HTTP://EXAMPLE.COM/\">u</a>"},
      {"mail link", "<A HREF=mailto:me@example.com>mail</A>",
       "<a href=\"mailto:me@example.com\">mail</a>"},
      {"relative links", "<a href=\"rebo.cgi?menu=qna&amp;cmd=2\">r</a><a href=\"/x:y\">p</a>",
       "<a href=\"rebo.cgi?menu=qna&amp;cmd=2\">r</a><a href=\"/x:y\">p</a>"},
      {"image",
       "<img src=\"http://example.com/a.gif\" width=10 height=20 border=0 align=left alt=pic>",
       "<img src=\"http://example.com/a.gif\" width=\"10\" height=\"20\" border=\"0\" "
       "align=\"left\" alt=\"pic\">"},
      {"font colour", "<font color=\"#ff0000\" size=2 face=\"Gulim\">red</font>",
       "<font color=\"#ff0000\" size=\"2\" face=\"Gulim\">red</font>"},
      {"table",
       "<table border=1 width=\"100%\" cellpadding=2><tr bgcolor=silver>"
       "<th colspan=2>h</th></tr><tr><td align=right>1<td>2</table>",
       "<table border=\"1\" width=\"100%\" cellpadding=\"2\"><tbody><tr bgcolor=\"silver\">"
       "<th colspan=\"2\">h</th></tr><tr><td align=\"right\">1</td><td>2</td></tr></tbody>"
       "</table>"},
      {"lists", "<ul><li>a<li>b</ul><ol start=3><li>c</ol><dl><dt>t<dd>d</dl>",
       "<ul><li>a</li><li>b</li></ul><ol start=\"3\"><li>c</li></ol>"
       "<dl><dt>t</dt><dd>d</dd></dl>"},
      {"blocks", "<center><h2 align=center>T</h2><hr size=1 noshade><p>x<p>y</center>",
       "<center><h2 align=\"center\">T</h2><hr size=\"1\" noshade=\"\"><p>x</p><p>y</p>"
       "</center>"},
      {"pre keeps its first line feed", "<pre>\n  x\n</pre>", "<pre>\n  x\n</pre>"},
      {"pre keeps its first line end", "<pre>\r\n  x</pre>", "<pre>\n  x</pre>"},
      {"pre without a first line feed", "<pre>x</pre>", "<pre>x</pre>"},
      {"other elements leave their text", "<marquee>hi</marquee> <form><input>there</form>",
       "hi there"},
      {"line feed in an attribute", "<img alt=\"a\nb\">", "<img alt=\"a&#10;b\">"},
      {"entities", "AT&amp;T&nbsp;&#x1F600;", "AT&amp;T&#160;&#128512;"},
      {"control characters as references", "a&#13;b&#xd<img alt=\"&#7x\">\t",
       "a&#13;b&#13;<img alt=\"&#7;x\">\t"},
      {"overlong reference", "&#xAAAAAAAAAx;", "&#65533;x;"},
  };
  for (const Case& c : cases) ExpectShown(c);
}

// EUC-KR bytes pass through untouched, including the extended Hangul codes. A numeric reference to
// a Hangul character comes out as the character's own bytes rather than staying a reference.
TEST(HtmlSanitizer, KeepsKoreanText) {
  const Case cases[] = {
      {"text", "<b>안녕하세요</b>\n한글 게시판", "<b>안녕하세요</b>\n한글 게시판"},
      {"attributes", "<font face=\"굴림\"><img alt=\"사진\" src=\"사진.gif\"></font>",
       "<font face=\"굴림\"><img alt=\"사진\" src=\"사진.gif\"></font>"},
      // Browsers send these for EUC-KR pages though KS X 1001 lacks them.
      {"extended Hangul", "\x8C\x63 \xC1\x64", "\x8C\x63 \xC1\x64"},
      {"character reference to Hangul", "&#xD55C;", "한"},
      {"Chinese character and symbol", "漢字 ※", "漢字 ※"},
  };
  for (const Case& c : cases) ExpectShown(c);
}

// A body that fails EUC-KR decoding skips parsing and is escaped whole as text, with its own
// rules. < > and " become references, ' becomes &acute;, & and CR LF stay as they are.
TEST(HtmlSanitizer, ShowsBodyThatIsNotEucKrAsText) {
  const Case cases[] = {
      {"byte that begins nothing", "\xFF<b>\"x\" & 'y'</b>",
       "\xFF&lt;b&gt;&quot;x&quot; & &acute;y&acute;&lt;/b&gt;"},
      {"lead byte at the end", "<script>\xC7", "&lt;script&gt;\xC7"},
      {"unassigned code", "\xC9\xA1<i>", "\xC9\xA1&lt;i&gt;"},
      {"line ends are the caller's", "\x80\r\n", "\x80\r\n"},
  };
  for (const Case& c : cases) ExpectShown(c);
}

// Builds a long body by joining `times` copies of `piece`.
std::string Repeat(const std::string& piece, int times) {
  std::string out;
  for (int i = 0; i < times; ++i) out += piece;
  return out;
}

// The parser checks scopes by walking its stack of open elements: 100,000
// nested blocks would take it many seconds and are shown as text instead,
// while a long ordinary body is still parsed.
TEST(HtmlSanitizer, ShowsBodyTooCostlyToParseAsText) {
  // 100,000 nested open <div> tags come back as escaped text, five bytes of input each, so the
  // parser never walks a stack that deep.
  EXPECT_EQ(sanitize_html(Repeat("<div>", 100000)), Repeat("&lt;div&gt;", 100000));
  // One 53-byte post, repeated 2,500 times, gives about 132,500 bytes. Each new <p> closes the
  // previous one, so the open-element stack stays shallow and the body is parsed.
  const std::string post = "<p><b>\xC7\xD1</b> <a href=\"http://example.com/?a=1\">x</a>\n";
  // The expected output shows the closing </p> the parser adds before each following paragraph.
  EXPECT_EQ(sanitize_html(Repeat(post, 2500)),
            Repeat("<p><b>\xC7\xD1</b> <a href=\"http://example.com/?a=1\">x</a>\n</p>", 2500));
}

}  // namespace
