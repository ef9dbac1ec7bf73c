// selfo.cgi over a member table made by the patch: who may use it, the form
// with its stored values escaped, and what a save stores (passwords through
// crypt, trimmed and cut values, the introduction memo, the fields a save
// keeps), read back through xbtool and the python readers.
#include <crypt.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "member_site.h"

namespace member_test {
namespace {

// The same value seeds kim's record, so later saves can send it back unchanged and tell "kept"
// apart from "re-encrypted".
constexpr char kStoredPasswd[] = "imAbCdEfGhIjK";  // a crypt string as the old system kept it

// The rows from "k" down have ids of one to three bytes or with characters outside the crypt salt
// alphabet; the salt test saves a password for each.
const std::vector<OldMember> kMembers = {
    {"kim", kStoredPasswd, "김철수", "kim@example.com", 9},
    {"aim", "imZZZZZZZZZZZ", "Aim", "aim@example.com", 3},
    {"lee", "eeYYYYYYYYYYY", "이영희", "lee@example.com", 3},
    {"k", "", "K", "", 2},
    {"ab", "", "AB", "", 2},
    {"a_b", "", "A_B", "", 2},
    {"x-y", "", "X-Y", "", 2},
    {"h\xC7\xD1", "", "H", "", 2},  // "h" and a Korean character
};

bool Has(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

std::string Crypt(const std::string& passwd, const std::string& salt) {
  const char* out = crypt(passwd.c_str(), salt.c_str());
  return out ? out : "";
}

// Korean bytes as the python readers print them: each byte as one Latin-1
// character in UTF-8.
std::string Latin1(const std::string& bytes) {
  // Each byte of 0x80 or more becomes two UTF-8 bytes; for example 0xC7 gives 0xC0|3 = 0xC3, then
  // 0x80|0x07 = 0x87.
  std::string out;
  for (unsigned char c : bytes) {
    if (c < 0x80) {
      out += static_cast<char>(c);
    } else {
      out += static_cast<char>(0xC0 | (c >> 6));
      out += static_cast<char>(0x80 | (c & 0x3F));
    }
  }
  return out;
}

// SetUp builds a fresh member table for every test, so the saves in one test never reach another.
class SelfoTest : public ::testing::Test {
 protected:
  void SetUp() override { site_.MakeMemberTable(kMembers); }

  // Matches on the trimmed USERID, so a padded field still equals the bare id; a miss records a
  // failure and returns an empty Record, so the caller's at() on it throws.
  Record Member(const std::string& id) const {
    for (const Record& r : site_.Records("usermain.dbf"))
      if (Trimmed(r.at("USERID")) == id) return r;
    ADD_FAILURE() << "no member " << id;
    return {};
  }
  // Show sends the id only in the UID cookie and no body, so the CGI answers with the form.
  CgiResult Show(const std::string& id) const { return site_.Selfo("UID=" + Url(id), ""); }
  CgiResult Save(const std::string& id, const std::string& body) const {
    // A save carries a level-3 cookie and a body that starts with cmd=4, the same value the form's
    // hidden cmd field holds.
    return site_.Selfo("UID=" + Url(id) + "; ULEVEL=3", "", "cmd=4&" + body);
  }
  void ExpectSaved(const CgiResult& r) const {
    EXPECT_EQ(r.exit_status, 0) << r.out << r.err;
    // The answer must go back two pages and then alert, in that order within the script.
    EXPECT_TRUE(Has(r.out, "history.go(-2);\nalert('변경되었습니다')")) << r.out;
  }

  MemberSite site_;
};

// None of these cookies holds a non-empty UID: there is no cookie, one with level and name but no
// UID, and one with an empty UID.
TEST_F(SelfoTest, VisitorsWithoutAnIdAreRefusedAsGuests) {
  const std::string before = site_.Read("usermain.dbf");
  const char* cookies[] = {"", "ULEVEL=9; UNAME=kim", "UID="};
  for (const char* cookie : cookies) {
    for (const char* body : {"", "cmd=4&passwd=abcd&email=x@y.z"}) {
      CgiResult r = site_.Selfo(cookie, "", body);
      EXPECT_EQ(r.exit_status, 1) << cookie << " " << body;
      EXPECT_EQ(Alert(r), "손님은 이 메뉴를 이용할 수 없습니다") << cookie << " " << body;
    }
    // Save fields passed as the second argument instead of the body are refused as well.
    EXPECT_EQ(Alert(site_.Selfo(cookie, "cmd=4&passwd=abcd")),
              "손님은 이 메뉴를 이용할 수 없습니다");
  }
  // The table's bytes are compared whole, so no refused request may have written anything.
  EXPECT_TRUE(site_.Read("usermain.dbf") == before);
}

TEST_F(SelfoTest, UnknownMembersAreNotFound) {
  // A prefix of a stored id, a longer id that begins with one, an id with a
  // blank inside: none is that member.
  for (const char* id : {"nobody", "ki", "kimberly", "k im", "kim\t"}) {
    CgiResult r = Show(id);
    EXPECT_EQ(r.exit_status, 1) << id;
    EXPECT_EQ(Alert(r), "회원번호를 찾을 수 없습니다") << id << r.out;
  }
  EXPECT_EQ(Alert(Save("ki", "passwd=abcd")), "회원번호를 찾을 수 없습니다");
  // Without a member table nobody is found.
  for (const char* ext : {"dbf", "fpt", "cdx"}) std::remove(site_.Path(std::string("usermain.") + ext).c_str());
  EXPECT_EQ(Alert(Show("kim")), "회원번호를 찾을 수 없습니다");
  // The failed lookup must not create the table again.
  EXPECT_FALSE(site_.Exists("usermain.dbf"));
}

TEST_F(SelfoTest, FormShowsTheStoredValuesEscaped) {
  // Record 1 is kim's row; the values carry quotes, tags and a closing textarea tag so the form
  // must escape every one of them.
  ASSERT_EQ(site_.Xbtool({"set", "usermain.dbf", "1", "HOMEPAGE=h'><script>x</script>",
                          "ADDRESS=서울 \"A&B\"", "INTRO=</textarea><script>y</script>\n둘째 줄"})
                .status,
            0);
  CgiResult r = Show("kim");
  ASSERT_EQ(r.exit_status, 0) << r.out;
  EXPECT_TRUE(r.out.starts_with("Content-type: text/html; charset=euc-kr\n\n<HTML>\n")) << r.out;
  EXPECT_TRUE(Has(r.out, "<TITLE> 회원정보 변경 </TITLE>"));
  EXPECT_TRUE(Has(r.out, "<td>kim</td>"));
  EXPECT_TRUE(Has(r.out, "<td>김철수</td>"));
  // The stored crypt string is put back into both password boxes, so a save that returns it
  // unchanged keeps the password.
  EXPECT_TRUE(Has(r.out, "name='passwd' size=12 maxlength=8 value='imAbCdEfGhIjK'"));
  EXPECT_TRUE(Has(r.out, "name='passwd1' size=12 maxlength=8 value='imAbCdEfGhIjK'"));
  EXPECT_TRUE(Has(r.out, "name='email' size=40 maxlength=40 value='kim@example.com'"));
  EXPECT_TRUE(Has(r.out, "value='h&#39;&gt;&lt;script&gt;x&lt;/script&gt;'")) << r.out;
  EXPECT_TRUE(Has(r.out, "value='서울 &quot;A&amp;B&quot;'")) << r.out;
  // Inside the textarea the escaped text keeps its newline.
  EXPECT_TRUE(Has(r.out, "wrap=physical>&lt;/textarea&gt;&lt;script&gt;y&lt;/script&gt;\n둘째 줄</textarea>"))
      << r.out;
  EXPECT_FALSE(Has(r.out, "<script>"));
  EXPECT_TRUE(Has(r.out, "<input type='hidden' name='cmd' value='4'>"));
}

TEST_F(SelfoTest, ScriptSentInEveryFieldComesBackAsText) {
  const std::string script = "<script>alert('x')</script>\"'";
  std::string body;
  // The one script string goes into six fields; substr(1) below drops the leading '&'.
  for (const char* field : {"email", "homepage", "zipno", "address", "call", "intro"})
    body += std::string("&") + field + "=" + Url(script);
  ExpectSaved(Save("lee", body.substr(1)));
  CgiResult r = Show("lee");
  ASSERT_EQ(r.exit_status, 0);
  EXPECT_FALSE(Has(r.out, "<script>")) << r.out;
  EXPECT_FALSE(Has(r.out, "alert('x')")) << r.out;
  EXPECT_TRUE(Has(r.out, "value='&lt;script&gt;alert(&#39;x&#39;)&lt;/script&gt;&quot;&#39;'")) << r.out;
  EXPECT_TRUE(Has(r.out, ">&lt;script&gt;alert(&#39;x&#39;)&lt;/script&gt;&quot;&#39;</textarea>")) << r.out;
}

TEST_F(SelfoTest, AnUntouchedPasswordIsKept) {
  // Both password boxes hold the stored crypt string, as the form shows them.
  const std::string stored = std::string("passwd=") + kStoredPasswd + "&passwd1=" + kStoredPasswd;
  // The password is either left out or sent empty; both must keep the stored value.
  const char* bodies[] = {"email=a%40b.c", "passwd=&passwd1=&email=a%40b.c"};
  ExpectSaved(Save("kim", stored + "&email=a%40b.c"));
  EXPECT_EQ(Trimmed(Member("kim").at("PASSWD")), kStoredPasswd);
  for (const char* body : bodies) {
    ExpectSaved(Save("kim", body));
    EXPECT_EQ(Trimmed(Member("kim").at("PASSWD")), kStoredPasswd) << body;
  }
  EXPECT_EQ(Trimmed(Member("kim").at("EMAIL")), "a@b.c");
}

TEST_F(SelfoTest, NewPasswordIsCryptSaltedWithTheIdsSecondAndThirdCharacters) {
  for (const char* id : {"kim", "aim", "lee"}) ExpectSaved(Save(id, "passwd=abcd&passwd1=abcd"));
  std::string kim = Trimmed(Member("kim").at("PASSWD"));
  EXPECT_EQ(kim.size(), 13u);
  EXPECT_EQ(kim, Crypt("abcd", "im"));
  // kim and aim share the salt "im", so the same password gives the same stored string; this is
  // why the salt comes from the id.
  EXPECT_EQ(Trimmed(Member("aim").at("PASSWD")), kim);  // same second and third characters
  EXPECT_EQ(Trimmed(Member("lee").at("PASSWD")), Crypt("abcd", "ee"));
  EXPECT_NE(Trimmed(Member("lee").at("PASSWD")), kim);
  // The stored string sent back unchanged stays; a new password replaces it.
  ExpectSaved(Save("kim", "passwd=" + kim));
  EXPECT_EQ(Trimmed(Member("kim").at("PASSWD")), kim);
  // %21 decodes to '!', so the password encrypted is "Zz9!".
  ExpectSaved(Save("kim", "passwd=Zz9%21"));
  EXPECT_EQ(Trimmed(Member("kim").at("PASSWD")), Crypt("Zz9!", "im"));
}

TEST_F(SelfoTest, ShortAndOddIdsGetAFixedSalt) {
  // A missing character is "."; one outside "./0-9A-Za-z" takes the
  // alphabet's character at its byte value modulo 64.
  struct Case {
    // Traced through the rule: for "a_b", '_' is byte 95 and 95 mod 64 = 31, the alphabet's 'T',
    // then 'b' gives "Tb"; for "x-y", '-' is 45, which gives 'h'; "ab" lacks a third character, so
    // "b.".
    std::string id, salt;
  } cases[] = {{"k", ".."}, {"ab", "b."}, {"a_b", "Tb"}, {"x-y", "hy"}, {"h\xC7\xD1", "5F"}};
  for (const Case& c : cases) {
    ExpectSaved(Save(c.id, "passwd=pass"));
    std::string stored = Trimmed(Member(c.id).at("PASSWD"));
    EXPECT_EQ(stored.substr(0, 2), c.salt) << c.id;
    EXPECT_EQ(stored, Crypt("pass", c.salt)) << c.id;
  }
}

TEST_F(SelfoTest, PasswordsWithBlanksOrKoreanAreRefused) {
  const Record before = Member("kim");
  // Each password holds a blank, a tab, a control byte or a Korean byte.
  for (const char* passwd : {"ab cd", "한글", "ab한", "abc\t", "ab\x01x"}) {
    CgiResult r = Save("kim", "email=new%40x.y&passwd=" + Url(passwd));
    EXPECT_EQ(r.exit_status, 1) << passwd;
    EXPECT_EQ(Alert(r), "잘못된 비밀번호입니다") << passwd;
  }
  // The email sent with the bad password must not be stored either.
  EXPECT_EQ(Member("kim"), before);
}

TEST_F(SelfoTest, SaveKeepsBirthNameLevelAndType) {
  // BIRTH and TYPE are not form fields, so only the table can set them before the save.
  ASSERT_EQ(site_.Xbtool({"set", "usermain.dbf", "1", "BIRTH=19800214", "TYPE=2"}).status, 0);
  ExpectSaved(Save("kim", "passwd=abcd&email=k%40x.y&homepage=h&zipno=1&address=a&call=2&intro=i"));
  Record kim = Member("kim");
  EXPECT_EQ(kim.at("BIRTH"), "19800214");
  EXPECT_EQ(Trimmed(kim.at("NAME")), "김철수");
  EXPECT_EQ(kim.at("LEVEL"), "9");
  EXPECT_EQ(kim.at("TYPE"), "2");
  EXPECT_EQ(Trimmed(kim.at("USERID")), "kim");
  // OPENCK is read back as "111111" after the save.
  EXPECT_EQ(kim.at("OPENCK"), "111111");
  EXPECT_EQ(Trimmed(kim.at("EMAIL")), "k@x.y");
  EXPECT_EQ(kim.at("INTRO"), "i");
}

TEST_F(SelfoTest, SavedValuesAreTrimmedAndCutToTheirFields) {
  // The Korean character, added after 49 one-byte letters, cannot fit the field whole, so the
  // whole character is dropped.
  const std::string korean_end = std::string(49, 'a') + "가";  // 51 bytes
  struct Case {
    const char* field;  // form field = table field in lower case
    std::string sent, stored;
  } cases[] = {
      {"EMAIL", " a b@c. d ", "ab@c.d"},
      {"EMAIL", std::string(30, 'e') + "@" + std::string(14, 'x'), std::string(30, 'e') + "@" + std::string(9, 'x')},
      {"HOMEPAGE", "http:// x.y/ z", "http://x.y/z"},
      {"ZIPNO", "123 - 456", "123-456"},
      {"ZIPNO", "12345678", "1234567"},
      {"CALL", "010 1234 5678 99999", "01012345678999"},
      {"ADDRESS", "  서울시  강남구 ", "서울시  강남구"},
      {"ADDRESS", korean_end, std::string(49, 'a')},  // never half a character
  };
  for (const Case& c : cases) {
    std::string name = c.field;
    // The form field name is the table field's name lowered, for example "EMAIL" becomes "email".
    for (char& ch : name) ch = static_cast<char>(std::tolower(ch));
    ExpectSaved(Save("lee", name + "=" + Url(c.sent)));
    // Blanks are removed inside EMAIL, HOMEPAGE, ZIPNO and CALL but only trimmed at the ends of
    // ADDRESS; lengths are cut afterwards, so 30 + 1 + 14 = 45 email bytes become 40, and the 16
    // call digits become 14.
    EXPECT_EQ(Trimmed(Member("lee").at(c.field)), c.stored) << c.field << " " << c.sent;
  }
  // A field sent twice: the first value counts.
  ExpectSaved(Save("lee", "email=first%40x.y&email=second%40x.y"));
  EXPECT_EQ(Trimmed(Member("lee").at("EMAIL")), "first@x.y");
}

TEST_F(SelfoTest, IntroductionRoundTripsAndPythonReadsTheSavedTable) {
  std::string intro = "안녕하세요 & <반갑습니다>\r\n";
  while (intro.size() < 3000) intro += "한 줄 더 'quoted' \"text\"\r\n";
  ExpectSaved(Save("lee", "email=lee%40new.kr&intro=" + Url(intro)));
  // Compared untrimmed: the memo must hold every byte, the final CRLF included.
  EXPECT_EQ(Member("lee").at("INTRO"), intro);

  CgiResult r = Show("lee");
  EXPECT_TRUE(Has(r.out, "wrap=physical>안녕하세요 &amp; &lt;반갑습니다&gt;\r\n한 줄 더 &#39;quoted&#39; &quot;text&quot;"))
      << r.out.substr(0, 4000);

  // Both python readers see the saved values in the member's record.
  ToolRun read = site_.Python("oracle_read.py", {"usermain.dbf"});
  // One script prints the table's records as read by both readers.
  ASSERT_EQ(read.status, 0) << read.err;
  std::string escaped_intro;
  // The readers print CR and LF as the two characters \r and \n, so the expected intro is built
  // the same way from the Latin-1 form.
  for (char c : Latin1(intro)) escaped_intro += c == '\r' ? std::string("\\r") : c == '\n' ? std::string("\\n") : std::string(1, c);
  for (const char* reader : {"dbfread", "dbf"}) {
    // Each line is reader, record number, field and value, separated by tabs; lee is record 3.
    std::string prefix = std::string(reader) + "\t3\t";
    EXPECT_TRUE(Has(read.out, prefix + "USERID\tlee\n")) << reader;
    EXPECT_TRUE(Has(read.out, prefix + "EMAIL\tlee@new.kr\n")) << reader;
    EXPECT_TRUE(Has(read.out, prefix + "NAME\t" + Latin1("이영희") + "\n")) << reader;
    EXPECT_TRUE(Has(read.out, prefix + "INTRO\t" + escaped_intro + "\n")) << reader;
    EXPECT_TRUE(Has(read.out, prefix + "OPENCK\t111111\n")) << reader;
  }
}

}  // namespace
}  // namespace member_test
