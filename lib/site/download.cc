// Downloads of attached files and the icon of each file type.
#include "download.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "navigation.h"
#include "qrequest.h"
#include "text_util.h"

namespace {

// The text after the last "." of name (empty without one), at most size - 1
// bytes; whitespace_free drops white space while copying.
bool Extension(const char* name, char* ext, int size, bool whitespace_free) {
  const char* dot = std::strrchr(name, '.');
  if (dot == nullptr) return false;
  if (whitespace_free) {
    AtrimCpy(ext, dot + 1, size);
  } else {
    std::snprintf(ext, size, "%s", dot + 1);
  }
  return true;
}

const char* ContentType(const char* name) {
  char ext[32] = "";
  Extension(name, ext, sizeof ext, false);
  ToLower(ext);
  if (std::strcmp(ext, "gif") == 0) return "image/gif";
  if (std::strcmp(ext, "jpg") == 0 || std::strcmp(ext, "jpeg") == 0) return "image/jpeg";
  if (std::strcmp(ext, "txt") == 0) return "text/plain";
  if (std::strncmp(ext, "htm", 3) == 0) return "text/html";
  return "application/octet-stream";
}

// The name as a quoted-string of the Content-disposition header: line ends
// are dropped so that no header can be added, quotes and backslashes escaped.
std::string QuotedFileName(const char* name) {
  std::string out;
  for (const char* p = name; *p; ++p) {
    if (*p == '\r' || *p == '\n') continue;
    if (*p == '"' || *p == '\\') out += '\\';
    out += *p;
  }
  return out;
}

struct IconRule {
  const char* icon;
  const char* extensions[11];
};

constexpr IconRule kIconRules[] = {
    {"Icon/i_pic.gif", {"GIF", "JPEG", "JPG", "JFIF", "PJPEG", "PJP", "PCX", "TIF", "TIFF", "BMP"}},
    {"Icon/i_exe.gif", {"EXE", "BAT", "COM", "PIF", "CGI"}},
    {"Icon/i_compress.gif", {"ZIP", "Z", "GZ", "TGZ", "TAR", "ARJ", "LZH", "RAR", "CAB"}},
    {"Icon/i_audio.gif", {"M3U", "MP3", "SM3", "MID", "WAV", "VOC", "RA", "RAM"}},
    {"Icon/i_video.gif", {"MOV", "AVI", "MPG", "MPEG"}},
    {"Icon/i_hwp.gif", {"HWP"}},
};

}  // namespace

void xDownload(const char* path, const char* name) {
  if (name == nullptr || name[0] == '\0') xGoback("Error(81) : 파일받기 실패");
  if (path == nullptr || !qCheckFile(path)) xGoback("Error(82) : 파일을 찾을 수 없습니다");
  std::printf("Content-type: %s\n", ContentType(name));
  std::printf("Content-disposition: attachment; filename=\"%s\"\n\n", QuotedFileName(name).c_str());
  std::fflush(stdout);
  qSendFile(path);
}

const char* choose_file_icon(const char* name) {
  char ext[8];
  if (name == nullptr || !Extension(name, ext, sizeof ext, true)) return "Icon/i_text.gif";
  ToUpper(ext);
  for (const IconRule& rule : kIconRules) {
    for (const char* candidate : rule.extensions) {
      if (candidate != nullptr && std::strcmp(candidate, ext) == 0) return rule.icon;
    }
  }
  if (std::strstr(ext, "HTML") != nullptr) return "Icon/i_html.gif";
  return "Icon/i_text.gif";
}
