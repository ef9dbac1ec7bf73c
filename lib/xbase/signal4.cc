// Holding the termination signals during a store (signal4.h).
#include "signal4.h"

#include <signal.h>

#include <initializer_list>

namespace {

int hold_depth;
sigset_t mask_before;  // the mask in force before the outermost hold

// A process that was started with SIGXFSZ ignored or handled keeps that.
void ignore_file_size_signal() {
  static bool done = false;
  if (done) return;
  done = true;
  struct sigaction now;
  if (sigaction(SIGXFSZ, nullptr, &now) == 0 && now.sa_handler == SIG_DFL) {
    struct sigaction ignore = {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    sigaction(SIGXFSZ, &ignore, nullptr);
  }
}

}  // namespace

void signal4hold() {
  if (hold_depth++ > 0) return;
  ignore_file_size_signal();
  sigset_t held;
  sigemptyset(&held);
  for (int sig : {SIGTERM, SIGHUP, SIGINT, SIGPIPE}) sigaddset(&held, sig);
  sigprocmask(SIG_BLOCK, &held, &mask_before);
}

void signal4release() {
  if (hold_depth == 0 || --hold_depth > 0) return;
  sigprocmask(SIG_SETMASK, &mask_before, nullptr);
}
