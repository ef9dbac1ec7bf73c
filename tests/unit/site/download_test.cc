// Attachment downloads and file-type icons.
#include "download.h"

#include <gtest/gtest.h>

#include <string>

#include "cgi_runner.h"
#include "child_run.h"

namespace {

using talvo::test::TempDir;

// One file is served under many names. The header type depends only on the name's extension, with
// case ignored. The a.htmx case shows that a longer extension starting with htm still gives
// text/html. The body must come back byte for byte.
TEST(Download, ContentTypeFollowsTheNameExtension) {
  TempDir dir;
  // The explicit length of 16 keeps the zero byte and everything after it: six letters, three
  // control bytes and seven more characters.
  const std::string bytes("GIF89a\0\x01\x02 binary", 16);
  std::string path = dir.Write("03report", bytes);
  struct {
    const char* name;
    const char* type;
  } cases[] = {
      {"report.TXT", "text/plain"},     {"page.html", "text/html"},
      {"page.HTM", "text/html"},        {"a.htmx", "text/html"},
      {"pic.gif", "image/gif"},         {"pic.JPG", "image/jpeg"},
      {"pic.jpeg", "image/jpeg"},       {"setup", "application/octet-stream"},
      {"a.tar.gz", "application/octet-stream"}, {"자료.hwp", "application/octet-stream"},
  };
  for (const auto& c : cases) {
    ChildRun run = RunInChild([&] { xDownload(path.c_str(), c.name); });
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out, std::string("Content-type: ") + c.type +
                           "\nContent-disposition: attachment; filename=\"" + c.name + "\"\n\n" +
                           bytes)
        << c.name;
  }
}

TEST(Download, MissingNameOrFileIsRefused) {
  TempDir dir;
  std::string path = dir.Write("03a.txt", "x");
  ChildRun no_name = RunInChild([&] { xDownload(path.c_str(), nullptr); });
  // A null name ends the child with status 1 and error 81. A path with no file behind it gives
  // status 1 and error 82.
  EXPECT_EQ(no_name.status, 1);
  EXPECT_NE(no_name.out.find("alert(\"Error(81) : 파일받기 실패\");"), std::string::npos);
  ChildRun no_file = RunInChild([&] { xDownload((dir.path() + "/gone").c_str(), "a.txt"); });
  EXPECT_EQ(no_file.status, 1);
  EXPECT_NE(no_file.out.find("alert(\"Error(82) : 파일을 찾을 수 없습니다\");"), std::string::npos);
}

// Carriage return and line feed are dropped from the name, and the double quote and backslash are
// each preceded by a backslash. The name therefore stays inside one filename parameter and adds no
// header line. The type is still text/plain from the trailing .txt.
TEST(Download, NameCannotAddHeaders) {
  TempDir dir;
  std::string path = dir.Write("03a", "body");
  ChildRun run = RunInChild([&] { xDownload(path.c_str(), "a\r\nSet-Cookie: UID=x\"\\.txt"); });
  EXPECT_EQ(run.out,
            "Content-type: text/plain\n"
            "Content-disposition: attachment; filename=\"aSet-Cookie: UID=x\\\"\\\\.txt\"\n\nbody");
}

// The cases show that the last extension counts (a.tar.gz is compressed), case is ignored, and
// blanks inside the name are skipped (a. g i f is a picture). html matches by its start
// (htmlfile), while htm, mpegxyz, an empty extension or no extension give the text icon.
TEST(FileIcon, ExtensionsChooseTheirIcons) {
  struct {
    const char* name;
    const char* icon;
  } cases[] = {
      {"a.tar.gz", "Icon/i_compress.gif"}, {"movie.Mpeg", "Icon/i_video.gif"},
      {"index.html", "Icon/i_html.gif"},   {"notes", "Icon/i_text.gif"},
      {"a.SHTML", "Icon/i_html.gif"},      {"photo.jpg", "Icon/i_pic.gif"},
      {"scan.TIFF", "Icon/i_pic.gif"},     {"run.exe", "Icon/i_exe.gif"},
      {"x.cgi", "Icon/i_exe.gif"},         {"song.mp3", "Icon/i_audio.gif"},
      {"a.z", "Icon/i_compress.gif"},      {"doc.hwp", "Icon/i_hwp.gif"},
      {"a.pdf", "Icon/i_text.gif"},        {"a. g i f ", "Icon/i_pic.gif"},
      {"a.mpegxyz", "Icon/i_text.gif"},    {"a.htmlfile", "Icon/i_html.gif"},
      {"a.", "Icon/i_text.gif"},           {"a.htm", "Icon/i_text.gif"},
  };
  for (const auto& c : cases) EXPECT_STREQ(choose_file_icon(c.name), c.icon) << c.name;
}

}  // namespace
