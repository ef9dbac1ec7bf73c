// qecho.cgi as a whole process: normal requests, and hostile requests that
// must end with their error message or decode safely, never hang or crash.
#include <gtest/gtest.h>

#include "cgi_runner.h"

using talvo::test::BinPath;
using talvo::test::CgiRequest;
using talvo::test::RunCgi;

namespace {

const std::string kType = "multipart/form-data; boundary=XyZ";
const std::string kHeader = "X-Content-Type-Options: nosniff\nContent-type: text/plain\n\n";

// A 30-second timeout turns a hang into timed_out, which the hostile cases then check.
CgiRequest Request(std::map<std::string, std::string> env, std::string body = "") {
  CgiRequest r;
  r.program = BinPath("qecho.cgi");
  r.env = std::move(env);
  r.body = std::move(body);
  r.timeout_seconds = 30;
  return r;
}

// Builds one multipart part with the XyZ boundary, ended by CRLF but not by a closing delimiter.
std::string Part(const std::string& name, const std::string& value) {
  return "--XyZ\r\nContent-Disposition: form-data; name=\"" + name + "\"\r\n\r\n" + value + "\r\n";
}

TEST(Qecho, PrintsFieldsThenCookies) {
  auto result = RunCgi(Request({{"REQUEST_METHOD", "POST"}, {"QUERY_STRING", "menu=free&cmd=1"},
                                {"CONTENT_LENGTH", "9"}, {"CONTENT_TYPE", "application/x-www-form-urlencoded"},
                                {"HTTP_COOKIE", "UID=kim; ULEVEL=3"}, {"REMOTE_ADDR", "127.0.0.1"}},
                               "cmd=2&t=a"));
  // Query fields come first, then body fields, then cookies; a name repeated in query and body is
  // printed once for each.
  EXPECT_EQ(result.out, kHeader +
                            "'menu' = 'free'<br>\n'cmd' = '1'<br>\n'cmd' = '2'<br>\n't' = 'a'<br>\n"
                            "'UID' = 'kim'<br>\n'ULEVEL' = '3'<br>\n");
  EXPECT_EQ(result.exit_status, 0);
}

// Values are shown as they arrived, in a plain-text answer.
TEST(Qecho, ScriptInValuesStaysText) {
  // With no REQUEST_METHOD, only the query string is read.
  auto result = RunCgi(Request({{"QUERY_STRING", "x=%3Cscript%3Ealert(1)%3C/script%3E"}, {"REMOTE_ADDR", "127.0.0.1"}}));
  EXPECT_EQ(result.out, kHeader + "'x' = '<script>alert(1)</script>'<br>\n");
}

struct Hostile {
  const char* what;
  std::map<std::string, std::string> env;
  std::string body;
  int exit_status;
  std::string out;  // the whole answer
};

// gtest prints a case by its name instead of dumping the struct.
void PrintTo(const Hostile& h, std::ostream* os) { *os << h.what; }

class HostileRequest : public testing::TestWithParam<Hostile> {};

TEST_P(HostileRequest, EndsWithItsMessageOrDecodesSafely) {
  const Hostile& h = GetParam();
  auto result = RunCgi(Request(h.env, h.body));
  EXPECT_FALSE(result.timed_out);
  EXPECT_EQ(result.signal, 0);
  EXPECT_EQ(result.exit_status, h.exit_status);
  EXPECT_EQ(result.out, h.out);
}

// A length of "-" leaves CONTENT_LENGTH unset; an empty type leaves CONTENT_TYPE unset.
std::map<std::string, std::string> Post(const std::string& length, const std::string& type = "") {
  std::map<std::string, std::string> env = {{"REQUEST_METHOD", "POST"}, {"QUERY_STRING", ""}};
  if (length != "-") env["CONTENT_LENGTH"] = length;
  if (!type.empty()) env["CONTENT_TYPE"] = type;
  return env;
}

// The length cases set the rule for the body: past its end, what is there is read; short, just
// those bytes ("a=1"); negative or non-numeric, none; an overflowing number reads the whole body.
// A NUL, raw or escaped, ends its value, and a raw one also ends the urlencoded body; the lambda
// names each case by its what.
INSTANTIATE_TEST_SUITE_P(
    Table, HostileRequest,
    testing::Values(
        Hostile{"post_without_length", Post("-"), "a=1", 1,
                "Error: _get_query() : Your browser sent a non-HTTP compliant message.\n"},
        Hostile{"length_larger_than_body", Post("100000"), "a=1&b=2", 0, kHeader + "'a' = '1'<br>\n'b' = '2'<br>\n"},
        Hostile{"length_smaller_than_body", Post("3"), "a=1&b=2", 0, kHeader + "'a' = '1'<br>\n"},
        Hostile{"negative_length", Post("-20"), "a=1", 0, kHeader},
        Hostile{"non_numeric_length", Post("lots"), "a=1", 0, kHeader},
        Hostile{"huge_length", Post("99999999999999999999"), "a=1", 0, kHeader + "'a' = '1'<br>\n"},
        Hostile{"empty_multipart_body", Post("0", kType), "", 1,
                "Error: _parse_multipart_data() : Your browser sent a non-HTTP compliant message.\n"},
        Hostile{"body_not_starting_with_boundary", Post("20", kType), "--Other\r\n" + Part("a", "1"), 1,
                "Error: _parse_multipart_data() : String format invalid.\n"},
        Hostile{"body_ending_inside_value", Post("60", kType), Part("a", "1") + Part("memo", "abc").substr(0, 60), 1,
                "Error: _parse_multipart_data() : Internal bug at 'memo'.\n"},
        Hostile{"body_ending_inside_headers", Post("60", kType),
                "--XyZ\r\nContent-Disposition: form-data; name=\"a\"\r\nContent-Ty", 1,
                "Error: _parse_multipart_data() : Body ends inside the part headers.\n"},
        Hostile{"short_part_header", Post("40", kType), "--XyZ\r\nContent-Disposition: form-data; na", 1,
                "Error: _parse_multipart_data() : Invalid part header.\n"},
        Hostile{"multipart_without_boundary", Post("9", "multipart/form-data"), Part("a", "1"), 1,
                "Error: _parse_multipart_data() : No boundary in the content type.\n"},
        Hostile{"boundary_too_long", Post("9", "multipart/form-data; boundary=" + std::string(300, 'b')), "", 1,
                "Error: _parse_multipart_data() : Boundary is too long.\n"},
        Hostile{"nul_in_urlencoded_value", Post("9"), std::string("a=x\0y&b=2", 9), 0, kHeader + "'a' = 'x'<br>\n"},
        Hostile{"escaped_nul_in_value", {{"QUERY_STRING", "a=x%00y&b=2"}}, "", 0,
                kHeader + "'a' = 'x'<br>\n'b' = '2'<br>\n"},
        Hostile{"nul_in_multipart_value", Post("30", kType), Part("a", std::string("x\0y", 3)) + "--XyZ--", 0,
                kHeader + "'a' = 'x'<br>\n"}),
    [](const testing::TestParamInfo<Hostile>& info) { return std::string(info.param.what); });

TEST(Qecho, ErrorPageForAWebRequest) {
  auto env = Post("-");
  // With a REMOTE_ADDR set, the same error comes as an HTML page titled with the message instead
  // of the bare line the table's requests get.
  env["REMOTE_ADDR"] = "10.0.0.1";
  auto result = RunCgi(Request(env, "a=1"));
  EXPECT_EQ(result.exit_status, 1);
  EXPECT_NE(result.out.find("Content-type: text/html; charset=euc-kr\n\n<html>\n<head>\n<title>Error: _get_query() : Your browser "
                            "sent a non-HTTP compliant message.</title>"),
            std::string::npos)
      << result.out;
}

// A 50 MB upload decodes in one piece and its length companion counts every
// byte. (Its speed and memory are measured in bench/cgi.)
TEST(Qecho, LargeUpload) {
  // 50 << 20 is 52,428,800 bytes.
  std::string bytes(50 << 20, '\0');
  // A fixed seed makes the same letters on every run.
  uint32_t x = 12345;
  for (char& c : bytes) {
    x = x * 1103515245 + 12345;
    c = static_cast<char>('A' + (x >> 16) % 26);
  }
  // Every 4099 bytes, from byte 1000, nine bytes are overwritten with a near-delimiter:
  // "\r\n--XyZ" followed by "-\n", neither "--" nor CRLF, which must stay data.
  for (size_t i = 1000; i < bytes.size(); i += 4099) bytes.replace(i, 9, "\r\n--XyZ-\n");
  // The filename carries a Windows path; the answer shows only "big.bin".
  std::string body = "--XyZ\r\nContent-Disposition: form-data; name=\"up\"; filename=\"C:\\big.bin\"\r\n\r\n" + bytes +
                     "\r\n" + Part("cmd", "8") + "--XyZ--\r\n";
  auto result = RunCgi(Request(Post(std::to_string(body.size()), kType), body));
  ASSERT_EQ(result.exit_status, 0);
  std::string expected = kHeader + "'up' = '" + bytes + "'<br>\n'up.length' = '" + std::to_string(bytes.size()) +
                         "'<br>\n'up.filename' = 'big.bin'<br>\n'cmd' = '8'<br>\n";
  // Compared with == so that a failure prints two sizes rather than 50 MB of text.
  EXPECT_TRUE(result.out == expected) << result.out.size() << " bytes instead of " << expected.size();
}

}  // namespace
