// Site configuration: the main directory named by ".maindir" in the working
// directory, and the menu record Env loaded from the menu file that the form
// field "menu" names ("<maindir>/Menu/<menu>").
#pragma once

// The main directory: the first line of ".maindir" without any white space.
extern char maindir[64];

// The menu record. Texts point into the option list or to constant texts;
// nullptr stands for "none".
struct MenuEnv {
  const char* menu;         // form field "menu"
  const char* cgi;          // CGI
  const char* title;        // TITLE
  const char* title_image;  // TITLE_IMAGE
  const char* directory;    // DIRECTORY, or "<maindir>/<menu>"
  const char* back_image;   // BACK_IMAGE, or none
  const char* back_url;     // BACK_URL, none without a back image
  int back_target;          // BACK_TARGET
  const char* bg_color;     // BG_COLOR, "white"
  const char* back_ground;  // BACK_GROUND
  const char* table_width;  // TABLE_WIDTH, the program's default
  const char* sysop;        // SYSOP: the user id that operates this menu
  const char* group;        // GROUP
  int ad_code;              // AD_CODE: the advertisement banner set
  int read_perm;            // READ_PERM: level needed to read
  int write_perm;           // WRITE_PERM: level needed to write
};
extern MenuEnv Env;

// Fills maindir from ".maindir"; a missing or empty file ends the request.
void getMaindir();

// The same without ending the request: whether maindir is set.
bool readMaindir();

// Loads the main directory and the menu named by the form field "menu" into
// Env. When cgi_name is given, the menu's CGI key must equal it.
void SetMenu(const char* cgi_name, const char* table_width);
