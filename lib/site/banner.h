// Page decorations: the advertisement banner, the product's comment block,
// and the request-log hook.
#pragma once

// Prints a linked banner picked at random from the ten of the advertisement
// code and page letter ('a' list pages, 'b' read pages, 'c' forms), both
// under the advertisement server's base address.
void print_banner(int ad_code, char page_letter);

// Prints the HTML comment block that names the product (eleven lines).
void print_brand();

// Request-log hook: does nothing.
void writeLog();
