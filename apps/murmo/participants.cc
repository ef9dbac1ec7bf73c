// Who is in the room: the check of one participant with the idle rule, and
// the participant list behind the whisper selection and the delivery.
#include <unistd.h>

#include <ctime>

#include "chat_files.h"
#include "chat_key.h"
#include "chat_message.h"
#include "chat_pipe.h"
#include "chat_room.h"
#include "site.h"
#include "wmurmo.h"

std::vector<Participant> ulist;

int check_user(const std::string& id, bool enforce, Participant* found) {
  UserRecord user;
  if (!read_user_record(user_file_path(chatdir, roomno, id), &user)) {
    remove_participant(chatdir, roomno, id);
    return 1;
  }
  if (enforce && is_idle(user, time(nullptr))) {
    print_all(chatdir, roomno, idle_message(user.display_name));
    unlink(user_file_path(chatdir, roomno, id).c_str());
    const std::string pipe = pipe_path(chatdir, roomno, id);
    send_end_marker(pipe);
    unlink(pipe.c_str());
    remove_key(chatdir, roomno, id);
    return 2;
  }
  if (found != nullptr)
    *found = Participant{id, user.display_name, user.activity, user.chat_name};
  return 0;
}

void get_user_list() {
  std::vector<std::string> names;
  if (!room_entries(chatdir, roomno, &names)) xGoback("대화방을 찾을 수 없습니다");
  ulist.clear();
  for (const std::string& name : names) {
    Participant p;
    if (!is_safe_name(name) || check_user(name, true, &p) != 0) continue;
    ulist.push_back(p);
  }
}
