// Each program's own options from its menu file (read after SetMenu):
// colours, limits and addresses, with the program's defaults.
#pragma once

// The boards (vadi, rebo, galo).
struct BoardOption {
  const char* list_color;  // LIST_COLOR
  const char* src_color;   // SRC_COLOR
  const char* email;       // EMAIL, empty when absent
  int auto_mail;           // AUTO_MAIL, 0 without an e-mail address
  const char* list_css;    // LIST_CSS, "list.css"
  const char* src_css;     // SRC_CSS, "style.css"
  int max_line;            // MAX_LINE, 12 when absent or 0
};
BoardOption set_option(const char* list_color, const char* src_color);

// The chat room list (chat).
struct ChatOption {
  const char* adver_url;   // the advertisement frame: fixed, on the advertisement server
  const char* list_color;  // LIST_COLOR, "#e7faee"
};
namespace chat {
ChatOption set_option();
}

// The chat input frame (murmo).
struct MurmoOption {
  const char* adver_url;  // ADVER_URL, none when absent
  const char* src_color;  // SRC_COLOR, "#e7faee"
};
namespace murmo {
MurmoOption set_option();
}

// The chat message frame (vistel): the list colour alone, kept in lcolor.
namespace vistel {
const char* set_option();
}
