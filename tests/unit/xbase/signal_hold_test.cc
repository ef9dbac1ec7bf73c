// SIGNAL4HOLD: the termination signals wait while a hold is in force, holds
// nest, the signals come through at the outermost release, and the mask in
// force before the hold comes back. A hold also makes a write past the file
// size limit an error rather than the end of the process.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <initializer_list>

#include "xbase_fixture.h"

namespace xbase_test {
namespace {

volatile sig_atomic_t delivered[NSIG];

void Count(int sig) { delivered[sig] = delivered[sig] + 1; }

constexpr int kHeld[] = {SIGTERM, SIGHUP, SIGINT, SIGPIPE};

class SignalHoldTest : public testing::Test {
 protected:
  void SetUp() override {
    for (int sig : {SIGTERM, SIGHUP, SIGINT, SIGPIPE, SIGUSR1}) {
      delivered[sig] = 0;
      struct sigaction count = {};
      count.sa_handler = Count;
      sigemptyset(&count.sa_mask);
      sigaction(sig, &count, &saved_[sig]);
    }
    sigprocmask(SIG_SETMASK, nullptr, &mask_);
  }
  void TearDown() override {
    sigprocmask(SIG_SETMASK, &mask_, nullptr);
    for (int sig : {SIGTERM, SIGHUP, SIGINT, SIGPIPE, SIGUSR1}) sigaction(sig, &saved_[sig], nullptr);
  }

  struct sigaction saved_[NSIG];
  sigset_t mask_;
};

TEST_F(SignalHoldTest, HeldSignalsComeThroughAtTheOutermostRelease) {
  {
    SIGNAL4HOLD outer;
    {
      SIGNAL4HOLD inner;
      for (int sig : kHeld) raise(sig);
      raise(SIGUSR1);  // not a termination signal: never held
      EXPECT_EQ(delivered[SIGUSR1], 1);
    }
    for (int sig : kHeld) EXPECT_EQ(delivered[sig], 0) << sig;
  }
  for (int sig : kHeld) EXPECT_EQ(delivered[sig], 1) << sig;
}

TEST_F(SignalHoldTest, TheMaskBeforeTheHoldComesBack) {
  sigset_t hup;
  sigemptyset(&hup);
  sigaddset(&hup, SIGHUP);
  sigprocmask(SIG_BLOCK, &hup, nullptr);
  signal4hold();
  raise(SIGHUP);
  raise(SIGTERM);
  signal4release();
  EXPECT_EQ(delivered[SIGTERM], 1);
  EXPECT_EQ(delivered[SIGHUP], 0);  // the caller blocked it before
  sigset_t now;
  sigprocmask(SIG_SETMASK, nullptr, &now);
  EXPECT_TRUE(sigismember(&now, SIGHUP));
  EXPECT_FALSE(sigismember(&now, SIGTERM));
  signal4release();  // an unmatched release changes nothing
  sigprocmask(SIG_SETMASK, nullptr, &now);
  EXPECT_TRUE(sigismember(&now, SIGHUP));
}

// The first hold of the process changes the disposition for good (CTest
// runs each test in a process of its own, where it starts as the default).
TEST_F(SignalHoldTest, AHoldIgnoresTheFileSizeSignal) {
  { SIGNAL4HOLD hold; }
  struct sigaction after;
  sigaction(SIGXFSZ, nullptr, &after);
  EXPECT_EQ(after.sa_handler, SIG_IGN);
}

// A process whose termination signals keep their default action: a signal
// that comes during a hold ends it at the release, by that signal; before
// and after a hold the signal ends it at once. A write to a closed pipe
// during a hold fails with EPIPE and the process ends at the release.
TEST(SignalHoldDefaultActionTest, TheProcessEndsByTheSignalAfterTheStore) {
  struct Case {
    const char *name;
    int signal;
    bool raised_inside_hold;
  } cases[] = {
      {"SIGTERM in a hold", SIGTERM, true},
      {"SIGHUP in a hold", SIGHUP, true},
      {"SIGPIPE from a write in a hold", SIGPIPE, true},
      {"SIGTERM after a hold", SIGTERM, false},
  };
  for (const Case &c : cases) {
    int report[2];
    ASSERT_EQ(pipe(report), 0);
    pid_t child = fork();
    if (child == 0) {
      close(report[0]);
      for (int sig : kHeld) signal(sig, SIG_DFL);
      signal4hold();
      if (c.raised_inside_hold) {
        if (c.signal == SIGPIPE) {
          int closed[2];
          if (pipe(closed) != 0) _exit(2);
          close(closed[0]);
          if (write(closed[1], "x", 1) != -1) _exit(3);
        } else {
          raise(c.signal);
        }
        if (write(report[1], "s", 1) != 1) _exit(4);  // still alive inside the hold
        signal4release();
      } else {
        signal4release();
        raise(c.signal);
      }
      _exit(0);  // not reached when the signal ends the process
    }
    close(report[1]);
    char seen = 0;
    ssize_t got = read(report[0], &seen, 1);
    close(report[0]);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_EQ(got, c.raised_inside_hold ? 1 : 0) << c.name;
    ASSERT_TRUE(WIFSIGNALED(status)) << c.name << " exit " << WEXITSTATUS(status);
    EXPECT_EQ(WTERMSIG(status), c.signal) << c.name;
  }
}

}  // namespace
}  // namespace xbase_test
