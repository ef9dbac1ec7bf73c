// Deleting posts and searching a board through vadi.cgi.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "post_site.h"

namespace vadi_test {
namespace {

// The fixture's menu names admin SYSOP, so this level-2 member cookie may delete any post.
const std::string kOperator = MemberCookie("admin", 2);

// The titles of a list page's rows, in the order shown, with a reply's
// marker turned back into its "Re:".
std::vector<std::string> ListedTitles(const std::string& page) {
  std::vector<std::string> titles;
  // Each row's title link ends in this text, so everything after it up to the next '<' is the
  // row's title.
  const std::string marker = "&depth=0\">";
  for (size_t at = page.find(marker); at != std::string::npos; at = page.find(marker, at)) {
    at += marker.size();
    std::string title = page.substr(at, page.find('<', at) - at);
    // Every "&nbsp;" is removed: the one before each title and the indentation of replies.
    for (size_t nbsp; (nbsp = title.find("&nbsp;")) != std::string::npos;) title.erase(nbsp, 6);
    // Only the marker is replaced; the space after it stays, so "☞ Apple pie" reads "Re: Apple
    // pie".
    if (title.starts_with("☞")) title.replace(0, 2, "Re:");  // a reply's marker
    titles.push_back(title);
  }
  return titles;
}

class DeleteAndSearch : public ::testing::Test {
 protected:
  // The posts go in through the CGI, and their dates are then rewritten so that date searches have
  // known values. Record 5 is dated between threads 1 and 2.
  DeleteAndSearch() {
    // Threads 1 to 4; post 5 replies to thread 1.
    const char* rows[][3] = {{"Apple pie", "kim", "19980717093000"},
                             {"Banana bread", "Lee", "19980720100000"},
                             {"apple jam", "PARK", "19980801120000"},
                             {"Cherry apple tart", "KIMCHI", "19990101000000"}};
    for (auto& row : rows) {
      EXPECT_TRUE(IsListRedirect(site_.NewPost({{"title", row[0]}, {"uname", row[1]}})));
    }
    EXPECT_TRUE(IsListRedirect(
        site_.NewPost({{"cmd", "6"}, {"code", "1"}, {"num", "1"}, {"title", "Apple pie"}})));
    // Records 1 to 4 take the rows' dates in order.
    for (long i = 0; i < 4; ++i) site_.SetField(i + 1, "DATE", rows[i][2]);
    site_.SetField(5, "DATE", "19980718080000");
  }
  CgiResult Search(const std::string& stag, const std::string& word) {
    return site_.Get("menu=pds&cmd=12&stag=" + stag + "&skey=" + word);
  }
  PostSite site_{"SYSOP=admin\n"};
};

// Rows come newest thread first, with a reply above the post it answers. "pple" misses only
// Banana. The name search upper-cases the word, so "kim" matches KIMCHI but not the stored
// lower-case "kim". A date prefix matches the start of DATE.
TEST_F(DeleteAndSearch, SearchFindsByTitleNameAndDatePrefixNewestFirst) {
  struct {
    std::string stag, word;
    std::vector<std::string> titles;
  } cases[] = {
      {"0", "pple", {"Cherry apple tart", "apple jam", "Re: Apple pie", "Apple pie"}},
      {"0", "Apple", {"Re: Apple pie", "Apple pie"}},  // case-sensitive
      {"2", "kim", {"Cherry apple tart"}},             // upper-cased: KIM in KIMCHI
      {"3", "199807", {"Banana bread", "Re: Apple pie", "Apple pie"}},
      {"3", "19980717", {"Apple pie"}},
      {"0", "nothing", {}},
  };
  for (const auto& c : cases) {
    CgiResult r = Search(c.stag, c.word);
    ASSERT_EQ(r.exit_status, 0) << r.out;
    EXPECT_EQ(ListedTitles(r.out), c.titles) << c.stag << " " << c.word;
    EXPECT_NE(r.out.find("(검색:" + c.word + ")"), std::string::npos);
  }
  // A directory's link count of 2 means it holds no subdirectories, so the searches left nothing
  // behind in Temp.
  struct stat st;
  ASSERT_EQ(stat((site_.root() + "/Temp").c_str(), &st), 0);
  EXPECT_EQ(st.st_nlink, 2u);  // every temporary index was removed
}

// The word is lower-cased, so "NOTES" finds notes.txt and misses NOTES.TXT.
TEST_F(DeleteAndSearch, FileNameSearchLowerCasesTheWord) {
  ASSERT_TRUE(IsListRedirect(site_.NewPost({{"title", "lower"}}, {File("upfile", "x", "notes.txt")})));
  ASSERT_TRUE(IsListRedirect(site_.NewPost({{"title", "upper"}}, {File("upfile", "x", "NOTES.TXT")})));
  EXPECT_EQ(ListedTitles(Search("1", "NOTES").out), (std::vector<std::string>{"lower"}));
}

// A quote in the word, given directly or as %27, stops the search at the temporary-file step. A
// word of 21 characters gets the length alert, while 20 characters still searches.
TEST_F(DeleteAndSearch, BadWordsEndInClearErrors) {
  EXPECT_EQ(AlertOf(Search("0", "it's")).rfind("Error : 임시파일을 생성할 수 없음(", 0), 0u);
  EXPECT_EQ(AlertOf(Search("0", "x%27.OR..T..OR.%27")).rfind("Error : 임시파일을", 0), 0u);
  EXPECT_EQ(AlertOf(Search("0", std::string(21, 'a'))), "검색어는 20자 이내로 입력하세요");
  EXPECT_EQ(Search("0", std::string(20, 'a')).exit_status, 0);
}

// %3Cscript%3E decodes to "<script>", which must appear in the page only escaped.
TEST_F(DeleteAndSearch, SearchWordIsEscapedInThePage) {
  CgiResult r = Search("0", "%3Cscript%3E");
  ASSERT_EQ(r.exit_status, 0);
  EXPECT_EQ(r.out.find("<script>"), std::string::npos);
  EXPECT_NE(r.out.find("(검색:&lt;script&gt;)"), std::string::npos);
}

// Temp holds nothing at this point, so rmdir removes it and the search has nowhere to make its
// temporary file.
TEST_F(DeleteAndSearch, SearchWithoutTempDirectoryIsAnError) {
  rmdir((site_.root() + "/Temp").c_str());
  EXPECT_EQ(AlertOf(Search("0", "pple")).rfind("Error : 임시파일을 생성할 수 없음(", 0), 0u);
}

// Records 1 and 5 are posts[0] and posts[4]. The reply then shows, both in the list and in a
// search, without its deleted parent.
TEST_F(DeleteAndSearch, DeletingAThreadsFirstPostLeavesItsReplies) {
  ASSERT_TRUE(IsListRedirect(site_.Get("menu=pds&cmd=9&code=1", kOperator)));
  auto posts = site_.Posts();
  EXPECT_TRUE(posts[0].deleted);
  EXPECT_FALSE(posts[4].deleted);
  CgiResult list = site_.Get("menu=pds&cmd=0");
  EXPECT_EQ(ListedTitles(list.out), (std::vector<std::string>{"Cherry apple tart", "apple jam",
                                                              "Banana bread", "Re: Apple pie"}));
  EXPECT_EQ(ListedTitles(Search("0", "pple").out),
            (std::vector<std::string>{"Cherry apple tart", "apple jam", "Re: Apple pie"}));
}

// The first delete of record 2 succeeds. After that, record 2 again, 0, 6 (past the five records),
// 99999 and -1 all get the unexpected error, and the count of deleted posts stays at one.
TEST_F(DeleteAndSearch, DeletingAMissingOrDeletedPostChangesNothing) {
  ASSERT_TRUE(IsListRedirect(site_.Get("menu=pds&cmd=9&code=2", kOperator)));
  for (const char* code : {"2", "0", "6", "99999", "-1"}) {
    CgiResult r = site_.Get(std::string("menu=pds&cmd=9&code=") + code, kOperator);
    EXPECT_EQ(AlertOf(r), "예기치 못한 에러가 발생했습니다") << code;
  }
  int deleted = 0;
  for (const StoredPost& p : site_.Posts()) deleted += p.deleted;
  EXPECT_EQ(deleted, 1);
}

// The form offers only the title (0), name (2) and date (3) searches; the file-name search (1) is
// reached by query alone.
TEST_F(DeleteAndSearch, SearchFormOffersTitleNameAndDate) {
  CgiResult r = site_.Get("menu=pds&cmd=11");
  ASSERT_EQ(r.exit_status, 0);
  EXPECT_TRUE(r.out.starts_with("Content-type: text/html; charset=euc-kr\n\n"));
  for (const char* part :
       {"onLoad='document.searchForm.skey.focus()'>", "<form name=searchForm action='vadi.cgi?'>",
        "<input type=hidden name=cmd value='12'>", "<option selected value='0'>제목 검색</option>",
        "<option value='2'>이름  검색</option>", "<option value='3'>날짜 검색</option>",
        "<input type='text' name='skey' size='20' maxlength=20><br>",
        "<TD width='151'></FORM>&nbsp;-&gt;199807(월,일은 두자리 표기)"}) {
    EXPECT_TRUE(Has(r.out, part)) << part;
  }
}

// With no cookie, the guest is asked for a password. The page keeps command 9, record 3 and depth
// -1 in hidden fields, and record 3 (posts[2]) stays undeleted.
TEST_F(DeleteAndSearch, PasswordPageNamesTheCommandAndRecord) {
  CgiResult r = site_.Get("menu=pds&cmd=9&code=3");
  ASSERT_EQ(r.exit_status, 0);
  EXPECT_NE(r.out.find("<input type=hidden name=cmd value='9'>"), std::string::npos);
  EXPECT_NE(r.out.find("<input type=hidden name=code value='3'>"), std::string::npos);
  EXPECT_NE(r.out.find("<input type=hidden name=depth value='-1'>"), std::string::npos);
  EXPECT_NE(r.out.find("<input type='password' name='pass' size='8' maxlength=8>"),
            std::string::npos);
  EXPECT_FALSE(site_.Posts()[2].deleted);
}

}  // namespace
}  // namespace vadi_test
