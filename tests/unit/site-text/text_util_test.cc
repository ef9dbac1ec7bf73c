// Trimming, case, EUC-KR cutting, date check, paging and descriptor I/O.
#include "text_util.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>

namespace {

// Two EUC-KR characters, "han" (c7 d1) and "geul" (b1 db).
const std::string kHan = "\xc7\xd1";
const std::string kGeul = "\xb1\xdb";

std::string Apply(char* (*fn)(char*), std::string text) {
  fn(text.data());
  return std::string(text.c_str());
}

TEST(Trim, InPlace) {
  struct Case {
    char* (*fn)(char*);
    std::string in, out;
  } cases[] = {
      {Atrim, "a b c", "abc"},
      {Atrim, " \t\r\n", ""},
      {Rtrim, "ab \t\n", "ab"},
      {Rtrim, " ab", " ab"},
      {Rtrim, "", ""},
      {Ltrim, "  ab", "ab"},
      {Ltrim, "\r\n a b ", "a b "},
      {Ltrim, "   ", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(Apply(c.fn, c.in), c.out) << c.in;
}

TEST(Trim, WhileCopying) {
  char dst[32];
  EXPECT_STREQ(AtrimCpy(dst, "a b c d", 4), "abc");
  EXPECT_STREQ(AtrimCpy(dst, " x ", 32), "x");
  EXPECT_STREQ(LtrimCpy(dst, "  abcdef", 3), "abc");
  EXPECT_STREQ(LtrimCpy(dst, "\tab", 10), "ab");
  EXPECT_STREQ(RtrimCpy(dst, "ab  cd", 4), "ab");
  EXPECT_STREQ(RtrimCpy(dst, "ab ", 10), "ab");
  EXPECT_STREQ(RtrimCpy(dst, "abc", 0), "");
}

TEST(Case, OnlyAsciiLettersChange) {
  std::string text = "aZ" + kHan + "q1";
  EXPECT_EQ(Apply(ToUpper, text), "AZ" + kHan + "Q1");
  EXPECT_EQ(Apply(ToLower, text), "az" + kHan + "q1");
  // Korean bytes whose low 7 bits look like letters stay as they are.
  std::string high = "\xc1\xe1";
  EXPECT_EQ(Apply(ToUpper, high), high);
  EXPECT_EQ(Apply(ToLower, high), high);
}

TEST(Han, IsHanPositions) {
  std::string text = "a" + kHan;
  EXPECT_EQ(IsHan(text.c_str(), 0), 1);
  EXPECT_EQ(IsHan(text.c_str(), 1), 0);
  EXPECT_EQ(IsHan(text.c_str(), 2), 1);
  EXPECT_EQ(IsHan(text.c_str(), 3), -1);
  EXPECT_EQ(IsHan(text.c_str(), -1), -1);
  std::string two = kHan + kGeul;
  EXPECT_EQ(IsHan(two.c_str(), 2), 0);
  EXPECT_EQ(IsHan(two.c_str(), 3), 1);
}

TEST(Han, CutHanNeverSplitsACharacter) {
  struct Case {
    std::string in;
    int length;
    std::string out;
  } cases[] = {
      {kHan + kGeul, 3, kHan},
      {"ab" + kHan, 3, "ab"},
      {"abcd", 3, "abc"},
      {"abc", 3, "abc"},
      {kHan + kGeul, 4, kHan + kGeul},
      {"a" + kHan + "b", 3, "a" + kHan},
      {kHan, 1, ""},
      {"abc", 0, ""},
  };
  for (const auto& c : cases) {
    std::string text = c.in;
    EXPECT_EQ(CutHan(text.data(), c.length), 0);
    EXPECT_EQ(std::string(text.c_str()), c.out) << c.in << " / " << c.length;
  }
}

TEST(Date, ChkDate) {
  struct Case {
    const char* text;
    int result;
  } cases[] = {
      {"960229", 0}, {"970229", 1}, {"961301", 1}, {"960001", 1}, {"960100", 1},
      {"960131", 0}, {"960431", 1}, {"96043", 1},  {"", 1},       {"961231235959", 0},
      {"961231999999", 0},  // time fields are read but never make the date invalid
  };
  for (const auto& c : cases) EXPECT_EQ(ChkDate(c.text), c.result) << c.text;
}

// Korean time, nine hours ahead of UTC all year, for the length of a test;
// the expected wall clock is worked out from UTC, so that local time and
// UTC cannot be told apart by luck.
class KoreanTime {
 public:
  KoreanTime() {
    const char* old = getenv("TZ");
    if (old) old_ = old;
    had_ = old != nullptr;
    setenv("TZ", "KST-9", 1);
    tzset();
  }
  ~KoreanTime() {
    if (had_) {
      setenv("TZ", old_.c_str(), 1);
    } else {
      unsetenv("TZ");
    }
    tzset();
  }
  static std::string Clock(time_t when, const char* format) {
    time_t shifted = when + 9 * 3600;
    struct tm utc;
    gmtime_r(&shifted, &utc);
    char text[32];
    strftime(text, sizeof text, format, &utc);
    return text;
  }

 private:
  std::string old_;
  bool had_;
};

TEST(Date, TodayIsFourteenDigitsOfTheLocalClock) {
  KoreanTime korea;
  time_t before = time(nullptr);
  char buf[32];
  Date4Today(buf, sizeof buf);
  time_t after = time(nullptr);
  ASSERT_EQ(std::strlen(buf), 14u);
  EXPECT_LE(KoreanTime::Clock(before, "%Y%m%d%H%M%S"), buf);
  EXPECT_GE(KoreanTime::Clock(after, "%Y%m%d%H%M%S"), buf);
  char small[5];
  Date4Today(small, sizeof small);
  EXPECT_EQ(std::string(small), std::string(buf, 4));
}

TEST(Paging, Olim) {
  EXPECT_EQ(olim(0, 10), 1);
  EXPECT_EQ(olim(10, 10), 1);
  EXPECT_EQ(olim(11, 10), 2);
  EXPECT_EQ(olim(25, 12), 3);
}

// More bytes than a pipe holds, so that they must move in many reads or
// writes; a pattern that shows any byte lost, doubled or out of place.
std::string Pattern(size_t size) {
  std::string bytes(size, '\0');
  for (size_t i = 0; i < size; i++) bytes[i] = static_cast<char>('a' + i * 7 % 23);
  return bytes;
}

// A pipe that holds a single page.
int SmallPipe(int fds[2]) {
  if (pipe(fds) != 0) return -1;
  return fcntl(fds[1], F_SETPIPE_SZ, 4096);
}

// A child writes the bytes in small pieces; Readn gathers them all until
// the end of the file.
TEST(Descriptors, ReadnGathersPiecesUntilTheEnd) {
  const std::string data = Pattern(200000);
  int fds[2];
  ASSERT_GT(SmallPipe(fds), 0);
  pid_t child = fork();
  if (child == 0) {
    close(fds[0]);
    for (size_t at = 0; at < data.size();) {
      ssize_t n = write(fds[1], data.data() + at, std::min<size_t>(1000, data.size() - at));
      if (n <= 0) _exit(1);
      at += static_cast<size_t>(n);
    }
    _exit(0);
  }
  close(fds[1]);
  std::string got(data.size() + 100, '\0');
  EXPECT_EQ(Readn(fds[0], got.data(), got.size()), static_cast<ssize_t>(data.size()));
  got.resize(data.size());
  EXPECT_TRUE(got == data);
  EXPECT_EQ(Readn(fds[0], got.data(), 10), 0);
  close(fds[0]);
  int status = 0;
  waitpid(child, &status, 0);
  EXPECT_EQ(Readn(-1, got.data(), 10), -1);
}

volatile sig_atomic_t signal_arrived = 0;
void NoteSignal(int) { signal_arrived = 1; }

// The child waits until the pipe is full, so that this process's first
// write() is blocked with one page written, and interrupts it with a signal
// that does not restart it: that write() returns short. Only then does the
// child read, in pieces, and it exits 0 when every byte arrived in order.
TEST(Descriptors, WritenFinishesAWriteCutShortByASignal) {
  const std::string data = Pattern(200000);
  int fds[2];
  int capacity = SmallPipe(fds);
  ASSERT_GT(capacity, 0);
  struct sigaction action = {}, old_action = {};
  action.sa_handler = NoteSignal;
  sigemptyset(&action.sa_mask);
  ASSERT_EQ(sigaction(SIGUSR1, &action, &old_action), 0);
  signal_arrived = 0;
  pid_t child = fork();
  if (child == 0) {
    close(fds[1]);
    for (int queued = 0; queued < capacity;) {
      if (ioctl(fds[0], FIONREAD, &queued) != 0) _exit(2);
      if (queued < capacity) usleep(1000);
    }
    kill(getppid(), SIGUSR1);
    std::string got;
    char piece[1000];
    for (ssize_t n; (n = read(fds[0], piece, sizeof piece)) > 0;) got.append(piece, static_cast<size_t>(n));
    _exit(got == data ? 0 : 1);
  }
  close(fds[0]);
  EXPECT_EQ(Writen(fds[1], data.data(), data.size()), static_cast<ssize_t>(data.size()));
  close(fds[1]);
  int status = 0;
  waitpid(child, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the child got other bytes";
  EXPECT_EQ(signal_arrived, 1);
  sigaction(SIGUSR1, &old_action, nullptr);
  EXPECT_EQ(Writen(-1, data.data(), 10), -1);
}

}  // namespace
