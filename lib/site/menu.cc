// The main directory and the menu record.
#include "menu.h"

#include <cstdio>
#include <string>

#include "navigation.h"
#include "option_file.h"
#include "qrequest.h"
#include "text_util.h"

// Filled by readMaindir through AtrimCpy, which is given sizeof maindir as its limit.
char maindir[64];
MenuEnv Env;

namespace {

// The default data directory "<maindir>/<menu>".
std::string envdir;

}  // namespace

bool readMaindir() {
  FILE* file = std::fopen(".maindir", "r");
  char line[120];
  // Only the first line is read, at most 119 bytes of it. An existing but empty file counts as not
  // read.
  bool read = file != nullptr && std::fgets(line, sizeof line, file) != nullptr;
  if (file != nullptr) std::fclose(file);
  if (read) AtrimCpy(maindir, line, sizeof maindir);
  return read && maindir[0] != '\0';
}

void getMaindir() {
  if (!readMaindir()) xGoback("Main Directory 가 설정되지 않았습니다");
}

void SetMenu(const char* cgi_name, const char* table_width) {
  getMaindir();
  Env.menu = qValue("menu");
  // xoDecoder ends the request when menu is nullptr or cannot be opened. So every lookup below
  // runs against a loaded option list.
  xoDecoder(maindir, Env.menu);

  Env.cgi = xoValueOr("CGI", "");
  if (cgi_name != nullptr && std::string(cgi_name) != Env.cgi) xGoback("CGI 지정이 잘못되었습니다");

  Env.title = xoValueOr("TITLE", "");
  Env.title_image = xoValueOr("TITLE_IMAGE", "");
  Env.directory = xoValueOr("DIRECTORY", "");
  Env.back_image = xoValue("BACK_IMAGE");
  Env.back_url = xoValue("BACK_URL");
  Env.back_target = xoiValue("BACK_TARGET");
  Env.bg_color = xoValueOr("BG_COLOR", "white");
  Env.back_ground = xoValueOr("BACK_GROUND", "");
  Env.table_width = xoValueOr("TABLE_WIDTH", table_width);
  Env.sysop = xoValueOr("SYSOP", "");
  Env.group = xoValueOr("GROUP", "");
  Env.ad_code = xoiValue("AD_CODE");
  Env.read_perm = xoiValue("READ_PERM");
  Env.write_perm = xoiValue("WRITE_PERM");

  if (Env.directory[0] == '\0') {
    // envdir lives for the whole process, so Env.directory may point into it. A second SetMenu
    // call rebuilds it.
    envdir = std::string(maindir) + "/" + Env.menu;
    Env.directory = envdir.c_str();
  }
  // A back address without a back image is dropped.
  if (Env.back_image == nullptr) Env.back_url = nullptr;
}
