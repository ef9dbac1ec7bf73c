// The files of one table: made under a work name, then removed or put in
// place together, all or none.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "dbctrl.h"
#include "wpatch.h"

namespace {

// The three files each helper acts on; the data file comes first, so it is the first one replaced.
constexpr const char* kExtensions[] = {".dbf", ".fpt", ".cdx"};

}  // namespace

DATA4* create_work_table(const std::string& path, const FIELD4INFO* fields) {
  // The flag is set only around d4create and cleared afterwards, so later opens in the run are not
  // exclusive.
  cb.exclusive = 1;
  DATA4* data = d4create(&cb, path.c_str(), fields, nullptr);
  cb.exclusive = 0;
  return data;
}

void remove_table_files(const std::string& dir, const std::string& base) {
  // The results of remove are ignored, so a base with only some of its files, or none, is still
  // cleared without error.
  for (const char* ext : kExtensions) std::remove((dir + "/" + base + ext).c_str());
}

void set_table_mode(const std::string& dir, const std::string& base, unsigned mode) {
  for (const char* ext : kExtensions) chmod((dir + "/" + base + ext).c_str(), mode);
}

std::string replace_table_files(const std::string& dir, const std::string& from,
                                const std::string& to) {
  struct Placed {
    std::string target, kept;  // kept: the old file's second name, "" when there was none
  };
  std::vector<Placed> placed;
  std::string failed;
  for (const char* ext : kExtensions) {
    std::string source = dir + "/" + from + ext;
    std::string target = dir + "/" + to + ext;
    std::string kept = dir + "/" + to + "-old" + ext;
    struct stat st;
    bool has_old = lstat(target.c_str(), &st) == 0 && S_ISREG(st.st_mode);
    if (has_old) {
      unlink(kept.c_str());  // left by an interrupted run
      // The hard link keeps the old file reachable while rename takes its name.
      if (link(target.c_str(), kept.c_str()) != 0) {
        failed = target;
        break;
      }
    }
    if (std::rename(source.c_str(), target.c_str()) != 0) {
      if (has_old) unlink(kept.c_str());
      failed = source;
      break;
    }
    placed.push_back({target, has_old ? kept : std::string()});
  }
  // Walks back in placing order. On success only the kept links go; on failure a target without an
  // old file is removed and the others get it back, e.g. a failed .cdx restores .fpt, then .dbf.
  for (auto p = placed.rbegin(); p != placed.rend(); ++p) {
    if (failed.empty()) {
      if (!p->kept.empty()) unlink(p->kept.c_str());
    } else if (p->kept.empty()) {
      unlink(p->target.c_str());
    } else {
      std::rename(p->kept.c_str(), p->target.c_str());
    }
  }
  return failed;
}
