// Delivery into pipes and terminals and the room broadcast.
#include "chat_pipe.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "cgi_runner.h"
#include "chat_room.h"

namespace {

using talvo::test::TempDir;

const std::string kScroll = kScrollScript;

// Everything waiting in a pipe opened for reading without blocking.
std::string Drain(int fd) {
  std::string out;
  char buf[4096];
  ssize_t n;
  while ((n = read(fd, buf, sizeof buf)) > 0) out.append(buf, static_cast<size_t>(n));
  return out;
}

// A reader on a participant's pipe, as his view frame holds it.
class Reader {
 public:
  explicit Reader(const std::string& path) : fd_(open(path.c_str(), O_RDONLY | O_NONBLOCK)) {}
  ~Reader() {
    if (fd_ >= 0) close(fd_);
  }
  bool ok() const { return fd_ >= 0; }
  std::string Take() { return Drain(fd_); }

 private:
  int fd_;
};

TEST(ChatPipe, TalkWebNeedsAPipeWithAReader) {
  TempDir dir;
  std::string fifo = dir.path() + "/p";
  EXPECT_EQ(talk_web(fifo, "x"), -1);  // no pipe
  ASSERT_EQ(mkfifo(fifo.c_str(), 0660), 0);
  EXPECT_EQ(talk_web(fifo, "x"), -1);  // no reader
  Reader reader(fifo);
  ASSERT_TRUE(reader.ok());
  EXPECT_EQ(talk_web(fifo, "<b>hi</b>"), 0);
  EXPECT_EQ(reader.Take(), "<b>hi</b>" + kScroll);
  // A regular file in the pipe's place is never written.
  std::string file = dir.Write("plain", "");
  EXPECT_EQ(talk_web(file, "x"), -1);
  EXPECT_EQ(dir.Read("plain"), "");
  send_end_marker(fifo);
  EXPECT_EQ(reader.Take(), kEndMarker);
}

TEST(ChatPipe, TalkSerialAppendsThePlainForm) {
  TempDir dir;
  std::string tty = dir.Write("tty", "before\n");
  EXPECT_EQ(talk_serial(tty, "one\n\r"), 0);
  EXPECT_EQ(talk_serial(tty, "two\n\r"), 0);
  EXPECT_EQ(dir.Read("tty"), "before\none\n\rtwo\n\r");
  EXPECT_EQ(talk_serial(dir.path() + "/none", "x"), -1);
  EXPECT_EQ(talk_serial(dir.path(), "x"), -1);
}

TEST(ChatPipe, BroadcastReachesEveryonePastAMissingReader) {
  TempDir dir;
  const std::string d = dir.path();
  std::string tty = dir.Write("tty", "");
  // Web participants "a" and "c" have their views open, "b" has none.
  for (const char* id : {"a", "b", "c"})
    ASSERT_EQ(enter_room_files(d, 1, web_user(id, time(nullptr), id, id)), EnterResult::kEntered);
  dir.Write("room1/t", format_user_record(UserRecord{"t", tty, "Term", "term"}));
  dir.Write("room1/broken", "");  // an empty record names no pipe
  Reader a(pipe_path(d, 1, "a")), c(pipe_path(d, 1, "c"));
  ASSERT_TRUE(a.ok() && c.ok());
  ChatMessage m = say_message(0, "a", "hello", false);
  print_all(d, 1, m);
  EXPECT_EQ(a.Take(), m.html + kScroll);
  EXPECT_EQ(c.Take(), m.html + kScroll);
  EXPECT_EQ(dir.Read("tty"), m.plain);
  Reader b(pipe_path(d, 1, "b"));
  EXPECT_EQ(b.Take(), "");  // lost for him alone
}

}  // namespace
