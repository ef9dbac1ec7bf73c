// Holding the termination signals while a store runs. A web server ends a
// CGI process whose visitor went away with SIGTERM (or the process gets
// SIGPIPE writing to the closed connection); arriving in the middle of a
// store, the signal would leave a record without its keys, or a memo
// without its record. While a hold is in force SIGTERM, SIGHUP, SIGINT and
// SIGPIPE stay pending; the outermost release lets them through, and their
// action (by default, the end of the process) comes after the store.
//
// Holds nest: the engine holds signals inside d4append and d4write, and a
// program holds them around a whole store (an uploaded file, the record,
// a counter) with the same guard. Only the outermost hold and release
// change the signal mask. The first hold of a process also makes it ignore
// SIGXFSZ, so that a write past the file size limit (RLIMIT_FSIZE) fails
// with EFBIG, which the engine can report and undo, instead of ending the
// process in the middle of the store.
//
// The first hold decides, by the handlers then in place, which signals are
// deferred by a handler of the engine and which are blocked with the mask:
// a program that handles one of these signals itself sets its handler
// before its first store.
#pragma once

void signal4hold();
void signal4release();

// Holds the signals for the lifetime of the object.
class SIGNAL4HOLD {
 public:
  SIGNAL4HOLD() { signal4hold(); }
  ~SIGNAL4HOLD() { signal4release(); }
  SIGNAL4HOLD(const SIGNAL4HOLD &) = delete;
  SIGNAL4HOLD &operator=(const SIGNAL4HOLD &) = delete;
};
