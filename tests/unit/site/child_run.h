// Runs a piece of the site layer in a forked child, the way one CGI request
// runs: a given environment (nothing inherited), working directory and
// standard output, and an exit that ends only the child.
#pragma once

#include <functional>
#include <map>
#include <string>

struct ChildRun {
  std::string out;  // standard output
  int status;       // exit status; -1 when killed by a signal
};

ChildRun RunInChild(const std::function<void()>& body,
                    const std::map<std::string, std::string>& env = {},
                    const std::string& cwd = "");
