// A file-archive board for the CGI-level tests of storing, deleting and
// searching: a main directory with the menu "pds" (CGI=vadi) and a "Temp"
// directory for search indexes, multipart form posts as a browser sends
// them, and the stored records read back through the engine.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "cgi_runner.h"

namespace vadi_test {

using talvo::test::CgiResult;

// One part of a multipart form; a part with a file name is an upload.
struct Part {
  std::string name;
  std::string value;
  std::string filename;
};

// A field value that NewPost leaves out of the form.
inline const std::string kAbsent = "\x7f(absent)";

// A multipart body with the boundary given.
std::string Multipart(const std::vector<Part>& parts, const std::string& boundary);

// One record of the board's table.
struct StoredPost {
  long recno = 0;
  bool deleted = false;
  long num = 0;
  std::string userid, name, email, homepage, pass, date, title, from, filename, note;
  int html = 0, type = 0, view = 0, down = 0, line = 0;
  long filesize = 0;
};

// Cookies of a member with the given id and level.
std::string MemberCookie(const std::string& id, int level, const std::string& name = "Member",
                         const std::string& email = "member@example.com");

class PostSite {
 public:
  // menu_lines are added to the menu file "pds".
  explicit PostSite(const std::string& menu_lines = "");

  const std::string& root() const { return dir_.path(); }
  std::string datadir() const { return dir_.path() + "/pds"; }
  talvo::test::TempDir& tmp() { return dir_; }

  // The program to run, "vadi.cgi" unless changed.
  void set_program(const std::string& name) { program_ = name; }

  CgiResult Get(const std::string& query, const std::string& cookie = "") const;
  // A multipart POST of the parts (menu "pds" is not added).
  CgiResult Post(const std::vector<Part>& parts, const std::string& cookie = "",
                 const std::map<std::string, std::string>& env = {}) const;
  // A POST of a ready body with its content type.
  CgiResult PostRaw(const std::string& body, const std::string& content_type,
                    const std::string& cookie = "") const;

  // A new post (cmd 8) with the usual fields and the overrides given; a
  // field given as kAbsent is left out.
  CgiResult NewPost(const std::map<std::string, std::string>& fields,
                    const std::vector<Part>& files = {}, const std::string& cookie = "",
                    const std::map<std::string, std::string>& env = {}) const;

  // Every record of the table in physical order; fields the layout lacks
  // stay empty.
  std::vector<StoredPost> Posts(const std::string& table = "vadidata.dbf") const;
  // Changes one character field of a record, as another program would.
  void SetField(long recno, const std::string& field, const std::string& value,
                const std::string& table = "vadidata.dbf") const;
  // The names in the board's file directory.
  std::vector<std::string> Files() const;

 private:
  talvo::test::TempDir dir_;
  std::string program_ = "vadi.cgi";
};

// The redirect page a store or delete ends with.
bool IsListRedirect(const CgiResult& r);
// The alert of an error page, or "" when r is not one.
std::string AlertOf(const CgiResult& r);

}  // namespace vadi_test
