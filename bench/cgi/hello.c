/* The smallest CGI answer: the yardstick for a request library's start-up
   cost. Built with the same flags and static linking as the CGI programs. */
#include <stdio.h>

int main(void) {
  fputs("Content-type: text/html\n\nhello\n", stdout);
  return 0;
}
