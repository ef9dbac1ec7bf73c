// Requests from another site's page, as the browser's headers tell them.
#include "same_site.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <string>

#include "child_run.h"

namespace {

// Sec-Fetch-Site decides first, with case ignored: only cross-site counts, and it wins even over a
// matching Origin. Otherwise Origin is compared with Host, case ignored and the scheme's default
// port filled in, so port 80 matches a bare host and an https origin matches a bare host or :443.
// With no headers at all the request counts as the same site.
TEST(SameSite, BrowserHeadersNamingAnotherSiteAreFound) {
  struct {
    std::map<std::string, std::string> env;
    bool another_site;
  } cases[] = {
      {{}, false},  // older browsers and command-line tools
      {{{"HTTP_HOST", "talvo.example"}}, false},
      {{{"HTTP_SEC_FETCH_SITE", "cross-site"}}, true},
      {{{"HTTP_SEC_FETCH_SITE", "Cross-Site"}}, true},
      {{{"HTTP_SEC_FETCH_SITE", "same-origin"}}, false},
      {{{"HTTP_SEC_FETCH_SITE", "same-site"}}, false},
      {{{"HTTP_SEC_FETCH_SITE", "none"}}, false},  // typed into the address bar
      {{{"HTTP_SEC_FETCH_SITE", "cross-site"}, {"HTTP_ORIGIN", "http://talvo.example"},
        {"HTTP_HOST", "talvo.example"}}, true},
      {{{"HTTP_ORIGIN", "http://talvo.example"}, {"HTTP_HOST", "talvo.example"}}, false},
      {{{"HTTP_ORIGIN", "http://TALVO.example"}, {"HTTP_HOST", "talvo.EXAMPLE"}}, false},
      {{{"HTTP_ORIGIN", "http://evil.example"}, {"HTTP_HOST", "talvo.example"}}, true},
      {{{"HTTP_ORIGIN", "http://talvo.example.evil"}, {"HTTP_HOST", "talvo.example"}}, true},
      {{{"HTTP_ORIGIN", "http://127.0.0.1:8080"}, {"HTTP_HOST", "127.0.0.1:8080"}}, false},
      {{{"HTTP_ORIGIN", "http://127.0.0.1:9090"}, {"HTTP_HOST", "127.0.0.1:8080"}}, true},
      {{{"HTTP_ORIGIN", "http://localhost:8080"}, {"HTTP_HOST", "127.0.0.1:8080"}}, true},
      {{{"HTTP_ORIGIN", "http://talvo.example:80"}, {"HTTP_HOST", "talvo.example"}}, false},
      {{{"HTTP_ORIGIN", "http://talvo.example:8081"}, {"HTTP_HOST", "talvo.example"}}, true},
      // A server that passes the Host header without its port (nginx).
      {{{"HTTP_ORIGIN", "http://127.0.0.1:38389"}, {"HTTP_HOST", "127.0.0.1"},
        {"SERVER_PORT", "38389"}}, false},
      {{{"HTTP_ORIGIN", "http://127.0.0.1:9999"}, {"HTTP_HOST", "127.0.0.1"},
        {"SERVER_PORT", "38389"}}, true},
      {{{"HTTP_ORIGIN", "http://evil.example:38389"}, {"HTTP_HOST", "127.0.0.1"},
        {"SERVER_PORT", "38389"}}, true},
      // A proxy that speaks plain HTTP to the server behind it.
      {{{"HTTP_ORIGIN", "https://talvo.example"}, {"HTTP_HOST", "talvo.example"}}, false},
      {{{"HTTP_ORIGIN", "https://talvo.example"}, {"HTTP_HOST", "talvo.example:443"}}, false},
      {{{"HTTP_ORIGIN", "http://[::1]:8080"}, {"HTTP_HOST", "[::1]:8080"}}, false},
      {{{"HTTP_ORIGIN", "http://[::2]:8080"}, {"HTTP_HOST", "[::1]:8080"}}, true},
      // Without a Host header: the server's name and port.
      {{{"HTTP_ORIGIN", "http://talvo.example:8080"}, {"SERVER_NAME", "talvo.example"},
        {"SERVER_PORT", "8080"}}, false},
      {{{"HTTP_ORIGIN", "http://evil.example:8080"}, {"SERVER_NAME", "talvo.example"},
        {"SERVER_PORT", "8080"}}, true},
      {{{"HTTP_ORIGIN", "http://talvo.example"}}, true},  // nothing to compare with
      {{{"HTTP_ORIGIN", "null"}, {"HTTP_HOST", "talvo.example"}}, false},
      {{{"HTTP_ORIGIN", "garbage"}, {"HTTP_HOST", "talvo.example"}}, true},
      {{{"HTTP_ORIGIN", "http://talvo.example:80x"}, {"HTTP_HOST", "talvo.example"}}, true},
      {{{"HTTP_ORIGIN", "http://"}, {"HTTP_HOST", "talvo.example"}}, true},
  };
  for (const auto& c : cases) {
    // FromAnotherSite sees only the case's variables, because the child's environment holds
    // nothing else.
    ChildRun run = RunInChild([] { std::fputs(FromAnotherSite() ? "another" : "same", stdout); },
                              c.env);
    std::string shown;
    // The variables are joined into one line so that a failing case names its headers.
    for (const auto& [name, value] : c.env) shown += name + "=" + value + " ";
    EXPECT_EQ(run.out, c.another_site ? "another" : "same") << shown;
  }
}

// A cross-site request gets an alert and ends the child with status 1 before the following code
// runs. A same-origin request returns and prints nothing of its own.
TEST(SameSite, RefusalIsAnAlertThatEndsTheRequest) {
  ChildRun run = RunInChild([] { check_same_site(); std::fputs("went on", stdout); },
                            {{"HTTP_SEC_FETCH_SITE", "cross-site"}});
  EXPECT_EQ(run.status, 1);
  EXPECT_NE(run.out.find("alert(\"다른 사이트의 페이지에서 온 요청으로는 자료를 바꿀 수 없습니다\")"),
            std::string::npos) << run.out;
  EXPECT_EQ(run.out.find("went on"), std::string::npos);
  EXPECT_EQ(RunInChild([] { check_same_site(); std::fputs("went on", stdout); },
                       {{"HTTP_SEC_FETCH_SITE", "same-origin"}}).out, "went on");
}

}  // namespace
