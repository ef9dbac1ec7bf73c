// Running xbtool and the python oracle scripts as child processes in a test
// directory.
#pragma once

#include <string>
#include <vector>

#include "cgi_runner.h"

namespace talvo::test {

struct ToolRun {
  std::string out;
  std::string err;
  int status;
};

inline ToolRun RunProgram(const std::string &program, const std::string &cwd,
                          std::vector<std::string> args, const std::string &input = "",
                          int timeout_seconds = 120) {
  CgiRequest request;
  request.program = program;
  request.cwd = cwd;
  request.args = std::move(args);
  request.body = input;
  request.timeout_seconds = timeout_seconds;
  request.env = {{"PATH", "/usr/bin:/bin"}, {"LANG", "C.UTF-8"}};
  CgiResult result = RunCgi(request);
  return {result.out, result.err, result.timed_out ? -2 : result.exit_status};
}

// xbtool ARGS... in dir, with input on standard input.
inline ToolRun Xbtool(const TempDir &dir, std::vector<std::string> args,
                      const std::string &input = "") {
  return RunProgram(BinPath("xbtool"), dir.path(), std::move(args), input);
}

// One of the python oracle scripts kept beside these tests.
inline ToolRun Python(const TempDir &dir, const std::string &script, std::vector<std::string> args,
                      const std::string &input = "") {
  args.insert(args.begin(), std::string(TALVO_TEST_DATA) + "/" + script);
  return RunProgram("/usr/bin/python3", dir.path(), std::move(args), input);
}

// Splits text into lines (without their newline characters).
inline std::vector<std::string> Lines(const std::string &text) {
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    lines.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return lines;
}

}  // namespace talvo::test
