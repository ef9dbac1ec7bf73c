// The texts that travel through the chat pipes and terminals. Every message
// has an HTML form for web participants and a plain form for terminal
// participants. User-supplied text is HTML-escaped in the HTML form and
// stripped of control bytes in the plain form; neither form can carry the
// end marker that finishes a view. Each form fits the 1,024-byte message
// buffer of the view (at most kMessageMax bytes).
#pragma once

#include <string>
#include <string_view>

inline constexpr int kColorCount = 7;
inline constexpr size_t kMessageMax = 1023;

// Text colours chosen by the colour number "ucolor".
extern const char* const fcolor[kColorCount];
// The colour number taken from a form value: anything outside 0-6 is 0.
int color_number(const char* value);

struct ChatMessage {
  std::string html;   // written into a web participant's pipe
  std::string plain;  // written on a terminal participant's device
};

// A message from chat_name to everyone, or a whisper.
ChatMessage say_message(int color, std::string_view chat_name, std::string_view text, bool whisper);
// "... joins the conversation (hh:mm)" and "... leaves the room (hh:mm)".
ChatMessage join_message(std::string_view chat_name, int hour, int minute);
ChatMessage leave_message(std::string_view chat_name, int hour, int minute);
// "... has been removed for idleness", with the participant's display name.
ChatMessage idle_message(std::string_view display_name);

// Text safe to print inside HTML content, attributes and scripts: & < > " '
// and % become character references (so escaped text never holds the first
// byte of the end marker). EUC-KR bytes pass unchanged.
std::string html_escape(std::string_view text);
