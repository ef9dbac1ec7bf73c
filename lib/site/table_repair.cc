// Rebuilding a damaged index once per request, and engine errors in the log.
#include "table_repair.h"

#include <cerrno>
#include <cstdio>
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

// " <code> <text>" of an engine error.
std::string error_text(int code) {
  const char* text = e4text(code);
  char line[128];
  std::snprintf(line, sizeof line, " %d%s%s", code, text ? " " : "", text ? text : "");
  return line;
}

// Rebuilds the indexes of data after the index error now recorded, and
// logs the outcome. A rebuild that fails leaves the index error recorded.
bool rebuild(DATA4* data) {
  const int damage = e4code(&cb);
  e4set(&cb, 0);
  rebuilt_in_this_request = true;
  if (d4repair(data) == 0) {
    std::fprintf(stderr, "%s: %s: index rebuilt after error%s\n", program_name().c_str(),
                 data->file.name, error_text(damage).c_str());
    return true;
  }
  std::fprintf(stderr, "%s: %s: index could not be rebuilt after error%s: error%s\n",
               program_name().c_str(), data->file.name, error_text(damage).c_str(),
               error_text(e4code(&cb)).c_str());
  e4set(&cb, damage);
  return false;
}

}  // namespace

bool IndexDamaged() { return e4code(&cb) == e4index; }

bool DiskFull() { return e4code(&cb) == e4full; }

int RunRepairing(DATA4* data, const std::function<int()>& step) {
  const int error_off = cb.error_off;
  cb.error_off = 1;
  int rc = step();
  bool logged = false;
  if (rc != 0 && IndexDamaged() && !rebuilt_in_this_request) {
    if (rebuild(data)) {
      rc = step();
    } else {
      logged = true;
    }
  }
  if (rc != 0 && !logged && e4code(&cb) < 0) LogEngineError(data->file.name);
  cb.error_off = error_off;
  return rc;
}

void LogEngineError(const char* where) {
  std::fprintf(stderr, "%s: %s: engine error%s\n", program_name().c_str(), where,
               error_text(e4code(&cb)).c_str());
}
