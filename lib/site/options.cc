// The programs' option records.
#include "options.h"

#include <string>

#include "option_file.h"

// The chat programs' colour when their menu gives none.
constexpr const char* kChatColor = "#e7faee";

BoardOption set_option(const char* list_color, const char* src_color) {
  BoardOption opt;
  opt.list_color = xoValueOr("LIST_COLOR", list_color);
  opt.src_color = xoValueOr("SRC_COLOR", src_color);
  opt.email = xoValueOr("EMAIL", "");
  // AUTO_MAIL is read only when EMAIL is set; without an address it stays 0 whatever the file
  // says.
  opt.auto_mail = opt.email[0] != '\0' ? xoiValue("AUTO_MAIL") : 0;
  opt.list_css = xoValueOr("LIST_CSS", "list.css");
  opt.src_css = xoValueOr("SRC_CSS", "style.css");
  opt.max_line = xoiValue("MAX_LINE");
  // A MAX_LINE that is 0, missing or not a number gives 12.
  if (opt.max_line == 0) opt.max_line = 12;
  return opt;
}

ChatOption chat::set_option() {
  // Built once per process. Being static keeps the string alive, so the returned pointer stays
  // valid after the call.
  static const std::string adver_url = std::string(TALVO_AD_BASE_URL) + "adver/adv01.htm";
  return ChatOption{adver_url.c_str(), xoValueOr("LIST_COLOR", kChatColor)};
}

MurmoOption murmo::set_option() {
  // ADVER_URL has no default, so it is nullptr when the key is absent.
  return MurmoOption{xoValue("ADVER_URL"), xoValueOr("SRC_COLOR", kChatColor)};
}

const char* vistel::set_option() { return xoValueOr("LIST_COLOR", kChatColor); }
