// The private directory of a fuzz target's files: made under the system
// temporary directory (TMPDIR, else /tmp) when first used and removed with
// everything in it when the process exits normally, as libFuzzer's bounded
// runs do. A run stopped by a crash keeps it beside the crash's input.
#pragma once

#include <stdlib.h>

#include <filesystem>
#include <string>
#include <system_error>

namespace fuzz {

class WorkDir {
 public:
  explicit WorkDir(const char *prefix) {
    path_ = (std::filesystem::temp_directory_path() / (std::string(prefix) + "-XXXXXX")).string();
    if (mkdtemp(path_.data()) == nullptr) abort();
  }
  ~WorkDir() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  WorkDir(const WorkDir &) = delete;
  WorkDir &operator=(const WorkDir &) = delete;

  const std::string &path() const { return path_; }

 private:
  std::string path_;
};

}  // namespace fuzz
