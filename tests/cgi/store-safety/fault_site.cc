// The write fault library's environment and board snapshots.
#include "fault_site.h"

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>

#include "cgi_runner.h"

namespace store_test {

namespace fs = std::filesystem;

// Builds the variables that preload the write fault library for a run under dir; with a default
// Fault and no log the library is only loaded, and with a log it only counts.
std::map<std::string, std::string> FaultEnv(const std::string& dir, const Fault& fault,
                                            const std::string& log) {
  std::map<std::string, std::string> env = {
      {"LD_PRELOAD", talvo::test::WriteFaultLibrary()},
      {"WRITE_FAULT_DIR", dir},
      // The sanitizer runtime must come first unless told otherwise; the
      // release build ignores the setting.
      {"ASAN_OPTIONS", "verify_asan_link_order=0:detect_leaks=0:abort_on_error=1"},
  };
  // Only a positive at selects a write, so at 0 sets neither the position nor the action.
  if (fault.at > 0) {
    env["WRITE_FAULT_AT"] = std::to_string(fault.at);
    env["WRITE_FAULT_DO"] = fault.action;
  }
  if (fault.sticky) env.emplace("WRITE_FAULT_STICKY", "1");
  if (!log.empty()) env["WRITE_FAULT_LOG"] = log;
  return env;
}

// Each counted write is one line, so the line count is the write count; a missing log reads as
// zero.
int CountedWrites(const std::string& log) {
  std::ifstream in(log);
  int lines = 0;
  for (std::string line; std::getline(in, line);) ++lines;
  return lines;
}

Snapshot TakeSnapshot(const std::string& dir) {
  Snapshot snapshot;
  // Only regular files are kept, keyed by path relative to dir, so a snapshot can be restored
  // below the same directory.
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
  // Extra files are collected first and removed afterwards, so the tree is not changed while the
  // iterator walks it.
  std::vector<fs::path> extra;
  for (const auto& entry : fs::recursive_directory_iterator(dir)) {
    if (entry.is_regular_file() && !snapshot.contains(fs::relative(entry.path(), dir).string()))
      extra.push_back(entry.path());
  }
  for (const fs::path& path : extra) fs::remove(path);
  for (const auto& [relative, bytes] : snapshot) {
    // A file's directory may be gone after a run, so it is made again before the file is
    // rewritten.
    fs::create_directories((fs::path(dir) / relative).parent_path());
    std::ofstream out(fs::path(dir) / relative, std::ios::binary | std::ios::trunc);
    out << bytes;
  }
}

namespace {

// An index whose change counter (bytes 8-11, high byte first) was raised by
// one: what a store that changed index nodes and put them back leaves, so
// that readers forget the nodes they may have read meanwhile.
bool CounterRaised(const std::string& name, const std::string& before, const std::string& after) {
  // The guard needs equal sizes and at least 12 bytes, so bytes 8 to 11 exist in both files.
  if (!name.ends_with(".cdx") || before.size() != after.size() || before.size() < 12) return false;
  uint32_t counter = 0;
  // Reads the counter high byte first: bytes 00 00 01 FF give 0x1FF, and the raised copy holds 00
  // 00 02 00; 0xFFFFFFFF wraps to 0.
  for (int i = 8; i < 12; ++i) counter = counter << 8 | static_cast<unsigned char>(before[i]);
  std::string raised = before;
  ++counter;
  for (int i = 11; i >= 8; --i, counter >>= 8) raised[i] = static_cast<char>(counter & 0xFF);
  return raised == after;
}

}  // namespace

std::string Differences(const Snapshot& before, const Snapshot& after) {
  std::ostringstream out;
  auto size = [](const Snapshot& s, const std::string& name) {
    auto it = s.find(name);
    return it == s.end() ? std::string("none") : std::to_string(it->second.size());
  };
  // The union of both snapshots' names, in sorted order, so files added or removed are reported as
  // well.
  std::map<std::string, bool> names;
  for (const auto& entry : before) names[entry.first] = true;
  for (const auto& entry : after) names[entry.first] = true;
  for (const auto& [name, unused] : names) {
    auto a = before.find(name), b = after.find(name);
    if (a != before.end() && b != after.end() &&
        (a->second == b->second || CounterRaised(name, a->second, b->second)))
      continue;
    out << name << " " << size(before, name) << " -> " << size(after, name);
    if (a != before.end() && b != after.end()) {
      size_t at = 0;
      while (at < a->second.size() && at < b->second.size() && a->second[at] == b->second[at]) ++at;
      out << " from byte " << at;
    }
    out << "; ";
  }
  return out.str();
}

}  // namespace store_test
