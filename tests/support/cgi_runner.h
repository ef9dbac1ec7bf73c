// Runs a built CGI program as a child process, the way a web server does:
// a given environment (nothing inherited), a given body on standard input and
// a given working directory; collects standard output, standard error and
// the exit status. Every CGI-level test goes through RunCgi.
#pragma once

#include <map>
#include <string>
#include <vector>

namespace talvo::test {

struct CgiRequest {
  std::string program;                      // path of the executable
  std::map<std::string, std::string> env;   // the whole environment
  std::string body;                         // standard input
  std::string cwd;                          // working directory ("" = current)
  int timeout_seconds = 60;                 // the child is killed after this
  std::vector<std::string> args;            // arguments after the program name
};

struct CgiResult {
  std::string out;       // standard output
  std::string err;       // standard error
  int exit_status = -1;  // exit code, or -1 when killed by a signal
  int signal = 0;        // the terminating signal, if any
  bool timed_out = false;
  // The child's peak resident memory (wait4). It counts the child from the
  // fork on, so it is never below what the test process held then; measure
  // a program's own memory through a small runner (tests/cgi/request-memory).
  long peak_rss_kb = 0;
};

CgiResult RunCgi(const CgiRequest& request);

// Path of a program in the build's bin/ directory.
std::string BinPath(const std::string& name);

// Path of a test-only build of a program (other installation settings, such
// as a mail program that records messages). They live apart from bin/ so
// that no laid-out site ever serves them.
std::string TestBinPath(const std::string& name);

// Path of the write fault library (write_fault.c), to name in LD_PRELOAD.
// It works only in dynamically linked programs (see DYNAMIC in
// talvo_cgi_program).
std::string WriteFaultLibrary();

// A fresh empty directory under the system temporary directory, removed
// with its contents when the object goes away.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::string& path() const { return path_; }
  // Writes a file below the directory (parents must exist) and returns its path.
  std::string Write(const std::string& relative, const std::string& contents) const;
  std::string Read(const std::string& relative) const;

 private:
  std::string path_;
};

}  // namespace talvo::test
