// vistel.cgi: the streaming view, its end by marker, signal or a removed
// pipe, the clean-up of the participant's files, the secret it asks for,
// and a reloaded frame taking the messages over from the earlier view.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <ctime>
#include <string>

#include "chat_pipe.h"
#include "chat_site.h"

namespace {

using chat_test::ChatSite;

bool Has(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

// The line a view prints whenever it ends, whether by marker, signal or a lost pipe.
const char kFarewell[] = "<br><font color=#cf65d1 size=-1>대화방 연결을 종료합니다</font><br>\n";
// The request of participant kim in room 1, used for every view these tests start.
const char kQuery[] = "menu=chat&roomno=1&userid=kim";

// Writes text into the pipe in one write, as one arrival.
void Send(const std::string& pipe, const std::string& text) {
  // A non-blocking open fails without a reader, so the assertion also proves the view is reading.
  // ASSERT inside a void function returns only from Send.
  int fd = open(pipe.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  // One write that fits the pipe buffer arrives whole, so the view reads it as one arrival.
  ASSERT_EQ(write(fd, text.data(), text.size()), static_cast<ssize_t>(text.size()));
  close(fd);
}

// Seconds on the monotonic clock (<chrono> does not build in EUC-KR).
double Now() {
  timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  // A monotonic clock, so wall-clock changes do not distort the time limits checked below.
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

ino_t InodeOf(const std::string& path) {
  struct stat st;
  // Returns 0 for a missing path, which differs from any real pipe's inode.
  return stat(path.c_str(), &st) == 0 ? st.st_ino : 0;
}

class VistelRoom : public ::testing::Test {
 protected:
  void SetUp() override {
    site.AddRoom(1, RoomHeader{"kim", kOpenPublic, "room", "", 10});
    // Added without a reader, so the view under test is the pipe's only reader.
    site.AddWebUser(1, "kim", 0, false);
    pipe = pipe_path(site.chatdir(), 1, "kim");
  }
  std::future<talvo::test::CgiResult> StartView() {
    const ino_t before = InodeOf(pipe);
    auto view = site.Start("vistel", kQuery, site.KeyCookie(1, "kim"));
    // The view has its own pipe in place once the inode changes.
    for (int i = 0; i < 1000 && InodeOf(pipe) == before; ++i) usleep(10000);
    // Without this wait, Send could fail for lack of a reader or write into the pipe the view
    // replaced.
    EXPECT_TRUE(chat_test::WaitForReader(pipe));
    return view;
  }
  ChatSite site;
  std::string pipe;
};

TEST_F(VistelRoom, StreamsArrivalsUntilTheEndMarker) {
  auto view = StartView();
  Send(pipe, "<b>first</b>");
  // Waiting until the pipe is drained keeps the two texts separate arrivals rather than one read.
  ASSERT_TRUE(chat_test::WaitUntilRead(pipe));
  Send(pipe, "<b>second</b>");
  ASSERT_TRUE(chat_test::WaitUntilRead(pipe));
  Send(pipe, kEndMarker);
  auto r = view.get();
  EXPECT_EQ(r.exit_status, 0);
  EXPECT_TRUE(r.out.starts_with("Content-type: text/html; charset=euc-kr\n\n"
                                "<HTML><body bgcolor=#e7faee background=''>\n"))
      << r.out;
  // The two arrivals appear back to back, followed directly by the farewell.
  EXPECT_TRUE(Has(r.out, "<b>first</b><b>second</b><br><font")) << r.out;
  EXPECT_TRUE(r.out.ends_with(
      "<br><script language=javascript>scroll(0,1000000)</script>\n</body>\n</html>\n"));
  for (const std::string& gone :
       {std::string("chatdata/room1/FiFo/kim"), std::string("chatdata/room1/kim"),
        ChatSite::KeyFile(1, "kim")})
    EXPECT_FALSE(site.Exists(gone)) << gone;
}

// A message that spells the end marker is shown, and the view goes on.
TEST_F(VistelRoom, TypedEndMarkerDoesNotEndTheView) {
  auto view = StartView();
  auto said = site.Get("murmo", "menu=chat&roomno=1&cmd=0&userid=kim&chatname=kim&say=%25%24%23%40!%40%23%24%25",
                       site.KeyCookie(1, "kim"));
  ASSERT_EQ(said.exit_status, 0) << said.out;
  ASSERT_TRUE(chat_test::WaitUntilRead(pipe));
  // The record still exists, so the typed marker caused no clean-up.
  EXPECT_TRUE(site.Exists("chatdata/room1/kim"));
  Send(pipe, "<b>still here</b>");
  ASSERT_TRUE(chat_test::WaitUntilRead(pipe));
  Send(pipe, kEndMarker);
  auto r = view.get();
  EXPECT_TRUE(Has(r.out, "<b>kim: </b>&#37;$#@!@#$&#37;</font>")) << r.out;
  EXPECT_TRUE(Has(r.out, "<b>still here</b>")) << r.out;
}

TEST_F(VistelRoom, MarkerInTheSameReadHidesTheMessage) {
  auto view = StartView();
  // The text and the marker arrive in one write, so the whole arrival is dropped.
  Send(pipe, std::string("<b>hidden</b>") + kEndMarker);
  auto r = view.get();
  EXPECT_FALSE(Has(r.out, "hidden")) << r.out;
  EXPECT_TRUE(Has(r.out, kFarewell));
}

TEST_F(VistelRoom, SignalsEndTheViewAndRemoveTheFiles) {
  for (int sig : {SIGTERM, SIGHUP, SIGALRM}) {
    // Re-added on each pass because the previous signal's view removed his files.
    site.AddWebUser(1, "kim", 0, false);
    auto view = StartView();
    Send(pipe, "<i>one</i>");
    int pid = chat_test::WaitForProcess("vistel.cgi", site.root());
    ASSERT_GT(pid, 0);
    // Ensures "<i>one</i>" was read before the signal, so the output must contain it.
    ASSERT_TRUE(chat_test::WaitUntilRead(pipe));
    kill(pid, sig);
    auto r = view.get();
    // Exit status 0 shows the view handled the signal and ended by itself.
    EXPECT_EQ(r.exit_status, 0) << sig;
    EXPECT_TRUE(Has(r.out, "<i>one</i>")) << sig;
    EXPECT_TRUE(Has(r.out, kFarewell)) << sig;
    EXPECT_FALSE(site.Exists("chatdata/room1/FiFo/kim")) << sig;
    EXPECT_FALSE(site.Exists("chatdata/room1/kim")) << sig;
    EXPECT_FALSE(site.Exists(ChatSite::KeyFile(1, "kim"))) << sig;
  }
}

TEST_F(VistelRoom, RemovedPipeEndsTheViewAndSparesANewerStay) {
  auto view = StartView();
  // The room list removed him for idleness; he joined again at once.
  unlink(pipe.c_str());
  unlink((site.chatdir() + "/room1/kim").c_str());
  // New pipe, record and key stand for a newer stay, which the ending view must leave in place.
  site.AddWebUser(1, "kim", 0, false);
  auto r = view.get();
  EXPECT_TRUE(Has(r.out, kFarewell));
  EXPECT_TRUE(site.Exists("chatdata/room1/FiFo/kim"));
  EXPECT_TRUE(site.Exists("chatdata/room1/kim"));
  EXPECT_TRUE(site.Exists(ChatSite::KeyFile(1, "kim")));
}

TEST_F(VistelRoom, PipeMadeLateIsStillFound) {
  unlink(pipe.c_str());
  auto view = site.Start("vistel", kQuery, site.KeyCookie(1, "kim"));
  // The pipe is made only once the view is paused waiting for it, so this covers a pipe appearing
  // during that wait.
  ASSERT_TRUE(chat_test::WaitForPause(chat_test::WaitForProcess("vistel.cgi", site.root())));
  ASSERT_EQ(mkfifo(pipe.c_str(), 0660), 0);
  ASSERT_TRUE(chat_test::WaitForReader(pipe));
  Send(pipe, std::string("<u>late</u>"));
  ASSERT_TRUE(chat_test::WaitUntilRead(pipe));
  Send(pipe, kEndMarker);
  EXPECT_TRUE(Has(view.get().out, "<u>late</u>"));
}

TEST_F(VistelRoom, ParticipantGoneWhileThePipeIsAwaitedEndsTheWait) {
  unlink(pipe.c_str());
  auto view = site.Start("vistel", kQuery, site.KeyCookie(1, "kim"));
  ASSERT_TRUE(chat_test::WaitForPause(chat_test::WaitForProcess("vistel.cgi", site.root())));
  const double begin = Now();
  unlink((site.chatdir() + "/room1/kim").c_str());
  auto r = view.get();
  // Removing the record must cut the wait short, well under the view's own polling limits.
  EXPECT_LT(Now() - begin, 3.0);
  EXPECT_EQ(r.exit_status, 0);
  EXPECT_TRUE(Has(r.out, kFarewell)) << r.out;
  // The view ends without removing the key.
  EXPECT_TRUE(site.Exists(ChatSite::KeyFile(1, "kim")));  // not his view's to remove
}

TEST_F(VistelRoom, UnsafeRequestsAreRefused) {
  // An empty query, an id climbing out of the room directory, room 0 and a missing id; each is
  // refused even with kim's valid cookie.
  for (const char* q : {"", "menu=chat&roomno=1&userid=..%2F..%2Fchat1",
                        "menu=chat&roomno=0&userid=kim", "menu=chat&roomno=1"}) {
    auto r = site.Get("vistel", q, site.KeyCookie(1, "kim"));
    EXPECT_EQ(r.exit_status, 1) << q;
    EXPECT_TRUE(Has(r.out, "예기치 않은 에러가 발생했습니다")) << q;
  }
  // The room header still exists, so the climbing id touched nothing.
  EXPECT_TRUE(site.Exists("chatdata/chat1"));
}

// Anyone can read a participant's id off the whisper list; without his
// secret a view neither takes his messages nor removes his files.
TEST_F(VistelRoom, AViewWithoutTheSecretIsRefused) {
  const ino_t pipe_inode = InodeOf(pipe);
  const std::string other = site.KeyCookie(1, "kim");
  const std::string wrong = other.substr(0, other.find('=') + 1) + "guess";
  site.AddWebUser(1, "lee", 0, false);
  // No cookie, the right name with a wrong value, and another participant's valid cookie.
  for (const std::string& cookie : {std::string(), wrong, site.KeyCookie(1, "lee")}) {
    auto r = site.Get("vistel", kQuery, cookie);
    EXPECT_EQ(r.exit_status, 1) << cookie;
    EXPECT_TRUE(r.out.starts_with("Content-type: text/html; charset=euc-kr\n\n")) << r.out;
    EXPECT_TRUE(Has(r.out, "alert(\"대화방 참여자임을 확인할 수 없습니다\")")) << r.out;
  }
  // An unchanged inode shows the refused view did not replace the pipe.
  EXPECT_EQ(InodeOf(pipe), pipe_inode);
  EXPECT_TRUE(site.Exists("chatdata/room1/kim"));
  EXPECT_TRUE(site.Exists(ChatSite::KeyFile(1, "kim")));
}

// A reloaded message frame: the new view takes the pipe over, the old one
// ends at once, reads nothing more and removes nothing.
TEST_F(VistelRoom, ANewerViewTakesOverAndTheOlderEnds) {
  auto old_view = StartView();
  Send(pipe, "<b>before</b>");
  ASSERT_TRUE(chat_test::WaitUntilRead(pipe));
  const double begin = Now();
  auto new_view = StartView();
  auto old_result = old_view.get();
  // The older view must end within three seconds of the newer one taking the pipe.
  EXPECT_LT(Now() - begin, 3.0);
  EXPECT_TRUE(Has(old_result.out, "<b>before</b>"));
  EXPECT_TRUE(Has(old_result.out, kFarewell));
  EXPECT_TRUE(site.Exists("chatdata/room1/kim"));
  EXPECT_TRUE(site.Exists(ChatSite::KeyFile(1, "kim")));
  Send(pipe, "<b>after</b>");
  ASSERT_TRUE(chat_test::WaitUntilRead(pipe));
  Send(pipe, kEndMarker);
  auto new_result = new_view.get();
  EXPECT_TRUE(Has(new_result.out, "<b>after</b>")) << new_result.out;
  // After the takeover, arrivals go only to the newer view.
  EXPECT_FALSE(Has(old_result.out, "after"));
  // Only the newer view's end by marker removes the record.
  EXPECT_FALSE(site.Exists("chatdata/room1/kim"));
}

}  // namespace
