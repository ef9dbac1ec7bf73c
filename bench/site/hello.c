/* The baseline CGI process: a C program that prints a small page. */
#include <stdio.h>

int main(void) {
  printf("Content-type: text/html\n\n<html>\n<body>hello</body>\n</html>\n");
  return 0;
}
