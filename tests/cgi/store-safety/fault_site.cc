// The write fault library's environment and board snapshots.
#include "fault_site.h"

#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>

#include "cgi_runner.h"

namespace store_test {

namespace fs = std::filesystem;

std::map<std::string, std::string> FaultEnv(const std::string& dir, const Fault& fault,
                                            const std::string& log) {
  std::map<std::string, std::string> env = {
      {"LD_PRELOAD", talvo::test::WriteFaultLibrary()},
      {"WRITE_FAULT_DIR", dir},
      // The sanitizer runtime must come first unless told otherwise; the
      // release build ignores the setting.
      {"ASAN_OPTIONS", "verify_asan_link_order=0:detect_leaks=0:abort_on_error=1"},
  };
  if (fault.at > 0) {
    env["WRITE_FAULT_AT"] = std::to_string(fault.at);
    env["WRITE_FAULT_DO"] = fault.action;
  }
  if (fault.sticky) env.emplace("WRITE_FAULT_STICKY", "1");
  if (!log.empty()) env["WRITE_FAULT_LOG"] = log;
  return env;
}

int CountedWrites(const std::string& log) {
  std::ifstream in(log);
  int lines = 0;
  for (std::string line; std::getline(in, line);) ++lines;
  return lines;
}

Snapshot TakeSnapshot(const std::string& dir) {
  Snapshot snapshot;
  for (const auto& entry : fs::recursive_directory_iterator(dir)) {
    if (!entry.is_regular_file()) continue;
    std::ifstream in(entry.path(), std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    snapshot[fs::relative(entry.path(), dir).string()] = bytes.str();
  }
  return snapshot;
}

void Restore(const std::string& dir, const Snapshot& snapshot) {
  std::vector<fs::path> extra;
  for (const auto& entry : fs::recursive_directory_iterator(dir)) {
    if (entry.is_regular_file() && !snapshot.contains(fs::relative(entry.path(), dir).string()))
      extra.push_back(entry.path());
  }
  for (const fs::path& path : extra) fs::remove(path);
  for (const auto& [relative, bytes] : snapshot) {
    fs::create_directories((fs::path(dir) / relative).parent_path());
    std::ofstream out(fs::path(dir) / relative, std::ios::binary | std::ios::trunc);
    out << bytes;
  }
}

}  // namespace store_test
