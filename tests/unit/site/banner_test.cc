// The advertisement banner and the brand comment block.
#include "banner.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "child_run.h"

namespace {

// Each case prints one banner and requires the link and the image to share one stem built from the
// code and the letter. After the stem come two characters, a 0 and one digit, so the expected text
// holds for whichever of the ten banners is picked.
TEST(Banner, AddressesNameTheCodeTheLetterAndOneOfTenBanners) {
  struct {
    int code;
    char letter;
  } cases[] = {{0, 'a'}, {3, 'b'}, {12, 'c'}};
  for (const auto& c : cases) {
    ChildRun run = RunInChild([&] { print_banner(c.code, c.letter); });
    std::string stem = "http://ad.example/adver" + std::to_string(c.code) + "/adv" + c.letter;
    std::string prefix = "<a href='" + stem;
    ASSERT_EQ(run.out.compare(0, prefix.size(), prefix), 0) << run.out;
    // These two characters are taken from the output itself, so the exact comparison below works
    // with whichever banner number was printed.
    std::string r = run.out.substr(prefix.size(), 2);
    ASSERT_TRUE(r[0] == '0' && r[1] >= '0' && r[1] <= '9') << run.out;
    EXPECT_EQ(run.out, prefix + r + ".htm' target='adwin'><img src='" + stem + r +
                           ".gif' border=0></a><br><br>\n");
  }
}

TEST(Brand, IsOneCommentOfElevenLines) {
  ChildRun run = RunInChild(print_brand);
  EXPECT_EQ(std::count(run.out.begin(), run.out.end(), '\n'), 11);
  EXPECT_EQ(run.out.rfind("<!--", 0), 0u);
  // The comment must end with the closing marker and one newline, so the marker starts four
  // characters before the end of the output.
  EXPECT_EQ(run.out.find("-->"), run.out.size() - 4);
}

}  // namespace
