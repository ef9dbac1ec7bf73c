// Running a board's programs with the write fault library preloaded
// (tests/support/write_fault.c): the environment that counts the writes
// below a board's data directory, or stops the n-th of them with a signal
// or a failure; and a board's files saved and put back, so that every n
// starts from the same board.
#pragma once

#include <map>
#include <string>

namespace store_test {

// What the fault library does at the chosen write: a signal raised just
// before it ("SIGTERM", "SIGKILL", ...), the write failing ("ENOSPC",
// "EFBIG", "short" for a write of half its bytes), or a tenth of a second
// waited before it ("pause").
struct Fault {
  std::string action;
  int at = 0;           // the counted write to act on, from 1; 0 counts only
  bool sticky = false;  // after the fault every growing write fails too (a full disk)
};

// The environment entries that preload the library for writes below dir;
// log names the file that receives one line per counted write ("" for none).
std::map<std::string, std::string> FaultEnv(const std::string& dir, const Fault& fault,
                                            const std::string& log = "");

// The number of lines of a fault log: the writes one run made.
int CountedWrites(const std::string& log);

// Every file below a directory (relative path -> contents).
using Snapshot = std::map<std::string, std::string>;
Snapshot TakeSnapshot(const std::string& dir);
// Makes the directory hold exactly the snapshot's files again.
void Restore(const std::string& dir, const Snapshot& snapshot);
// The files that differ between two snapshots, with their sizes and the
// offset of the first differing byte ("" when they are the same). An index
// file whose change counter alone was raised by one counts as the same.
std::string Differences(const Snapshot& before, const Snapshot& after);

}  // namespace store_test
