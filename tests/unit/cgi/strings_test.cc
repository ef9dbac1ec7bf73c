// Address checks and string helpers.
#include <gtest/gtest.h>

#include <climits>

#include "cgi_test_support.h"

namespace {

// Pairs an address with the value qCheckEmail is expected to return: 1 when accepted, 0 when
// refused. The text may be null.
struct EmailCase {
  const char* text;
  int valid;
};

// Names each parameterised case through cgitest::Label and prints "none" for a null address, so
// the printer never dereferences null.
void PrintTo(const EmailCase& c, std::ostream* os) { *os << cgitest::Label(c.text ? c.text : "none"); }

class CheckEmail : public testing::TestWithParam<EmailCase> {};

// Compares the raw int, so an accepted address must give exactly 1 and not just any nonzero value.
TEST_P(CheckEmail, AppliesTheAddressRules) { EXPECT_EQ(qCheckEmail(GetParam().text), GetParam().valid); }

INSTANTIATE_TEST_SUITE_P(Cases, CheckEmail,
                         testing::Values(EmailCase{"ab@cd.ef", 1}, EmailCase{"kim_1-x@talvo.co.kr", 1},
                                         EmailCase{"a.b@cdef", 1},      // the dot may stand before the "@"
                                         EmailCase{"a@b.c", 0},         // only three other bytes
                                         EmailCase{"abcd@.ef", 0},      // dot right after "@"
                                         EmailCase{"ab@cd..ef", 0},     // two dots after "@"
                                         EmailCase{"ab..cd@ef.gh", 1},  // two dots before "@" are allowed
                                         EmailCase{"abcd@efgh", 0},     // no dot
                                         EmailCase{"@abcd.ef", 0}, EmailCase{"ab@cd@ef.gh", 0},
                                         EmailCase{"ab cd@ef.gh", 0}, EmailCase{"ab\xc7\xd1@cd.ef", 0},
                                         EmailCase{"ab<x>@cd.ef", 0}, EmailCase{"", 0}, EmailCase{nullptr, 0}));

TEST(CheckUrl, KnowsTheLinkSchemes) {
  for (const char* url : {"http://a", "ftp://a", "telnet://a", "mailto:k@x", "news:comp"}) EXPECT_EQ(qCheckURL(url), 1) << url;
  for (const char* url : {"https://a", "javascript:x", "HTTP://a", "", " http://a"}) EXPECT_EQ(qCheckURL(url), 0) << url;
}

TEST(Strings, RemoveSpaceTrimsBothEnds) {
  char text[] = " \t\r\n a b \r\n\t ";
  // qRemoveSpace trims in place and hands back the very pointer it was given. Tabs, CR and LF
  // count as space at both ends, while the inner space stays.
  EXPECT_EQ(qRemoveSpace(text), text);
  EXPECT_STREQ(text, "a b");
  char blanks[] = " \t ";
  EXPECT_STREQ(qRemoveSpace(blanks), "");
  // A null argument comes back as null rather than being dereferenced.
  EXPECT_EQ(qRemoveSpace(nullptr), nullptr);
}

TEST(Strings, LettersAndDigitsOnly) {
  EXPECT_EQ(qStr09AZaz("abcXYZ019"), 1);
  // An empty string has no offending byte, so it counts as letters and digits only.
  EXPECT_EQ(qStr09AZaz(""), 1);
  EXPECT_EQ(qStr09AZaz("ab_c"), 0);
  EXPECT_EQ(qStr09AZaz("\xc7\xd1"), 0);
}

TEST(Strings, UpperCaseTouchesOnlyAscii) {
  char text[] = "abz-AZ\xc7\xd1 q";
  EXPECT_STREQ(qStrBig(text), "ABZ-AZ\xc7\xd1 Q");
  EXPECT_EQ(qStrBig(nullptr), nullptr);
}

TEST(Strings, CaseBlindSearch) {
  const char* text = "Content-Type: Multipart/Form-Data";
  // "Content-Type: " is 14 bytes, so "Multipart/Form" is found at offset 14. The 15 bytes
  // "Multipart/Form-" then put "Data" at 14 + 15 = 29.
  EXPECT_EQ(qStrStr(text, "multipart/form"), text + 14);
  EXPECT_EQ(qStrStr(text, "DATA"), text + 29);
  EXPECT_EQ(qStrStr(text, "dataa"), nullptr);
  // An empty needle matches at the start, as it does with strstr.
  EXPECT_EQ(qStrStr(text, ""), text);
  EXPECT_EQ(qStrStr(nullptr, "a"), nullptr);
  EXPECT_EQ(qStrStr(text, nullptr), nullptr);
}

struct CommaCase {
  int value;
  const char* text;
};

void PrintTo(const CommaCase& c, std::ostream* os) { *os << c.value; }

class Itocomma : public testing::TestWithParam<CommaCase> {};

TEST_P(Itocomma, GroupsThreeDigits) { EXPECT_STREQ(qitocomma(GetParam().value), GetParam().text); }

INSTANTIATE_TEST_SUITE_P(Cases, Itocomma,
                         testing::Values(CommaCase{1234567, "1,234,567"}, CommaCase{999, "999"},
                                         CommaCase{1000, "1,000"}, CommaCase{0, "0"}, CommaCase{100000, "100,000"},
                                         CommaCase{-1234, "-1,234"}, CommaCase{-999, "-999"},
                                         CommaCase{INT_MAX, "2,147,483,647"}, CommaCase{INT_MIN, "-2,147,483,648"}));

TEST(Tokenizer, KeepsEmptyTokensButNotAnEmptyLastOne) {
  char text[] = "a,,b c,";
  char stop;
  std::vector<std::pair<std::string, char>> tokens;
  // _strtok2 splits at any byte of the delimiter set and stores in stop the delimiter that ended
  // each token. Adjacent delimiters give an empty token, but the trailing comma yields no final
  // empty one; "a,,b c," gives a, "", b and c.
  for (char* t = qrequest::_strtok2(text, ", ", &stop); t; t = qrequest::_strtok2(nullptr, ", ", &stop)) {
    tokens.emplace_back(t, stop);
  }
  EXPECT_EQ(tokens, (std::vector<std::pair<std::string, char>>{{"a", ','}, {"", ','}, {"b", ' '}, {"c", ','}}));
  char empty[] = "";
  // An input with no bytes gives no token at all.
  EXPECT_EQ(qrequest::_strtok2(empty, ",", &stop), nullptr);
}

}  // namespace
