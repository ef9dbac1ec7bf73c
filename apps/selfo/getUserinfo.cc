// Looking a member up in the member table by his id, through the unique tag
// "USERID".
#include <cstring>
#include <string>

#include "dbctrl.h"
#include "menu.h"
#include "table_repair.h"
#include "text_util.h"
#include "wselfo.h"

namespace {

// f4str of the named field; the text lives until the next f4str.
const char* field_text(DATA4* data, const char* name) {
  // A missing field gives an empty text instead of null, so every copy below has a source.
  FIELD4* field = d4field(data, name);
  return field ? f4str(field) : "";
}

void read_member(DATA4* data, MemberInfo* info) {
  // Each copy is bounded by its destination array.
  AtrimCpy(info->userid, field_text(data, "USERID"), sizeof info->userid);
  RtrimCpy(info->name, field_text(data, "NAME"), sizeof info->name - 1);
  AtrimCpy(info->passwd, field_text(data, "PASSWD"), sizeof info->passwd);
  AtrimCpy(info->email, field_text(data, "EMAIL"), sizeof info->email);
  AtrimCpy(info->homepage, field_text(data, "HOMEPAGE"), sizeof info->homepage);
  AtrimCpy(info->birth, field_text(data, "BIRTH"), sizeof info->birth);
  AtrimCpy(info->zipno, field_text(data, "ZIPNO"), sizeof info->zipno);
  RtrimCpy(info->address, field_text(data, "ADDRESS"), sizeof info->address - 1);
  AtrimCpy(info->call, field_text(data, "CALL"), sizeof info->call);
  AtrimCpy(info->openck, field_text(data, "OPENCK"), sizeof info->openck);
  // The memo is taken by its length rather than up to a terminator; a missing field leaves intro
  // empty.
  FIELD4* intro = d4field(data, "INTRO");
  const char* text = intro ? f4memo_ptr(intro) : nullptr;
  info->intro.assign(text ? text : "", text ? f4memo_len(intro) : 0);
  FIELD4* level = d4field(data, "LEVEL");
  FIELD4* type = d4field(data, "TYPE");
  // A missing LEVEL or TYPE field reads as 0.
  info->level = level ? f4int(level) : 0;
  info->type = type ? f4int(type) : 0;
}

}  // namespace

// Returns 0 when found and read, 1 when not found, and -1 when the table cannot be opened or
// reading fails.
int getUserinfo(const char* user_id, MemberInfo* info) {
  std::string path = std::string(maindir) + "/" + kMemberTable;
  DATA4* data = d4open(&cb, path.c_str());
  if (data == nullptr) return -1;

  int found = 1;
  TAG4* tag = d4tag(data, "USERID");
  int seek = -1;
  // Without the tag, or if selecting it fails, seek stays -1 and the result is 1.
  if (tag != nullptr && d4tag_select(data, tag) >= 0) {
    RunRepairing(data, [data, user_id, &seek] {
      // The key length is that of user_id, so the seek can stop on a longer id that begins with
      // it.
      seek = d4seek_n(data, user_id, static_cast<int>(std::strlen(user_id)));
      return seek < 0 ? -1 : 0;
    });
  }
  if (seek == 0) {
    char stored[11];
    AtrimCpy(stored, field_text(data, "USERID"), sizeof stored);
    // For example, seeking "kim" may land on "kimchi". The exact comparison then rejects it, and
    // the result stays 1.
    if (std::strcmp(stored, user_id) == 0) {
      read_member(data, info);
      found = cb.error_code < 0 ? -1 : 0;
    }
  }
  // Closed on every path once the table has opened.
  d4close(data);
  return found;
}
