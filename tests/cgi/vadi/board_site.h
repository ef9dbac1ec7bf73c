// A board for CGI-level tests: a main directory with the menu "pds" (CGI
// "vadi" on the file-archive layout, "rebo" on the reply layout that the
// reply and gallery boards share), its data directory and "Temp/", requests
// to the board's program (GET, or a multipart POST with files), and posts
// stored straight into the board's table through the engine, with chosen
// dates and counters.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "cgi_runner.h"

namespace vadi_test {

using talvo::test::CgiResult;

// One post as stored; fields left empty are stored blank.
struct Post {
  int num = 0;  // 0: the next thread number
  std::string userid = "GUEST";
  std::string name = "Kim";
  std::string email;
  std::string pass;
  std::string date = "20260102030405";
  int html = 0;
  int type = 0;
  int view = 0;
  int down = 0;
  std::string filename;  // file-archive layout
  int filesize = 0;      // file-archive layout
  std::string homepage;  // reply layout
  std::string title = "title";
  std::string from;
  std::string note;
  bool deleted = false;
};

// One part of a multipart body: a field, or a file when filename is set.
struct Part {
  std::string name;
  std::string value;
  std::string filename;
  bool is_file = false;
};

// The table layout of the board, and with it the CGI name its menu declares.
enum class Layout { kFileArchive, kReply };

class BoardSite {
 public:
  // menu_lines are added to the menu file "pds"; program is the CGI
  // program's name without ".cgi".
  explicit BoardSite(const std::string& menu_lines = "", const std::string& program = "vadi",
                     Layout layout = Layout::kFileArchive);

  // The program later requests go to (the gallery board shows the reply
  // board's menu and data).
  void set_program(const std::string& program) { program_ = program; }
  const std::string& program() const { return program_; }
  // A program that later requests run through, with its arguments, the
  // board's program following them (such as prlimit with a limit); empty
  // runs the board's program itself.
  void set_launcher(const std::vector<std::string>& launcher) { launcher_ = launcher; }

  const std::string& root() const { return dir_.path(); }
  const std::string& datadir() const { return datadir_; }

  // A GET request with the query string; cookie is the Cookie header.
  CgiResult Get(const std::string& query, const std::string& cookie = "",
                const std::map<std::string, std::string>& env = {}) const;
  // A multipart POST of the parts (with the query string).
  CgiResult Submit(const std::string& query, const std::vector<Part>& parts,
                 const std::string& cookie = "",
                 const std::map<std::string, std::string>& env = {}) const;

  // Appends posts to the table (creating it); returns their record numbers.
  std::vector<long> Add(const std::vector<Post>& posts) const;
  // n posts titled "t1" ... "tn", one thread each.
  void AddPosts(int n) const;
  // The stored record rec as field name -> text (blanks kept), plus
  // "DELETED" -> "1"/"0" and "NOTE" -> the memo.
  std::map<std::string, std::string> Record(long rec) const;
  long RecordCount() const;

  void WriteFile(const std::string& relative, const std::string& contents) const;
  std::string ReadFile(const std::string& relative) const { return dir_.Read(relative); }
  bool Exists(const std::string& relative) const;

 private:
  // The request's program and arguments: the board's program, or the
  // launcher with it.
  void SetProgram(talvo::test::CgiRequest* request) const;

  talvo::test::TempDir dir_;
  std::string datadir_;
  std::string program_;
  std::vector<std::string> launcher_;
  Layout layout_;
};

bool Has(const std::string& text, const std::string& part);

// The product's comment block that every board page carries.
inline constexpr char kBrand[] = R"brand(<!--
  ==========================================================
   Talvo web community suite
   boards, gallery, member page and chat rooms for the site
  ----------------------------------------------------------
   file-archive board : vadi      reply board  : rebo
   gallery board      : galo      member page  : selfo
   chat rooms         : chat, murmo, vistel, portin
   all pages are sent in the EUC-KR character set
  ==========================================================
-->
)brand";

// The page with the random banner digit of "adv<letter>0<digit>" set to 0.
std::string FixBanner(std::string page);

}  // namespace vadi_test
