// Attached files stored with new posts through vadi.cgi: stored names,
// prefixes, exact bytes, and names that must never reach the file system.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>

#include "post_site.h"

namespace vadi_test {
namespace {

// Google Test builds a new fixture object for each test, so every test starts from its own
// PostSite with no posts.
class Upload : public ::testing::Test {
 protected:
  // Sends a new post with no extra form fields and a single file part named upfile that carries
  // the client's file name and bytes.
  CgiResult PostFile(const std::string& client_name, const std::string& bytes) {
    return site_.NewPost({}, {File("upfile", bytes, client_name)});
  }
  PostSite site_;
};

TEST_F(Upload, StoredNamesAndPrefixes) {
  // Order matters: the second case repeats the first name, so its prefix moves from 00 to 01.
  // Blanks and any path before the last slash or backslash are dropped, and the long zip name
  // keeps 14 letters, giving 2 + 14 + 4 = 20 bytes.
  struct {
    std::string client, stored;
  } cases[] = {
      {"my report.txt", "00myreport.txt"},
      {"my report.txt", "01myreport.txt"},  // the same name again
      {"abcdefghijklmnopqrstu.zip", "00abcdefghijklmn.zip"},
      {"C:\\Users\\kim\\photo.jpg", "00photo.jpg"},
      {"/home/kim/archive.tar.gz", "00archive.tar.gz"},
  };
  for (const auto& c : cases)
    ASSERT_TRUE(IsListRedirect(PostFile(c.client, "bytes of " + c.client)));
  auto posts = site_.Posts();
  ASSERT_EQ(posts.size(), std::size(cases));
  // Posts come back in posting order, so post i belongs to case i; each stored file must hold
  // exactly the sent bytes, and its size must match them.
  for (size_t i = 0; i < std::size(cases); ++i) {
    EXPECT_EQ(posts[i].filename, cases[i].stored);
    EXPECT_EQ(site_.ReadFile("pds/File/" + cases[i].stored), "bytes of " + cases[i].client);
    EXPECT_EQ(posts[i].filesize, static_cast<long>(("bytes of " + cases[i].client).size()));
  }
  EXPECT_EQ(posts[2].filename.size(), 20u);
}

TEST_F(Upload, BinaryBytesArriveUnchanged) {
  std::string bytes;
  // Multiplying by 7, which shares no factor with 256, walks through every byte value, NUL and CR
  // LF among them. The body then ends with text shaped like a boundary line, and the stored copy
  // must still equal it byte for byte.
  for (int i = 0; i < 70000; ++i) bytes += static_cast<char>((i * 7) % 256);
  bytes += "\r\n--not-the-boundary\r\n";
  ASSERT_TRUE(IsListRedirect(PostFile("blob.bin", bytes)));
  EXPECT_EQ(site_.ReadFile("pds/File/00blob.bin"), bytes);
  EXPECT_EQ(site_.Posts()[0].filesize, static_cast<long>(bytes.size()));
}

TEST_F(Upload, AFieldNamedLikeTheLengthDoesNotChangeWhatIsWritten) {
  // A form field named upfile.length claiming 999999 bytes must not change what is written or the
  // stored size, which stays at the 3 bytes actually sent.
  ASSERT_TRUE(IsListRedirect(
      site_.NewPost({{"upfile.length", "999999"}}, {File("upfile", "abc", "a.txt")})));
  EXPECT_EQ(site_.ReadFile("pds/File/00a.txt"), "abc");
  EXPECT_EQ(site_.Posts()[0].filesize, 3);
}

TEST_F(Upload, HostileAndEmptyNamesAreRefusedAndNothingIsWritten) {
  // Leading dot, parent directory, a backslash path ending in a dot-file, a dot-file after a
  // slash, and the control bytes 0x01 and 0x7f: each must get the upload alert followed by an
  // opening parenthesis.
  const char* names[] = {".htaccess",   "..",        "\\..\\.profile",
                         "dir/.hidden", "a\x01.txt", "bad\x7fname"};
  for (const char* name : names) {
    CgiResult r = PostFile(name, "payload");
    EXPECT_EQ(AlertOf(r).rfind("Error : 파일 업로드가 실패했습니다(", 0), 0u) << name << r.out;
  }
  CgiResult empty = PostFile("empty.txt", "");
  EXPECT_EQ(AlertOf(empty), "Error : 파일 업로드가 실패했습니다(empty.txt)");
  EXPECT_TRUE(site_.Posts().empty());
  EXPECT_TRUE(site_.Files().empty());
  // stat failing means neither .htaccess was created, at the site root or under pds.
  struct stat st;
  EXPECT_NE(stat((site_.root() + "/.htaccess").c_str(), &st), 0);
  EXPECT_NE(stat((site_.root() + "/pds/.htaccess").c_str(), &st), 0);
}

TEST_F(Upload, TraversalNamesLandInsideTheFileDirectory) {
  // Each traversal name is cut to its last component, so both files land in the file directory,
  // and Menu/pds keeps its own content.
  ASSERT_TRUE(IsListRedirect(PostFile("../../../../tmp/evil.sh", "x")));
  ASSERT_TRUE(IsListRedirect(PostFile("..\\..\\Menu\\pds", "x")));
  EXPECT_EQ(site_.Files(), (std::vector<std::string>{"00evil.sh", "00pds"}));
  EXPECT_EQ(site_.ReadFile("Menu/pds").find("CGI=vadi"), 0u);
}

TEST_F(Upload, NoFreePrefixIsAnErrorAndStoresNoPost) {
  // Prefixes 00 through 98 are taken before the post, so no prefix is left for full.txt, and the
  // post gets the general error alert instead.
  mkdir(site_.datadir().c_str(), 0755);
  mkdir((site_.datadir() + "/File").c_str(), 0770);
  for (int n = 0; n < 99; ++n) {
    char name[32];
    snprintf(name, sizeof name, "pds/File/%02dfull.txt", n);
    site_.WriteFile(name, "old");
  }
  EXPECT_EQ(AlertOf(PostFile("full.txt", "new")), "예기치 못한 에러가 발생했습니다");
  EXPECT_TRUE(site_.Posts().empty());
}

}  // namespace
}  // namespace vadi_test
