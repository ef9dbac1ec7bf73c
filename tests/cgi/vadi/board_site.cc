// The file-archive board fixture of the CGI-level tests.
#include "board_site.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <cstring>

#include "board_layout.h"
#include "dbctrl.h"

namespace vadi_test {

using talvo::test::BinPath;
using talvo::test::CgiRequest;
using talvo::test::TestBinPath;

namespace {

// Part values are not searched for this boundary.
constexpr char kBoundary[] = "----vadiTestBoundary7d";

// A program of bin/, or else a test-only build of one (test-bin/).
std::string ProgramPath(const std::string& program) {
  // Falls back to the test-bin path whether or not that file exists.
  std::string path = BinPath(program + ".cgi");
  return access(path.c_str(), X_OK) == 0 ? path : TestBinPath(program + ".cgi");
}

// Opens the board's table (creating it), for the duration of one call.
// Fields the layout lacks are passed over.
class Table {
 public:
  // A reply layout opens the reply-board table, any other layout the archive table. data_ stays
  // null when the open fails, and callers check it before use. The destructor's dbFinish ends the
  // session that dbSettings began.
  Table(const std::string& dir, Layout layout) {
    dbSettings(&cb);
    data_ = layout == Layout::kReply ? dbOpen(dir.c_str(), kBdTable, fld4bd, tag4bd)
                                     : dbOpen(dir.c_str(), kVadiTable, fld4vadi, tag4vadi);
  }
  ~Table() { dbFinish(); }
  DATA4* data() const { return data_; }
  void Set(const char* name, const std::string& value) const {
    if (FIELD4* field = Field(name)) f4assign(field, value.c_str());
  }
  void Set(const char* name, long value) const {
    if (FIELD4* field = Field(name)) f4assign_long(field, value);
  }

 private:
  // Fields are numbered from 1. A name the table lacks gives null, so Set does nothing and one
  // Post can fill either layout.
  FIELD4* Field(const char* name) const {
    for (int j = 1; j <= d4num_fields(data_); ++j) {
      if (std::strcmp(f4name(d4field_j(data_, j)), name) == 0) return d4field_j(data_, j);
    }
    return nullptr;
  }

  DATA4* data_;
};

}  // namespace

// The site root gets .maindir holding the root path, the Menu and Temp directories, and a Menu/pds
// entry. In that entry the caller's menu_lines come after DIRECTORY. Nothing here creates
// datadir_.
BoardSite::BoardSite(const std::string& menu_lines, const std::string& program, Layout layout)
    : program_(program), layout_(layout) {
  datadir_ = dir_.path() + "/pds";
  dir_.Write(".maindir", dir_.path() + "\n");
  mkdir((dir_.path() + "/Menu").c_str(), 0755);
  mkdir((dir_.path() + "/Temp").c_str(), 0755);
  const std::string cgi = layout == Layout::kReply ? "rebo" : "vadi";
  dir_.Write("Menu/pds", "CGI=" + cgi + "\nTITLE=PDS\nDIRECTORY=" + datadir_ + "\n" + menu_lines);
}

void BoardSite::SetProgram(CgiRequest* request) const {
  request->program = ProgramPath(program_);
  if (launcher_.empty()) return;
  // With a launcher {L, a, b}, the request runs L with arguments a, b and then the board program's
  // path.
  request->args.assign(launcher_.begin() + 1, launcher_.end());
  request->args.push_back(request->program);
  request->program = launcher_.front();
}

CgiResult BoardSite::Get(const std::string& query, const std::string& cookie,
                         const std::map<std::string, std::string>& env) const {
  CgiRequest req;
  SetProgram(&req);
  req.env = {{"REQUEST_METHOD", "GET"}, {"QUERY_STRING", query}, {"CONTENT_LENGTH", "0"}};
  if (!cookie.empty()) req.env["HTTP_COOKIE"] = cookie;
  // Caller entries are applied last, so they can replace any default, REQUEST_METHOD included.
  for (const auto& [name, value] : env) req.env[name] = value;
  req.cwd = dir_.path();
  req.timeout_seconds = 120;
  return talvo::test::RunCgi(req);
}

CgiResult BoardSite::Submit(const std::string& query, const std::vector<Part>& parts,
                          const std::string& cookie,
                          const std::map<std::string, std::string>& env) const {
  std::string body;
  // Each part opens with the boundary. A file part adds its filename and an octet-stream type, and
  // the body ends with the boundary followed by "--".
  for (const Part& part : parts) {
    body += std::string("--") + kBoundary + "\r\n";
    body += "Content-Disposition: form-data; name=\"" + part.name + "\"";
    if (part.is_file) body += "; filename=\"" + part.filename + "\"";
    body += "\r\n";
    if (part.is_file) body += "Content-Type: application/octet-stream\r\n";
    body += "\r\n" + part.value + "\r\n";
  }
  body += std::string("--") + kBoundary + "--\r\n";
  CgiRequest req;
  SetProgram(&req);
  req.env = {{"REQUEST_METHOD", "POST"},
             {"QUERY_STRING", query},
             {"CONTENT_TYPE", std::string("multipart/form-data; boundary=") + kBoundary},
             {"CONTENT_LENGTH", std::to_string(body.size())}};
  if (!cookie.empty()) req.env["HTTP_COOKIE"] = cookie;
  for (const auto& [name, value] : env) req.env[name] = value;
  req.body = body;
  req.cwd = dir_.path();
  req.timeout_seconds = 120;
  return talvo::test::RunCgi(req);
}

std::vector<long> BoardSite::Add(const std::vector<Post>& posts) const {
  Table table(datadir_, layout_);
  DATA4* data = table.data();
  std::vector<long> recs;
  // An unopened table gives an empty list.
  if (data == nullptr) return recs;
  for (const Post& p : posts) {
    long num = p.num;
    // A zero num takes the record count plus one at that moment, so three such posts on an empty
    // table get 1, 2 and 3.
    if (num == 0) num = d4reccount(data) + 1;
    d4append_start(data, 0);
    d4blank(data);
    table.Set("NUM", num);
    table.Set("USERID", p.userid);
    table.Set("NAME", p.name);
    table.Set("EMAIL", p.email);
    table.Set("PASS", p.pass);
    table.Set("DATE", p.date);
    table.Set("HTML", p.html);
    table.Set("TYPE", p.type);
    table.Set("VIEW", p.view);
    table.Set("DOWN", p.down);
    table.Set("LINE", 1);
    table.Set("FILENAME", p.filename);
    table.Set("FILESIZE", p.filesize);
    table.Set("HOMEPAGE", p.homepage);
    table.Set("TITLE", p.title);
    table.Set("FROM", p.from);
    // NOTE is assigned directly rather than through Set, so the table must have that field.
    f4memo_assign(d4field(data, "NOTE"), p.note.c_str());
    // The deletion mark is set before the append and stored with the record.
    if (p.deleted) d4delete(data);
    d4append(data);
    recs.push_back(d4recno(data));
  }
  return recs;
}

void BoardSite::AddPosts(int n) const {
  std::vector<Post> posts(static_cast<size_t>(n));
  for (int i = 0; i < n; ++i) {
    std::string& title = posts[static_cast<size_t>(i)].title;
    // Titles come out as "t1" to "tn".
    title = std::to_string(i + 1);
    title.insert(title.begin(), 't');
  }
  Add(posts);
}

// Gives an empty map when the table does not open or the record number is out of reach. Non-memo
// fields keep their full width with padding, which is why counters read like "    1". DELETED is
// added as "1" or "0".
std::map<std::string, std::string> BoardSite::Record(long rec) const {
  Table table(datadir_, layout_);
  DATA4* data = table.data();
  std::map<std::string, std::string> out;
  if (data == nullptr || d4go(data, rec) != 0) return out;
  for (int j = 1; j <= d4num_fields(data); ++j) {
    FIELD4* field = d4field_j(data, j);
    if (f4type(field) == 'M') {
      out[f4name(field)] = f4memo_str(field);
    } else {
      out[f4name(field)] = std::string(f4ptr(field), static_cast<size_t>(f4len(field)));
    }
  }
  out["DELETED"] = std::string(1, d4deleted(data) ? '1' : '0');
  return out;
}

long BoardSite::RecordCount() const {
  Table table(datadir_, layout_);
  // A table that does not open gives -1.
  return table.data() ? d4reccount(table.data()) : -1;
}

void BoardSite::WriteFile(const std::string& relative, const std::string& contents) const {
  // Each parent is made in turn: for "pds/File/00kept.txt", first root/pds, then root/pds/File.
  // mkdir failures, such as a directory that already exists, are ignored.
  for (size_t slash = relative.find('/'); slash != std::string::npos;
       slash = relative.find('/', slash + 1))
    mkdir((dir_.path() + '/').append(relative, 0, slash).c_str(), 0755);
  dir_.Write(relative, contents);
}

bool BoardSite::Exists(const std::string& relative) const {
  struct stat st;
  // lstat does not follow a final link, so a dangling link still counts as present.
  return lstat((dir_.path() + "/" + relative).c_str(), &st) == 0;
}

bool Has(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

std::string FixBanner(std::string page) {
  // "/adv" and a page letter, then "0" and the random digit.
  for (size_t at = page.find("/adv"); at != std::string::npos; at = page.find("/adv", at + 1)) {
    // The digit sits six characters after "/adv" and is zeroed only when the character before it
    // is '0'. For example, "/advx07" becomes "/advx00".
    size_t digit = at + 6;
    if (digit < page.size() && page[digit - 1] == '0' && std::isdigit(static_cast<unsigned char>(page[digit])))
      page[digit] = '0';
  }
  return page;
}

}  // namespace vadi_test
