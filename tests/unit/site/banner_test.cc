// The advertisement banner and the brand comment block.
#include "banner.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <regex>
#include <string>

#include "child_run.h"

namespace {

TEST(Banner, AddressesNameTheCodeTheLetterAndOneOfTenBanners) {
  struct {
    int code;
    char letter;
  } cases[] = {{0, 'a'}, {3, 'b'}, {12, 'c'}};
  for (const auto& c : cases) {
    ChildRun run = RunInChild([&] { print_banner(c.code, c.letter); });
    std::smatch m;
    std::string code = std::to_string(c.code);
    std::regex form("<a href='http://ad\\.example/adver" + code + "/adv" + c.letter +
                    "(0[0-9])\\.htm' target='adwin'><img src='http://ad\\.example/adver" + code +
                    "/adv" + c.letter + "(0[0-9])\\.gif' border=0></a><br><br>\n");
    ASSERT_TRUE(std::regex_match(run.out, m, form)) << run.out;
    EXPECT_EQ(m[1], m[2]);
  }
}

TEST(Brand, IsOneCommentOfElevenLines) {
  ChildRun run = RunInChild(print_brand);
  EXPECT_EQ(std::count(run.out.begin(), run.out.end(), '\n'), 11);
  EXPECT_EQ(run.out.rfind("<!--", 0), 0u);
  EXPECT_EQ(run.out.find("-->"), run.out.size() - 4);
}

}  // namespace
