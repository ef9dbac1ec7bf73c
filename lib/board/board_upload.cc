// Attached files: the decoded upload, its stored name and its file.
#include "board_upload.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "qrequest.h"
#include "text_util.h"

namespace {

constexpr int kPrefixCount = 99;  // prefixes 00 to 98

// Why a file could not be made or written: no room, or anything else.
SaveResult write_failure(int error) {
  return error == ENOSPC || error == EFBIG || error == EDQUOT ? SaveResult::kNoSpace
                                                              : SaveResult::kCannotWrite;
}

// The null check lets find_upload test e->next and e->next->next even at the end of the list.
bool is_named(const Entry* entry, const std::string& name) {
  return entry != nullptr && name == entry->name;
}

bool has_control_byte(const std::string& text) {
  for (unsigned char c : text) {
    // Bytes from 0x80 up pass, so EUC-KR names are kept.
    if (c < 0x20 || c == 0x7f) return true;
  }
  return false;
}

// Cuts text to at most length bytes without leaving half a character.
std::string cut_han(std::string text, size_t length) {
  if (text.size() <= length) return text;
  // CutHan shortens the buffer in place by writing a NUL, so the string is resized to that NUL.
  CutHan(text.data(), static_cast<int>(length));
  text.resize(std::strlen(text.c_str()));
  return text;
}

}  // namespace

UploadState find_upload(const char* field, Upload* upload) {
  const std::string bytes_name = field;
  const std::string length_name = bytes_name + ".length";
  const std::string file_name = bytes_name + ".filename";
  int files = 0, names = 0;
  // Every "<field>.filename" entry is counted, paired or not; a complete bytes/length/filename
  // triple counts once in each count.
  for (const Entry* e = qGetFirstEntry(); e != nullptr; e = e->next) {
    if (is_named(e, file_name)) ++names;
    if (!is_named(e, bytes_name) || !is_named(e->next, length_name) ||
        !is_named(e->next->next, file_name)) {
      continue;
    }
    ++files;
    upload->bytes = e->value;
    // A length that is not a number reads as 0.
    upload->length = std::strtoul(e->next->value, nullptr, 10);
    upload->client_name = e->next->next->value;
  }
  if (names == 0) return UploadState::kNone;
  // A file name sent twice gives names 2, and a filename entry without its bytes gives files 0;
  // both are kInvalid.
  return files == 1 && names == 1 ? UploadState::kOne : UploadState::kInvalid;
}

bool upload_name(const char* client_name, std::string* name) {
  std::string text = client_name;
  size_t slash = text.find_last_of("/\\");
  // For example "C:\dir\a.txt" becomes "a.txt".
  if (slash != std::string::npos) text.erase(0, slash + 1);
  if (has_control_byte(text)) return false;
  Atrim(text.data());
  text.resize(std::strlen(text.c_str()));
  // This is tested after the blanks are removed, so a name of blanks only is refused too.
  if (text.empty() || text[0] == '.') return false;  // also "." and ".."

  if (text.size() > kUploadNameMax) {
    size_t dot = text.rfind('.');
    // For example, "verylongname_here.txt" (21 bytes, dot at 17) keeps ".txt" and cuts the stem to
    // 18 - 4 = 14 bytes: "verylongname_h.txt".
    if (dot == std::string::npos || text.size() - dot >= kUploadNameMax) {
      text = cut_han(text, kUploadNameMax);
    } else {
      std::string extension = text.substr(dot);
      text = cut_han(text.substr(0, dot), kUploadNameMax - extension.size()) + extension;
    }
  }
  *name = text;
  return true;
}

SaveResult save_upload(const std::string& directory, const std::string& name, const Upload& upload,
                       std::string* stored, std::string* path) {
  const std::string file_dir = directory + "/File";
  // Another upload may create the directory at the same moment.
  if (mkdir(file_dir.c_str(), 0770) != 0 && errno != EEXIST) {
    *path = file_dir;
    return SaveResult::kNoDirectory;
  }
  for (int n = 0; n < kPrefixCount; ++n) {
    char prefix[12];
    std::snprintf(prefix, sizeof prefix, "%02d", n);
    *stored = prefix + name;
    *path = file_dir + "/" + *stored;
    // O_EXCL claims the name in the same step that tests it, and O_NOFOLLOW refuses a symbolic
    // link at the path.
    int fd = open(path->c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    // The name is taken, so the next prefix is tried.
    if (fd < 0 && errno == EEXIST) continue;
    if (fd < 0) return write_failure(errno);
    // A short write that sets no errno leaves 0, which write_failure reports as kCannotWrite.
    errno = 0;
    bool written = Writen(fd, upload.bytes, upload.length) == static_cast<ssize_t>(upload.length);
    int error = errno;
    // A failed close only counts when the write succeeded, so the write's own error is the one
    // kept.
    if (close(fd) != 0 && written) {
      written = false;
      error = errno;
    }
    if (written) return SaveResult::kSaved;
    unlink(path->c_str());
    return write_failure(error);
  }
  // Reached only when all 99 names already exist.
  return SaveResult::kNoFreeName;
}
