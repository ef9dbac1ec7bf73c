// Member cookies, the guest and member groups.
#include "user.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <optional>
#include <string>

#include "member_signature.h"
#include "menu.h"
#include "navigation.h"
#include "qrequest.h"
#include "site_name.h"
#include "text_util.h"

const char* userid = nullptr;
const char* username = nullptr;
const char* email = nullptr;
int perm = 0;

const char usertype[10][11] = {
    "정지회원은", "손님은", "준회원은", "일반회원은", "실버회원은",
    "골드회원은", "부운영자는", "운영자는", "부관리자는", "관리자는",
};

namespace {

constexpr int kOperatorLevel = 7;

void RememberGroupLevel(const char* name, int level) {
  std::string cookie = std::string(name ? name : "") + "-" + std::to_string(level);
  qSetCookie("PGROUP", cookie.c_str(), 0, nullptr, nullptr, 0);
}

// The level that the "PGROUP" cookie holds for group, if it holds one.
std::optional<int> RememberedLevel(const char* group) {
  const char* cookie = qcValue("PGROUP");
  const char* dash = cookie ? std::strchr(cookie, '-') : nullptr;
  if (dash == nullptr || std::string(cookie, dash) != group) return std::nullopt;
  return std::atoi(dash + 1);
}

bool IsCurrentUser(const std::string& id) { return userid != nullptr && id == userid; }

// Reads the group file: the first line is a heading, then id|field|level.
int LevelFromGroupFile(const char* name, const char* group) {
  FILE* file = nullptr;
  if (IsPlainName(group)) {
    std::string path = std::string(TALVO_GROUP_BASE) + "/Group/" + group;
    file = std::fopen(path.c_str(), "r");
  }
  if (file == nullptr) xGoback("회원 명단을 찾을 수 없습니다");

  char line[128];
  bool heading = true;
  int level = 1;
  while (std::fgets(line, sizeof line, file) != nullptr) {
    if (heading) {
      heading = std::strchr(line, '\n') == nullptr;
      continue;
    }
    Atrim(line);
    char* first_bar = std::strchr(line, '|');
    char* second_bar = first_bar ? std::strchr(first_bar + 1, '|') : nullptr;
    if (second_bar == nullptr) continue;
    if (IsCurrentUser(std::string(line, first_bar))) {
      level = std::atoi(second_bar + 1);
      RememberGroupLevel(name, level);
      break;
    }
  }
  std::fclose(file);
  return level;
}

// Reads a "|"-separated list of ids: a member of it is an operator.
int LevelFromIdList(const char* name, const char* group) {
  for (const char* p = group;; ++p) {
    const char* bar = std::strchr(p, '|');
    std::string id = bar ? std::string(p, bar) : std::string(p);
    if (IsCurrentUser(id)) {
      RememberGroupLevel(name, kOperatorLevel);
      return kOperatorLevel;
    }
    if (bar == nullptr) return -1;
    p = bar;
  }
}

const char* CookieText(const char* name) {
  const char* value = qcValue(name);
  return value ? value : "";
}

// Whether the member cookies may be believed. Without a key file in the
// main directory they are, as the member system sets them; with one, only
// together with a valid signature. A key file that others could read is
// refused with a line in the server's error log, and then no cookie counts.
bool MemberCookiesTrusted() {
  if (maindir[0] == '\0' && !readMaindir()) return true;
  const MemberKey key = ReadMemberKey(maindir);
  switch (key.state) {
    case MemberKeyState::kAbsent: return true;
    case MemberKeyState::kRefused:
      std::fprintf(stderr, "talvo: %s; member cookies are not trusted\n", key.problem.c_str());
      return false;
    case MemberKeyState::kUsable: break;
  }
  const char* signature = qcValue(kMemberSignatureCookie);
  if (signature == nullptr) return false;
  MemberValues values{CookieText("UID"), CookieText("UNAME"), CookieText("UEMAIL"),
                      CookieText("ULEVEL")};
  return MemberSignatureValid(key.bytes, values, signature, std::time(nullptr));
}

}  // namespace

void get_cookie() {
  // Cookies that cannot be believed leave the visitor as he was without them.
  if (!MemberCookiesTrusted()) return;
  userid = qcValue("UID");
  const char* name = qcValue("UNAME");
  username = name ? name : "";
  const char* address = qcValue("UEMAIL");
  email = address ? address : "";
  // A level outside 0-9 is no level of the member system; taken as 0, it
  // can neither grant rights nor index past the level names.
  perm = qciValue("ULEVEL");
  if (perm < 0 || perm > 9) perm = 0;
}

void set_guest() {
  userid = "GUEST";
  username = "손  님";
  email = "";
  perm = 1;
}

void check_sysop() {
  if (userid != nullptr && Env.sysop != nullptr && Env.sysop[0] != '\0' &&
      std::strcmp(userid, Env.sysop) == 0) {
    perm = kOperatorLevel;
  }
}

void check_write_perm() {
  if (perm < Env.write_perm) xGoback("등록할 수 있는 권한이 없습니다");
}

int CheckGroup(const char* name, const char* group) {
  if (group == nullptr || std::strlen(group) < 2) return -1;
  if (std::optional<int> remembered = RememberedLevel(group)) return *remembered;
  // Bytes strictly between 97 and 127 ("b" to "z" and the four after "z")
  // name a group file; so "admin|kim" is a list of ids.
  unsigned char first = static_cast<unsigned char>(group[0]);
  if (first > 97 && first < 127) return LevelFromGroupFile(name, group);
  return LevelFromIdList(name, group);
}
