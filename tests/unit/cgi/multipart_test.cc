// Multipart/form-data decoding: fields, uploaded files with their companion
// entries, values that resemble the boundary, and malformed bodies.
#include <gtest/gtest.h>

#include "cgi_test_support.h"

using cgitest::DecodeRequest;
using cgitest::Pairs;

namespace {

std::string Part(const std::string& name, const std::string& value) {
  return "--XyZ\r\nContent-Disposition: form-data; name=\"" + name + "\"\r\n\r\n" + value + "\r\n";
}

std::string FilePart(const std::string& name, const std::string& filename, const std::string& bytes) {
  return "--XyZ\r\nContent-Disposition: form-data; name=\"" + name + "\"; filename=\"" + filename +
         "\"\r\nContent-Type: application/octet-stream\r\n\r\n" + bytes + "\r\n";
}

const char kEnd[] = "--XyZ--\r\n";

cgitest::Decoded Decode(const std::string& body, const char* type = "multipart/form-data; boundary=XyZ") {
  qrequest::RequestSource r;
  r.content_type = type;
  r.request_method = "POST";
  return DecodeRequest(r, body);
}

TEST(Multipart, UploadedFileGivesLengthAndFileName) {
  auto d = Decode(FilePart("up", "C:\\tmp\\b.gif", "0123456789") + Part("t", "x") + kEnd);
  // The filename keeps only its part after the last backslash, and the length is the value's byte
  // count.
  EXPECT_EQ(d.fields, (Pairs{{"up", "0123456789"}, {"up.length", "10"}, {"up.filename", "b.gif"}, {"t", "x"}}));
  EXPECT_EQ(d.count, 2);  // companions are not counted
}

// Up to 10,000 parts decode; a body with more ends with an error.
TEST(Multipart, ManyPartsUpToTheLimit) {
  // 10000 parts decode and 10001 fail. Here the count equals the number of parts, since no part is
  // a file.
  for (int parts : {10000, 10001}) {
    std::string body;
    for (int i = 0; i < parts; ++i) body.append(Part(std::string("f").append(std::to_string(i)), "v"));
    auto d = Decode(body + kEnd);
    if (parts == 10000) {
      EXPECT_EQ(d.count, 10000);
      EXPECT_EQ(d.fields.back(), (std::pair<std::string, std::string>{"f9999", "v"}));
    } else {
      EXPECT_EQ(d.count, -1);
      EXPECT_EQ(d.error, "_parse_multipart_data() : Too many fields (more than 10000).");
    }
  }
}

TEST(Multipart, FileFieldWithoutFileGivesOnlyTheField) {
  // An empty filename with empty data gives only the field, without the length and filename
  // entries.
  auto d = Decode(FilePart("up", "", "") + kEnd);
  EXPECT_EQ(d.fields, (Pairs{{"up", ""}}));
}

TEST(Multipart, BinaryBytesPassUnchanged) {
  // NUL, CR LF, a hyphen and 0xff inside the data pass through unchanged, and the length counts
  // all 8 bytes, NULs included.
  std::string bytes("a\0b\r\n-\xff\0", 8);
  auto d = Decode(FilePart("up", "x.bin", bytes) + kEnd);
  ASSERT_EQ(d.fields.size(), 3u);
  EXPECT_EQ(d.fields[0].second, bytes);
  EXPECT_EQ(d.fields[1].second, "8");
}

struct FileNameCase {
  const char* sent;
  const char* kept;
};

void PrintTo(const FileNameCase& c, std::ostream* os) { *os << cgitest::Label(c.sent); }

class ClientFileName : public testing::TestWithParam<FileNameCase> {};

TEST_P(ClientFileName, KeepsTheLastWindowsPathComponent) {
  auto d = Decode(FilePart("f", GetParam().sent, "x") + kEnd);
  ASSERT_EQ(d.fields.size(), 3u);
  // The third entry is the filename, after the field and its length.
  EXPECT_EQ(d.fields[2], (std::pair<std::string, std::string>{"f.filename", GetParam().kept}));
}

// A slash is not a separator here: the programs that store uploads refuse
// unsafe names where they build paths.
INSTANTIATE_TEST_SUITE_P(Cases, ClientFileName,
                         testing::Values(FileNameCase{"C:\\dir\\a.gif", "a.gif"}, FileNameCase{"a.gif", "a.gif"},
                                         FileNameCase{" b c.txt ", "b c.txt"}, FileNameCase{"x\\ y.z", "y.z"},
                                         FileNameCase{"/home/k/a.gif", "/home/k/a.gif"},
                                         FileNameCase{"..\\..\\..\\etc\\passwd", "passwd"}));

TEST(Multipart, ValuesMayHoldHyphensLineEndsAndBoundaryLookalikes) {
  // Lines that begin with the boundary text but go on with other characters, lone hyphens and bare
  // newlines are all kept as data. The empty value of u must survive as well.
  std::string tricky = "a-b\nc--d\r\n--XyZZ\r\n--XyZ x\r\n-\r\n--";
  auto d = Decode(Part("t", tricky) + Part("u", "") + kEnd);
  EXPECT_EQ(d.fields, (Pairs{{"t", tricky}, {"u", ""}}));
}

TEST(Multipart, LargeValueGrowsItsBuffer) {
  std::string big;
  // The "--\n" and "abcdef\r\n-" pieces put hyphens and line ends all through 200000 bytes, so the
  // value holds many partial delimiter matches as it grows.
  for (int i = 0; big.size() < 200000; ++i) big += (i % 7 ? "--\n" : "abcdef\r\n-");
  auto d = Decode(FilePart("f", "big", big) + kEnd);
  ASSERT_EQ(d.fields.size(), 3u);
  EXPECT_EQ(d.fields[0].second, big);
  EXPECT_EQ(d.fields[1].second, std::to_string(big.size()));
}

TEST(Multipart, ValueEndingRightAtTheBoundaryIsEmpty) {
  // The header block's blank line is followed directly by the boundary.
  std::string body = "--XyZ\r\nContent-Disposition: form-data; name=\"a\"\r\n\r\n--XyZ\r\n"
                     "Content-Disposition: form-data; name=\"b\"\r\n\r\n--XyZ--";
  // Both values are empty: a boundary right after the blank line ends the part, and the body may
  // end at "--XyZ--" with no CR LF.
  EXPECT_EQ(Decode(body).fields, (Pairs{{"a", ""}, {"b", ""}}));
}

TEST(Multipart, LeadingLineEndIsSkippedAndTrailingBytesAreNotRead) {
  // A CR LF before the first boundary is skipped. Decoding stops right after "--XyZ--", so the CR
  // LF after it and the epilogue stay unread.
  auto d = Decode("\r\n" + Part("a", "1") + "--XyZ--\r\nepilogue");
  EXPECT_EQ(d.fields, (Pairs{{"a", "1"}}));
  EXPECT_EQ(d.unread, "\r\nepilogue");
}

TEST(Multipart, BodyOfOnlyTheClosingBoundaryHasNoFields) {
  // A body that is only the closing boundary gives 0 fields and no error, unlike an empty body.
  auto d = Decode(kEnd);
  EXPECT_EQ(d.count, 0);
  EXPECT_EQ(d.error, "");
}

TEST(Multipart, LongHeaderLineIsReadInPieces) {
  // The Content-Type line is cut where its last piece is exactly CR LF;
  // only a whole empty line ends the header block.
  std::string type = "Content-Type: " + std::string(1023 - 14, 'x');
  std::string body = "--XyZ\r\nContent-Disposition: form-data; name=\"a\"\r\n" + type + "\r\n\r\nvalue\r\n" + kEnd;
  EXPECT_EQ(Decode(body).fields, (Pairs{{"a", "value"}}));
}

TEST(Multipart, BoundaryIsTrimmed) {
  // The trailing space and CR LF after the boundary parameter are trimmed, so "XyZ" still matches.
  auto d = Decode(Part("a", "1") + kEnd, "multipart/form-data; boundary=XyZ \r\n");
  EXPECT_EQ(d.fields, (Pairs{{"a", "1"}}));
}

TEST(Multipart, LongestBoundaryFitsItsBuffers) {
  std::string boundary(249, 'b');
  std::string type = "multipart/form-data; boundary=" + boundary;
  std::string body = "--" + boundary + "\r\nContent-Disposition: form-data; name=\"a\"\r\n\r\n1\r\n--" + boundary + "--";
  EXPECT_EQ(Decode(body, type.c_str()).fields, (Pairs{{"a", "1"}}));
  type += "b";
  // The body gets one more b so that it still matches the longer boundary. A 250-character
  // boundary is refused, where 249 characters decode.
  EXPECT_EQ(Decode("--b" + body, type.c_str()).error, "_parse_multipart_data() : Boundary is too long.");
}

struct BadBody {
  const char* what;
  std::string content_type;
  std::string body;
  std::string error;
};

void PrintTo(const BadBody& c, std::ostream* os) { *os << cgitest::Label(c.what); }

class MalformedMultipart : public testing::TestWithParam<BadBody> {};

TEST_P(MalformedMultipart, IsRefusedWithAMessage) {
  auto d = Decode(GetParam().body, GetParam().content_type.c_str());
  EXPECT_EQ(d.count, -1);
  EXPECT_EQ(d.error, GetParam().error);
}

const std::string kType = "multipart/form-data; boundary=XyZ";

// An empty body fails differently from a body holding only a line end. A value cut short names its
// field, a body ending after a boundary or inside the headers gets the headers message, a
// Content-Disposition with no name is an invalid header, and a content type without boundary= is
// refused.
INSTANTIATE_TEST_SUITE_P(
    Cases, MalformedMultipart,
    testing::Values(
        BadBody{"empty", kType, "", "_parse_multipart_data() : Your browser sent a non-HTTP compliant message."},
        BadBody{"no boundary first", kType, "hello\r\n" + Part("a", "1") + kEnd,
                "_parse_multipart_data() : String format invalid."},
        BadBody{"only a line end", kType, "\r\n", "_parse_multipart_data() : String format invalid."},
        BadBody{"ends inside value", kType, Part("a", "1") + "--XyZ\r\nContent-Disposition: form-data; name=\"cut\"\r\n\r\nabc",
                "_parse_multipart_data() : Internal bug at 'cut'."},
        BadBody{"ends after a boundary", kType, Part("a", "1") + "--XyZ\r\n",
                "_parse_multipart_data() : Body ends inside the part headers."},
        BadBody{"ends inside headers", kType, "--XyZ\r\nContent-Disposition: form-data; name=\"a\"\r\nContent-Ty",
                "_parse_multipart_data() : Body ends inside the part headers."},
        BadBody{"short header line", kType, "--XyZ\r\nContent-Disposition: x\r\n\r\n1\r\n--XyZ--",
                "_parse_multipart_data() : Invalid part header."},
        BadBody{"no boundary parameter", "multipart/form-data", Part("a", "1") + kEnd,
                "_parse_multipart_data() : No boundary in the content type."}),
    [](const testing::TestParamInfo<BadBody>& info) {
      std::string name = info.param.what;
      // Test names may hold only letters, digits and underscores, so "no boundary first" becomes
      // "no_boundary_first".
      for (char& c : name) c = isalnum(static_cast<unsigned char>(c)) ? c : '_';
      return name;
    });

TEST(Multipart, MultipartRequestThroughTheFormList) {
  std::string body = FilePart("up", "C:\\a.txt", "hi") + Part("cmd", "8") + kEnd;
  auto run = cgitest::RunInChild(
      {{"REQUEST_METHOD", "POST"}, {"CONTENT_TYPE", kType}, {"CONTENT_LENGTH", std::to_string(body.size())}}, body,
      [] { printf("%s %d %s %s", qValue("up"), qiValue("up.length"), qValue("up.filename"), qValue("cmd")); });
  // Through the form list, qiValue reads the length as a number and the filename entry holds
  // "a.txt".
  EXPECT_EQ(run.out, "hi 2 a.txt 8");
}

TEST(Multipart, FormWithoutFieldsIsDecodedOnlyOnce) {
  // A second decode would find standard input used up and fail like an empty body. Status 0
  // therefore shows that later lookups reuse the empty list.
  auto run = cgitest::RunInChild({{"REQUEST_METHOD", "POST"}, {"CONTENT_TYPE", kType}}, kEnd, [] {
    printf("%d ", qFormDecoder());
    printf("%s ", qValue("a") ? "found" : "none");
    printf("%s", qValue("b") ? "found" : "none");
  });
  EXPECT_EQ(run.out, "0 none none");
  EXPECT_EQ(run.status, 0);
}

TEST(Multipart, ValueCutShortEndsTheRequest) {
  auto run = cgitest::RunInChild({{"REQUEST_METHOD", "POST"}, {"CONTENT_TYPE", kType}},
                                 "--XyZ\r\nContent-Disposition: form-data; name=\"memo\"\r\n\r\nabc",
                                 [] { qFormDecoder(); });
  // Through the form list, a decode error becomes the error report and ends the process with
  // status 1.
  EXPECT_EQ(run.out, "Error: _parse_multipart_data() : Internal bug at 'memo'.\n");
  EXPECT_EQ(run.status, 1);
}

}  // namespace
