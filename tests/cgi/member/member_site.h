// A main directory for the member and patch programs: the old member file
// ".user", menu files and board directories, requests to selfo.cgi and
// talvoPatch09.cgi, and the tables read back through xbtool and the python
// readers.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "cgi_runner.h"
#include "xbtool_run.h"

namespace member_test {

using talvo::test::CgiResult;
using talvo::test::ToolRun;

// One record of the old member file, as the old member system wrote it.
struct OldMember {
  std::string userid;  // at most 8 bytes
  std::string passwd;  // at most 14
  std::string name;    // at most 16
  std::string email;   // at most 42
  int32_t level;
};

// A record as xbtool dumps it: field name -> stored text ("" for an empty
// memo); "*" under the key "deleted" when it is marked deleted.
using Record = std::map<std::string, std::string>;

class MemberSite {
 public:
  MemberSite();

  const std::string& root() const { return dir_.path(); }
  std::string Path(const std::string& relative) const { return root() + "/" + relative; }
  std::string Read(const std::string& relative) const { return dir_.Read(relative); }
  void Write(const std::string& relative, const std::string& contents) const {
    dir_.Write(relative, contents);
  }
  bool Exists(const std::string& relative) const;

  void WriteOldMembers(const std::vector<OldMember>& members) const;
  // A menu file "Menu/<name>" with the given lines.
  void AddMenu(const std::string& name, const std::string& lines) const;
  // A board directory "<name>" beside the menus.
  std::string AddDir(const std::string& name) const;

  // talvoPatch09.cgi, with env added to the request's environment.
  CgiResult Patch(const std::string& cookie = "ULEVEL=9",
                  const std::map<std::string, std::string>& env = {}) const;
  // The program Patch runs: bin/talvoPatch09.cgi unless set (a test-only build).
  void set_patch(const std::string& program) { patch_ = program; }
  // selfo.cgi: a GET with the query, or a form POST when body is given;
  // env is added to the request's environment.
  CgiResult Selfo(const std::string& cookie, const std::string& query,
                  const std::string& body = "",
                  const std::map<std::string, std::string>& env = {}) const;
  // The program Selfo runs: bin/selfo.cgi unless set (a test-only build).
  void set_selfo(const std::string& program) { selfo_ = program; }

  ToolRun Xbtool(std::vector<std::string> args, const std::string& input = "") const;
  // The python oracles of the xBase tests, run in this directory.
  ToolRun Python(const std::string& script, std::vector<std::string> args,
                 const std::string& input = "") const;
  std::vector<Record> Records(const std::string& table) const;

  // The member table made by the patch from members (with no boards).
  void MakeMemberTable(const std::vector<OldMember>& members) const;

 private:
  talvo::test::TempDir dir_;
  std::string selfo_;
  std::string patch_;
};

// The message of an alert-and-back page, or "" when the page is none.
std::string Alert(const CgiResult& result);
// URL-encodes every byte but letters and digits.
std::string Url(const std::string& text);
// The text with trailing blanks removed.
std::string Trimmed(const std::string& text);

}  // namespace member_test
