// talvoPatch09.cgi: who may run it, the import of the old member file, and
// the rebuild of reply-layout board tables (older layouts written by
// python3-dbf, a second run, deleted posts, other menus, a damaged table and
// a locked one), checked with xbtool and the python readers.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <future>
#include <string>
#include <vector>

#include "member_site.h"

namespace member_test {
namespace {

// Success shows this alert with exit status 1, the same status as a refusal, so ExpectDone checks
// both.
constexpr char kDone[] = "Talvo의 패치가 모두 끝났습니다";

// The reply-board layout of an older release: no HOMEPAGE, HTML, TYPE or
// LINE, and a wider title.
const std::vector<std::string> kOlderLayout = {
    "NUM:N:4",  "USERID:C:8",  "NAME:C:16",  "EMAIL:C:40", "PASS:C:8",
    "DATE:C:14", "VIEW:N:5",   "TITLE:C:80", "FROM:C:30",  "NOTE:M:10"};

// Each field line of xbtool info after the rebuild: name, type, length, decimals. They are joined
// and searched as one contiguous block, so both order and adjacency are checked. TITLE is now 60
// wide, down from 80.
const char* const kCurrentFields[] = {
    "field\tNUM\tN\t4\t0",     "field\tUSERID\tC\t8\t0", "field\tNAME\tC\t16\t0",
    "field\tEMAIL\tC\t40\t0",  "field\tHOMEPAGE\tC\t40\t0", "field\tPASS\tC\t8\t0",
    "field\tDATE\tC\t14\t0",   "field\tHTML\tN\t1\t0",   "field\tTYPE\tN\t1\t0",
    "field\tVIEW\tN\t5\t0",    "field\tLINE\tN\t4\t0",   "field\tTITLE\tC\t60\t0",
    "field\tFROM\tC\t30\t0",   "field\tNOTE\tM\t10\t0"};

bool Has(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

// Each test gets a fresh main directory and has no member table until a patch run makes one.
class PatchTest : public ::testing::Test {
 protected:
  // A board table of the older layout in directory dir, written by
  // python3-dbf from tab-separated rows (escapes as xbtool import takes them).
  void WriteOldBoard(const std::string& dir, const std::string& rows) {
    site_.AddDir(dir);
    // The table path, a number passed through unexplained, then the NAME:TYPE:LENGTH specs. The
    // rows go to the script on standard input.
    std::vector<std::string> args = {dir + "/bddata.dbf", "64"};
    args.insert(args.end(), kOlderLayout.begin(), kOlderLayout.end());
    ToolRun run = site_.Python("oracle_write.py", args, rows);
    // A failing ASSERT in a void helper returns only from the helper; the calling test goes on.
    ASSERT_EQ(run.status, 0) << run.err;
  }
  // The three files of a table, to tell whether anything changed.
  std::string TableBytes(const std::string& base) const {
    // A missing file is recorded as "(none)", so a file appearing or vanishing also changes the
    // snapshot.
    std::string bytes;
    for (const char* ext : {".dbf", ".fpt", ".cdx"})
      bytes += site_.Exists(base + ext) ? site_.Read(base + ext) : "(none)";
    return bytes;
  }
  void ExpectDone(const CgiResult& r) const {
    EXPECT_EQ(r.exit_status, 1) << r.out << r.err;
    EXPECT_EQ(Alert(r), kDone) << r.out << r.err;
  }
  void ExpectChecked(const std::string& table) const {
    // The check must succeed and print exactly "ok\n", nothing more.
    ToolRun check = site_.Xbtool({"check", table});
    EXPECT_EQ(check.status, 0) << table << check.out << check.err;
    EXPECT_EQ(check.out, "ok\n") << table;
  }
  // temp.dbf, temp.fpt and temp.cdx are the rebuild's work files, and none may remain in the board
  // directory.
  void ExpectNoWorkFiles(const std::string& dir) const {
    for (const char* ext : {".dbf", ".fpt", ".cdx"})
      EXPECT_FALSE(site_.Exists(dir + "/temp" + ext)) << dir << ext;
  }

  MemberSite site_;
};

TEST_F(PatchTest, OnlyAdministratorsMayRunIt) {
  site_.WriteOldMembers({{"kim", "", "Kim", "", 9}});
  site_.AddMenu("free", "CGI=rebo\n");
  WriteOldBoard("free", "1\tkim\tKim\t\t\t20010101000000\t0\tT\t\tbody\n");
  const std::string board = TableBytes("free/bddata");
  // None, 7, 3, a non-number and 10 are all refused, while 8 below and the default 9 succeed. The
  // cookie's level decides, not the member file's 9 for kim.
  for (const char* cookie : {"", "ULEVEL=7", "UID=kim; ULEVEL=3", "ULEVEL=x", "ULEVEL=10"}) {
    CgiResult r = site_.Patch(cookie);
    EXPECT_EQ(r.exit_status, 1) << cookie;
    EXPECT_EQ(Alert(r), "시삽만이 패치를 실행할 수 있습니다") << cookie;
  }
  // A refused run makes no member table and leaves the board byte for byte as it was.
  EXPECT_FALSE(site_.Exists("usermain.dbf"));
  EXPECT_TRUE(TableBytes("free/bddata") == board);
  ExpectDone(site_.Patch("UID=kim; ULEVEL=8"));
  EXPECT_TRUE(site_.Exists("usermain.dbf"));
}

TEST_F(PatchTest, OldMemberFileIsImportedExactly) {
  // 30 bytes plus 11 gives 41; with the "x" below it becomes 42, which is still over the 40 bytes
  // EMAIL keeps.
  const std::string email42 = std::string(30, 'm') + "@example.kr";  // 41 bytes
  site_.WriteOldMembers({
      {" k im ", "imAbCdEfGhIjK", "김철수", "kim@example.kr", 9},  // blanks in the id
      {"", "x", "Nobody", "", 3},                                // no id
      {" \t ", "x", "Blank", "", 3},                             // only white space
      {"lee", "eeAbCdEfGhIjK", "이영희", email42 + "x", 12},     // 42-byte e-mail, level 12
      {"kim", "other", "Second Kim", "", 5},                     // the id again
      {"abcdefgh", "", "Eight", "e@x", 0},
      {"neg", "", "Negative", "", -1},
  });
  // Seven bytes, short of one 88-byte record. Import ignores them, and only four records result.
  site_.Write(".user", site_.Read(".user") + "partial");  // a torn last record
  ExpectDone(site_.Patch());

  // Expected in file order. The empty id, the whitespace-only id and the second "kim" are dropped,
  // and " k im " is stored as "kim". Levels 9 and 0 appear as digits while 12 and -1 appear as
  // "*".
  struct Expected {
    const char *userid, *name, *passwd, *email, *level;
  } expected[] = {
      {"kim", "김철수", "imAbCdEfGhIjK", "kim@example.kr", "9"},
      {"lee", "이영희", "eeAbCdEfGhIjK", "mmmmmmmmmmmmmmmmmmmmmmmmmmmmmm@example.k", "*"},
      {"abcdefgh", "Eight", "", "e@x", "0"},
      {"neg", "Negative", "", "", "*"},
  };
  std::vector<Record> records = site_.Records("usermain.dbf");
  ASSERT_EQ(records.size(), std::size(expected));
  for (size_t i = 0; i < records.size(); ++i) {
    const Record& r = records[i];
    const Expected& e = expected[i];
    EXPECT_EQ(r.at("deleted"), " ");
    EXPECT_EQ(Trimmed(r.at("USERID")), e.userid);
    EXPECT_EQ(Trimmed(r.at("NAME")), e.name) << e.userid;
    EXPECT_EQ(Trimmed(r.at("PASSWD")), e.passwd) << e.userid;
    EXPECT_EQ(Trimmed(r.at("EMAIL")), e.email) << e.userid;
    EXPECT_EQ(r.at("LEVEL"), e.level) << e.userid;
    // Every imported member gets "111111" in OPENCK.
    EXPECT_EQ(r.at("OPENCK"), "111111") << e.userid;
    for (const char* blank : {"HOMEPAGE", "ZIPNO", "ADDRESS", "CALL", "TYPE", "BIRTH", "INTRO"})
      EXPECT_EQ(Trimmed(r.at(blank)), "") << e.userid << " " << blank;
  }
  // The 42-byte e-mail keeps only its first 40 bytes.
  EXPECT_EQ(Trimmed(records[1].at("EMAIL")).size(), 40u);

  // Only USERID is unique (xbtool opens a unique tag with the code 25).
  ToolRun tags = site_.Xbtool({"tags", "usermain.dbf"});
  // All four tags have the .NOT.DELETED() filter, and only USERID has 25 in the fourth column.
  EXPECT_EQ(tags.out,
            "BIRTH\tBIRTH\t.NOT.DELETED()\t0\tA\nEMAIL\tEMAIL\t.NOT.DELETED()\t0\tA\n"
            "NAME\tNAME\t.NOT.DELETED()\t0\tA\nUSERID\tUSERID\t.NOT.DELETED()\t25\tA\n")
      << tags.out << tags.err;
  ExpectChecked("usermain.dbf");
  EXPECT_EQ(site_.Xbtool({"seek", "usermain.dbf", "USERID", "lee"}).status, 0);
  ToolRun read = site_.Python("oracle_read.py", {"usermain.dbf"});
  ASSERT_EQ(read.status, 0) << read.err;
  // Both python readers parse the table, finding neg as the fourth record and abcdefgh as the
  // third.
  EXPECT_TRUE(Has(read.out, "dbf\t4\tUSERID\tneg\n"));
  EXPECT_TRUE(Has(read.out, "dbfread\t3\tUSERID\tabcdefgh\n"));
  // The member table is made like any new file of the process.
  mode_t mask = umask(0);
  umask(mask);
  for (const char* ext : {".dbf", ".fpt", ".cdx"}) {
    struct stat st;
    ASSERT_EQ(stat(site_.Path(std::string("usermain") + ext).c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0666u & ~mask) << ext;
  }
  // A run with the member table already present still reports success.
  EXPECT_EQ(Alert(site_.Patch()), kDone);
}

TEST_F(PatchTest, WithoutAnOldMemberFileTheMemberTableIsEmpty) {
  site_.AddMenu("free", "CGI=rebo\n");
  WriteOldBoard("free", "1\tkim\tKim\t\t\t20010101000000\t0\tT\t\tbody\n");
  ExpectDone(site_.Patch());
  // With no .user file the member table is made empty, and the board is still converted with its
  // one post.
  EXPECT_TRUE(site_.Records("usermain.dbf").empty());
  ExpectChecked("usermain.dbf");
  EXPECT_EQ(site_.Records("free/bddata.dbf").size(), 1u);
}

TEST_F(PatchTest, OlderBoardLayoutIsConvertedAndReadable) {
  site_.AddMenu("free", "CGI=rebo\nTITLE=Free\n");
  // Notes use xbtool escapes. The third row, a reply, is deleted below, and the 99999 views fill
  // VIEW's five digits.
  WriteOldBoard("free",
                "1\tkim\tKim\tkim@x.kr\tpw1\t20010203040506\t12\tT\thost1\tone\\ntwo\\nthree\n"
                "2\tlee\tLee\t\tpw2\t20010204000000\t0\tShort\thost2\t" + std::string(100, 'x') + "\n"
                "2\tguest\tGuest\t\t\t20010205000000\t3\tRe: Short\t\tdeleted reply\n"
                "3\tpark\tPark\tp@x\tpw4\t20010206000000\t99999\tLast\thost4\ta\\r\\nb\n");
  // A Korean name, and a title whose 60th byte begins a two-byte character.
  const std::string title = std::string(59, 'a') + "가나";
  ASSERT_EQ(site_.Xbtool({"set", "free/bddata.dbf", "1", "NAME=김철수", "TITLE=" + title}).status, 0);
  // Record 3 is the guest reply. The rebuild drops it, so the expected records are NUM 1, 2 and 3.
  ASSERT_EQ(site_.Xbtool({"delete", "free/bddata.dbf", "3"}).status, 0);
  // The new .dbf, .fpt and .cdx must all end with this mode rather than the umask's.
  chmod(site_.Path("free/bddata.dbf").c_str(), 0640);
  ExpectDone(site_.Patch());
  // The new files take the old table's permissions.
  for (const char* ext : {".dbf", ".fpt", ".cdx"}) {
    struct stat st;
    ASSERT_EQ(stat(site_.Path(std::string("free/bddata") + ext).c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0640u) << ext;
  }

  ToolRun info = site_.Xbtool({"info", "free/bddata.dbf"});
  std::string fields;
  for (const char* line : kCurrentFields) fields += std::string(line) + "\n";
  EXPECT_TRUE(Has(info.out, fields)) << info.out;

  // NUM and VIEW are right-aligned numeric text. LINE comes out as 3 for the three-line note and
  // as 2 for both the 100 x's and "a\r\nb".
  struct Expected {
    const char *num, *userid, *name, *email, *pass, *date, *view, *line, *from, *note;
    std::string title;
  } expected[] = {
      {"   1", "kim", "김철수", "kim@x.kr", "pw1", "20010203040506", "   12", "   3", "host1",
       "one\ntwo\nthree", std::string(59, 'a')},
      {"   2", "lee", "Lee", "", "pw2", "20010204000000", "    0", "   2", "host2",
       "xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx",
       "Short"},
      {"   3", "park", "Park", "p@x", "pw4", "20010206000000", "99999", "   2", "host4", "a\r\nb",
       "Last"},
  };
  std::vector<Record> records = site_.Records("free/bddata.dbf");
  ASSERT_EQ(records.size(), std::size(expected));
  for (size_t i = 0; i < records.size(); ++i) {
    const Record& r = records[i];
    const Expected& e = expected[i];
    EXPECT_EQ(r.at("NUM"), e.num);
    EXPECT_EQ(Trimmed(r.at("USERID")), e.userid);
    EXPECT_EQ(Trimmed(r.at("NAME")), e.name);
    EXPECT_EQ(Trimmed(r.at("EMAIL")), e.email);
    EXPECT_EQ(Trimmed(r.at("PASS")), e.pass);
    EXPECT_EQ(r.at("DATE"), e.date);
    EXPECT_EQ(r.at("VIEW"), e.view);
    EXPECT_EQ(r.at("LINE"), e.line) << e.userid;
    EXPECT_EQ(Trimmed(r.at("TITLE")), e.title);
    EXPECT_EQ(Trimmed(r.at("FROM")), e.from);
    EXPECT_EQ(r.at("NOTE"), e.note);
    // The fields new in the current layout start blank: HOMEPAGE as 40 spaces, HTML and TYPE as
    // one space.
    EXPECT_EQ(r.at("HOMEPAGE"), std::string(40, ' '));
    EXPECT_EQ(r.at("HTML"), " ");
    EXPECT_EQ(r.at("TYPE"), " ");
  }
  ExpectChecked("free/bddata.dbf");
  EXPECT_EQ(site_.Xbtool({"tags", "free/bddata.dbf"}).out,
            "DATE\tDATE\t.NOT. DELETED()\t0\tA\nNUM\tNUM\t.NOT. DELETED()\t0\tA\n");
  ToolRun walk = site_.Xbtool({"walk", "free/bddata.dbf", "NUM", "--reverse"});
  // A reverse walk on NUM must begin with post 3.
  EXPECT_EQ(walk.out.substr(0, 2), "3\t") << walk.out;
  ToolRun read = site_.Python("oracle_read.py", {"free/bddata.dbf"});
  ASSERT_EQ(read.status, 0) << read.err;
  // Both readers must decode the memo, the computed LINE and the empty HOMEPAGE.
  for (const char* reader : {"dbfread", "dbf"}) {
    EXPECT_TRUE(Has(read.out, std::string(reader) + "\t1\tNOTE\tone\\ntwo\\nthree\n")) << reader;
    EXPECT_TRUE(Has(read.out, std::string(reader) + "\t3\tLINE\t2\n")) << reader;
    EXPECT_TRUE(Has(read.out, std::string(reader) + "\t2\tHOMEPAGE\t\n")) << reader;
  }
  // The reply board lists and shows the converted posts (newest thread first).
  auto rebo = [&](const std::string& query) {
    talvo::test::CgiRequest req;
    req.program = talvo::test::BinPath("rebo.cgi");
    req.env = {{"REQUEST_METHOD", "GET"}, {"QUERY_STRING", query}, {"CONTENT_LENGTH", "0"}};
    req.cwd = site_.root();
    return talvo::test::RunCgi(req);
  };
  CgiResult list = rebo("menu=free&cmd=1&move=21");
  EXPECT_EQ(list.exit_status, 0) << list.out;
  ASSERT_NE(list.out.find("Last</a>"), std::string::npos) << list.out;
  // The newest thread, "Last" (NUM 3), must be listed before "Short" (NUM 2).
  EXPECT_LT(list.out.find("Last</a>"), list.out.find("Short</a>")) << list.out;
  CgiResult post = rebo("menu=free&cmd=2&code=1");
  EXPECT_EQ(post.exit_status, 0) << post.out;
  // The note's newlines are shown with <BR>.
  EXPECT_NE(post.out.find("one<BR>\ntwo<BR>\nthree"), std::string::npos) << post.out;
  ExpectNoWorkFiles("free");
}

TEST_F(PatchTest, SecondRunKeepsMembersAndLosesNoBoardField) {
  site_.WriteOldMembers({{"kim", "imAbCdEfGhIjK", "Kim", "k@x", 9}});
  site_.AddMenu("free", "CGI=rebo\n");
  WriteOldBoard("free",
                "1\tkim\tKim\tk@x\tp\t20010101000000\t5\tFirst\th1\tfirst body\n"
                "2\tlee\tLee\t\tp\t20010102000000\t6\tSecond\th2\tsecond body\n"
                "3\tpark\tPark\t\tp\t20010103000000\t7\tThird\th3\tthird body\n");
  ExpectDone(site_.Patch());
  // Values only the current layout holds, a member changed since, a
  // deleted post and a changed old member file.
  ASSERT_EQ(site_.Xbtool({"set", "free/bddata.dbf", "1", "HOMEPAGE=http://home.kr", "HTML=1",
                          "TYPE=1", "LINE=7"})
                .status,
            0);
  ASSERT_EQ(site_.Xbtool({"delete", "free/bddata.dbf", "2"}).status, 0);
  ASSERT_EQ(site_.Xbtool({"set", "usermain.dbf", "1", "EMAIL=changed@x", "INTRO=hello"}).status, 0);
  // The .user file now differs, but the member table must stay byte for byte the same: the second
  // run does not import it again.
  site_.WriteOldMembers({{"new", "", "New", "", 3}});
  const std::string members = TableBytes("usermain");
  std::vector<Record> before = site_.Records("free/bddata.dbf");

  ExpectDone(site_.Patch());
  EXPECT_TRUE(TableBytes("usermain") == members);
  std::vector<Record> after = site_.Records("free/bddata.dbf");
  ASSERT_EQ(after.size(), 2u);
  // The expected result is the earlier records without deleted record 2: record 3 moves into its
  // slot. Whole records are compared, the deletion mark included.
  before[1] = before[2];
  before.pop_back();
  EXPECT_EQ(after, before);
  EXPECT_EQ(Trimmed(after[0].at("HOMEPAGE")), "http://home.kr");
  ExpectChecked("free/bddata.dbf");
}

TEST_F(PatchTest, BoardOfOnlyDeletedPostsEndsEmpty) {
  site_.AddMenu("free", "CGI=rebo\n");
  WriteOldBoard("free",
                "1\tkim\tKim\t\t\t20010101000000\t0\tA\t\tbody a\n"
                "2\tlee\tLee\t\t\t20010102000000\t0\tB\t\tbody b\n");
  for (const char* rec : {"1", "2"}) ASSERT_EQ(site_.Xbtool({"delete", "free/bddata.dbf", rec}).status, 0);
  ExpectDone(site_.Patch());
  // The table keeps no record, and both index tags walk empty.
  EXPECT_TRUE(Has(site_.Xbtool({"info", "free/bddata.dbf"}).out, "records\t0\n"));
  ExpectChecked("free/bddata.dbf");
  EXPECT_EQ(site_.Xbtool({"walk", "free/bddata.dbf", "NUM"}).out, "");
  EXPECT_EQ(site_.Xbtool({"walk", "free/bddata.dbf", "DATE"}).out, "");
}

TEST_F(PatchTest, OtherMenusAndFilesAreLeftAlone) {
  const std::string one_post = "1\tkim\tKim\t\t\t20010101000000\t0\tT\t\tbody\n";
  site_.AddMenu("free", "# reply board\nCGI=rebo\n");
  WriteOldBoard("free", one_post);
  // A gallery over the same board, a file-archive board, the chat menu, a
  // menu whose directory is empty, a hidden file and a directory in Menu.
  site_.AddMenu("photo", "CGI=rebo\nDIRECTORY=" + site_.Path("free") + "\n");
  // vadi boards are not rebuilt, and no bddata.dbf is created in their directory.
  site_.AddMenu("pds", "CGI=vadi\n");
  site_.AddDir("pds");
  site_.AddDir("pds/File");
  site_.Write("pds/File/01a.txt", "upload");
  ASSERT_EQ(site_.Python("oracle_write.py", {"pds/vadidata.dbf", "64", "NUM:N:4", "NOTE:M:10"},
                         "1\tbody\n").status, 0);
  site_.AddMenu("chat", "CGI=chat\nDIRECTORY=" + site_.Path("chatdata") + "\n");
  site_.AddDir("chatdata");
  site_.Write("chatdata/chat1", "kim`open`room``5`");
  // An empty DIRECTORY must not lead to a directory named after the menu.
  site_.AddMenu("empty", "CGI=rebo\nDIRECTORY=\n");
  // A menu file whose name starts with "." is skipped, and its board is left as it was.
  site_.AddMenu(".free.swp", "CGI=rebo\nDIRECTORY=" + site_.Path("hidden") + "\n");
  WriteOldBoard("hidden", one_post);
  // Menu files inside a subdirectory of Menu are skipped as well.
  site_.AddDir("Menu/sub");
  site_.AddMenu("sub/inner", "CGI=rebo\nDIRECTORY=" + site_.Path("inner") + "\n");
  WriteOldBoard("inner", one_post);
  const std::string pds = TableBytes("pds/vadidata");
  const std::string hidden = TableBytes("hidden/bddata");
  const std::string inner = TableBytes("inner/bddata");

  ExpectDone(site_.Patch());
  EXPECT_TRUE(TableBytes("pds/vadidata") == pds);
  EXPECT_EQ(site_.Read("pds/File/01a.txt"), "upload");
  EXPECT_FALSE(site_.Exists("pds/bddata.dbf"));
  EXPECT_EQ(site_.Read("chatdata/chat1"), "kim`open`room``5`");
  EXPECT_FALSE(site_.Exists("chatdata/bddata.dbf"));
  EXPECT_FALSE(site_.Exists("empty"));
  EXPECT_TRUE(TableBytes("hidden/bddata") == hidden);
  EXPECT_TRUE(TableBytes("inner/bddata") == inner);
  EXPECT_TRUE(Has(site_.Xbtool({"info", "free/bddata.dbf"}).out, "field\tHOMEPAGE\tC\t40\t0\n"));
  EXPECT_EQ(site_.Records("free/bddata.dbf").size(), 1u);
}

TEST_F(PatchTest, FailureHalfWayLeavesTheOldFilesIntact) {
  const std::string posts =
      "1\tkim\tKim\t\t\t20010101000000\t0\tA\t\tbody a\n"
      "2\tlee\tLee\t\t\t20010102000000\t0\tB\t\tbody b\n"
      "3\tpark\tPark\t\t\t20010103000000\t0\tC\t\tbody c\n";
  for (const char* board : {"a", "b", "c"}) {
    site_.AddMenu(board, "CGI=rebo\n");
    WriteOldBoard(board, posts);
  }
  // Board b's table ends inside its last record: it cannot be read to its end.
  const std::string whole = site_.Read("b/bddata.dbf");
  // Cutting 20 bytes ends the table inside its last record.
  site_.Write("b/bddata.dbf", whole.substr(0, whole.size() - 20));
  const std::string b = TableBytes("b/bddata");
  const std::string c = TableBytes("c/bddata");

  CgiResult r = site_.Patch();
  EXPECT_EQ(r.exit_status, 1);
  // The alert names the failing table. Board a is converted already, while b and c keep their old
  // bytes.
  EXPECT_EQ(Alert(r), site_.Path("b/bddata.dbf") + " Error") << r.out;
  EXPECT_TRUE(Has(site_.Xbtool({"info", "a/bddata.dbf"}).out, "field\tLINE\tN\t4\t0\n"));
  EXPECT_TRUE(TableBytes("b/bddata") == b);
  EXPECT_TRUE(TableBytes("c/bddata") == c);
  ExpectNoWorkFiles("b");

  // Once the table is whole again the patch goes through; work files an
  // interrupted run left behind are not in its way.
  site_.Write("b/bddata.dbf", whole);
  // Work files left from an interrupted run are in the way neither of board c's rebuild nor of its
  // cleanup.
  site_.Write("c/temp.dbf", "left over");
  site_.Write("c/temp.cdx", "left over");
  ExpectDone(site_.Patch());
  for (const char* board : {"a", "b", "c"}) {
    EXPECT_EQ(site_.Records(std::string(board) + "/bddata.dbf").size(), 3u) << board;
    ExpectChecked(std::string(board) + "/bddata.dbf");
    ExpectNoWorkFiles(board);
  }
}

TEST_F(PatchTest, FailedRenamePutsTheOldFilesBack) {
  site_.AddMenu("free", "CGI=rebo\n");
  WriteOldBoard("free", "1\tkim\tKim\t\t\t20010101000000\t0\tT\t\tbody\n");
  // The index name is taken by a directory: the new index cannot be renamed
  // over it after the data and memo files were.
  site_.AddDir("free/bddata.cdx");
  site_.Write("free/bddata.cdx/keep", "x");
  const std::string dbf = site_.Read("free/bddata.dbf");
  const std::string fpt = site_.Read("free/bddata.fpt");

  CgiResult r = site_.Patch();
  EXPECT_EQ(r.exit_status, 1);
  // The alert names the work index that could not be renamed. The data and memo files must hold
  // their old bytes again.
  EXPECT_EQ(Alert(r), site_.Path("free/temp.cdx") + " Error") << r.out;
  EXPECT_TRUE(site_.Read("free/bddata.dbf") == dbf);
  EXPECT_TRUE(site_.Read("free/bddata.fpt") == fpt);
  EXPECT_EQ(site_.Read("free/bddata.cdx/keep"), "x");
  ExpectNoWorkFiles("free");
  // No bddata-old files may remain either.
  for (const char* ext : {".dbf", ".fpt", ".cdx"})
    EXPECT_FALSE(site_.Exists(std::string("free/bddata-old") + ext)) << ext;
}

TEST_F(PatchTest, RebuildWaitsForTheBoardsLock) {
  site_.AddMenu("free", "CGI=rebo\n");
  WriteOldBoard("free", "1\tkim\tKim\t\t\t20010101000000\t0\tT\t\tbody\n");
  const std::string board = TableBytes("free/bddata");
  // Another process appending to the board holds its append lock. (Nothing
  // here may open the file meanwhile: closing any descriptor of it would
  // drop the lock.)
  int fd = open(site_.Path("free/bddata.dbf").c_str(), O_RDWR | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  struct flock lock = {};
  lock.l_type = F_WRLCK;
  lock.l_whence = SEEK_SET;
  lock.l_start = 0x7FFFFFFE;
  lock.l_len = 1;
  // F_SETLK fails at once rather than waiting, so the ASSERT shows whether the lock was taken.
  ASSERT_EQ(fcntl(fd, F_SETLK, &lock), 0);

  // The patch runs on its own thread so this one can watch it wait.
  std::future<CgiResult> patch = std::async(std::launch::async, [this] { return site_.Patch(); });
  // After two seconds the patch is unfinished and has made no temp.dbf, so it waits before
  // starting the rebuild.
  EXPECT_EQ(patch.wait_for(std::chrono::seconds(2)), std::future_status::timeout);
  EXPECT_FALSE(site_.Exists("free/temp.dbf"));
  // Closing any descriptor of the file drops this process's fcntl locks on it.
  close(fd);  // drops the lock
  ExpectDone(patch.get());
  EXPECT_TRUE(TableBytes("free/bddata") != board);
  EXPECT_TRUE(Has(site_.Xbtool({"info", "free/bddata.dbf"}).out, "field\tLINE\tN\t4\t0\n"));
}

}  // namespace
}  // namespace member_test
