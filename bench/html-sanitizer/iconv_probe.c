/* What the sanitizer would pay for converting with the C library's iconv in
   a statically linked CGI program: the converter modules (and with them the
   shared C library) are loaded at run time. Converts one EUC-KR word. */
#include <iconv.h>
#include <stdio.h>
#include <string.h>

int main(void) {
  iconv_t converter = iconv_open("UTF-8", "EUC-KR");
  if (converter == (iconv_t)-1) return 1;
  char in[] = "\xC7\xD1\xB1\xDB", out[16];
  char *in_at = in, *out_at = out;
  size_t in_left = strlen(in), out_left = sizeof out;
  if (iconv(converter, &in_at, &in_left, &out_at, &out_left) == (size_t)-1) return 1;
  iconv_close(converter);
  fputs("Content-type: text/html\n\n", stdout);
  fwrite(out, 1, sizeof out - out_left, stdout);
  return 0;
}
