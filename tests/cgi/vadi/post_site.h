// The file-archive board fixture extended for the tests of storing,
// deleting and searching: new posts through the form as a browser sends
// them, raw bodies, and the stored records (of either table layout) and
// attached files read back.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "board_site.h"

namespace vadi_test {

// A field value that NewPost leaves out of the form.
inline const std::string kAbsent = "\x7f(absent)";

// An uploaded file part.
inline Part File(const std::string& name, const std::string& bytes, const std::string& filename) {
  return Part{name, bytes, filename, true};
}

// One record of a board table.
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

class PostSite : public BoardSite {
 public:
  // menu_lines are added to the menu file "pds"; program is the CGI
  // program's name without ".cgi".
  explicit PostSite(const std::string& menu_lines = "", const std::string& program = "vadi",
                    Layout layout = Layout::kFileArchive)
      : BoardSite(menu_lines, program, layout) {}

  // A new post (cmd 8) with the usual fields and the overrides given; a
  // field given as kAbsent is left out. Files follow the fields.
  CgiResult NewPost(const std::map<std::string, std::string>& fields,
                    const std::vector<Part>& files = {}, const std::string& cookie = "",
                    const std::map<std::string, std::string>& env = {}) const;
  // A POST of a ready body with its content type.
  CgiResult PostRaw(const std::string& body, const std::string& content_type) const;

  // Every record of the table in physical order; fields the layout lacks
  // stay empty.
  std::vector<StoredPost> Posts(const std::string& table = "vadidata.dbf") const;
  // Changes one character field of a record, as another program would.
  void SetField(long recno, const std::string& field, const std::string& value,
                const std::string& table = "vadidata.dbf") const;
  // The names in the board's file directory, sorted.
  std::vector<std::string> Files() const;
};

// The redirect page a store or delete ends with, to program's newest list.
bool IsListRedirect(const CgiResult& r, const std::string& program = "vadi");
// The alert of an error page, or "" when r is not one.
std::string AlertOf(const CgiResult& r);

}  // namespace vadi_test
