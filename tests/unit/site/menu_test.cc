// The main directory, the menu record and the programs' option records.
#include "menu.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <string>

#include "cgi_runner.h"
#include "child_run.h"
#include "option_file.h"
#include "options.h"

namespace {

using talvo::test::TempDir;

// Null fields print as (none), which keeps an unset field apart from an empty string in the
// expected texts.
const char* Show(const char* text) { return text ? text : "(none)"; }

// Prints the menu record one field a line.
void PrintEnv() {
  std::printf("menu=%s\ncgi=%s\ntitle=%s\ntitle_image=%s\ndirectory=%s\n", Show(Env.menu),
              Show(Env.cgi), Show(Env.title), Show(Env.title_image), Show(Env.directory));
  // back_target, ad_code and the two permissions are integers parsed from the file, so they print
  // with %d.
  std::printf("back_image=%s\nback_url=%s\nback_target=%d\nbg_color=%s\nback_ground=%s\n",
              Show(Env.back_image), Show(Env.back_url), Env.back_target, Show(Env.bg_color),
              Show(Env.back_ground));
  std::printf("table_width=%s\nsysop=%s\ngroup=%s\nad_code=%d\nread_perm=%d\nwrite_perm=%d\n",
              Show(Env.table_width), Show(Env.sysop), Show(Env.group), Env.ad_code, Env.read_perm,
              Env.write_perm);
}

// Each test gets a temporary site root with an empty Menu directory and a .maindir naming the root
// itself. Menu files written under Menu/ are found from there.
class Site : public ::testing::Test {
 protected:
  void SetUp() override {
    mkdir((dir_.path() + "/Menu").c_str(), 0755);
    dir_.Write(".maindir", dir_.path() + "\n");
  }
  // The child sees only a GET request with the given query string, and its working directory is
  // the site root. SetMenu runs first and then the body. The 550 passed to SetMenu reappears as
  // the default table width.
  ChildRun Load(const char* query, const char* cgi_name, const std::function<void()>& then) {
    return RunInChild(
        [&] {
          SetMenu(cgi_name, "550");
          then();
        },
        {{"QUERY_STRING", query}, {"REQUEST_METHOD", "GET"}}, dir_.path());
  }
  TempDir dir_;
};

// Every blank is dropped, not just the ends, and the line ending too, so the first line becomes
// /data/mysite. A 101-character path keeps only its first 63 characters: the slash and 62 d's.
TEST_F(Site, MaindirLosesEveryBlankAndKeeps63Characters) {
  struct {
    std::string line;
    std::string maindir;
  } cases[] = {
      {" /data/ my site \r\n", "/data/mysite"},
      {"/" + std::string(100, 'd') + "\n", "/" + std::string(62, 'd')},
  };
  for (const auto& c : cases) {
    dir_.Write(".maindir", c.line);
    // getMaindir finds .maindir in the working directory, which RunInChild sets to the site root.
    ChildRun run = RunInChild([] { getMaindir(); std::printf("%s", maindir); }, {}, dir_.path());
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out, c.maindir);
  }
}

TEST_F(Site, MissingOrEmptyMaindirIsRefused) {
  for (const char* contents : {static_cast<const char*>(nullptr), "", " \n"}) {
    // The file is removed every round so the null case really has none; the other two cases write
    // it again.
    std::remove((dir_.path() + "/.maindir").c_str());
    if (contents) dir_.Write(".maindir", contents);
    ChildRun run = RunInChild([] { getMaindir(); }, {}, dir_.path());
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.out.find("alert(\"Main Directory 가 설정되지 않았습니다\");"), std::string::npos)
        << run.out;
  }
}

TEST_F(Site, MenuRecordTakesEveryKeyOfTheFile) {
  dir_.Write("Menu/free",
             "CGI=rebo\nTITLE=자유게시판\nTITLE_IMAGE=t.gif\nDIRECTORY=/data/free\n"
             "BACK_IMAGE=home.gif\nBACK_URL=/index.html\nBACK_TARGET=1\nBG_COLOR=#ffffff\n"
             "BACK_GROUND=bg.gif\nTABLE_WIDTH=600\nSYSOP=kim\nGROUP=admin|kim\nAD_CODE=2\n"
             "READ_PERM=1\nWRITE_PERM=3\n");
  ChildRun run = Load("menu=free", "rebo", PrintEnv);
  EXPECT_EQ(run.status, 0) << run.out;
  EXPECT_EQ(run.out,
            "menu=free\ncgi=rebo\ntitle=자유게시판\ntitle_image=t.gif\ndirectory=/data/free\n"
            "back_image=home.gif\nback_url=/index.html\nback_target=1\nbg_color=#ffffff\n"
            "back_ground=bg.gif\ntable_width=600\nsysop=kim\ngroup=admin|kim\nad_code=2\n"
            "read_perm=1\nwrite_perm=3\n");
}

// Unset keys still give empty strings for title, sysop and the like. DIRECTORY left empty becomes
// the main directory joined with the menu name, and bg_color falls back to white. BACK_URL given
// without BACK_IMAGE still reads as none here.
TEST_F(Site, AbsentKeysGetTheirDefaults) {
  dir_.Write("Menu/free", "CGI=rebo\nDIRECTORY=\nBACK_URL=/home\n");
  ChildRun run = Load("menu=free", "rebo", PrintEnv);
  EXPECT_EQ(run.out,
            "menu=free\ncgi=rebo\ntitle=\ntitle_image=\ndirectory=" + dir_.path() + "/free\n"
            "back_image=(none)\nback_url=(none)\nback_target=0\nbg_color=white\nback_ground=\n"
            "table_width=550\nsysop=\ngroup=\nad_code=0\nread_perm=0\nwrite_perm=0\n");
}

// A CGI name passed to SetMenu must equal the file's CGI key, or the request ends with status 1. A
// null name skips the check and keeps the file's value.
TEST_F(Site, CgiNameMustMatchWhenGiven) {
  dir_.Write("Menu/free", "CGI=rebo\n");
  ChildRun wrong = Load("menu=free", "vadi", [] {});
  EXPECT_EQ(wrong.status, 1);
  EXPECT_NE(wrong.out.find("alert(\"CGI 지정이 잘못되었습니다\");"), std::string::npos);
  ChildRun unchecked = Load("menu=free", nullptr, [] { std::printf("%s", Env.cgi); });
  EXPECT_EQ(unchecked.status, 0);
  EXPECT_EQ(unchecked.out, "rebo");
}

TEST_F(Site, RequestWithoutMenuIsRefused) {
  ChildRun run = Load("cmd=1", "rebo", [] {});
  EXPECT_EQ(run.status, 1);
  EXPECT_NE(run.out.find("alert(\"메뉴가 지정되지 않았습니다\");"), std::string::npos);
}

// The two colours passed to set_option are the defaults, along with list.css, style.css and 12
// lines. AUTO_MAIL stays 0 while EMAIL is empty, and a MAX_LINE of 0 falls back to 12.
TEST_F(Site, BoardOptionsFollowTheirRules) {
  struct {
    const char* file;
    const char* expected;
  } cases[] = {
      {"CGI=vadi\n", "#dfeaff #ecfcff [] 0 list.css style.css 12"},
      {"CGI=vadi\nEMAIL=\nAUTO_MAIL=1\nMAX_LINE=0\n", "#dfeaff #ecfcff [] 0 list.css style.css 12"},
      {"CGI=vadi\nEMAIL=op@site.kr\nAUTO_MAIL=1\nMAX_LINE=20\nLIST_COLOR=red\nSRC_COLOR=blue\n"
       "LIST_CSS=l.css\nSRC_CSS=s.css\n",
       "red blue [op@site.kr] 1 l.css s.css 20"},
  };
  for (const auto& c : cases) {
    dir_.Write("Menu/pds", c.file);
    ChildRun run = Load("menu=pds", "vadi", [] {
      BoardOption opt = set_option("#dfeaff", "#ecfcff");
      std::printf("%s %s [%s] %d %s %s %d", opt.list_color, opt.src_color, opt.email,
                  opt.auto_mail, opt.list_css, opt.src_css, opt.max_line);
    });
    EXPECT_EQ(run.out, c.expected) << c.file;
  }
}

// With ADVER_URL in the file, chat still uses its fixed banner page while murmo takes the file's
// address. Both colours default to #e7faee, and vistel returns a single colour string.
TEST_F(Site, ChatOptionsFollowTheirRules) {
  dir_.Write("Menu/chat", "CGI=chat\nADVER_URL=http://x/ad.htm\n");
  ChildRun defaults = Load("menu=chat", "chat", [] {
    ChatOption chat = chat::set_option();
    MurmoOption murmo = murmo::set_option();
    std::printf("%s %s|%s %s|%s", chat.adver_url, chat.list_color, murmo.adver_url,
                murmo.src_color, vistel::set_option());
  });
  EXPECT_EQ(defaults.out,
            "http://ad.example/adver/adv01.htm #e7faee|http://x/ad.htm #e7faee|#e7faee");

  // Without ADVER_URL, murmo's address is null, and vistel's colour follows LIST_COLOR.
  dir_.Write("Menu/chat", "CGI=chat\nLIST_COLOR=#111111\nSRC_COLOR=#222222\n");
  ChildRun set = Load("menu=chat", "chat", [] {
    std::printf("%s %s %s %s", chat::set_option().list_color, Show(murmo::set_option().adver_url),
                murmo::set_option().src_color, vistel::set_option());
  });
  EXPECT_EQ(set.out, "#111111 (none) #222222 #111111");
}

}  // namespace
