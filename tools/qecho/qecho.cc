// qecho: a diagnostic CGI program that shows what the web server hands a
// CGI program. It decodes the request and prints the form fields and then
// the cookies, one "'name' = 'value'" line each, as they arrived.
//
// The values are printed raw, so the answer is plain text (and marked so
// that browsers never sniff it as HTML): a request cannot turn the echo into
// a page with script in it.
#include "qrequest.h"

#include <cstdio>

int main() {
  qFormDecoder();
  qcDecoder();
  fputs("X-Content-Type-Options: nosniff\n", stdout);
  qContentType("text/plain");
  qPrint();
  qcPrint();
  return 0;
}
