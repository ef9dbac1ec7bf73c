// Holding the termination signals during a store (signal4.h).
//
// A hold costs no system call in the common case. At the first hold, each
// termination signal still at its default action gets a handler of ours:
// outside a hold it restores the default and raises the signal again, so
// the process ends as it would have; inside a hold it only notes the
// signal, and the outermost release then ends the process the same way.
// A signal the program handles itself (or ignores) is left to it; those the
// program handles are blocked with the signal mask for the hold's length.
#include "signal4.h"

#include <signal.h>

#include <initializer_list>

namespace {

constexpr int kHeld[] = {SIGTERM, SIGHUP, SIGINT, SIGPIPE};

volatile sig_atomic_t hold_depth;
volatile sig_atomic_t pending_signal;  // a deferred signal that came during a hold

bool prepared;
sigset_t blocked_while_held;  // held signals the program handles itself
sigset_t mask_before;         // the mask before the outermost hold, when it blocked

void end_by(int sig) {
  signal(sig, SIG_DFL);
  raise(sig);
}

void defer_or_end(int sig) {
  if (hold_depth > 0) {
    pending_signal = sig;
    return;
  }
  end_by(sig);
}

// A process that was started with SIGXFSZ ignored or handled keeps that;
// otherwise a write past the file size limit fails with EFBIG instead of
// ending the process.
void ignore_file_size_signal() {
  struct sigaction now;
  if (sigaction(SIGXFSZ, nullptr, &now) == 0 && now.sa_handler == SIG_DFL) {
    struct sigaction ignore = {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    sigaction(SIGXFSZ, &ignore, nullptr);
  }
}

void prepare() {
  prepared = true;
  ignore_file_size_signal();
  sigemptyset(&blocked_while_held);
  struct sigaction deferring = {};
  deferring.sa_handler = defer_or_end;
  deferring.sa_flags = SA_RESTART;  // lock waits and writes go on after the note
  sigemptyset(&deferring.sa_mask);
  for (int sig : kHeld) sigaddset(&deferring.sa_mask, sig);
  for (int sig : kHeld) {
    struct sigaction now;
    if (sigaction(sig, nullptr, &now) != 0) continue;
    if (now.sa_handler == SIG_DFL && !(now.sa_flags & SA_SIGINFO)) {
      sigaction(sig, &deferring, nullptr);
    } else if (now.sa_handler != SIG_IGN || (now.sa_flags & SA_SIGINFO)) {
      sigaddset(&blocked_while_held, sig);
    }
  }
}

bool blocks_any() {
  for (int sig : kHeld)
    if (sigismember(&blocked_while_held, sig)) return true;
  return false;
}

}  // namespace

void signal4hold() {
  if (hold_depth > 0) {
    hold_depth = hold_depth + 1;
    return;
  }
  if (!prepared) prepare();
  hold_depth = 1;
  if (blocks_any()) sigprocmask(SIG_BLOCK, &blocked_while_held, &mask_before);
}

void signal4release() {
  if (hold_depth == 0) return;
  hold_depth = hold_depth - 1;
  if (hold_depth > 0) return;
  if (blocks_any()) sigprocmask(SIG_SETMASK, &mask_before, nullptr);
  if (int sig = pending_signal; sig != 0) {
    pending_signal = 0;
    end_by(sig);
  }
}
