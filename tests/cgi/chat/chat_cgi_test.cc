// chat.cgi: start checks, the room list with its clean-up, the forms,
// making and joining rooms, and the refusal of names that leave the room.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <set>
#include <string>
#include <vector>

#include "chat_site.h"

namespace {

using chat_test::ChatSite;

bool Has(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

TEST(ChatStart, RefusesEmptyRequestsAndLowLevels) {
  ChatSite site("READ_PERM=2\n");
  auto r = site.Get("chat", "");
  EXPECT_EQ(r.exit_status, 1);
  EXPECT_TRUE(Has(r.out, "alert(\"예기치 않은 에러가 발생했습니다\")")) << r.out;
  r = site.Get("chat", "menu=chat");
  EXPECT_EQ(r.exit_status, 1);
  EXPECT_TRUE(Has(r.out, "alert(\" 손님은 참여할 수 없습니다\")")) << r.out;
  // Level 0 counts as a guest; a regular member may read.
  EXPECT_TRUE(Has(site.Get("chat", "menu=chat", "UID=kim; ULEVEL=0").out, "손님은"));
  r = site.Get("chat", "menu=chat", "UID=kim; ULEVEL=3");
  EXPECT_EQ(r.exit_status, 0);
  EXPECT_TRUE(Has(r.out, "<meta http-equiv='refresh' content='20; url=chat.cgi?menu=chat'>"));
  EXPECT_TRUE(site.Exists("chatdata"));
}

TEST(ChatMake, MakesRoomsAndEntersTheMaker) {
  ChatSite site;
  auto r = site.Get("chat", "menu=chat&cmd=4&chatname=Kim+Lee&roomname=Hello&maxuser=3&roomopen=0");
  ASSERT_EQ(r.exit_status, 0) << r.out;
  EXPECT_TRUE(Has(r.out, "<FRAMESET ROWS='70, *, 70' border=0>"));
  EXPECT_TRUE(Has(r.out, "vistel.cgi?menu=chat&roomno=1&userid=KimLee"));
  EXPECT_TRUE(Has(r.out, "murmo.cgi?menu=chat&roomno=1&cmd=1&userid=KimLee&chatname=KimLee"));
  EXPECT_EQ(site.Read("chatdata/chat1"), "KimLee`공  개`Hello``3`");
  EXPECT_TRUE(site.Read("chatdata/room1/KimLee").starts_with("KimLee`"));
  EXPECT_TRUE(site.Read("chatdata/room1/KimLee").ends_with("`KimLee`KimLee`"));
  struct stat st;
  ASSERT_EQ(stat((site.chatdir() + "/room1/FiFo/KimLee").c_str(), &st), 0);
  EXPECT_TRUE(S_ISFIFO(st.st_mode));

  // A member makes a private room: number 2, his member name in the record.
  r = site.Get("chat",
               "menu=chat&cmd=4&chatname=kimmy&roomname=Secret&maxuser=5&roomopen=1&roompass=pw",
               "UID=kim; UNAME=Kim; ULEVEL=3");
  ASSERT_EQ(r.exit_status, 0) << r.out;
  EXPECT_EQ(site.Read("chatdata/chat2"), "kim`비공개`Secret`pw`5`");
  EXPECT_TRUE(site.Read("chatdata/room2/kim").ends_with("`Kim`kimmy`"));
  // A room that ended gives its number to the next one.
  remove((site.chatdir() + "/chat1").c_str());
  r = site.Get("chat", "menu=chat&cmd=4&chatname=lee&roomname=Again&maxuser=2");
  EXPECT_TRUE(Has(r.out, "roomno=1&")) << r.out;
}

TEST(ChatMake, ConcurrentMakesGetDifferentRooms) {
  ChatSite site;
  std::vector<std::future<talvo::test::CgiResult>> makes;
  for (const char* name : {"a1", "a2", "a3", "a4"})
    makes.push_back(
        site.Start("chat", std::string("menu=chat&cmd=4&roomname=r&maxuser=5&chatname=") + name));
  std::set<std::string> rooms;
  for (auto& make : makes) {
    auto r = make.get();
    size_t at = r.out.find("vistel.cgi?menu=chat&roomno=");
    ASSERT_NE(at, std::string::npos) << r.out;
    rooms.insert(r.out.substr(at + 28, 1));
  }
  EXPECT_EQ(rooms, std::set<std::string>({"1", "2", "3", "4"}));
}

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

TEST(ChatJoin, PasswordsNamesAndClosedRooms) {
  ChatSite site;
  site.AddRoom(1, RoomHeader{"kim", kOpenPublic, "open", "", 10});
  site.AddRoom(2, RoomHeader{"kim", kOpenPrivate, "closed", "pw", 10});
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
  EXPECT_TRUE(Has(site.Get("chat", "menu=chat&cmd=2&roomno=3&chatname=a").out, "history.go(-2);"));
  auto r = site.Get("chat", "menu=chat&cmd=2&roomno=2&chatname=lee&roompass=pw");
  EXPECT_TRUE(Has(r.out, "FRAMESET")) << r.out;
  r = site.Get("chat", "menu=chat&cmd=2&roomno=1&chatname=park&roompass=pass");
  EXPECT_TRUE(Has(r.out, "FRAMESET")) << r.out;
  EXPECT_TRUE(site.Exists("chatdata/room1/park"));
}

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
  EXPECT_FALSE(site.Exists("escape"));
  EXPECT_FALSE(site.Exists("chatdata/escape"));
  EXPECT_FALSE(site.Exists("chatdata/chat2"));
  EXPECT_FALSE(site.Exists("chatdata/room1/a"));
}

TEST(ChatList, ShowsRoomsAndCleansUpIdleParticipants) {
  ChatSite site("WRITE_PERM=1\n");
  site.AddRoom(1, RoomHeader{"kim", kOpenPublic, "Full <b>room</b>", "", 3});
  site.AddWebUser(1, "kim", 0);
  site.AddWebUser(1, "lee", 501);  // idle
  std::string tty = site.AddTerminalUser(1, "term");
  site.AddRoom(2, RoomHeader{"park", kOpenPrivate, "Quiet", "pw", 10});
  site.AddWebUser(2, "park", 600);  // the only one, idle

  auto r = site.Get("chat", "menu=chat");
  ASSERT_EQ(r.exit_status, 0);
  EXPECT_TRUE(Has(r.out, "3 / 3")) << r.out;
  EXPECT_TRUE(Has(r.out, "onClick=\"alert('이 방은 만원입니다'); return false;\""));
  EXPECT_TRUE(Has(r.out, "Full &lt;b&gt;room&lt;/b&gt;"));
  EXPECT_TRUE(Has(r.out, "<option>lee</option>"));  // shown this once
  EXPECT_TRUE(Has(r.out, "1 / 10"));
  EXPECT_TRUE(Has(r.out, "chat.cgi?menu=chat&roomno=2&cmd=1&roomopen=1"));
  EXPECT_FALSE(site.Exists("chatdata/room1/lee"));
  EXPECT_FALSE(site.Exists("chatdata/room1/FiFo/lee"));
  EXPECT_TRUE(site.Exists("chatdata/room1/term"));  // terminals are never idle

  r = site.Get("chat", "menu=chat");
  EXPECT_TRUE(Has(r.out, "2 / 3")) << r.out;
  EXPECT_FALSE(Has(r.out, "<option>lee</option>"));
  EXPECT_FALSE(Has(r.out, "Quiet"));  // nobody left: the room has ended
  EXPECT_FALSE(site.Exists("chatdata/chat2"));
  EXPECT_TRUE(site.Exists("chatdata/room2"));
}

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

TEST(ChatForms, NameEntryAndNewRoom) {
  ChatSite site;
  auto r = site.Get("chat", "menu=chat&cmd=1&roomno=2&roomopen=1", "UID=kim; UNAME=%22%3E%3Cb%3E");
  EXPECT_TRUE(Has(r.out, "<input type=password name=roompass size=8 maxlength=8>")) << r.out;
  EXPECT_TRUE(Has(r.out, "value=\"&quot;&gt;&lt;b&gt;\"")) << r.out;
  EXPECT_TRUE(Has(r.out, "<input type=hidden name=roomno value='2'>"));
  r = site.Get("chat", "menu=chat&cmd=1&roomno=2&roomopen=0");
  EXPECT_TRUE(Has(r.out, "<input type=hidden name=roompass value='pass'>")) << r.out;
  EXPECT_TRUE(Has(r.out, "name=chatname size=8 maxlength=8 value=\"\""));
  r = site.Get("chat", "menu=chat&cmd=3");
  EXPECT_TRUE(Has(r.out, "<title>대화방 만들기</title>")) << r.out;
  EXPECT_TRUE(Has(r.out, "name=roomname size=20 maxlength=40"));
  EXPECT_TRUE(Has(r.out, "<option value=1> 비공개</option>"));
}

}  // namespace
