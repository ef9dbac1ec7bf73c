// A chat area for CGI-level tests: a main directory with the menu "chat",
// its room directory, requests to the three chat programs, and participants
// set up directly in the room files (with readers standing in for views).
#pragma once

#include <ctime>
#include <future>
#include <map>
#include <memory>
#include <string>

#include "cgi_runner.h"
#include "chat_files.h"

namespace chat_test {

using talvo::test::CgiResult;

class ChatSite {
 public:
  // menu_lines are added to the menu file "chat".
  explicit ChatSite(const std::string& menu_lines = "");
  ~ChatSite();
  ChatSite(const ChatSite&) = delete;
  ChatSite& operator=(const ChatSite&) = delete;

  const std::string& root() const { return dir_.path(); }
  const std::string& chatdir() const { return chatdir_; }
  talvo::test::TempDir& tmp() { return dir_; }

  // A GET request with the query string; cookie is the Cookie header.
  CgiResult Get(const std::string& program, const std::string& query,
                const std::string& cookie = "",
                const std::map<std::string, std::string>& env = {}) const;
  // The same, running in the background (for the streaming view).
  std::future<CgiResult> Start(const std::string& program, const std::string& query,
                               const std::string& cookie = "") const;
  // A variable added to the environment of every request (such as TZ).
  void SetEnv(const std::string& name, const std::string& value) { env_[name] = value; }

  // A web participant of room n whose last activity was `age` seconds ago,
  // with his pipe and his secret made; with a reader when `view` is set.
  // The room may hold more than it could take through a join.
  void AddWebUser(int n, const std::string& id, long age, bool view = true);
  // The Cookie header that a participant's browser sends: his secret.
  std::string KeyCookie(int n, const std::string& id) const;
  // The participant's key file, relative to the root.
  static std::string KeyFile(int n, const std::string& id);
  // A terminal participant whose device is a plain file; returns its path.
  std::string AddTerminalUser(int n, const std::string& id);
  void AddRoom(int n, const RoomHeader& header);

  // Everything that arrived in a participant's pipe so far.
  std::string Take(int n, const std::string& id);
  std::string Read(const std::string& relative) const { return dir_.Read(relative); }
  bool Exists(const std::string& path) const;

 private:
  talvo::test::TempDir dir_;
  std::string chatdir_;
  std::map<std::string, std::string> env_;
  std::map<std::string, int> readers_;  // pipe path -> reading descriptor
};

// Waits until some process reads the pipe (a view has opened it).
bool WaitForReader(const std::string& pipe);
// Waits until whatever was written into the pipe has been read out of it.
bool WaitUntilRead(const std::string& pipe);
// The pid of the running program `name` whose working directory is cwd, or 0.
int FindProcess(const std::string& name, const std::string& cwd);
// The pid of the program found by FindProcess, waited for up to ten seconds.
int WaitForProcess(const std::string& name, const std::string& cwd);
// Waits until the process is asleep in a pause of its own (a poll on no
// descriptors, the way a view waits for a missing pipe).
bool WaitForPause(int pid);
// The secret that a Set-Cookie header of the response hands over, as the
// browser sends it back ("name=value"), or "".
std::string HandedCookie(const std::string& response);

}  // namespace chat_test
