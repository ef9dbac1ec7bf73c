// talvoPatch09.cgi entry: only an administrator (level 8 or 9) may run it.
// It imports the members, then rebuilds the board of every menu file in
// "<maindir>/Menu", and reports the end of the patch.
#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <set>
#include <string>
#include <vector>

#include "dbctrl.h"
#include "qrequest.h"
#include "site.h"
#include "wpatch.h"

namespace {

constexpr int kAdministratorLevel = 8;
constexpr unsigned kCacheBlockSize = 64 << 10;
constexpr unsigned kCacheMemory = 4 << 20;

// Directories whose board was rebuilt in this run: menus that share one
// board's data (a gallery over a reply board) rebuild it once.
std::set<std::string> rebuilt;

// The menu files of the Menu directory, in name order. Hidden names (".",
// ".." and files such as editor backups) and anything that is not a plain
// file are no menus.
std::vector<std::string> menu_names() {
  std::string dir = std::string(maindir) + "/Menu";
  DIR* menus = opendir(dir.c_str());
  if (menus == nullptr) stop_patch(dir + " Error");
  std::vector<std::string> names;
  while (const dirent* entry = readdir(menus)) {
    if (entry->d_name[0] == '.') continue;
    struct stat st;
    std::string path = dir + "/" + entry->d_name;
    if (stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode)) names.push_back(entry->d_name);
  }
  closedir(menus);
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace

void stop_patch(const std::string& message) {
  const bool full = DiskFull();
  if (e4code(&cb) < 0) LogEngineError("patch");
  e4set(&cb, 0);
  dbFinish();
  if (full) xGoback("저장 공간이 부족하여 패치를 끝내지 못했습니다");
  xGoback("%s", message.c_str());
}

void conv_bbsdata(const char* menu) {
  xoDecoder(maindir, menu);
  const char* directory = xoValue("DIRECTORY");
  std::string dir = directory != nullptr && directory[0] != '\0'
                        ? directory
                        : std::string(maindir) + "/" + menu;
  xoFree();
  char resolved[PATH_MAX];
  std::string key = realpath(dir.c_str(), resolved) ? resolved : dir;
  if (rebuilt.insert(key).second) conv_data(dir);
}

int main() {
  qFormDecoder();
  // Every run rewrites the member table and the boards.
  check_same_site();
  if (qcDecoder() > 0) get_cookie();
  if (perm < kAdministratorLevel) xGoback("시삽만이 패치를 실행할 수 있습니다");
  getMaindir();
  dbSettings(&cb);
  cb.error_off = 1;
  // The new tables are written start to end by this process alone, and the
  // old ones read start to end: large cache blocks make that a few big
  // reads and writes instead of one or more per record.
  cb.opt_block_size = kCacheBlockSize;
  cb.opt_total_memory = kCacheMemory;

  conv_userdata();
  for (const std::string& menu : menu_names()) conv_bbsdata(menu.c_str());
  dbFinish();
  xGoback("Talvo의 패치가 모두 끝났습니다");
}
