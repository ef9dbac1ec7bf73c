// The member fixture of the CGI-level tests.
#include "member_site.h"

#include <sys/stat.h>

#include <stdexcept>

namespace member_test {

using talvo::test::BinPath;
using talvo::test::CgiRequest;
using talvo::test::Lines;

namespace {

// Built from TALVO_SOURCE_DIR at compile time; Python() prepends it to the script name.
constexpr char kOracleDir[] = TALVO_SOURCE_DIR "/tests/cgi/xbtool/";

// A NUL-padded text of size bytes.
std::string Padded(const std::string& text, size_t size) {
  // Cut first, then NUL-fill: "kim" at 9 gives kim plus six NULs, and "abcdefghij" at 9 gives
  // "abcdefghi". Each old record is therefore 9+15+17+43+4 = 88 bytes.
  std::string out = text.substr(0, size);
  out.resize(size, '\0');
  return out;
}

// Always yields at least one value: "a\t\tb" gives {"a","","b"}, and a trailing tab adds a final
// "".
std::vector<std::string> SplitTabs(const std::string& line) {
  std::vector<std::string> values;
  size_t start = 0;
  for (;;) {
    size_t tab = line.find('\t', start);
    // With npos as the length, substr takes the rest of the line.
    values.push_back(line.substr(start, tab == std::string::npos ? tab : tab - start));
    if (tab == std::string::npos) return values;
    start = tab + 1;
  }
}

// \n, \t and \r become control characters; any other escaped character stands for itself, so "\\"
// gives one backslash. A lone trailing backslash is kept.
std::string Unescape(const std::string& text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\\' && i + 1 < text.size()) {
      char next = text[++i];
      out += next == 'n' ? '\n' : next == 't' ? '\t' : next == 'r' ? '\r' : next;
    } else {
      out += text[i];
    }
  }
  return out;
}

}  // namespace

MemberSite::MemberSite() {
  // The .maindir file holds the directory's own path. Menu is where AddMenu writes.
  dir_.Write(".maindir", dir_.path() + "\n");
  mkdir((dir_.path() + "/Menu").c_str(), 0755);
}

bool MemberSite::Exists(const std::string& relative) const {
  struct stat st;
  // lstat means a directory or a dangling symlink also counts as existing.
  return lstat(Path(relative).c_str(), &st) == 0;
}

void MemberSite::WriteOldMembers(const std::vector<OldMember>& members) const {
  std::string file;
  for (const OldMember& m : members) {
    // Converting to unsigned keeps the shifts defined for negative levels: -1 becomes 0xFFFFFFFF.
    uint32_t level = static_cast<uint32_t>(m.level);
    file += Padded(m.userid, 9) + Padded(m.passwd, 15) + Padded(m.name, 17) +
            Padded(m.email, 43);
    // Big-endian, most significant byte first: 9 gives 00 00 00 09 and 12 gives 00 00 00 0C.
    for (int shift = 24; shift >= 0; shift -= 8) file += static_cast<char>(level >> shift);
  }
  dir_.Write(".user", file);
}

void MemberSite::AddMenu(const std::string& name, const std::string& lines) const {
  dir_.Write("Menu/" + name, lines);
}

std::string MemberSite::AddDir(const std::string& name) const {
  // mkdir's result is ignored, so an existing directory is accepted and its path returned.
  mkdir(Path(name).c_str(), 0755);
  return Path(name);
}

CgiResult MemberSite::Patch(const std::string& cookie,
                            const std::map<std::string, std::string>& env) const {
  CgiRequest req;
  req.program = patch_.empty() ? BinPath("talvoPatch09.cgi") : patch_;
  req.env = {{"REQUEST_METHOD", "GET"}, {"QUERY_STRING", ""}, {"CONTENT_LENGTH", "0"}};
  // An empty cookie leaves HTTP_COOKIE unset rather than set to "".
  if (!cookie.empty()) req.env["HTTP_COOKIE"] = cookie;
  // insert never overwrites, so env can add variables but cannot replace the method, query, length
  // or a given cookie.
  req.env.insert(env.begin(), env.end());
  req.cwd = root();
  req.timeout_seconds = 120;
  return talvo::test::RunCgi(req);
}

CgiResult MemberSite::Selfo(const std::string& cookie, const std::string& query,
                            const std::string& body,
                            const std::map<std::string, std::string>& env) const {
  CgiRequest req;
  req.program = selfo_.empty() ? BinPath("selfo.cgi") : selfo_;
  req.env = {{"REQUEST_METHOD", body.empty() ? "GET" : "POST"},
             {"QUERY_STRING", query},
             {"CONTENT_LENGTH", std::to_string(body.size())}};
  if (!body.empty()) req.env["CONTENT_TYPE"] = "application/x-www-form-urlencoded";
  if (!cookie.empty()) req.env["HTTP_COOKIE"] = cookie;
  req.env.insert(env.begin(), env.end());
  req.body = body;
  req.cwd = root();
  req.timeout_seconds = 30;
  return talvo::test::RunCgi(req);
}

ToolRun MemberSite::Xbtool(std::vector<std::string> args, const std::string& input) const {
  return talvo::test::RunProgram(BinPath("xbtool"), root(), std::move(args), input);
}

ToolRun MemberSite::Python(const std::string& script, std::vector<std::string> args,
                           const std::string& input) const {
  // The script path becomes python3's first argument. It runs in root, so relative table paths
  // resolve there.
  args.insert(args.begin(), kOracleDir + script);
  return talvo::test::RunProgram("/usr/bin/python3", root(), std::move(args), input);
}

std::vector<Record> MemberSite::Records(const std::string& table) const {
  // info lists the fields in order on lines starting "field". In each dump line, column two is the
  // deletion mark and the values start at column three; names and values are paired by position.
  ToolRun info = Xbtool({"info", table});
  ToolRun dump = Xbtool({"dump", table});
  if (info.status != 0 || dump.status != 0)
    throw std::runtime_error("xbtool cannot read " + table + ": " + info.err + dump.err);
  std::vector<std::string> names;
  for (const std::string& line : Lines(info.out)) {
    std::vector<std::string> parts = SplitTabs(line);
    if (parts[0] == "field") names.push_back(parts[1]);
  }
  std::vector<Record> records;
  for (const std::string& line : Lines(dump.out)) {
    std::vector<std::string> values = SplitTabs(line);
    Record record;
    record["deleted"] = values[1];
    // Stops at the shorter list. A missing value leaves its field out of the record, so at() on it
    // throws.
    for (size_t i = 0; i < names.size() && i + 2 < values.size(); ++i)
      record[names[i]] = Unescape(values[i + 2]);
    records.push_back(record);
  }
  return records;
}

void MemberSite::MakeMemberTable(const std::vector<OldMember>& members) const {
  WriteOldMembers(members);
  CgiResult r = Patch();
  // The patch exits with status 1 even on success, so success is judged by status 1 together with
  // a made usermain.dbf.
  if (r.exit_status != 1 || !Exists("usermain.dbf"))
    throw std::runtime_error("the patch made no member table: " + r.out + r.err);
}

// Takes the text up to the next closing quote without unescaping. If there is no closing quote,
// substr takes the rest of the output.
std::string Alert(const CgiResult& result) {
  const std::string start = "alert(\"";
  size_t at = result.out.find(start);
  if (at == std::string::npos) return "";
  at += start.size();
  return result.out.substr(at, result.out.find("\");", at) - at);
}

std::string Url(const std::string& text) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : text) {
    // Only ASCII letters and digits pass; "@" gives %40, space %20, and byte 0xB1 gives %B1.
    if (std::isalnum(c) && c < 128) {
      out += static_cast<char>(c);
    } else {
      out += '%';
      // High nibble first, then low: 0xB1 gives 'B' then '1'.
      out += kHex[c >> 4];
      out += kHex[c & 15];
    }
  }
  return out;
}

std::string Trimmed(const std::string& text) {
  // Only spaces are removed, not tabs or NULs; an all-blank text gives "".
  size_t end = text.find_last_not_of(' ');
  return end == std::string::npos ? "" : text.substr(0, end + 1);
}

}  // namespace member_test
