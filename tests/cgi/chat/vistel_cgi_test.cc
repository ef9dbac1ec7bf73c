// vistel.cgi: the streaming view, its end by marker, signal or a removed
// pipe, and the clean-up of the participant's files.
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

const char kFarewell[] = "<br><font color=#cf65d1 size=-1>대화방 연결을 종료합니다</font><br>\n";

// Writes text into the pipe in one write, as one arrival.
void Send(const std::string& pipe, const std::string& text) {
  int fd = open(pipe.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(write(fd, text.data(), text.size()), static_cast<ssize_t>(text.size()));
  close(fd);
}

class VistelRoom : public ::testing::Test {
 protected:
  void SetUp() override {
    site.AddRoom(1, RoomHeader{"kim", kOpenPublic, "room", "", 10});
    site.AddWebUser(1, "kim", 0, false);
    pipe = pipe_path(site.chatdir(), 1, "kim");
  }
  std::future<talvo::test::CgiResult> StartView() {
    auto view = site.Start("vistel", "menu=chat&roomno=1&userid=kim");
    EXPECT_TRUE(chat_test::WaitForReader(pipe));
    return view;
  }
  ChatSite site;
  std::string pipe;
};

TEST_F(VistelRoom, StreamsArrivalsUntilTheEndMarker) {
  auto view = StartView();
  Send(pipe, "<b>first</b>");
  ASSERT_TRUE(chat_test::WaitUntilRead(pipe));
  Send(pipe, "<b>second</b>");
  ASSERT_TRUE(chat_test::WaitUntilRead(pipe));
  Send(pipe, kEndMarker);
  auto r = view.get();
  EXPECT_EQ(r.exit_status, 0);
  EXPECT_TRUE(
      r.out.starts_with("Content-type: text/html\n\n<HTML><body bgcolor=#e7faee background=''>\n"))
      << r.out;
  EXPECT_TRUE(Has(r.out, "<b>first</b><b>second</b><br><font")) << r.out;
  EXPECT_TRUE(r.out.ends_with(
      "<br><script language=javascript>scroll(0,1000000)</script>\n</body>\n</html>\n"));
  EXPECT_FALSE(site.Exists("chatdata/room1/FiFo/kim"));
  EXPECT_FALSE(site.Exists("chatdata/room1/kim"));
}

TEST_F(VistelRoom, MarkerInTheSameReadHidesTheMessage) {
  auto view = StartView();
  Send(pipe, std::string("<b>hidden</b>") + kEndMarker);
  auto r = view.get();
  EXPECT_FALSE(Has(r.out, "hidden")) << r.out;
  EXPECT_TRUE(Has(r.out, kFarewell));
}

TEST_F(VistelRoom, SignalsEndTheViewAndRemoveTheFiles) {
  for (int sig : {SIGTERM, SIGHUP, SIGALRM}) {
    site.AddWebUser(1, "kim", 0, false);
    auto view = StartView();
    Send(pipe, "<i>one</i>");
    int pid = 0;
    for (int i = 0; i < 200 && pid == 0; ++i, usleep(10000))
      pid = chat_test::FindProcess("vistel.cgi", site.root());
    ASSERT_GT(pid, 0);
    ASSERT_TRUE(chat_test::WaitUntilRead(pipe));
    kill(pid, sig);
    auto r = view.get();
    EXPECT_EQ(r.exit_status, 0) << sig;
    EXPECT_TRUE(Has(r.out, "<i>one</i>")) << sig;
    EXPECT_TRUE(Has(r.out, kFarewell)) << sig;
    EXPECT_FALSE(site.Exists("chatdata/room1/FiFo/kim")) << sig;
    EXPECT_FALSE(site.Exists("chatdata/room1/kim")) << sig;
  }
}

TEST_F(VistelRoom, RemovedPipeEndsTheViewAndSparesANewerStay) {
  auto view = StartView();
  // The room list removed him for idleness; he joined again at once.
  unlink(pipe.c_str());
  unlink((site.chatdir() + "/room1/kim").c_str());
  site.AddWebUser(1, "kim", 0, false);
  auto r = view.get();
  EXPECT_TRUE(Has(r.out, kFarewell));
  EXPECT_TRUE(site.Exists("chatdata/room1/FiFo/kim"));
  EXPECT_TRUE(site.Exists("chatdata/room1/kim"));
}

TEST_F(VistelRoom, MissingPipeIsAwaitedThenGivenUp) {
  const time_t begin = time(nullptr);
  auto r = site.Get("vistel", "menu=chat&roomno=1&userid=nobody");
  EXPECT_GE(time(nullptr) - begin, 5);
  EXPECT_EQ(r.exit_status, 0);
  EXPECT_TRUE(Has(r.out, kFarewell)) << r.out;
  EXPECT_TRUE(site.Exists("chatdata/room1/kim"));
}

TEST_F(VistelRoom, PipeMadeLateIsStillFound) {
  unlink(pipe.c_str());
  auto view = site.Start("vistel", "menu=chat&roomno=1&userid=kim");
  usleep(1500000);
  ASSERT_EQ(mkfifo(pipe.c_str(), 0660), 0);
  ASSERT_TRUE(chat_test::WaitForReader(pipe));
  Send(pipe, std::string("<u>late</u>"));
  ASSERT_TRUE(chat_test::WaitUntilRead(pipe));
  Send(pipe, kEndMarker);
  EXPECT_TRUE(Has(view.get().out, "<u>late</u>"));
}

TEST_F(VistelRoom, UnsafeRequestsAreRefused) {
  for (const char* q : {"", "menu=chat&roomno=1&userid=..%2F..%2Fchat1",
                        "menu=chat&roomno=0&userid=kim", "menu=chat&roomno=1"}) {
    auto r = site.Get("vistel", q);
    EXPECT_EQ(r.exit_status, 1) << q;
    EXPECT_TRUE(Has(r.out, "예기치 않은 에러가 발생했습니다")) << q;
  }
  EXPECT_TRUE(site.Exists("chatdata/chat1"));
}

}  // namespace
