// Stored names of attached files and writing them into the file directory.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "board_upload.h"
#include "cgi_runner.h"

namespace {

using talvo::test::TempDir;

// Every directory part is dropped, whether split by "/" or "\\", and every space is removed. A
// long name keeps its extension and cuts the base instead, e.g. "abcdefghijklmnopqrstu.zip" keeps
// 14 base bytes plus ".zip" for 18 in all. An extension of 18 bytes or more is itself cut, and a
// cut that would split a two-byte character moves back one byte.
TEST(UploadName, ClientNamesBecomeSafeShortNames) {
  struct {
    const char* client;
    const char* stored;
  } cases[] = {
      {"report.txt", "report.txt"},
      {"my report.txt", "myreport.txt"},
      {"C:\\Documents\\my file.hwp", "myfile.hwp"},
      {"/home/kim/data.zip", "data.zip"},
      {"dir/sub\\mixed.gif", "mixed.gif"},
      {"abcdefghijklmnopqrstu.zip", "abcdefghijklmn.zip"},  // 25 bytes: base cut to 14
      {"exactly18bytes.txt", "exactly18bytes.txt"},
      {"noextensionbutverylongname", "noextensionbutvery"},
      {"a.abcdefghijklmnopqrstuvwxyz", "a.abcdefghijklmnop"},  // extension of 18 or more
      {"a.abcdefghijklmnopq", "a.abcdefghijklmnop"},           // extension of exactly 18
      // The base would be cut inside a two-byte character: one byte less.
      {"\xB0\xA1\xB0\xA1\xB0\xA1\xB0\xA1\xB0\xA1\xB0\xA1\xB0\xA1.zip",
       "\xB0\xA1\xB0\xA1\xB0\xA1\xB0\xA1\xB0\xA1\xB0\xA1\xB0\xA1.zip"},
      {"x\xB0\xA1\xB0\xA1\xB0\xA1\xB0\xA1\xB0\xA1\xB0\xA1\xB0\xA1.zip",
       "x\xB0\xA1\xB0\xA1\xB0\xA1\xB0\xA1\xB0\xA1\xB0\xA1.zip"},
      {"..\\..\\evil.sh", "evil.sh"},
  };
  for (const auto& c : cases) {
    std::string name;
    EXPECT_TRUE(upload_name(c.client, &name)) << c.client;
    EXPECT_EQ(name, c.stored) << c.client;
    EXPECT_LE(name.size(), kUploadNameMax);
  }
}

// A refused name must leave the output string untouched. Refused are empty or dot-only names,
// names that start with a dot once the directory is dropped, names of only spaces (" .bashrc"
// loses its space and then starts with a dot), and names holding any control byte, including 0x7f.
TEST(UploadName, HostileNamesAreRefused) {
  const char* refused[] = {"",          ".",           "..",        "../",        "/etc/",
                           ".htaccess", "dir/.hidden", "C:\\..",    "   ",        " .bashrc",
                           "a\tb.txt",  "a\x01.txt",   "a\x7f.txt", "line\nfeed", "x/\r"};
  for (const char* client : refused) {
    std::string name = "unchanged";
    EXPECT_FALSE(upload_name(client, &name)) << client;
    EXPECT_EQ(name, "unchanged");
  }
}

class SaveUpload : public ::testing::Test {
 protected:
  // The Upload only points into `bytes`, so that string must outlive the save_upload call that
  // reads it.
  Upload Bytes(const std::string& bytes) {
    Upload upload;
    upload.bytes = bytes.c_str();
    upload.length = bytes.size();
    return upload;
  }
  TempDir dir_;
};

// Stored names take the first free two-digit prefix in File, counting from 00. `first` holds a NUL
// byte, so the write has to use the length and not stop at the NUL.
TEST_F(SaveUpload, SameNameGetsTheNextFreePrefix) {
  const std::string first("first\0bytes", 11), second = "second";
  std::string stored, path;
  ASSERT_EQ(save_upload(dir_.path(), "a.txt", Bytes(first), &stored, &path), SaveResult::kSaved);
  EXPECT_EQ(stored, "00a.txt");
  EXPECT_EQ(path, dir_.path() + "/File/00a.txt");
  ASSERT_EQ(save_upload(dir_.path(), "a.txt", Bytes(second), &stored, &path), SaveResult::kSaved);
  EXPECT_EQ(stored, "01a.txt");
  EXPECT_EQ(dir_.Read("File/00a.txt"), first);
  EXPECT_EQ(dir_.Read("File/01a.txt"), second);
  struct stat st;
  ASSERT_EQ(stat((dir_.path() + "/File").c_str(), &st), 0);
  // The umask can only be read by setting it, so the old mask goes straight back; File is expected
  // to be made as 0770 under that mask.
  const mode_t mask = umask(0);
  umask(mask);
  EXPECT_EQ(st.st_mode & 0777, 0770u & ~mask);
}

TEST_F(SaveUpload, BinaryBytesAreWrittenExactly) {
  std::string bytes;
  for (int i = 0; i < 3000; ++i) bytes += static_cast<char>(i % 256);
  std::string stored, path;
  ASSERT_EQ(save_upload(dir_.path(), "b.bin", Bytes(bytes), &stored, &path), SaveResult::kSaved);
  EXPECT_EQ(dir_.Read("File/00b.bin"), bytes);
}

// The loop fills prefixes 00 through 98 for z.txt, so no free name is left; kNoFreeName must come
// back and no existing file may be overwritten.
TEST_F(SaveUpload, AllNinetyNinePrefixesTakenStoresNothing) {
  mkdir((dir_.path() + "/File").c_str(), 0770);
  for (int n = 0; n < 99; ++n) {
    char name[32];
    snprintf(name, sizeof name, "File/%02dz.txt", n);
    dir_.Write(name, "old");
  }
  std::string stored, path;
  EXPECT_EQ(save_upload(dir_.path(), "z.txt", Bytes("new"), &stored, &path),
            SaveResult::kNoFreeName);
  EXPECT_EQ(dir_.Read("File/00z.txt"), "old");
  EXPECT_EQ(dir_.Read("File/98z.txt"), "old");
}

// 00l.txt is a symbolic link to a file outside File. save_upload must count that slot as taken and
// use 01, leaving the link's target still holding "keep".
TEST_F(SaveUpload, ALinkInThePrefixSlotIsNeverFollowed) {
  mkdir((dir_.path() + "/File").c_str(), 0770);
  const std::string outside = dir_.Write("outside", "keep");
  ASSERT_EQ(symlink(outside.c_str(), (dir_.path() + "/File/00l.txt").c_str()), 0);
  std::string stored, path;
  ASSERT_EQ(save_upload(dir_.path(), "l.txt", Bytes("new"), &stored, &path), SaveResult::kSaved);
  EXPECT_EQ(stored, "01l.txt");
  EXPECT_EQ(dir_.Read("outside"), "keep");
}

// Even when the data directory is missing, `path` is set to the File directory it tried, which
// gives the caller something to report.
TEST_F(SaveUpload, MissingDataDirectoryIsReported) {
  std::string stored, path;
  EXPECT_EQ(save_upload(dir_.path() + "/none", "a.txt", Bytes("x"), &stored, &path),
            SaveResult::kNoDirectory);
  EXPECT_EQ(path, dir_.path() + "/none/File");
}

}  // namespace
