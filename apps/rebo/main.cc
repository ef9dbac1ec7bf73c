// rebo.cgi: the reply board, posts and threaded replies without attached
// files. Decodes the request, finds the caller and his level, loads the menu
// and the board's table ("bddata.dbf", which the gallery board shows too),
// and answers one command: the list, a post, the forms and stores of new
// posts, replies and edits, deleting, or searching.
#include "board.h"
#include "dbctrl.h"
#include "qrequest.h"
#include "site.h"

namespace {

constexpr BoardCommand kCommands[] = {
    {0, list_with_log}, {1, disp_list},   {2, disp_data},     {3, edit_form},
    {4, store_edit},    {5, reply_form},  {6, write_data},    {7, new_post_form},
    {8, write_data},    {9, delete_post}, {11, print_search}, {12, search_result},
};  // 10, 13 (no download here) and unknown commands answer nothing

}  // namespace

int main() {
  dbSettings(&cb);
  if (!decode_board_request()) return 0;
  SetMenu("rebo", "550");
  Env.cgi = "rebo";
  Opt = set_option("#f1efbf", "#fdffef");
  check_sysop();
  open_board(kReboBoard);
  return answer_command(kCommands);
}
