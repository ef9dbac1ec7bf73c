// selfo.cgi entry: decodes the request, finds the member from the "UID"
// cookie and either shows his form or saves it (cmd 4).
#include <cstdio>
#include <cstring>
#include <string>

#include "dbctrl.h"
#include "qrequest.h"
#include "site.h"
#include "wselfo.h"

MemberInfo member;

namespace {

// Values this long or longer come back from the form as the stored crypt
// string; shorter ones are new plain passwords.
constexpr size_t kEncryptedLength = 12;

// An engine failure is recorded without being printed (a report printed
// ahead of the page header would spoil the page); it goes to the server's
// error log, and the user gets the page's own message.
[[noreturn]] void refuse(const char* message, const char* where) {
  if (e4code(&cb) < 0) LogEngineError(where);
  dbFinish();
  xGoback("%s", message);
}

// The password of a save. A missing or empty one keeps the stored password;
// a long one is the stored crypt string sent back unchanged; anything else is
// a new password, checked and encrypted.
void take_passwd() {
  const char* passwd = qValue("passwd");
  if (passwd == nullptr || passwd[0] == '\0') return;
  if (std::strlen(passwd) >= kEncryptedLength) {
    std::snprintf(member.passwd, sizeof member.passwd, "%s", passwd);
    return;
  }
  chk4passwd(passwd);
  std::string encrypted = encrypt_passwd(passwd, member.userid);
  if (encrypted.empty()) xGoback("잘못된 비밀번호입니다");
  std::snprintf(member.passwd, sizeof member.passwd, "%s", encrypted.c_str());
}

// Copies a request value into a member text of size bytes: without any
// white space, or (address) without leading white space, cut so that it
// never ends in half of a two-byte character.
void take_value(const char* name, char* field, int size, bool keep_inner_blanks = false) {
  const char* value = qValue(name);
  if (value == nullptr) return;
  std::string text = value;
  if (keep_inner_blanks) {
    Ltrim(text.data());
  } else {
    Atrim(text.data());
  }
  CutHan(text.data(), size - 1);
  std::snprintf(field, size, "%s", text.c_str());
}

void assign(DATA4* data, const char* name, const char* value) {
  if (FIELD4* field = d4field(data, name)) f4assign(field, value);
}

// The step of a save that failed, for its message.
enum class SaveStep { kNone, kTag, kSeek, kId, kWrite };

// A save killed half-way (SIGKILL, a power loss) can leave keys that do not
// match the records, and only the checker finds them. Member tables are
// small and saves are rare, so a save checks the table first, under the
// table's file lock (no other save is half-way meanwhile, and none starts
// until this one is written); faults count as index damage, which
// RunRepairing mends with a rebuild.
int check_member_table(DATA4* data) {
  if (d4lock_all(data) != 0) return -1;
  FILE* faults_out = std::fopen("/dev/null", "w");
  if (faults_out == nullptr) return -1;
  const int faults = d4check(data, faults_out);
  std::fclose(faults_out);
  if (faults > 0) {
    return e4describe(&cb, e4index, "Index does not match the table", data->file.name, nullptr);
  }
  return faults < 0 ? -1 : 0;
}

// Finds the member's record through the "USERID" order and writes the
// member's values into it: 0, or -1 with the failed step in *failed.
int write_member(DATA4* data, SaveStep* failed) {
  d4changed(data, 0);  // a write that failed is not tried again
  *failed = SaveStep::kWrite;
  if (check_member_table(data) != 0) return -1;
  TAG4* tag = d4tag(data, "USERID");
  *failed = SaveStep::kTag;
  if (tag == nullptr) return -1;
  d4tag_select(data, tag);
  *failed = SaveStep::kSeek;
  if (d4seek_n(data, member.userid, static_cast<int>(std::strlen(member.userid))) != 0) return -1;
  char stored[9];
  FIELD4* userid_field = d4field(data, "USERID");
  AtrimCpy(stored, userid_field ? f4str(userid_field) : "", sizeof stored);
  *failed = SaveStep::kId;
  if (std::strcmp(stored, member.userid) != 0) return -1;

  assign(data, "PASSWD", member.passwd);
  assign(data, "EMAIL", member.email);
  assign(data, "HOMEPAGE", member.homepage);
  assign(data, "ZIPNO", member.zipno);
  assign(data, "ADDRESS", member.address);
  assign(data, "CALL", member.call);
  assign(data, "OPENCK", "111111");
  if (FIELD4* intro = d4field(data, "INTRO"))
    f4memo_assign_n(intro, member.intro.data(), static_cast<unsigned>(member.intro.size()));
  *failed = SaveStep::kWrite;
  if (d4flush(data) < 0 || d4unlock(data) < 0 || e4code(&cb) < 0) return -1;
  *failed = SaveStep::kNone;
  return 0;
}

}  // namespace

void save_data() {
  take_value("email", member.email, sizeof member.email);
  take_value("homepage", member.homepage, sizeof member.homepage);
  take_value("zipno", member.zipno, sizeof member.zipno);
  take_value("address", member.address, sizeof member.address, true);
  take_value("call", member.call, sizeof member.call);
  if (const char* intro = qValue("intro")) member.intro = intro;

  DATA4* data = dbOpen(maindir, kMemberTable, nullptr, nullptr);
  if (data == nullptr) refuse("Error:잠시후에 다시 시도하세요(1)", "open");
  // A termination signal waits until the record is written and unlocked.
  SIGNAL4HOLD hold;
  SaveStep failed = SaveStep::kNone;
  if (RunRepairing(data, [data, &failed] { return write_member(data, &failed); }) == 0) return;
  // The error log has the engine's error already. The engine has put the
  // files back; the record that failed to go out must not be written when
  // the table closes.
  const bool full = DiskFull();
  e4set(&cb, 0);
  d4changed(data, 0);
  if (full) refuse("저장 공간이 부족하여 회원 정보를 저장하지 못했습니다", "write");
  switch (failed) {
    case SaveStep::kNone:
    case SaveStep::kTag:
      refuse("Error:잠시후에 다시 시도하세요(1)", "tag");
    case SaveStep::kSeek: {
      std::string message = std::string("Error:잠시후에 다시 시도하세요(2)") + member.userid;
      refuse(message.c_str(), "seek");
    }
    case SaveStep::kId:
      refuse("Error:잠시후에 다시 시도하세요(3)", "id");
    case SaveStep::kWrite:
      refuse("Error:잠시후에 다시 시도하세요(4)", "write");
  }
}

int main() {
  qFormDecoder();
  getMaindir();
  if (qcDecoder() > 0) get_cookie();
  if (userid == nullptr || userid[0] == '\0') xGoback("손님은 이 메뉴를 이용할 수 없습니다");

  dbSettings(&cb);
  cb.default_unique_error = r4unique_continue;
  cb.error_off = 1;
  if (getUserinfo(userid, &member) != 0) {
    if (e4code(&cb) < 0) LogEngineError("lookup");
    dbFinish();
    xGoback("회원번호를 찾을 수 없습니다");
  }

  if (qiValue("cmd") == 4) {
    check_same_site();
    take_passwd();
    save_data();
    dbFinish();
    go2history(-2, "변경되었습니다");
  }
  print_input();
  dbFinish();
  return 0;
}
