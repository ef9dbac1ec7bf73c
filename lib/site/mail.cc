// Mail through the mail program started with a pipe.
#include "mail.h"

#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <string>

namespace {

bool Empty(const char* text) { return text == nullptr || text[0] == '\0'; }

// A header value on one line: CR and LF are dropped.
std::string HeaderValue(const char* text) {
  std::string out;
  for (const char* p = text; *p; ++p) {
    if (*p != '\r' && *p != '\n') out += *p;
  }
  return out;
}

// A display name inside double quotes: also escapes quotes and backslashes.
std::string QuotedName(const char* text) {
  std::string out;
  for (char c : HeaderValue(text)) {
    if (c == '"' || c == '\\') out += '\\';
    out += c;
  }
  return out;
}

void WriteHeaders(FILE* pipe, const char* from_address, const char* from_name, const char* to,
                  const char* bcc, const char* subject) {
  const char* address = from_address ? from_address : "";
  if (!Empty(from_name)) {
    std::fprintf(pipe, "From: \"%s\" <%s>\n", QuotedName(from_name).c_str(),
                 HeaderValue(address).c_str());
  } else if (!Empty(from_address)) {
    std::fprintf(pipe, "From: %s\n", HeaderValue(from_address).c_str());
  }
  if (!Empty(to)) std::fprintf(pipe, "To: %s\n", HeaderValue(to).c_str());
  if (!Empty(bcc)) std::fprintf(pipe, "Bcc: %s\n", HeaderValue(bcc).c_str());
  if (!Empty(subject)) std::fprintf(pipe, "Subject: %s\n", HeaderValue(subject).c_str());
}

}  // namespace

int SendMail(const char* from_address, const char* from_name, const char* to, const char* bcc,
             const char* subject, const char* body, const char* head_text, const char* tail_text) {
  if (Empty(body)) return 1;
  const char* program = TALVO_MAIL_PROGRAM;
  if (access(program, X_OK) != 0) return -1;
  std::string command = std::string(program) + " -t";
  std::fflush(stdout);  // the child must not repeat buffered page output
  FILE* pipe = popen(command.c_str(), "w");
  if (pipe == nullptr) return -1;

  // A mail program that stops reading early must not end this process.
  struct sigaction ignore {}, saved {};
  ignore.sa_handler = SIG_IGN;
  sigaction(SIGPIPE, &ignore, &saved);
  WriteHeaders(pipe, from_address, from_name, to, bcc, subject);
  if (!Empty(head_text)) std::fprintf(pipe, "\n%s\n", head_text);
  std::fprintf(pipe, "\n%s\n", body);
  if (!Empty(tail_text)) std::fprintf(pipe, "\n%s\n", tail_text);
  pclose(pipe);
  sigaction(SIGPIPE, &saved, nullptr);
  return 0;
}
