// murmo.cgi: sender checks, the input form, messages and whispers to web and
// terminal participants, the idle rule, the join notice and leaving.
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <set>
#include <string>
#include <vector>

#include "chat_pipe.h"
#include "chat_site.h"
#include "qrequest.h"

namespace {

using chat_test::ChatSite;

bool Has(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

const std::string kScroll = kScrollScript;

// A room 1 with web participants "a" (view open), "b" (no view), "c" (view
// open) and the terminal participant "t".
class MurmoRoom : public ::testing::Test {
 protected:
  void SetUp() override {
    site.AddRoom(1, RoomHeader{"a", kOpenPublic, "room", "", 30});
    site.AddWebUser(1, "a", 10);
    site.AddWebUser(1, "b", 10, false);
    site.AddWebUser(1, "c", 10);
    tty = site.AddTerminalUser(1, "t");
  }
  // A request of participant `from`, from his own browser (with his secret).
  talvo::test::CgiResult Murmo(const std::string& from, const std::string& query) {
    char* id = qURLencode(from.c_str());
    std::string request = "menu=chat&roomno=1&userid=" + std::string(id) + "&" + query;
    free(id);
    return site.Get("murmo", request, site.KeyCookie(1, from));
  }
  talvo::test::CgiResult Say(const std::string& from, const std::string& extra) {
    return Murmo(from, "cmd=0&chatname=" + from + extra);
  }
  ChatSite site;
  std::string tty;
};

TEST_F(MurmoRoom, RequiresSenderAndChatName) {
  auto r = site.Get("murmo", "menu=chat&roomno=1&chatname=a");
  EXPECT_TRUE(Has(r.out, "Error : 회원번호를 얻을 수 없습니다")) << r.out;
  r = site.Get("murmo", "menu=chat&roomno=1&userid=a");
  EXPECT_TRUE(Has(r.out, "Error : 대화명을 얻을 수 없습니다")) << r.out;
  r = site.Get("murmo", "");
  EXPECT_EQ(r.out, "");
  for (const char* bad : {"roomno=1&userid=..%2Fchat1&chatname=x", "roomno=0&userid=a&chatname=x",
                          "roomno=1&userid=FiFo&chatname=x"}) {
    r = site.Get("murmo", std::string("menu=chat&cmd=2&") + bad);
    EXPECT_EQ(r.exit_status, 1) << bad;
  }
  EXPECT_TRUE(site.Exists("chatdata/chat1"));
}

TEST_F(MurmoRoom, MessageReachesEveryonePastAMissingView) {
  auto r = Say("a", "&say=hello&ucolor=3");
  ASSERT_EQ(r.exit_status, 0) << r.out;
  const std::string html = "<font size=-1 color=green><b>a: </b>hello</font>";
  EXPECT_EQ(site.Take(1, "a"), html + kScroll);
  EXPECT_EQ(site.Take(1, "c"), html + kScroll);
  EXPECT_EQ(site.Read("tty-t"), "         a: hello\n\r");
  // The sender's record is refreshed with his chat name; the others' are not.
  UserRecord a;
  ASSERT_TRUE(read_user_record(site.chatdir() + "/room1/a", &a));
  EXPECT_FALSE(is_idle(a, time(nullptr) + 495));
  // The input form lists the others, not the sender, and keeps the colour.
  EXPECT_TRUE(Has(r.out, "<option  value='b'><font size=-1> b </font>")) << r.out;
  EXPECT_FALSE(Has(r.out, "<option  value='a'>"));
  EXPECT_TRUE(Has(r.out, "<input type=radio name=ucolor value=3 checked>"));
  EXPECT_TRUE(Has(r.out, "<input type=hidden name=userid value='a'>"));
}

TEST_F(MurmoRoom, WhisperReachesTargetAndSenderOnly) {
  auto r = Say("a", "&say=psst&whisper=c&ucolor=9");
  ASSERT_EQ(r.exit_status, 0);
  const std::string html = "<font size=-1 color=blue><b>a: </b>(귓속말)psst</font>";
  EXPECT_EQ(site.Take(1, "a"), html + kScroll);
  EXPECT_EQ(site.Take(1, "c"), html + kScroll);
  EXPECT_EQ(site.Read("tty-t"), "");
  EXPECT_TRUE(Has(r.out, "<option selected value='c'>"));
  // A whisper to the terminal participant reaches his device in plain form.
  Say("c", "&say=hi&whisper=t");
  EXPECT_EQ(site.Read("tty-t"), "         c: (귓속말)hi\n\r");
  EXPECT_EQ(site.Take(1, "a"), "");
}

TEST_F(MurmoRoom, EmptyOrMissingSayIsNotSent) {
  Say("a", "");
  Say("a", "&say=");
  EXPECT_EQ(site.Take(1, "c"), "");
}

TEST_F(MurmoRoom, ScriptInMessagesAndNamesIsShownAsText) {
  site.AddWebUser(1, "<img src=x>", 0, false);
  auto r = Murmo("<img src=x>",
                 "cmd=0&chatname=x&say=%3Cscript%3Ealert(1)%3C%2Fscript%3E");
  std::string got = site.Take(1, "c");
  EXPECT_FALSE(Has(got, "<script>alert")) << got;
  EXPECT_TRUE(Has(got, "&lt;script&gt;alert(1)&lt;/script&gt;"));
  EXPECT_TRUE(Has(got, "<b>&lt;img src=x&gt;: </b>"));
  EXPECT_TRUE(Has(r.out, "name=chatname value='&lt;img src=x&gt;'")) << r.out;
}

TEST_F(MurmoRoom, IdleParticipantIsRemovedWithANotice) {
  site.AddWebUser(1, "old", 501);
  Say("a", "&say=x");
  const std::string notice = "<font size=-1 color=gray>old 님이 시간초과로 퇴장되었습니다</font>";
  EXPECT_TRUE(site.Take(1, "c").starts_with(notice + kScroll));
  EXPECT_EQ(site.Take(1, "old"), notice + kScroll + kEndMarker);
  EXPECT_FALSE(site.Exists("chatdata/room1/old"));
  EXPECT_FALSE(site.Exists("chatdata/room1/FiFo/old"));
  EXPECT_TRUE(site.Exists("chatdata/room1/t"));  // terminal participants never idle
}

TEST_F(MurmoRoom, IdleOrMissingSenderIsLoggedOut) {
  site.AddWebUser(1, "old", 600);
  auto r = Say("old", "&say=late");
  EXPECT_EQ(r.exit_status, 0);
  EXPECT_TRUE(Has(r.out, "parent.document.location = 'chat.cgi?menu=chat'")) << r.out;
  EXPECT_TRUE(Has(r.out, "alert('시간초과로 퇴장되었습니다')"));
  EXPECT_TRUE(Has(site.Take(1, "old"), kEndMarker));
  EXPECT_FALSE(site.Exists("chatdata/room1/old"));
  EXPECT_FALSE(Has(site.Take(1, "a"), "late"));
  r = Say("ghost", "&say=boo");
  EXPECT_TRUE(Has(r.out, "alert('시간초과로 퇴장되었습니다')"));
}

TEST_F(MurmoRoom, JoinNoticeReachesTheWholeRoom) {
  auto r = Murmo("c", "cmd=1&chatname=cee");
  ASSERT_EQ(r.exit_status, 0);
  std::string got = site.Take(1, "a");
  // The name is the one he joined with, whatever the form says.
  EXPECT_TRUE(got.starts_with("<font size=-1 color=gray> c 님이 대화에 참여합니다 (")) << got;
  EXPECT_EQ(site.Take(1, "c"), got);
  EXPECT_TRUE(Has(site.Read("tty-t"), "\t\tc 님이 대화에 참여합니다 ("));
  EXPECT_TRUE(Has(r.out, " checked>"));
}

TEST_F(MurmoRoom, LeavingEndsTheViewAndRemovesTheFiles) {
  site.Take(1, "c");
  auto r = Murmo("c", "cmd=2&chatname=cee");
  EXPECT_EQ(r.exit_status, 0);
  EXPECT_TRUE(Has(r.out, "url='chat.cgi?menu=chat'")) << r.out;
  std::string to_a = site.Take(1, "a");
  EXPECT_TRUE(to_a.starts_with("<font size=-1 color=gray>c 님이 대화방을 나갑니다 (")) << to_a;
  EXPECT_TRUE(site.Take(1, "c").ends_with(kEndMarker));
  EXPECT_TRUE(Has(site.Read("tty-t"), "c 님이 대화방을 나갔습니다 ("));
  EXPECT_FALSE(site.Exists("chatdata/room1/c"));
  EXPECT_FALSE(site.Exists("chatdata/room1/FiFo/c"));
  // His secret dies with him, and his browser is told to forget it.
  EXPECT_FALSE(site.Exists(ChatSite::KeyFile(1, "c")));
  const std::string cookie = site.KeyCookie(1, "c");
  EXPECT_TRUE(r.out.starts_with("Set-Cookie: " + cookie.substr(0, cookie.find('=')) +
                                "=; expires=Thu, 01-Jan-1970 00:00:00 GMT; path=/; HttpOnly; "
                                "SameSite=Lax\nContent-type: text/html; charset=euc-kr\n\n"))
      << r.out;
}

// The end marker typed into a message, a whisper or a chat name reaches no
// pipe: the views that read it would say farewell and remove everyone.
TEST_F(MurmoRoom, TypedEndMarkerReachesNoPipe) {
  const std::string marker = "%25%24%23%40!%40%23%24%25";  // URL-encoded end marker
  site.AddWebUser(1, "%$#@!@#$%", 0);
  Say("a", "&say=" + marker);
  Say("a", "&whisper=c&say=x" + marker + "y");
  Murmo("%$#@!@#$%", "cmd=1&chatname=x");
  for (const char* id : {"a", "c", "%$#@!@#$%"}) {
    const std::string got = site.Take(1, id);
    EXPECT_EQ(got.find('%'), std::string::npos) << id << ": " << got;
    EXPECT_TRUE(Has(got, "&#37;$#@!@#$&#37;")) << id << ": " << got;
  }
  // Terminals get the text with the marker broken.
  const std::string tty_text = site.Read("tty-t");
  EXPECT_FALSE(Has(tty_text, kEndMarker)) << tty_text;
  EXPECT_TRUE(Has(tty_text, "a: % $#@!@#$%\n\r")) << tty_text;
  EXPECT_TRUE(site.Exists("chatdata/room1/c"));
}

// Ids are public (the whisper list shows them); without the participant's
// secret nobody can post as him, make him leave or whisper in his name.
TEST_F(MurmoRoom, RequestsWithoutTheSecretAreRefused) {
  const std::string own = site.KeyCookie(1, "c");
  const std::string forged = own.substr(0, own.find('=') + 1) + "guess";
  const std::string queries[] = {"cmd=0&chatname=c&say=forged", "cmd=0&chatname=c&whisper=a&say=forged",
                                 "cmd=1&chatname=c", "cmd=2&chatname=c"};
  for (const std::string& query : queries) {
    for (const std::string& cookie : {std::string(), forged, site.KeyCookie(1, "a")}) {
      auto r = site.Get("murmo", "menu=chat&roomno=1&userid=c&" + query, cookie);
      EXPECT_EQ(r.exit_status, 1) << query << " " << cookie;
      EXPECT_TRUE(Has(r.out, "alert(\"대화방 참여자임을 확인할 수 없습니다\")")) << r.out;
    }
  }
  EXPECT_EQ(site.Take(1, "a"), "");
  EXPECT_EQ(site.Take(1, "c"), "");
  EXPECT_EQ(site.Read("tty-t"), "");
  EXPECT_TRUE(site.Exists("chatdata/room1/c"));
  EXPECT_TRUE(site.Exists("chatdata/room1/FiFo/c"));
  EXPECT_TRUE(site.Exists(ChatSite::KeyFile(1, "c")));
  // A participant without a key (his record made some other way) cannot be
  // acted for either; one who is gone altogether is sent back to the list.
  remove((site.chatdir() + "/room1/.key/b").c_str());
  EXPECT_TRUE(Has(Say("b", "&say=x").out, "대화방 참여자임을 확인할 수 없습니다"));
  EXPECT_TRUE(site.Exists("chatdata/room1/b"));
  EXPECT_TRUE(Has(site.Get("murmo", "menu=chat&roomno=1&cmd=0&userid=nobody&chatname=n").out,
                  "alert('시간초과로 퇴장되었습니다')"));
}

// The form's chat name does not let a participant speak as someone else.
TEST_F(MurmoRoom, MessagesCarryTheNameTheSenderJoinedWith) {
  Murmo("a", "cmd=0&chatname=c&say=hello");
  EXPECT_EQ(site.Take(1, "c"), "<font size=-1 color=blue><b>a: </b>hello</font>" + kScroll);
}

TEST_F(MurmoRoom, IdleParticipantLosesHisSecret) {
  site.AddWebUser(1, "old", 501);
  Say("a", "&say=x");
  EXPECT_FALSE(site.Exists(ChatSite::KeyFile(1, "old")));
}

// Every participant gets every message, however full the room.
TEST(MurmoCrowd, MessageReachesEveryParticipant) {
  ChatSite site;
  site.AddRoom(1, RoomHeader{"p0", kOpenPublic, "crowd", "", 99});
  std::vector<std::string> ids;
  for (int i = 0; i < 35; ++i) ids.push_back(std::string("p").append(std::to_string(i)));
  for (const std::string& id : ids) site.AddWebUser(1, id, 0);
  auto r = site.Get("murmo", "menu=chat&roomno=1&cmd=0&userid=p0&chatname=p0&say=all", site.KeyCookie(1, "p0"));
  ASSERT_EQ(r.exit_status, 0);
  for (const std::string& id : ids) EXPECT_TRUE(Has(site.Take(1, id), "<b>p0: </b>all")) << id;
  EXPECT_TRUE(Has(r.out, "value='p34'"));
}

// Join and leave notices carry the local time of the server: with TZ set
// to Korean time, nine hours ahead of UTC.
TEST(MurmoClock, NoticesCarryTheLocalTime) {
  ChatSite site;
  site.SetEnv("TZ", "KST-9");
  site.AddRoom(1, RoomHeader{"a", kOpenPublic, "room", "", 10});
  site.AddWebUser(1, "a", 0);
  site.AddWebUser(1, "b", 0);
  for (const char* cmd : {"1", "2"}) {
    const time_t before = time(nullptr);
    site.Get("murmo", std::string("menu=chat&roomno=1&userid=b&chatname=b&cmd=") + cmd, site.KeyCookie(1, "b"));
    const time_t after = time(nullptr);
    const std::string got = site.Take(1, "a");
    std::set<std::string> expected;
    for (time_t t = before; t <= after; ++t) {
      const time_t korean = t + 9 * 3600;
      struct tm utc;
      gmtime_r(&korean, &utc);
      char stamp[32];
      snprintf(stamp, sizeof stamp, "(%02d시 %02d분)", utc.tm_hour, utc.tm_min);
      expected.insert(stamp);
    }
    bool found = false;
    for (const std::string& stamp : expected) found = found || Has(got, stamp);
    EXPECT_TRUE(found) << cmd << ": " << got;
  }
}

// The input form as it is printed, byte for byte.
TEST(MurmoPage, InputFormPage) {
  ChatSite site;
  site.AddRoom(1, RoomHeader{"kim", kOpenPublic, "room", "", 10});
  site.AddWebUser(1, "kim", 0);
  auto r = site.Get("murmo", "menu=chat&roomno=1&cmd=0&userid=kim&chatname=kim&ucolor=4", site.KeyCookie(1, "kim"));
  std::string hearts;
  int n = 0;
  for (const char* colour : {"blue", "brown", "black", "green", "magenta", "RED", "336699"}) {
    hearts.append("<input type=radio name=ucolor value=").append(std::to_string(n));
    hearts.append(n++ == 4 ? " checked" : "").append("><font color=").append(colour).append(">♥</font>\n");
  }
  EXPECT_EQ(r.out,
            "Content-type: text/html; charset=euc-kr\n\n"
            "<html>\n<head>\n<script language=javascript>\nfunction chatFormClose() {\n"
            "\tdocument.chatForm.cmd.value='2';\n\tdocument.chatForm.target='_parent';\n"
            "\tdocument.chatForm.submit();\n}\n</script>\n</head>\n"
            "<BODY bgcolor=#e7faee background='' onLoad=document.chatForm.say.focus()>\n"
            "<form name=chatForm action=murmo.cgi method=post>\n"
            "<input type=hidden name=menu value='chat'>\n<input type=hidden name=roomno value='1'>\n"
            "<input type=hidden name=cmd value='0'>\n<input type=hidden name=userid value='kim'>\n"
            "<input type=hidden name=chatname value='kim'>\n"
            "<table border=0 cellpadding=0 cellspacing=0>\n<tr><td>\n<input name=say type=text size=40>\n"
            "<select name=whisper>\n<option value=''> 전 체\n</select>\n</td></tr>\n"
            "<tr><td><font size=-1>글씨</font>\n" +
                hearts +
                "<input type=reset value='대화방 나감' onClick='chatFormClose()'>\n</td></tr>\n"
                "</table>\n</form>\n</body>\n</html>\n");
}

}  // namespace
