// portin: the chat entry that the site's pages link to. It opens the room
// list of the chat menu named by the form field "menu" in the chat window
// ("logwin") and sends the current window back where it came from.
#include <cstdio>
#include <cstdlib>

#include "navigation.h"
#include "qrequest.h"

namespace {

void print_page(const char* menu) {
  // URL-encoded, the menu name is also safe inside the script's string.
  char* encoded = qURLencode(menu);
  std::printf("Content-type: %s\n\n", kHtmlContentType);
  std::printf("<html>\n<SCRIPT language='JavaScript'>\n");
  std::printf("function openwin() {\n");
  std::printf("chatwin = window.open('chat.cgi?menu=%s','logwin','width=620,height=460,resizable=no');\n",
              encoded ? encoded : "");
  std::printf("\thistory.back()\n");
  std::printf("chatwin.focus();\n}\n");
  std::printf("</SCRIPT>\n<body onLoad=openwin()>\n</body>\n</html>\n");
  std::free(encoded);
}

}  // namespace

int main() {
  const char* menu = qFormDecoder() > 0 ? qValue("menu") : nullptr;
  if (menu == nullptr) xGoback("메뉴가 지정되지 않았습니다");
  print_page(menu);
  return 0;
}
