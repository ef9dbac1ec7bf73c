// The write fault library (tests/support/write_fault.c) on a shell's
// writes: what it counts and logs, and what each fault does to the n-th
// counted call. The store tests rely on it stopping exactly there.
#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

#include "cgi_runner.h"

namespace {

using talvo::test::CgiResult;
using talvo::test::TempDir;

std::string Contents(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Runs a shell script in a fresh directory with the library counting the
// files below its "d" directory.
struct ShellRun {
  TempDir root;
  CgiResult result;

  ShellRun(const std::string &script, std::map<std::string, std::string> fault) {
    std::filesystem::create_directory(root.path() + "/d");
    talvo::test::CgiRequest req;
    req.program = "/bin/sh";
    req.args = {"-c", script};
    req.cwd = root.path();
    req.env = std::move(fault);
    req.env["PATH"] = "/usr/bin:/bin";
    req.env["LD_PRELOAD"] = talvo::test::WriteFaultLibrary();
    req.env["WRITE_FAULT_DIR"] = root.path() + "/d";
    result = talvo::test::RunCgi(req);
  }
  std::string File(const std::string &name) const { return Contents(root.path() + "/" + name); }
};

TEST(WriteFault, LogsEveryCountedCallOfEachProcess) {
  TempDir logs;
  std::string log = logs.path() + "/log";
  ShellRun run("printf abc > d/f; printf d >> d/f; printf x > d/f; printf y > outside; "
               "mv d/f d/g; rm d/g",
               {{"WRITE_FAULT_LOG", log}});
  ASSERT_EQ(run.result.exit_status, 0) << run.result.err;
  std::string d = run.root.path() + "/d";
  // A new file's truncating open changes nothing and is not counted; mv and
  // rm are processes of their own, counting from 1.
  EXPECT_EQ(Contents(log), "1 write " + d + "/f -1 3\n"
                           "2 write " + d + "/f -1 1\n"
                           "3 open-trunc " + d + "/f -1 0\n"
                           "4 write " + d + "/f -1 1\n"
                           "1 rename " + d + "/g -1 0\n"
                           "1 unlink " + d + "/g -1 0\n");
}

TEST(WriteFault, ActsOnTheChosenCall) {
  struct Case {
    const char *what;
    const char *script;
    std::map<std::string, std::string> fault;
    const char *file;  // contents of d/f afterwards
    int signal;
  } cases[] = {
      {"fails the second write", "printf abc > d/f; printf d >> d/f",
       {{"WRITE_FAULT_AT", "2"}, {"WRITE_FAULT_DO", "ENOSPC"}}, "abc", 0},
      {"a short write is finished by the next one", "printf abcd > d/f",
       {{"WRITE_FAULT_AT", "1"}, {"WRITE_FAULT_DO", "short"}}, "abcd", 0},
      {"a short write on a full disk", "printf abcd > d/f",
       {{"WRITE_FAULT_AT", "1"}, {"WRITE_FAULT_DO", "short"}, {"WRITE_FAULT_STICKY", "1"}}, "ab", 0},
      {"the disk stays full", "printf abc > d/f; printf d >> d/f; printf e >> d/f",
       {{"WRITE_FAULT_AT", "2"}, {"WRITE_FAULT_DO", "EFBIG"}, {"WRITE_FAULT_STICKY", "1"}}, "abc", 0},
      {"a signal before the call", "printf abc > d/f",
       {{"WRITE_FAULT_AT", "1"}, {"WRITE_FAULT_DO", "SIGTERM"}}, "", SIGTERM},
      {"a kill before the call", "printf abc > d/f; printf d >> d/f",
       {{"WRITE_FAULT_AT", "2"}, {"WRITE_FAULT_DO", "SIGKILL"}}, "abc", SIGKILL},
      {"a pause before the call, which then runs", "printf abc > d/f; printf d >> d/f",
       {{"WRITE_FAULT_AT", "2"}, {"WRITE_FAULT_DO", "pause"}}, "abcd", 0},
  };
  for (const Case &c : cases) {
    ShellRun run(c.script, c.fault);
    EXPECT_EQ(run.File("d/f"), c.file) << c.what;
    EXPECT_EQ(run.result.signal, c.signal) << c.what;
  }
}

}  // namespace
