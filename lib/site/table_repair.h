// Tables that an interrupted store left damaged, and the engine's errors in
// the web server's error log. A process killed in the middle of a store
// leaves at worst an index that does not match its table, which the engine
// reports as an index error when a later request meets it. That request
// rebuilds the table's indexes under the table's file lock, says so in the
// error log, and goes on; it does so once, so that damage a rebuild does not
// mend ends in an error page rather than in rebuilding without end.
#pragma once

#include <functional>

struct DATA4;

// Runs step, a series of engine calls on data that returns 0 when it
// succeeded, with the engine's reports kept out of the page. When step
// fails on index damage and no index has been rebuilt in this request, the
// indexes of data are rebuilt and step runs once more; step must therefore
// start from the table's files (position itself, assign, write). Returns
// step's last result; the error of a failure stays recorded in cb.
int RunRepairing(DATA4* data, const std::function<int()>& step);

// Whether the engine's recorded error is index damage (a node that fails
// its checks, an append that finds an interrupted one before it).
bool IndexDamaged();
// Whether the engine's recorded error is a write that found the disk full
// or the file at its size limit.
bool DiskFull();

// Writes the engine's recorded error to the error log as one line: the
// program, where, the error number and its text.
void LogEngineError(const char* where);
