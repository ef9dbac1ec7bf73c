// A stand-in for the gallery page's body work, linked statically like the
// CGI programs: prints twelve sanitized 1 KB bodies with their line feeds
// as breaks. process_bench times it as a whole process against C hello.
#include <cstdio>

#include "html_sanitizer.h"
#include "sample_body.h"

int main() {
  std::fputs("Content-type: text/html\n\n", stdout);
  std::string body = SampleBody(1024);
  for (int i = 0; i < 12; ++i) {
    for (char c : sanitize_html(body)) {
      if (c == '\n') std::fputs("<BR>", stdout);
      std::putchar(c);
    }
  }
  return 0;
}
