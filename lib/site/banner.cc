// The advertisement banner and the brand comment block.
#include "banner.h"

#include <cstdio>
#include <cstdlib>
#include <ctime>

void print_banner(int ad_code, char page_letter) {
  // Seeding with the current second means that every call within the same second picks the same
  // banner.
  std::srand(static_cast<unsigned>(std::time(nullptr)));
  // r runs from 0 to 9, and %02d prints it as "00" to "09" in both names.
  int r = std::rand() % 10;
  const char* base = TALVO_AD_BASE_URL;
  // The link and the image differ only in their extension, .htm and .gif.
  std::printf("<a href='%sadver%d/adv%c%02d.htm' target='adwin'>", base, ad_code, page_letter, r);
  std::printf("<img src='%sadver%d/adv%c%02d.gif' border=0></a><br><br>\n", base, ad_code,
              page_letter, r);
}

void print_brand() {
  // The block holds no conversion specifiers, so it prints exactly as written.
  std::printf(
      "<!--\n"
      "  ==========================================================\n"
      "   Talvo web community suite\n"
      "   boards, gallery, member page and chat rooms for the site\n"
      "  ----------------------------------------------------------\n"
      "   file-archive board : vadi      reply board  : rebo\n"
      "   gallery board      : galo      member page  : selfo\n"
      "   chat rooms         : chat, murmo, vistel, portin\n"
      "   all pages are sent in the EUC-KR character set\n"
      "  ==========================================================\n"
      "-->\n");
}

void writeLog() {}
