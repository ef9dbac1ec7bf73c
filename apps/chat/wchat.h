// chat.cgi: the room list of a chat menu, the name entry and new room forms,
// joining and making rooms, and the three-frame chat window.
#pragma once

#include <string>

#include "options.h"

// Values of the request, set at start.
extern std::string chatdir;  // the menu's data directory, holding the rooms
extern ChatOption Opt;
extern int roomno;

void disp_list();        // command 0: the room list
void print_name_form();  // command 1: chat name (and password) for room roomno
void print_make_form();  // command 3: the new room form
void join_room();        // command 2
void make_room();        // command 4

// The chat name of a join or make request, without white space; a visitor
// without a member id also takes it as his user id and name. Refuses a
// missing name and a user id that cannot be a file name.
std::string take_chat_name();
