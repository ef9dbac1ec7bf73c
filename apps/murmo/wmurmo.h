// murmo.cgi: the input frame of the chat window. Each request is one action
// of one participant: the join notice, a message or whisper, or leaving.
#pragma once

#include <string>
#include <vector>

#include "options.h"

// Values of the request, set at start.
extern std::string chatdir;  // the menu's data directory, holding the rooms
extern MurmoOption Opt;
extern int roomno;
extern std::string sender;    // form field "userid"
extern std::string chatname;  // form field "chatname"
extern std::string whisper;   // user id of the whisper target, empty for everyone
extern int ucolor;            // text colour number 0-6

// One participant of the room as the input form and the delivery see him.
struct Participant {
  std::string userid;
  std::string display_name;
  std::string activity;
  std::string chat_name;
};
inline constexpr int kListNameMax = 15;  // bytes of a name in the whisper list
// Every present participant: a message reaches each one, however many.
extern std::vector<Participant> ulist;

// 0 present, 1 gone, 2 removed now for idleness (only when enforce is set).
int check_user(const std::string& id, bool enforce, Participant* found = nullptr);
// Fills ulist with the room's present participants, removing idle ones.
void get_user_list();
// The input form page; builds the participant list on the way.
void print_talk_page();
