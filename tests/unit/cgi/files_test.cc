// Files and counters: readability, sending, downloads and counter files.
#include <gtest/gtest.h>

#include "cgi_runner.h"
#include "cgi_test_support.h"

using cgitest::Literal;
using cgitest::RunInChild;
using cgitest::StdoutToStderr;

namespace {

// Tests the file helpers, some directly and some in a child run. qCheckFile gives 1 for a readable
// file and 0 otherwise. qSendFile copies a file to standard output and returns 1, or returns 0
// when the file is missing. qDownload sends attachment headers and the file, then exits with
// status 0. The counter functions keep a number in a text file followed by a newline;
// qUpdateCounter reads the number, adds one, saves it and returns the new value, or 0 when it
// cannot save.
TEST(Files, CheckFileTellsWhetherItCanBeRead) {
  talvo::test::TempDir dir;
  std::string path = dir.Write("a.txt", "x");
  EXPECT_EQ(qCheckFile(path.c_str()), 1);
  EXPECT_EQ(qCheckFile((dir.path() + "/missing").c_str()), 0);
}

TEST(Files, SendFileCopiesEveryByte) {
  talvo::test::TempDir dir;
  // The NUL and 0xff bytes and the 200000-byte tail check that the copy is byte-exact for binary
  // and long files.
  std::string bytes("bin\0ary\xff\n", 9);
  bytes += std::string(200000, 'z');
  std::string path = dir.Write("f.bin", bytes);
  auto run = RunInChild({}, "", [&] { printf("%d", qSendFile(path.c_str())); });
  // The "1" appears after the last byte, so the return value comes only after the whole file is
  // written.
  EXPECT_EQ(run.out, bytes + "1");
  auto missing = RunInChild({}, "", [&] { printf("%d", qSendFile((dir.path() + "/none").c_str())); });
  EXPECT_EQ(missing.out, "0");
}

TEST(Files, DownloadSendsHeadersAndTheFile) {
  talvo::test::TempDir dir;
  std::string path = dir.Write("data.zip", std::string("PK\0\3", 4));
  auto run = RunInChild({}, "", [&] {
    qDownload(path.c_str());
    printf("not reached");
  });
  EXPECT_EQ(run.out,
            "Content-type: application/octet-stream\nContent-disposition: attachment; filename=data.zip\n"
            "Content-Transfer-Encoding: binary\n\n" + std::string("PK\0\3", 4));
  EXPECT_EQ(run.status, 0);
}

TEST(Files, DownloadNamesTheLastComponentAfterSlashOrBackslash) {
  talvo::test::TempDir dir;
  // The name holds a backslash and a trailing space. The header keeps only the part after the
  // backslash, trimmed, so "a\b c.txt " gives "b c.txt".
  std::string path = dir.Write("a\\b c.txt ", "x");
  auto run = RunInChild({}, "", [&] { qDownload(path.c_str()); });
  EXPECT_NE(run.out.find("filename=b c.txt\n"), std::string::npos) << run.out;
}

TEST(Files, DownloadRefusesNothingAndMissingFiles) {
  EXPECT_EXIT(
      {
        StdoutToStderr();
        qDownload(nullptr);
      },
      testing::ExitedWithCode(1), Literal("Error: qDownload() : Null pointer can not be used."));
  EXPECT_EXIT(
      {
        StdoutToStderr();
        qDownload("/no/such/file");
      },
      testing::ExitedWithCode(1), Literal("Error: qDownload() : File(/no/such/file) not found."));
}

TEST(Counters, ReadSaveAndUpdate) {
  talvo::test::TempDir dir;
  std::string path = dir.path() + "/count";
  // A missing counter file reads as 0, and the first update creates the file holding 1.
  EXPECT_EQ(qReadCounter(path.c_str()), 0);
  EXPECT_EQ(qUpdateCounter(path.c_str()), 1);
  EXPECT_EQ(qUpdateCounter(path.c_str()), 2);
  EXPECT_EQ(dir.Read("count"), "2\n");
  // qSaveCounter returns 1 on success. The updates then go on from 998 to 999 and 1000, and the
  // file grows to four digits.
  EXPECT_EQ(qSaveCounter(path.c_str(), 998), 1);
  EXPECT_EQ(qUpdateCounter(path.c_str()), 999);
  EXPECT_EQ(qUpdateCounter(path.c_str()), 1000);
  EXPECT_EQ(qReadCounter(path.c_str()), 1000);
  EXPECT_EQ(dir.Read("count"), "1000\n");
}

TEST(Counters, ReadsTheFirstNumber) {
  talvo::test::TempDir dir;
  // Leading spaces are skipped and the number before the trailing text is read. Text with no
  // leading number reads as 0, so an update on it gives 1.
  EXPECT_EQ(qReadCounter(dir.Write("c", "  42 visitors\n").c_str()), 42);
  EXPECT_EQ(qReadCounter(dir.Write("d", "none\n").c_str()), 0);
  EXPECT_EQ(qUpdateCounter(dir.Write("e", "none\n").c_str()), 1);
}

TEST(Counters, UnwritablePlaceFails) {
  // Both calls return 0 when the directory does not exist.
  EXPECT_EQ(qSaveCounter("/nonexistent-dir/count", 1), 0);
  EXPECT_EQ(qUpdateCounter("/nonexistent-dir/count"), 0);
}

}  // namespace
