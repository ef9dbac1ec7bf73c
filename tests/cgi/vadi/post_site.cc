// The file-archive board fixture of the store, delete and search tests.
#include "post_site.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstring>

#include "d4all.h"

namespace vadi_test {

using talvo::test::BinPath;
using talvo::test::CgiRequest;

namespace {

// Builds the string from the field's whole stored width and then strips trailing blanks, because
// character fields are padded with spaces. A ten-wide field holding "Kim" comes back as "Kim",
// while leading spaces are kept.
std::string Text(FIELD4* field) {
  std::string text(f4ptr(field), static_cast<size_t>(f4len(field)));
  while (!text.empty() && text.back() == ' ') text.pop_back();
  return text;
}

}  // namespace

std::string MemberCookie(const std::string& id, int level, const std::string& name,
                         const std::string& email) {
  return "UID=" + id + "; UNAME=" + name + "; UEMAIL=" + email +
         "; ULEVEL=" + std::to_string(level);
}

CgiResult PostSite::NewPost(const std::map<std::string, std::string>& fields,
                            const std::vector<Part>& files, const std::string& cookie,
                            const std::map<std::string, std::string>& env) const {
  // Defaults make a guest's new post (cmd 8, code 0) with name, password, e-mail, title and body,
  // so a test names only the fields it cares about.
  std::map<std::string, std::string> all = {{"menu", "pds"},
                                            {"cmd", "8"},
                                            {"code", "0"},
                                            {"num", "0"},
                                            {"uname", "Writer"},
                                            {"pass", "pw"},
                                            {"email", "writer@example.com"},
                                            {"title", "A title"},
                                            {"doc", "A body"}};
  // An override replaces the default of the same name or adds a field the defaults lack.
  for (const auto& [name, value] : fields) all[name] = value;
  std::vector<Part> parts;
  // Parts follow the map's key order, which is alphabetical rather than the order given. A value
  // equal to kAbsent drops that field entirely instead of sending it empty.
  for (const auto& [name, value] : all) {
    if (value != kAbsent) parts.push_back({name, value, "", false});
  }
  // Uploaded files always come after every text field.
  parts.insert(parts.end(), files.begin(), files.end());
  // Entries in env replace or extend these two variables, which is how tests add REMOTE_HOST or
  // the Origin and Sec-Fetch-Site headers.
  std::map<std::string, std::string> request_env = {{"SERVER_NAME", "board.example"},
                                                    {"SCRIPT_NAME", "/cgi-bin/vadi.cgi"}};
  for (const auto& [name, value] : env) request_env[name] = value;
  return Submit("", parts, cookie, request_env);
}

// Unlike NewPost, this sends no cookie and no SERVER_NAME or SCRIPT_NAME. CONTENT_LENGTH is the
// body's byte count, so a multi-byte body is measured in bytes, not characters.
CgiResult PostSite::PostRaw(const std::string& body, const std::string& content_type) const {
  CgiRequest req;
  req.program = BinPath(program() + ".cgi");
  req.env = {{"REQUEST_METHOD", "POST"},
             {"CONTENT_TYPE", content_type},
             {"CONTENT_LENGTH", std::to_string(body.size())}};
  req.body = body;
  req.cwd = root();
  return talvo::test::RunCgi(req);
}

// Each call opens its own session on the table file, so it reads exactly what the CGI process left
// on disk. A table that cannot be opened yields an empty vector.
std::vector<StoredPost> PostSite::Posts(const std::string& table) const {
  std::vector<StoredPost> posts;
  CODE4 c4;
  d4init(&c4);
  // auto_open off keeps the index files closed, and open_error off makes a missing table return
  // null, which the check below handles.
  c4.auto_open = 0;
  c4.open_error = 0;
  DATA4* data = d4open(&c4, (datadir() + "/" + table).c_str());
  if (data == nullptr) {
    // The session is released on the failure path too.
    d4init_undo(&c4);
    return posts;
  }
  // With this off, d4field returns null for a field the layout lacks. The lambdas then give "" or
  // 0, so one reader serves both table layouts.
  c4.field_name_error = 0;
  auto f = [data](const char* name) { return d4field(data, name); };
  auto text = [&f](const char* name) { return f(name) ? Text(f(name)) : std::string(); };
  auto number = [&f](const char* name) { return f(name) ? f4long(f(name)) : 0L; };
  // No tag is selected, so records come in physical order. Deleted records are included and only
  // flagged. The loop ends at the first nonzero return, at end of file.
  for (int rc = d4top(data); rc == 0; rc = d4skip(data, 1)) {
    StoredPost p;
    p.recno = d4recno(data);
    p.deleted = d4deleted(data) != 0;
    p.num = number("NUM");
    p.userid = text("USERID");
    p.name = text("NAME");
    p.email = text("EMAIL");
    p.homepage = text("HOMEPAGE");
    p.pass = text("PASS");
    p.date = text("DATE");
    p.title = text("TITLE");
    p.from = text("FROM");
    p.filename = text("FILENAME");
    p.html = number("HTML");
    p.type = number("TYPE");
    p.view = number("VIEW");
    p.down = number("DOWN");
    p.line = number("LINE");
    p.filesize = number("FILESIZE");
    const char* note = f4memo_str(f("NOTE"));
    // A null memo pointer becomes "".
    p.note = note ? note : "";
    posts.push_back(p);
  }
  // Close before undo, the same order as in SetField.
  d4close_all(&c4);
  d4init_undo(&c4);
  return posts;
}

// Uses a separate session, the way another program would write. Nothing happens when the table
// does not open or d4go cannot reach recno. Closing the data file writes the changed record back.
void PostSite::SetField(long recno, const std::string& field, const std::string& value,
                        const std::string& table) const {
  CODE4 c4;
  d4init(&c4);
  DATA4* data = d4open(&c4, (datadir() + "/" + table).c_str());
  if (data != nullptr && d4go(data, recno) == 0)
    f4assign(d4field(data, field.c_str()), value.c_str());
  d4close_all(&c4);
  d4init_undo(&c4);
}

// A missing File directory gives an empty list. Sorting makes the result independent of readdir's
// order, and "." and ".." are skipped.
std::vector<std::string> PostSite::Files() const {
  std::vector<std::string> names;
  if (DIR* dir = opendir((datadir() + "/File").c_str())) {
    while (const dirent* e = readdir(dir)) {
      if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0)
        names.push_back(e->d_name);
    }
    closedir(dir);
  }
  std::sort(names.begin(), names.end());
  return names;
}

// True only for exit status 0 together with the exact refresh tag, including its quote marks,
// pointing to the list at cmd=1&move=21 of the named program.
bool IsListRedirect(const CgiResult& r, const std::string& program) {
  return r.exit_status == 0 &&
         r.out.find("<meta http-equiv='refresh' content=\"0; url='" + program +
                    ".cgi?menu=pds&cmd=1&move=21'\">") != std::string::npos;
}

// Needs exit status 1 and the indented alert call. The text runs up to the next `");` and newline.
// If that closing is absent, find returns npos and substr takes the rest of the output. For
// example, `  alert("X");` followed by a newline yields "X".
std::string AlertOf(const CgiResult& r) {
  const std::string open = "  alert(\"";
  size_t start = r.out.find(open);
  if (r.exit_status != 1 || start == std::string::npos) return "";
  start += open.size();
  return r.out.substr(start, r.out.find("\");\n", start) - start);
}

}  // namespace vadi_test
