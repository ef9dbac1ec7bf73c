// Test helpers for the request library: decoding a request from memory
// through the decoder seam, running code in a child process with its own
// environment and standard input (the library keeps process-wide lists and
// flags, and qError ends the process), and regex-quoting for death tests.
#pragma once

#include <regex.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "qinternal.h"

namespace cgitest {

using Pairs = std::vector<std::pair<std::string, std::string>>;

// A list as name/value pairs. An entry followed by its "NAME.length"
// companion keeps that many bytes, NUL bytes included.
inline Pairs ToPairs(const Entry* first) {
  Pairs pairs;
  for (const Entry* e = first; e; e = e->next) {
    size_t length = strlen(e->value);
    if (e->next && std::string(e->next->name) == std::string(e->name) + ".length") {
      length = static_cast<size_t>(atoi(e->next->value));
    }
    pairs.emplace_back(e->name, std::string(e->value, length));
  }
  return pairs;
}

struct Decoded {
  int count = 0;
  Pairs fields;
  std::string error;
  std::string unread;  // what the decoder left of the body
};

// Decodes a request whose body is `body` through the decoder seam.
inline Decoded DecodeRequest(qrequest::RequestSource request, std::string body) {
  FILE* in = body.empty() ? fopen("/dev/null", "r") : fmemopen(body.data(), body.size(), "r");
  request.body = in;
  Entry* first = nullptr;
  Decoded d;
  d.count = qrequest::DecodeForm(request, &first, &d.error);
  d.fields = ToPairs(first);
  for (int c; (c = getc(in)) != EOF;) d.unread += static_cast<char>(c);
  qrequest::_EntryFree(first);
  fclose(in);
  return d;
}

struct ChildRun {
  std::string out;
  int status = -1;  // exit status, -1 when killed by a signal
};

// Runs `body` in a child process whose environment is exactly `env` and
// whose standard input holds `input`; collects its standard output.
inline ChildRun RunInChild(const std::map<std::string, std::string>& env, const std::string& input,
                           const std::function<void()>& body) {
  fflush(stdout);
  FILE* in = tmpfile();
  fwrite(input.data(), 1, input.size(), in);
  fflush(in);
  rewind(in);
  int out[2];
  if (pipe(out) != 0) abort();
  pid_t pid = fork();
  if (pid == 0) {
    clearenv();
    for (const auto& [name, value] : env) setenv(name.c_str(), value.c_str(), 1);
    tzset();  // the time zone this process had read is not the child's
    dup2(fileno(in), 0);
    dup2(out[1], 1);
    close(out[0]);
    close(out[1]);
    body();
    fflush(stdout);
    _exit(0);
  }
  close(out[1]);
  fclose(in);
  ChildRun run;
  char buffer[4096];
  for (ssize_t n; (n = read(out[0], buffer, sizeof buffer)) > 0;) run.out.append(buffer, static_cast<size_t>(n));
  close(out[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  if (WIFEXITED(status)) run.status = WEXITSTATUS(status);
  return run;
}

// The site runs on Korean time, nine hours ahead of UTC all year. Tests of
// local dates run their child under this TZ and work the expected wall clock
// out from UTC, so that local time and UTC cannot be told apart by luck.
inline const char kKoreanTZ[] = "KST-9";

// The moment `when` on the Korean wall clock, formatted by strftime.
inline std::string KoreanClock(time_t when, const char* format) {
  time_t shifted = when + 9 * 3600;
  struct tm utc;
  gmtime_r(&shifted, &utc);
  char text[64];
  strftime(text, sizeof text, format, &utc);
  return text;
}

// A regular expression that matches `text` literally.
inline std::string Literal(const std::string& text) {
  std::string quoted;
  for (char c : text) {
    if (strchr("\\^$.|?*+()[]{}", c)) quoted += '\\';
    quoted += c;
  }
  return quoted;
}

// Whether all of `text` matches the POSIX extended regular expression.
inline bool FullMatch(const std::string& text, const std::string& pattern) {
  regex_t re;
  if (regcomp(&re, ("^(" + pattern + ")$").c_str(), REG_EXTENDED | REG_NOSUB) != 0) abort();
  bool matched = regexec(&re, text.c_str(), 0, nullptr, 0) == 0;
  regfree(&re);
  return matched;
}

// A printable label for a test case: letters and digits kept, the rest "_".
inline std::string Label(const std::string& text) {
  std::string label;
  for (unsigned char c : text) label += isalnum(c) ? static_cast<char>(c) : '_';
  return label;
}

// Sends standard output to standard error, where death tests look.
inline void StdoutToStderr() {
  fflush(stdout);
  dup2(2, 1);
}

}  // namespace cgitest
