// Decoding a request costs at most about three times the request's size
// plus a small constant, however the request is cut: many empty fields,
// large values, many parts, one large upload, many cookies. A request of
// more than 10,000 fields ends with the request library's error page.
#include <gtest/gtest.h>

#include <iostream>
#include <map>
#include <string>

#include "cgi_runner.h"

namespace {

using talvo::test::BinPath;
using talvo::test::CgiRequest;
using talvo::test::CgiResult;

constexpr long kConstantKb = 4096;  // the program itself, buffers, the entry list

// Sanitizers change what a process holds: there only the outcome is checked.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool kMeasurable = false;
#else
constexpr bool kMeasurable = true;
#endif

struct Measured {
  CgiResult run;
  long peak_kb = -1;
};

// Runs chat.cgi through the runner; the request reaches it unchanged.
Measured RunChat(std::map<std::string, std::string> env, const std::string& body) {
  talvo::test::TempDir dir;
  CgiRequest request;
  request.program = TALVO_PEAK_RSS_RUN;
  request.args = {BinPath("chat.cgi")};
  env.insert({{"REQUEST_METHOD", "POST"}, {"REMOTE_ADDR", "127.0.0.1"},
              {"CONTENT_LENGTH", std::to_string(body.size())}});
  request.env = env;
  request.body = body;
  request.cwd = dir.path();
  Measured m;
  m.run = talvo::test::RunCgi(request);
  const size_t at = m.run.err.rfind("peak_rss_kb=");
  if (at != std::string::npos) m.peak_kb = std::stol(m.run.err.substr(at + 12));
  return m;
}

std::string Part(const std::string& name, const std::string& value) {
  return "--XyZ\r\nContent-Disposition: form-data; name=\"" + name + "\"\r\n\r\n" + value + "\r\n";
}

TEST(RequestMemory, DecodingStaysWithinThreeTimesTheRequest) {
  const std::string urlencoded = "application/x-www-form-urlencoded";
  const std::string multipart = "multipart/form-data; boundary=XyZ";
  std::string ampersands = "menu=chat" + std::string(10'000'000, '&');
  std::string large_values;
  for (int i = 0; i < 9'999; ++i) large_values.append("f=").append(1000, 'v').append("&");
  std::string many_parts;
  for (int i = 0; i < 20'000; ++i) many_parts.append(Part("f", "v"));
  many_parts.append("--XyZ--\r\n");
  std::string upload = Part("up", std::string(10'000'000, 'u')) + "--XyZ--\r\n";
  std::string cookies;
  for (int i = 0; i < 60'000; ++i) cookies.append("a;");
  struct Case {
    const char* what;
    std::string type, body, cookie;
    bool too_many;
  } cases[] = {
      {"ten million empty fields", urlencoded, ampersands, "", true},
      {"ten thousand fields of 1,000 bytes", urlencoded, large_values, "", false},
      {"twenty thousand parts", multipart, many_parts, "", true},
      {"an upload of ten million bytes", multipart, upload, "", false},
      {"sixty thousand cookies", urlencoded, "menu=chat", cookies, true},
  };
  for (const Case& c : cases) {
    std::map<std::string, std::string> env{{"CONTENT_TYPE", c.type}};
    if (!c.cookie.empty()) env["HTTP_COOKIE"] = c.cookie;
    Measured m = RunChat(env, c.body);
    const long size_kb = static_cast<long>(c.body.size() + c.cookie.size()) / 1024;
    ASSERT_GT(m.peak_kb, 0) << c.what << m.run.err;
    if (kMeasurable) {
      EXPECT_LE(m.peak_kb, 3 * size_kb + kConstantKb) << c.what;
    }
    EXPECT_EQ(m.run.exit_status, 1) << c.what;  // there is no site: every request ends refused
    EXPECT_EQ(m.run.out.find("Too many") != std::string::npos, c.too_many) << c.what;
    if (c.too_many) {
      EXPECT_NE(m.run.out.find("(more than 10000).\");"), std::string::npos) << c.what << m.run.out;
    }
    std::cout << c.what << ": " << m.peak_kb << " KB for " << size_kb << " KB\n";
  }
}

}  // namespace
