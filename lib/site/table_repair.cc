// Rebuilding a damaged index once per request, and engine errors in the log.
#include "table_repair.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "dbctrl.h"

namespace {

bool rebuilt_in_this_request = false;

// The program's name without ".cgi", for the error log's lines.
std::string program_name() {
  std::string name = program_invocation_short_name;
  if (name.ends_with(".cgi")) name.resize(name.size() - 4);
  return name;
}

// Rebuilds the indexes of data after the error now recorded, which is
// logged with the rebuild's outcome.
bool rebuild(DATA4* data) {
  const int code = e4code(&cb);
  const char* text = e4text(code);
  e4set(&cb, 0);
  rebuilt_in_this_request = true;
  const bool done = d4repair(data) == 0;
  std::fprintf(stderr, "%s: %s: %s after error %d%s%s\n", program_name().c_str(),
               data->file.name, done ? "index rebuilt" : "index could not be rebuilt", code,
               text ? " " : "", text ? text : "");
  return done;
}

}  // namespace

bool IndexDamaged() { return e4code(&cb) == e4index; }

bool DiskFull() { return e4code(&cb) == e4full; }

int RunRepairing(DATA4* data, const std::function<int()>& step) {
  const int error_off = cb.error_off;
  cb.error_off = 1;
  int rc = step();
  if (rc != 0 && IndexDamaged() && !rebuilt_in_this_request && rebuild(data)) rc = step();
  if (rc != 0 && e4code(&cb) < 0) LogEngineError(data->file.name);
  cb.error_off = error_off;
  return rc;
}

void LogEngineError(const char* where) {
  const int code = e4code(&cb);
  const char* text = e4text(code);
  std::fprintf(stderr, "%s: %s: engine error %d%s%s\n", program_name().c_str(), where, code,
               text ? " " : "", text ? text : "");
}
