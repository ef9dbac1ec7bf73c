// galo.cgi: the gallery board, a second front end on a reply board's data
// that shows every post of a page in full. Its menu declares the reply
// board ("rebo") and names that board's data; this program's own links name
// "galo". There is no read page, no reply and no search: the gallery page,
// the forms and stores of new posts and edits, and deleting.
#include "board.h"
#include "dbctrl.h"
#include "qrequest.h"
#include "site.h"

namespace {

constexpr BoardCommand kCommands[] = {
    {0, list_with_log}, {1, disp_list},  {3, edit_form},   {4, store_edit},
    {7, new_post_form}, {8, write_data}, {9, delete_post},
};  // no read page, reply or search: 2, 5, 6, 10 to 13 and unknown commands
    // answer nothing

}  // namespace

// The engine starts after the menu is loaded, and the gallery's links name
// this program, not the reply board its menu declares.
int main() {
  if (!decode_board_request()) return 0;
  SetMenu("rebo", "90%");
  Opt = set_option("efdfff", "efefcf");
  Env.cgi = "galo";
  check_sysop();
  dbSettings(&cb);
  open_board(kGaloBoard);
  return answer_command(kCommands);
}
