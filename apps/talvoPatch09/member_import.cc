// The member import: the old member file ".user" of the main directory, a
// run of fixed 88-byte records, becomes the member table "usermain.dbf".
// The table is filled under a name of this process's own and put in place
// only when it is complete, so a failed import leaves no member table behind
// and the next run imports again.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <unordered_set>

#include "dbctrl.h"
#include "menu.h"
#include "text_util.h"
#include "wpatch.h"

namespace {

const FIELD4INFO fld4user[] = {
    {"USERID", 'C', 8, 0},   {"NAME", 'C', 16, 0},    {"PASSWD", 'C', 14, 0},
    {"EMAIL", 'C', 40, 0},   {"HOMEPAGE", 'C', 40, 0}, {"BIRTH", 'D', 8, 0},
    {"ZIPNO", 'C', 7, 0},    {"ADDRESS", 'C', 50, 0}, {"CALL", 'C', 14, 0},
    {"OPENCK", 'C', 6, 0},   {"LEVEL", 'N', 1, 0},    {"TYPE", 'N', 1, 0},
    {"INTRO", 'M', 10, 0},   {nullptr, 0, 0, 0}};

const TAG4INFO tag4user[] = {{"USERID", "USERID", ".NOT.DELETED()", e4unique, 0},
                             {"NAME", "NAME", ".NOT.DELETED()", 0, 0},
                             {"EMAIL", "EMAIL", ".NOT.DELETED()", 0, 0},
                             {"BIRTH", "BIRTH", ".NOT.DELETED()", 0, 0},
                             {nullptr, nullptr, nullptr, 0, 0}};

constexpr char kMemberBase[] = "usermain";
constexpr char kOldMemberFile[] = ".user";
constexpr char kTryLater[] = "Error:잠시후에 다시 시도하세요";

// One record of the old member file.
constexpr size_t kOldRecordSize = 88;
struct OldMember {
  std::string userid;  // offset 0, 9 bytes
  std::string passwd;  // offset 9, 15 bytes, already encrypted
  std::string name;    // offset 24, 17 bytes
  std::string email;   // offset 41, 43 bytes
  int32_t level;       // offset 84, big-endian
};

// The NUL-terminated text at offset, never read past its size.
std::string old_text(const unsigned char* record, size_t offset, size_t size) {
  const char* start = reinterpret_cast<const char*>(record) + offset;
  return std::string(start, strnlen(start, size));
}

OldMember parse_old_member(const unsigned char* record) {
  OldMember m;
  m.userid = old_text(record, 0, 9);
  m.passwd = old_text(record, 9, 15);
  m.name = old_text(record, 24, 17);
  m.email = old_text(record, 41, 43);
  const unsigned char* n = record + 84;
  m.level = static_cast<int32_t>(uint32_t{n[0]} << 24 | uint32_t{n[1]} << 16 |
                                 uint32_t{n[2]} << 8 | uint32_t{n[3]});
  Atrim(m.userid.data());
  m.userid.resize(std::strlen(m.userid.c_str()));
  return m;
}

// Assigns text cut to the field's width without splitting a two-byte character.
void assign_text(DATA4* users, const char* name, std::string text) {
  FIELD4* field = d4field(users, name);
  CutHan(text.data(), f4len(field));
  f4assign(field, text.c_str());
}

// Appends one old member. Ids are unique in the member table: a later
// record with an id already imported is left out (and logged).
int save_data(DATA4* users, const OldMember& m, std::unordered_set<std::string>& imported) {
  std::string key = m.userid.substr(0, 8);
  if (!imported.insert(key).second) {
    std::fprintf(stderr, "talvoPatch09: member id %s stands twice in %s; the first is kept\n",
                 key.c_str(), kOldMemberFile);
    return 0;
  }
  if (d4append_start(users, 0) < 0) return -1;
  d4blank(users);
  assign_text(users, "USERID", m.userid);
  assign_text(users, "NAME", m.name);
  assign_text(users, "PASSWD", m.passwd);
  assign_text(users, "EMAIL", m.email);
  assign_text(users, "OPENCK", "111111");
  f4assign_long(d4field(users, "LEVEL"), m.level);
  return d4append(users);
}

mode_t current_umask() {
  mode_t mask = umask(0);
  umask(mask);
  return mask;
}

}  // namespace

bool convUserinfo(DATA4* users) {
  std::string path = std::string(maindir) + "/" + kOldMemberFile;
  FILE* file = std::fopen(path.c_str(), "rb");
  if (file == nullptr) return true;  // no old members to import
  std::unordered_set<std::string> imported;
  unsigned char record[kOldRecordSize];
  bool ok = true;
  while (ok && std::fread(record, 1, sizeof record, file) == sizeof record) {
    OldMember m = parse_old_member(record);
    if (!m.userid.empty()) ok = save_data(users, m, imported) == 0;
  }
  if (std::ferror(file)) ok = false;
  std::fclose(file);
  return ok && d4flush(users) == 0 && d4unlock(users) == 0;
}

void conv_userdata() {
  std::string table = std::string(maindir) + "/" + kMemberBase + ".dbf";
  if (access(table.c_str(), F_OK) == 0) return;  // members were imported before

  // A termination signal waits until the new table is in place or removed.
  SIGNAL4HOLD hold;
  std::string base = std::string(kMemberBase) + "-new-" + std::to_string(getpid());
  std::string work = std::string(maindir) + "/" + base + ".dbf";
  DATA4* users = create_work_table(work, fld4user);
  bool done = users != nullptr && d4opt_start(&cb) == 0 && convUserinfo(users) &&
              d4opt_suspend(&cb) == 0 && i4create(users, nullptr, tag4user) != nullptr;
  if (users != nullptr && d4close(users) < 0) done = false;
  if (done) {
    set_table_mode(maindir, base, 0666 & ~current_umask());
    if (replace_table_files(maindir, base, kMemberBase).empty()) return;
  }
  remove_table_files(maindir, base);
  stop_patch(kTryLater);
}
