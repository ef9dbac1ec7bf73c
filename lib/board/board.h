// The board engine shared by the file-archive, reply and gallery boards: the
// request state every board page reads, the post header hd, and the page and
// store functions. Each board program sets board_kind before dispatching;
// the functions whose pages differ between boards look at it.
//
// Records are read by field name (board_html.h), so read_head and read_data
// serve both table layouts: a field the layout lacks reads as empty or 0.
// What differs by board: the read page's date format (reply layout
// YYYY.MM.DD) and post table, the list's columns (no download column and no
// centring on the reply board), the form's rows. The gallery's list page,
// which shows whole posts, is its own page behind disp_list and reuses
// skip2rec, print_block, print_licon and print_text.
#pragma once

#include <span>
#include <string>

#include "board_layout.h"
#include "d4all.h"
#include "options.h"

// Which of the three boards is answering; decides the table layout and the
// page variants.
enum BoardKind { kVadiBoard, kReboBoard, kGaloBoard };
extern BoardKind board_kind;

// True for the boards on the reply layout ("bddata.dbf").
inline bool reply_layout() { return board_kind != kVadiBoard; }

// The post being listed, shown or written. Text fields are NUL-terminated
// and one byte longer than their table field.
struct PostHeader {
  int num;
  char userid[9];
  char name[17];
  char email[41];
  char homepage[41];  // reply layout only
  char pass[9];
  char date[15];  // display date
  char time[9];   // display time hh:mm
  int html;
  int type;
  int view;
  int down;  // file-archive layout only
  int line;
  int filesize;       // file-archive layout only
  char filename[21];  // file-archive layout only
  char title[61];
  char from[31];
  const char* note;  // the body: memo contents, a form value or note_buffer
  std::string note_buffer;
};
extern PostHeader hd;

// Request state, set by the board program's start-up.
extern BoardOption Opt;  // the board's colours, style sheets and page size
extern DATA4* db;     // the open board table
extern TAG4* tag;     // the order in force
extern int cmd;       // form field "cmd"
extern int move;      // form field "move": list moves 21-25, read moves 33/34
extern int CurNo;     // form field "code": a record number or list position
extern int depth;     // form field "depth": read pages passed since the list
extern long MaxRec;   // entries of the order in force; -99 when empty
extern int pNo;       // position of the first row of the page shown
extern int search_mode;  // nonzero: the read page was reached from a search
extern char mail_to[41];      // address offered for reply notification
extern char rmessage[256];    // redirect address after a store or delete

// List order and list page.
int lines_per_page();  // the menu's page size, 12 unless it sets one
int skip2rec(int move);
int go2rec(long recno, int move);
void read_head();
int disp_list();
int disp_gallery();  // the gallery board's list page, whole posts
void print_list(int all);
void print_block();
void print_title();
void print_licon();
// The icon bars' table start and first cell: the back link to the site, or
// its image; the caller prints the right cell and closes the table.
void print_logo_cell();
void print_file_icon();

// Reading a post.
int disp_data();
void read_data();
void print_data();
void print_text(const char* text, int html, int type);
void print_from(long recno, const char* from);
void print_dicon(long recno);

// Writing posts, replies and uploads.
void set_header_null();
int print_input();
int write_data();
std::string cnv_reply(const char* text);
int check_line(const char* text);

// Start-up and commands the boards share. A board program decodes the
// request, loads its menu and options, opens its table and answers from its
// command table.
// Decodes the form fields and cookies and makes the caller (a member from
// the cookies, or the guest); false when the request carries no fields.
bool decode_board_request();
// Opens (or creates) the table of kind's layout, refusing the request when
// it cannot or when the data directory's shared file system serves stale
// data (check_storage); reads the request's move, code, cmd and depth; selects the
// "NUM" order unless the command builds its own (the search, cmd 12).
void open_board(BoardKind kind);

// Whether a submitted password opens a post whose stored password is
// stored: compared the way it was stored (blanks removed, 8 bytes). An empty
// password opens nothing, so a post stored without one can be changed only
// by the member who wrote it and the operator, not by anyone who sends an
// empty password.
bool post_password_matches(const char* submitted, const std::string& stored);

// One command of a board's command table and the function answering it.
struct BoardCommand {
  int cmd;
  int (*answer)();
};
// Answers the request's cmd from table (nothing for a command the table
// lacks), closes the table, and shows the error page when the answer failed.
// Returns the process's exit status.
int answer_command(std::span<const BoardCommand> table);

// The answers the boards' tables share.
int list_with_log();  // command 0: the list page, after the request log
// Edit form (command 3) or delete (9) of the record numbered CurNo, for its
// owner: the operator, whoever gives the post's password, or the member who
// wrote it; anyone else gets the password page.
int edit_form();
int delete_post();
int reply_form();     // command 5, prefilled from the parent post
int new_post_form();  // command 7
int store_edit();     // command 4: the record numbered CurNo rewritten

// What every store shares. A store holds the termination signals from its
// first write (the attached file included) until its files are written and
// unlocked (SIGNAL4HOLD), and runs its engine calls through RunRepairing,
// so that an index left damaged by an interrupted store is rebuilt once.
// A store that could not write is refused: no_space_message when the disk
// is full or a file at its size limit, a message naming the board's damaged
// index when a rebuild did not mend it, the unexpected-error message
// otherwise. Every table is closed first.
[[noreturn]] void refuse_store(const char* no_space_message);
// Closes the tables after a store that was written whole. What is left to
// write then is the table header's date, whose failure takes nothing from
// the store and is not reported into the page.
void close_after_store();
// Raises the named counter ("VIEW", "DOWN") of the current record by one
// and writes it at once, from a copy of the record read again under its
// lock, so that visitors raising it together lose no raise and a stale copy
// never undoes another process's store. A counter that cannot be written stays as it was
// (the error log says why) and the page is shown all the same.
void raise_counter(const char* name);

// Password page, deleting and searching.
int check_passwd(int cmd, long code);
[[noreturn]] void delete_data();
int print_search();
int search_result();
int print_search_result(const char* skey);
void print_slicon();
