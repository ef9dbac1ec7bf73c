// Message texts of both forms and the colour table.
#include "chat_message.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "chat_files.h"
#include "text_util.h"

const char* const fcolor[kColorCount] = {"blue",    "brown", "black", "green",
                                         "magenta", "red",   "336699"};

int color_number(const char* value) {
  if (value == nullptr) return 0;
  char* end = nullptr;
  long n = strtol(value, &end, 10);
  if (end == value || n < 0 || n >= kColorCount) return 0;
  return static_cast<int>(n);
}

std::string html_escape(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      case '\'':
        out += "&#39;";
        break;
      case '%':
        out += "&#37;";
        break;
      default:
        out += c;
    }
  }
  return out;
}

namespace {

// Control bytes could drive a terminal; the plain form leaves them out. The
// end marker is broken by a blank after its first byte, so that no typed
// text can pass for it.
std::string plain_text(std::string_view text) {
  std::string out;
  for (char c : text) {
    unsigned char u = static_cast<unsigned char>(c);
    if (u >= 32 && u != 127) out += c;
  }
  for (size_t at = out.find(kEndMarker); at != std::string::npos; at = out.find(kEndMarker, at))
    out.insert(at + 1, 1, ' ');
  return out;
}

// Cuts text to at most `room` bytes without splitting a two-byte character
// or, when `escaped`, a character reference.
std::string fit(std::string text, size_t room, bool escaped) {
  if (text.size() <= room) return text;
  CutHan(text.data(), static_cast<int>(room));
  text.resize(strlen(text.c_str()));
  if (escaped) {
    size_t amp = text.rfind('&');
    if (amp != std::string::npos && text.find(';', amp) == std::string::npos) text.resize(amp);
  }
  return text;
}

// printf into a string; the pieces passed are already cut to fit.
template <typename... Args>
std::string format(const char* fmt, Args... args) {
  int n = snprintf(nullptr, 0, fmt, args...);
  std::string out(static_cast<size_t>(n), '\0');
  snprintf(out.data(), out.size() + 1, fmt, args...);
  return out;
}

// Room left for a variable part once the rest of the format is known.
size_t room_for(const char* fmt_without_part, size_t fixed) {
  size_t used = strlen(fmt_without_part) + fixed;
  return used >= kMessageMax ? 0 : kMessageMax - used;
}

}  // namespace

ChatMessage say_message(int color, std::string_view chat_name, std::string_view text,
                        bool whisper) {
  const char* tint = fcolor[color >= 0 && color < kColorCount ? color : 0];
  const char* html_fmt = whisper ? "<font size=-1 color=%s><b>%s: </b>(귓속말)%s</font>"
                                 : "<font size=-1 color=%s><b>%s: </b>%s</font>";
  const char* plain_fmt = whisper ? "%10s: (귓속말)%s\n\r" : "%10s: %s\n\r";
  std::string name = fit(html_escape(chat_name), 200, true);
  std::string body = fit(html_escape(text), room_for(html_fmt, strlen(tint) + name.size()), true);
  std::string plain_name = fit(plain_text(chat_name), 200, false);
  std::string plain_body =
      fit(plain_text(text), room_for(plain_fmt, std::max<size_t>(plain_name.size(), 10)), false);
  return {format(html_fmt, tint, name.c_str(), body.c_str()),
          format(plain_fmt, plain_name.c_str(), plain_body.c_str())};
}

ChatMessage join_message(std::string_view chat_name, int hour, int minute) {
  std::string name = fit(html_escape(chat_name), 400, true);
  std::string plain = fit(plain_text(chat_name), 400, false);
  return {format("<font size=-1 color=gray> %s 님이 대화에 참여합니다 (%02d시 %02d분)</font>",
                 name.c_str(), hour, minute),
          format("\t\t%s 님이 대화에 참여합니다 (%02d시 %02d분)\n\r", plain.c_str(), hour, minute)};
}

ChatMessage leave_message(std::string_view chat_name, int hour, int minute) {
  std::string name = fit(html_escape(chat_name), 400, true);
  std::string plain = fit(plain_text(chat_name), 400, false);
  return {
      format("<font size=-1 color=gray>%s 님이 대화방을 나갑니다 (%02d시 %02d분)</font>",
             name.c_str(), hour, minute),
      format("\t\t%s 님이 대화방을 나갔습니다 (%02d시 %02d분)\n\r", plain.c_str(), hour, minute)};
}

ChatMessage idle_message(std::string_view display_name) {
  std::string name = fit(html_escape(display_name), 400, true);
  std::string plain = fit(plain_text(display_name), 400, false);
  return {format("<font size=-1 color=gray>%s 님이 시간초과로 퇴장되었습니다</font>", name.c_str()),
          format("%s 님이 시간초과로 퇴장되었습니다\n\r", plain.c_str())};
}
