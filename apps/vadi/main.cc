// vadi.cgi: the file-archive board, whose posts may carry one attached file.
// Decodes the request, finds the caller and his level, loads the menu and
// the board's table, and answers one command: the list, a post, the forms
// and stores of new posts, replies and edits, deleting, searching, or the
// download of a post's attached file.
#include <string>

#include "board.h"
#include "board_html.h"
#include "dbctrl.h"
#include "qrequest.h"
#include "site.h"

namespace {

// Command 13: sends the record's attached file and counts the download.
// A name that could leave the board's file directory is never opened.
int download() {
  if (go2rec(CurNo, 0) < 0) return -1;
  std::string name = field_text("FILENAME", true);
  if (name.find('/') != std::string::npos || name.starts_with(".")) return -1;
  std::string path = std::string(Env.directory) + "/File/" + name;
  const char* offered = name.size() > 2 ? name.c_str() + 2 : "";
  if (offered[0] == '\0' || !qCheckFile(path.c_str())) xDownload(path.c_str(), offered);
  raise_counter("DOWN");
  xDownload(path.c_str(), offered);
  return 0;
}

constexpr BoardCommand kCommands[] = {
    {0, list_with_log},   {1, disp_list},     {2, disp_data},   {3, edit_form},
    {4, store_edit},      {5, reply_form},    {6, write_data},  {7, new_post_form},
    {8, write_data},      {9, delete_post},   {11, print_search}, {12, search_result},
    {13, download},
};  // 10 and unknown commands answer nothing

}  // namespace

int main() {
  dbSettings(&cb);
  if (!decode_board_request()) return 0;
  SetMenu("vadi", "550");
  Opt = set_option("#dfeaff", "#ecfcff");
  check_sysop();
  open_board(kVadiBoard);
  return answer_command(kCommands);
}
