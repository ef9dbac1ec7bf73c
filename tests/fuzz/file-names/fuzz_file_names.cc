// Fuzzes the checks that let a name from a request become a file name: menu
// and group names (IsPlainName) and chat user ids (is_safe_name). The input
// is the name, NUL bytes included. Whatever a check accepts must stay one
// file inside the directory it is joined to, which is worked out here from
// the joined path itself: the path, made lexically normal, must have that
// directory as its parent and end in a name that is neither a dot entry nor
// hidden; a chat name must also fit a record field and not be the pipe
// directory, and a name the C library would cut at a NUL byte is refused.
#include <stdlib.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "chat_files.h"
#include "site_name.h"

namespace {

namespace fs = std::filesystem;

// True when base/name names one entry directly inside base, not hidden.
bool StaysInside(const fs::path &base, const std::string &joined) {
  fs::path normal = fs::path(joined).lexically_normal();
  std::string last = normal.filename().string();
  return normal.parent_path() == base && !last.empty() && last[0] != '.';
}

void CheckPlainName(const std::string &name) {
  if (!IsPlainName(name.c_str())) return;
  if (name.find('\\') != std::string::npos) abort();  // a separator elsewhere
  if (!StaysInside("/site/Menu", "/site/Menu/" + name)) abort();
}

void CheckChatName(std::string_view name) {
  if (!is_safe_name(name)) return;
  if (name.find('\0') != std::string_view::npos || name.find('\\') != std::string_view::npos) abort();
  if (name.size() > static_cast<size_t>(kFieldMax) || name == "FiFo") abort();
  std::string id(name);
  if (!StaysInside(room_dir_path("/data", 3), user_file_path("/data", 3, id))) abort();
  if (!StaysInside(fifo_dir_path("/data", 3), pipe_path("/data", 3, id))) abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  std::string_view name(reinterpret_cast<const char *>(data), size);
  CheckPlainName(std::string(name.substr(0, name.find('\0'))));
  CheckChatName(name);
  return 0;
}
