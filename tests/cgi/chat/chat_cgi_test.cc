// chat.cgi: start checks, the room list with its clean-up, the forms,
// making and joining rooms, and the refusal of names that leave the room.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <set>
#include <string>
#include <vector>

#include "chat_key.h"
#include "chat_pipe.h"
#include "chat_site.h"

namespace {

using chat_test::ChatSite;

// True when part occurs anywhere in text; every page check in these tests is a substring check.
bool Has(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

// With READ_PERM=2, an empty query and a request without a cookie both exit 1 with an alert, while
// a level-3 member gets the room list.
TEST(ChatStart, RefusesEmptyRequestsAndLowLevels) {
  ChatSite site("READ_PERM=2\n");
  auto r = site.Get("chat", "");
  EXPECT_EQ(r.exit_status, 1);
  EXPECT_TRUE(Has(r.out, "alert(\"예기치 않은 에러가 발생했습니다\")")) << r.out;
  // A request with no cookie is treated as a guest.
  r = site.Get("chat", "menu=chat");
  EXPECT_EQ(r.exit_status, 1);
  EXPECT_TRUE(Has(r.out, "alert(\" 손님은 참여할 수 없습니다\")")) << r.out;
  // Level 0 counts as a guest; a regular member may read.
  EXPECT_TRUE(Has(site.Get("chat", "menu=chat", "UID=kim; ULEVEL=0").out, "손님은"));
  // Level 3 is at least READ_PERM=2, so the list page comes back with its 20-second refresh, and
  // the chatdata directory exists afterwards.
  r = site.Get("chat", "menu=chat", "UID=kim; ULEVEL=3");
  EXPECT_EQ(r.exit_status, 0);
  EXPECT_TRUE(Has(r.out, "<meta http-equiv='refresh' content='20; url=chat.cgi?menu=chat'>"));
  EXPECT_TRUE(site.Exists("chatdata"));
}

// Making a room (cmd=4) writes its record and the maker's participant file and pipe, then answers
// with the three-frame chat window. The '+' in Kim+Lee decodes to a space, and the space is gone
// everywhere: the URLs, the record and the file name all use KimLee.
TEST(ChatMake, MakesRoomsAndEntersTheMaker) {
  ChatSite site;
  auto r = site.Get("chat", "menu=chat&cmd=4&chatname=Kim+Lee&roomname=Hello&maxuser=3&roomopen=0");
  ASSERT_EQ(r.exit_status, 0) << r.out;
  EXPECT_TRUE(Has(r.out, "<FRAMESET ROWS='70, *, 70' border=0>"));
  EXPECT_TRUE(Has(r.out, "vistel.cgi?menu=chat&roomno=1&userid=KimLee"));
  EXPECT_TRUE(Has(r.out, "murmo.cgi?menu=chat&roomno=1&cmd=1&userid=KimLee&chatname=KimLee"));
  // Backquotes separate the record's fields: owner, openness label, title, password (empty for an
  // open room) and maximum.
  EXPECT_EQ(site.Read("chatdata/chat1"), "KimLee`공  개`Hello``3`");
  EXPECT_TRUE(site.Read("chatdata/room1/KimLee").starts_with("KimLee`"));
  EXPECT_TRUE(site.Read("chatdata/room1/KimLee").ends_with("`KimLee`KimLee`"));
  struct stat st;
  // The maker's pipe under the room's FiFo directory must be a FIFO, not a plain file.
  ASSERT_EQ(stat((site.chatdir() + "/room1/FiFo/KimLee").c_str(), &st), 0);
  EXPECT_TRUE(S_ISFIFO(st.st_mode));

  // A member makes a private room: number 2, his member name in the record.
  r = site.Get("chat",
               "menu=chat&cmd=4&chatname=kimmy&roomname=Secret&maxuser=5&roomopen=1&roompass=pw",
               "UID=kim; UNAME=Kim; ULEVEL=3");
  // With a member cookie, the record's owner is the UID, and the participant file ends with UNAME
  // and then the chat name.
  ASSERT_EQ(r.exit_status, 0) << r.out;
  EXPECT_EQ(site.Read("chatdata/chat2"), "kim`비공개`Secret`pw`5`");
  EXPECT_TRUE(site.Read("chatdata/room2/kim").ends_with("`Kim`kimmy`"));
  // A room that ended gives its number to the next one.
  remove((site.chatdir() + "/chat1").c_str());
  r = site.Get("chat", "menu=chat&cmd=4&chatname=lee&roomname=Again&maxuser=2");
  EXPECT_TRUE(Has(r.out, "roomno=1&")) << r.out;
}

// Four makes run at once, and each must come back with a different room number from 1 to 4, so no
// two processes claim the same number.
TEST(ChatMake, ConcurrentMakesGetDifferentRooms) {
  ChatSite site;
  std::vector<std::future<talvo::test::CgiResult>> makes;
  for (const char* name : {"a1", "a2", "a3", "a4"})
    makes.push_back(
        site.Start("chat", std::string("menu=chat&cmd=4&roomname=r&maxuser=5&chatname=") + name));
  std::set<std::string> rooms;
  for (auto& make : makes) {
    auto r = make.get();
    // The room number is the one character after the 28-character prefix
    // vistel.cgi?menu=chat&roomno=; one digit is enough for rooms 1 to 4.
    size_t at = r.out.find("vistel.cgi?menu=chat&roomno=");
    ASSERT_NE(at, std::string::npos) << r.out;
    rooms.insert(r.out.substr(at + 28, 1));
  }
  EXPECT_EQ(rooms, std::set<std::string>({"1", "2", "3", "4"}));
}

// A missing or blank chat name and a maximum of 1 or none are each refused with exit 1, and no
// room record is left behind.
TEST(ChatMake, Refusals) {
  ChatSite site;
  struct Case {
    std::string query, message;
  } cases[] = {
      {"cmd=4&roomname=x&maxuser=5", "대화명을 정확히 입력하세요"},
      {"cmd=4&chatname=+&roomname=x&maxuser=5", "대화명을 정확히 입력하세요"},
      {"cmd=4&chatname=a&roomname=x&maxuser=1", "참여 가능인원을 정확히 기입하십시오"},
      {"cmd=4&chatname=a&roomname=x", "참여 가능인원을 정확히 기입하십시오"},
  };
  // Each query gets menu=chat in front; in the second case the '+' decodes to a single space,
  // which counts as no name.
  for (const auto& c : cases) {
    auto r = site.Get("chat", "menu=chat&" + c.query);
    EXPECT_EQ(r.exit_status, 1) << c.query;
    EXPECT_TRUE(Has(r.out, c.message)) << c.query << r.out;
  }
  EXPECT_FALSE(site.Exists("chatdata/chat1"));
  // A tenth room is refused: rooms above maxroom would never be listed.
  for (int n = 1; n <= maxroom; ++n) site.AddRoom(n, RoomHeader{"x", kOpenPublic, "r", "", 5});
  auto r = site.Get("chat", "menu=chat&cmd=4&chatname=a&roomname=x&maxuser=5");
  EXPECT_TRUE(Has(r.out, "더 이상 대화방을 만들 수 없습니다")) << r.out;
  EXPECT_FALSE(site.Exists("chatdata/chat10"));
}

// Joins (cmd=2) are tried on an open room, on a private room with password pw, and on a room
// number that has no record. Each refusal must show its message and no frameset.
TEST(ChatJoin, PasswordsNamesAndClosedRooms) {
  ChatSite site;
  site.AddRoom(1, RoomHeader{"kim", kOpenPublic, "open", "", 10});
  site.AddRoom(2, RoomHeader{"kim", kOpenPrivate, "closed", "pw", 10});
  // kim is already in both rooms, so both the chat name kim and the member id kim are taken.
  site.AddWebUser(1, "kim", 0);
  site.AddWebUser(2, "kim", 0);
  struct Case {
    std::string query, cookie, message;
  } cases[] = {
      {"cmd=2&roomno=2&chatname=a&roompass=bad", "", "비밀번호가 틀렸습니다"},
      {"cmd=2&roomno=2&chatname=a", "", "비밀번호가 틀렸습니다"},
      {"cmd=2&roomno=1&chatname=kim&roompass=pass", "", "같은 대화명이 이미 있습니다"},
      {"cmd=2&roomno=1&chatname=other", "UID=kim; UNAME=K", "이미 이 대화방에 참여하고 있습니다"},
      {"cmd=2&roomno=3&chatname=a", "", "이 대화방은 종료되었습니다"},
      {"cmd=2&roomno=1", "", "대화명을 정확히 입력하세요"},
  };
  for (const auto& c : cases) {
    auto r = site.Get("chat", "menu=chat&" + c.query, c.cookie);
    EXPECT_TRUE(Has(r.out, c.message)) << c.query << r.out;
    EXPECT_FALSE(Has(r.out, "FRAMESET")) << c.query;
  }
  // Joining a room that has ended sends the browser back two pages.
  EXPECT_TRUE(Has(site.Get("chat", "menu=chat&cmd=2&roomno=3&chatname=a").out, "history.go(-2);"));
  // The right password opens the private room; the open room accepts the roompass value pass that
  // its name form sends.
  auto r = site.Get("chat", "menu=chat&cmd=2&roomno=2&chatname=lee&roompass=pw");
  EXPECT_TRUE(Has(r.out, "FRAMESET")) << r.out;
  r = site.Get("chat", "menu=chat&cmd=2&roomno=1&chatname=park&roompass=pass");
  EXPECT_TRUE(Has(r.out, "FRAMESET")) << r.out;
  EXPECT_TRUE(site.Exists("chatdata/room1/park"));
}

// These must all exit 1 without a chat window: names with a slash, a backslash or a leading dot,
// the pipe directory's name FiFo, member ids with path parts, and room numbers 0, -1 and 10.
TEST(ChatJoin, NamesThatWouldLeaveTheRoomAreRefused) {
  ChatSite site;
  site.AddRoom(1, RoomHeader{"kim", kOpenPublic, "open", "", 10});
  site.AddWebUser(1, "kim", 0);
  struct Case {
    std::string query, cookie;
  } cases[] = {
      {"cmd=2&roomno=1&chatname=..%2F..%2Fescape", ""},
      {"cmd=2&roomno=1&chatname=a%2Fb", ""},
      {"cmd=2&roomno=1&chatname=a%5Cb", ""},
      {"cmd=2&roomno=1&chatname=.hidden", ""},
      {"cmd=2&roomno=1&chatname=..", ""},
      {"cmd=2&roomno=1&chatname=FiFo", ""},
      {"cmd=2&roomno=1&chatname=ok", "UID=../../escape"},
      {"cmd=4&chatname=ok&roomname=x&maxuser=5", "UID=a/b"},
      {"cmd=2&roomno=0&chatname=ok", ""},
      {"cmd=2&roomno=-1&chatname=ok", ""},
      {"cmd=2&roomno=10&chatname=ok", ""},
      {"cmd=1&roomno=-3", ""},
  };
  for (const auto& c : cases) {
    auto r = site.Get("chat", "menu=chat&" + c.query, c.cookie);
    EXPECT_EQ(r.exit_status, 1) << c.query << c.cookie;
    EXPECT_FALSE(Has(r.out, "FRAMESET")) << c.query;
  }
  // None of the refused requests may leave a file or record, either outside the room or inside it.
  EXPECT_FALSE(site.Exists("escape"));
  EXPECT_FALSE(site.Exists("chatdata/escape"));
  EXPECT_FALSE(site.Exists("chatdata/chat2"));
  EXPECT_FALSE(site.Exists("chatdata/room1/a"));
}

// Room 1 has room for 3 and holds kim, lee (marked idle) and a terminal participant; park, room
// 2's only participant, is marked idle.
TEST(ChatList, ShowsRoomsAndCleansUpIdleParticipants) {
  ChatSite site("WRITE_PERM=1\n");
  site.AddRoom(1, RoomHeader{"kim", kOpenPublic, "Full <b>room</b>", "", 3});
  site.AddWebUser(1, "kim", 0);
  site.AddWebUser(1, "lee", 501);  // idle
  std::string tty = site.AddTerminalUser(1, "term");
  site.AddRoom(2, RoomHeader{"park", kOpenPrivate, "Quiet", "pw", 10});
  site.AddWebUser(2, "park", 600);  // the only one, idle

  // The first listing still counts lee, so room 1 is full, and it still lists park's room; after
  // that it removes both idle participants along with their pipes.
  auto r = site.Get("chat", "menu=chat");
  ASSERT_EQ(r.exit_status, 0);
  EXPECT_TRUE(Has(r.out, "3 / 3")) << r.out;
  // The link of a full room only raises an alert, and the room title is HTML-escaped.
  EXPECT_TRUE(Has(r.out, "onClick=\"alert('이 방은 만원입니다'); return false;\""));
  EXPECT_TRUE(Has(r.out, "Full &lt;b&gt;room&lt;/b&gt;"));
  EXPECT_TRUE(Has(r.out, "<option>lee</option>"));  // shown this once
  EXPECT_TRUE(Has(r.out, "1 / 10"));
  // A private room's link carries roomopen=1, which makes the name form ask for a password.
  EXPECT_TRUE(Has(r.out, "chat.cgi?menu=chat&roomno=2&cmd=1&roomopen=1"));
  EXPECT_FALSE(site.Exists("chatdata/room1/lee"));
  EXPECT_FALSE(site.Exists("chatdata/room1/FiFo/lee"));
  EXPECT_TRUE(site.Exists("chatdata/room1/term"));  // terminals are never idle

  // On the second listing lee is gone (2 / 3), and room 2, now empty, has ended: its record is
  // removed but its directory stays.
  r = site.Get("chat", "menu=chat");
  EXPECT_TRUE(Has(r.out, "2 / 3")) << r.out;
  EXPECT_FALSE(Has(r.out, "<option>lee</option>"));
  EXPECT_FALSE(Has(r.out, "Quiet"));  // nobody left: the room has ended
  EXPECT_FALSE(site.Exists("chatdata/chat2"));
  EXPECT_TRUE(site.Exists("chatdata/room2"));
}

// With WRITE_PERM=3, a guest gets alerts in place of the make button and the join links, so no
// cmd=1 link appears; a level-3 member gets both.
TEST(ChatList, LevelsBelowWritePermCannotMakeOrJoin) {
  ChatSite site("WRITE_PERM=3\n");
  site.AddRoom(1, RoomHeader{"kim", kOpenPublic, "open", "", 10});
  site.AddWebUser(1, "kim", 0);
  auto r = site.Get("chat", "menu=chat");
  EXPECT_TRUE(Has(r.out, "alert('손님은 방을 만들 수 없습니다')")) << r.out;
  EXPECT_TRUE(Has(r.out, "alert('손님은 참여할 수 없습니다')"));
  EXPECT_FALSE(Has(r.out, "cmd=1"));
  r = site.Get("chat", "menu=chat", "UID=lee; ULEVEL=3");
  EXPECT_TRUE(Has(r.out, "<input type=submit value='새로운 방 만들기'>"));
  EXPECT_TRUE(Has(r.out, "chat.cgi?menu=chat&roomno=1&cmd=1&roomopen=0"));
}

// cmd=1 shows the name form, with a password field for a private room and a hidden pass value for
// an open one. The UNAME cookie decodes to "><b> and must come back escaped as the prefilled chat
// name.
TEST(ChatForms, NameEntryAndNewRoom) {
  ChatSite site;
  auto r = site.Get("chat", "menu=chat&cmd=1&roomno=2&roomopen=1", "UID=kim; UNAME=%22%3E%3Cb%3E");
  EXPECT_TRUE(Has(r.out, "<input type=password name=roompass size=8 maxlength=8>")) << r.out;
  EXPECT_TRUE(Has(r.out, "value=\"&quot;&gt;&lt;b&gt;\"")) << r.out;
  EXPECT_TRUE(Has(r.out, "<input type=hidden name=roomno value='2'>"));
  // Without a cookie the chat name starts empty.
  r = site.Get("chat", "menu=chat&cmd=1&roomno=2&roomopen=0");
  EXPECT_TRUE(Has(r.out, "<input type=hidden name=roompass value='pass'>")) << r.out;
  EXPECT_TRUE(Has(r.out, "name=chatname size=8 maxlength=8 value=\"\""));
  // cmd=3 shows the form for making a room.
  r = site.Get("chat", "menu=chat&cmd=3");
  EXPECT_TRUE(Has(r.out, "<title>대화방 만들기</title>")) << r.out;
  EXPECT_TRUE(Has(r.out, "name=roomname size=20 maxlength=40"));
  EXPECT_TRUE(Has(r.out, "<option value=1> 비공개</option>"));
}

}  // namespace

namespace {

// Everything before the content type: the header lines that come first.
std::string LeadingHeaders(const std::string& out) { return out.substr(0, out.find("Content-type: ")); }
// Returns everything from the content type line on; a page without that line makes substr throw
// std::out_of_range, which fails the test.
std::string FromContentType(const std::string& out) { return out.substr(out.find("Content-type: ")); }

// A menu name in GBK ending in a lead byte before a quote: a browser left
// to guess the character set from these bytes would take the escaping
// backslash as the second byte of a character and run the script.
const char kGbkMenu[] = "%D6%D0%CE%C4%D6%D0%CE%C4%D6%D0%CE%C4%D6%22%29%3Balert(document.cookie)%3B%2F%2F";

// Every page chat.cgi can give, including refusals and the hostile menu name, must start its body
// with the euc-kr content type followed by the blank line.
TEST(ChatPages, EveryPageNamesItsCharacterSet) {
  ChatSite site;
  site.AddRoom(1, RoomHeader{"kim", kOpenPublic, "open", "", 10});
  site.AddWebUser(1, "kim", 0);
  const std::string queries[] = {
      "menu=chat",
      "menu=chat&cmd=1&roomno=1",
      "menu=chat&cmd=3",
      "menu=chat&cmd=2&roomno=1&chatname=lee",
      "menu=chat&cmd=2&roomno=1&chatname=kim",  // refused: the name is taken
      "menu=chat&cmd=2&roomno=5&chatname=a",    // the room has closed
      std::string("menu=") + kGbkMenu,
  };
  for (const std::string& query : queries) {
    auto r = site.Get("chat", query);
    EXPECT_TRUE(FromContentType(r.out).starts_with("Content-type: text/html; charset=euc-kr\n\n"))
        << query << "\n" << r.out;
  }
  // The hostile name reaches the alert with its quote escaped.
  auto r = site.Get("chat", std::string("menu=") + kGbkMenu, "", {{"REMOTE_ADDR", "127.0.0.1"}});
  EXPECT_TRUE(Has(r.out, "\xD6\\\");alert(document.cookie);//")) << r.out;
  // The request library's own error page too.
  r = site.Get("chat", "", "",
               {{"REQUEST_METHOD", "POST"}, {"CONTENT_TYPE", "multipart/form-data"}, {"REMOTE_ADDR", "127.0.0.1"}});
  EXPECT_TRUE(r.out.starts_with("Content-type: text/html; charset=euc-kr\n\n<html>")) << r.out;
  EXPECT_TRUE(Has(r.out, "_parse_multipart_data() : No boundary in the content type.")) << r.out;
}

// Joining returns exactly this frameset: the escaped title, an ad frame, the message frame and the
// talk frame, with the chat name percent-encoded in lowercase hex in both URLs.
TEST(ChatJoin, ChatWindowAndTheSecretHandedOver) {
  ChatSite site;
  site.AddRoom(1, RoomHeader{"kim", kOpenPublic, "Tea <time>", "", 10});
  site.AddWebUser(1, "kim", 0);
  auto r = site.Get("chat", "menu=chat&cmd=2&roomno=1&chatname=%C0%CC%BC%F6&roompass=pass");
  ASSERT_EQ(r.exit_status, 0) << r.out;
  EXPECT_EQ(FromContentType(r.out),
            "Content-type: text/html; charset=euc-kr\n\n"
            "<HTML><HEAD>\n<TITLE>Tea &lt;time&gt;</TITLE>\n</HEAD>\n"
            "<FRAMESET ROWS='70, *, 70' border=0>\n"
            "<FRAME SRC='/ad/adver/adv01.htm' NAME=adver noresize scrolling=no>\n"
            "<FRAME SRC='vistel.cgi?menu=chat&roomno=1&userid=%c0%cc%bc%f6' NAME=msg>\n"
            "<FRAME SRC='murmo.cgi?menu=chat&roomno=1&cmd=1&userid=%c0%cc%bc%f6&chatname=%c0%cc%bc%f6' "
            "NAME=talk>\n</FRAMESET>\n</HTML>\n");
  // The secret: 128 random bits for this participant's browser alone; the
  // room keeps only its digest, where no other participant's file is.
  const std::string cookie = chat_test::HandedCookie(r.out);
  // The cookie's name comes from key_cookie_name for this room and chat name; its value must be 32
  // lowercase hex digits.
  const std::string name = key_cookie_name(site.chatdir(), 1, "\xC0\xCC\xBC\xF6");
  ASSERT_TRUE(cookie.starts_with(name + "=")) << r.out;
  const std::string secret = cookie.substr(name.size() + 1);
  EXPECT_EQ(secret.size(), 32u);
  EXPECT_EQ(secret.find_first_not_of("0123456789abcdef"), std::string::npos);
  // The cookie is the only header before the content type, and it is sent with path=/, HttpOnly
  // and SameSite=Lax.
  EXPECT_EQ(LeadingHeaders(r.out), "Set-Cookie: " + cookie + "; path=/; HttpOnly; SameSite=Lax\n");
  // The key file holds 64 characters and does not contain the secret, yet check_key accepts the
  // secret against it.
  const std::string key = site.Read(ChatSite::KeyFile(1, "\xC0\xCC\xBC\xF6"));
  EXPECT_EQ(key.size(), 64u);
  EXPECT_EQ(key.find(secret), std::string::npos);
  EXPECT_EQ(check_key(site.chatdir(), 1, "\xC0\xCC\xBC\xF6", secret.c_str()), KeyCheck::kMatch);
  struct stat st;
  // The .key directory must be mode 0700 and the key file mode 0600.
  ASSERT_EQ(stat((site.chatdir() + "/room1/.key").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  ASSERT_EQ(stat((site.root() + "/" + ChatSite::KeyFile(1, "\xC0\xCC\xBC\xF6")).c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  // Another join gets another secret.
  r = site.Get("chat", "menu=chat&cmd=2&roomno=1&chatname=park&roompass=pass");
  // The value after '=' in the second join's cookie must differ from the first secret.
  EXPECT_NE(chat_test::HandedCookie(r.out).substr(chat_test::HandedCookie(r.out).find('=') + 1), secret);
}

// A backquote, a line end or a NUL in a chat name or member id is dropped
// once, so the files, the record and the notices all use the same name.
TEST(ChatJoin, NameIsCleanedOnceForFilesRecordAndNotices) {
  ChatSite site;
  site.AddRoom(1, RoomHeader{"kim", kOpenPublic, "open", "", 10});
  site.AddWebUser(1, "kim", 0);
  // The backquote separates record fields and a line end would split lines, so a`b CR LF c must
  // become abc in the URLs, the pipe, the participant file and its record.
  auto r = site.Get("chat", "menu=chat&cmd=2&roomno=1&chatname=a%60b%0D%0Ac&roompass=pass");
  ASSERT_EQ(r.exit_status, 0) << r.out;
  EXPECT_TRUE(Has(r.out, "userid=abc&chatname=abc'")) << r.out;
  EXPECT_TRUE(site.Exists("chatdata/room1/abc"));
  EXPECT_TRUE(site.Exists("chatdata/room1/FiFo/abc"));
  EXPECT_FALSE(site.Exists("chatdata/room1/a`b\r\nc"));
  EXPECT_TRUE(site.Read("chatdata/room1/abc").ends_with("`abc`abc`"));
  // His join notice reaches his own pipe.
  const std::string pipe = pipe_path(site.chatdir(), 1, "abc");
  // The reader opens first and non-blocking, so open returns without waiting for a writer, and
  // murmo's notice has a reader to land in.
  int reader = open(pipe.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  ASSERT_GE(reader, 0);
  // murmo with cmd=1, sent with the cookie the join handed out, posts the join notice.
  auto notice = site.Get("murmo", "menu=chat&roomno=1&cmd=1&userid=abc&chatname=abc",
                         chat_test::HandedCookie(r.out));
  EXPECT_EQ(notice.exit_status, 0) << notice.out;
  char got[512] = "";
  ssize_t n = read(reader, got, sizeof got - 1);
  close(reader);
  // A failed or empty read gives an empty string, which fails the check.
  EXPECT_TRUE(Has(std::string(got, n > 0 ? static_cast<size_t>(n) : 0), "abc 님이 대화에 참여합니다"));
  // A member id with a backquote names one participant too.
  r = site.Get("chat", "menu=chat&cmd=2&roomno=1&chatname=mem&roompass=pass", "UID=le%60e");
  EXPECT_TRUE(Has(r.out, "userid=lee&chatname=mem'")) << r.out;
  EXPECT_TRUE(site.Exists("chatdata/room1/lee"));
}

// Anything in a room directory that is not a regular file is no participant.
TEST(ChatList, DirectoryInARoomIsNoParticipant) {
  // Room 1 holds kim and a subdirectory; the subdirectory must not count toward 1 / 10 and must
  // not show as an empty option.
  ChatSite site("WRITE_PERM=1\n");
  site.AddRoom(1, RoomHeader{"kim", kOpenPublic, "open", "", 10});
  site.AddWebUser(1, "kim", 0);
  ASSERT_EQ(mkdir((site.chatdir() + "/room1/subdir").c_str(), 0770), 0);
  auto r = site.Get("chat", "menu=chat");
  EXPECT_TRUE(Has(r.out, "1 / 10")) << r.out;
  EXPECT_FALSE(Has(r.out, "<option></option>"));
  EXPECT_TRUE(Has(r.out, "<option>kim</option>"));
  // Nor is it idle: a message finds no one to remove.
  auto say = site.Get("murmo", "menu=chat&roomno=1&cmd=0&userid=kim&chatname=kim&say=hi",
                      site.KeyCookie(1, "kim"));
  EXPECT_EQ(say.exit_status, 0) << say.out;
  EXPECT_EQ(site.Take(1, "kim"), "<font size=-1 color=blue><b>kim: </b>hi</font>" +
                                     std::string(kScrollScript));
  EXPECT_FALSE(Has(say.out, "value='subdir'"));
  EXPECT_TRUE(site.Exists("chatdata/room1/subdir"));
  // Once the last participant is gone, the room ends.
  remove((site.chatdir() + "/room1/kim").c_str());
  // With kim's file gone only the directory is left, so the listing ends the room and removes
  // chat1.
  r = site.Get("chat", "menu=chat");
  EXPECT_FALSE(Has(r.out, "open</a>")) << r.out;
  EXPECT_FALSE(site.Exists("chatdata/chat1"));
}

// Room 1 is made with a maximum of 3, with p0 inside. p1 and p2 compare below "p3" and get in; p3
// and p4 find the room full and get no frameset, the full-room alert and no participant file.
TEST(ChatJoin, ARoomTakesNoMoreThanItsMaximum) {
  ChatSite site;
  auto r = site.Get("chat", "menu=chat&cmd=4&chatname=p0&roomname=small&maxuser=3");
  ASSERT_EQ(r.exit_status, 0) << r.out;
  for (const char* name : {"p1", "p2", "p3", "p4"}) {
    r = site.Get("chat", std::string("menu=chat&cmd=2&roomno=1&roompass=pass&chatname=") + name);
    const bool room_left = std::string(name) < "p3";
    EXPECT_EQ(Has(r.out, "FRAMESET"), room_left) << name << r.out;
    if (!room_left) {
      EXPECT_TRUE(Has(r.out, "alert(\"이 방은 만원입니다\")")) << r.out;
    }
    EXPECT_EQ(site.Exists(std::string("chatdata/room1/") + name), room_left) << name;
  }
  // No room is made for more than its participant list holds.
  r = site.Get("chat", "menu=chat&cmd=4&chatname=q0&roomname=big&maxuser=40");
  // The requested maximum of 40 is recorded as 30.
  EXPECT_EQ(site.Read("chatdata/chat2"), "q0`공  개`big``30`");
  // A room made earlier with a larger maximum still stops at 30.
  site.AddRoom(3, RoomHeader{"x", kOpenPublic, "old", "", 99});
  for (int i = 0; i < kRoomCapacity; ++i) site.AddWebUser(3, std::string("u").append(std::to_string(i)), 0, false);
  r = site.Get("chat", "menu=chat&cmd=2&roomno=3&roompass=pass&chatname=late");
  EXPECT_TRUE(Has(r.out, "이 방은 만원입니다")) << r.out;
  EXPECT_FALSE(site.Exists("chatdata/room3/late"));
}

// The password se`cret is stored as secret, with the backquote dropped as in names, so the record
// keeps its five fields.
TEST(ChatJoin, PasswordWithABackquoteStillOpensTheRoom) {
  ChatSite site;
  auto r = site.Get("chat", "menu=chat&cmd=4&chatname=kim&roomname=s&maxuser=5&roomopen=1&roompass=se%60cret");
  ASSERT_EQ(r.exit_status, 0) << r.out;
  EXPECT_EQ(site.Read("chatdata/chat1"), "kim`비공개`s`secret`5`");
  // Both spellings clean to secret and open the room. pass[2] picks lee for se%60cret and park for
  // secret, so the two joins never collide on a name.
  for (const char* pass : {"se%60cret", "secret"}) {
    const char* name = pass[2] == '%' ? "lee" : "park";
    r = site.Get("chat", std::string("menu=chat&cmd=2&roomno=1&roompass=").append(pass).append("&chatname=").append(name));
    EXPECT_TRUE(Has(r.out, "FRAMESET")) << pass << r.out;
  }
  // se`cre cleans to secre and must be refused.
  r = site.Get("chat", "menu=chat&cmd=2&roomno=1&chatname=choi&roompass=se%60cre");
  EXPECT_TRUE(Has(r.out, "비밀번호가 틀렸습니다")) << r.out;
}

}  // namespace
