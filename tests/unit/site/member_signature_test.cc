// Signed member cookies: the signing rule against a value computed apart
// (python3's hmac module), the check of a cookie value, and the key file.
#include "member_signature.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "cgi_runner.h"

namespace {

using talvo::test::TempDir;

// Builds the 32-byte key whose bytes are the values 0 to 31 in order, the same key used for the
// reference value.
std::string TestKey() {
  std::string key;
  for (int i = 0; i < 32; ++i) key += static_cast<char>(i);
  return key;
}

// The fields are id, name, address and level, in that order. The name is two non-ASCII bytes, so
// the raw bytes are what get signed.
const MemberValues kKim{"kim", "\xb1\xe8", "kim@a.kr", "9"};

// python3: hmac.new(bytes(range(32)),
//   b'3:kim,2:\xb1\xe8,8:kim@a.kr,1:9,10:1800000000,', hashlib.sha256).hexdigest()
constexpr char kKimSignature[] =
    "1800000000.0d0e8a82414a02b3171e7cbc524dbf418960f274fb318915d3c95662e4012ed1";

// The signed message writes each value and then the expiry as its length, a colon, the text and a
// comma, so kim gives 3:kim, and the expiry gives 10:1800000000,. The result is the expiry, a dot
// and the lowercase hex HMAC-SHA256.
TEST(MemberSignature, FollowsTheWrittenRule) {
  EXPECT_EQ(MemberSignature(TestKey(), kKim, 1800000000), kKimSignature);
}

// The expiry is inclusive: at now equal to 1800000000 the value still passes, and one second later
// it fails. The expiry text itself is length-prefixed and signed, so a later expiry, a leading
// zero or a sign all change the message. For the same reason, moving bytes from name to id changes
// it too. Upper-case hex is still accepted.
TEST(MemberSignature, CheckAcceptsOnlyTheSignedValuesBeforeTheirExpiry) {
  const std::string key = TestKey();
  // Skipping 11 characters drops the ten expiry digits and the dot, leaving the 64 hex characters
  // of the MAC.
  const std::string mac = std::string(kKimSignature).substr(11);
  std::string upper = mac;
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  struct {
    const char* what;
    std::string key;
    MemberValues values;
    std::string signature;
    time_t now;
    bool valid;
  } cases[] = {
      {"as signed", key, kKim, kKimSignature, 1700000000, true},
      {"in its last second", key, kKim, kKimSignature, 1800000000, true},
      {"expired", key, kKim, kKimSignature, 1800000001, false},
      {"upper-case hex", key, kKim, "1800000000." + upper, 1700000000, true},
      {"another id", key, {"lee", "\xb1\xe8", "kim@a.kr", "9"}, kKimSignature, 1700000000, false},
      {"another name", key, {"kim", "\xb1\xe9", "kim@a.kr", "9"}, kKimSignature, 1700000000, false},
      {"another address", key, {"kim", "\xb1\xe8", "x@a.kr", "9"}, kKimSignature, 1700000000, false},
      {"another level", key, {"kim", "\xb1\xe8", "kim@a.kr", "3"}, kKimSignature, 1700000000, false},
      {"values moved across fields", key, {"kim\xb1\xe8", "", "kim@a.kr", "9"}, kKimSignature,
       1700000000, false},
      {"a later expiry", key, kKim, "1900000000." + mac, 1700000000, false},
      {"expiry with leading zero", key, kKim, "01800000000." + mac, 1700000000, false},
      {"another key", std::string(32, 'k'), kKim, kKimSignature, 1700000000, false},
      {"no expiry", key, kKim, "." + mac, 1700000000, false},
      {"no dot", key, kKim, "1800000000" + mac, 1700000000, false},
      {"signed expiry", key, kKim, "+1800000000." + mac, 1700000000, false},
      {"short MAC", key, kKim, "1800000000." + mac.substr(2), 1700000000, false},
      {"long MAC", key, kKim, std::string(kKimSignature) + "00", 1700000000, false},
      {"not hex", key, kKim, "1800000000.zz" + mac.substr(2), 1700000000, false},
      {"empty", key, kKim, "", 1700000000, false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(MemberSignatureValid(c.key, c.values, c.signature, c.now), c.valid) << c.what;
}

// Each case uses a fresh directory, and a zero mode means no file is written. A key is used only
// when no group or other permission bit is set: 32 and 64 bytes pass, while 31, 0 and 1025 are
// refused. A refused key carries a problem text and no bytes, and an absent key carries neither.
TEST(MemberSignature, KeyFileIsUsedOnlyWhenPrivateAndLongEnough) {
  struct {
    const char* what;
    std::string contents;  // "" with no mode: no file
    mode_t mode;
    MemberKeyState state;
  } cases[] = {
      {"no key file", "", 0, MemberKeyState::kAbsent},
      {"private, 32 bytes", std::string(32, 'a'), 0600, MemberKeyState::kUsable},
      {"owner read only", std::string(64, 'a'), 0400, MemberKeyState::kUsable},
      {"group may read", std::string(32, 'a'), 0640, MemberKeyState::kRefused},
      {"everyone may read", std::string(32, 'a'), 0644, MemberKeyState::kRefused},
      {"others may write", std::string(32, 'a'), 0602, MemberKeyState::kRefused},
      {"31 bytes", std::string(31, 'a'), 0600, MemberKeyState::kRefused},
      {"empty", "", 0600, MemberKeyState::kRefused},
      {"over 1024 bytes", std::string(1025, 'a'), 0600, MemberKeyState::kRefused},
  };
  for (const auto& c : cases) {
    TempDir dir;
    // The mode is set after writing, so the file has exactly the case's mode and not whatever the
    // write and the umask left.
    if (c.mode != 0) chmod(dir.Write(".memberkey", c.contents).c_str(), c.mode);
    MemberKey key = ReadMemberKey(dir.path());
    EXPECT_EQ(key.state, c.state) << c.what;
    EXPECT_EQ(key.bytes, c.state == MemberKeyState::kUsable ? c.contents : "") << c.what;
    EXPECT_EQ(key.problem.empty(), c.state != MemberKeyState::kRefused) << c.what;
  }
}

TEST(MemberSignature, KeyFileThatIsNoPlainFileIsRefused) {
  TempDir dir;
  chmod(dir.Write("real-key", std::string(32, 'a')).c_str(), 0600);
  // The target is itself private and 32 bytes long, so the refusal can only come from the key path
  // being a link.
  ASSERT_EQ(symlink((dir.path() + "/real-key").c_str(), (dir.path() + "/.memberkey").c_str()), 0);
  EXPECT_EQ(ReadMemberKey(dir.path()).state, MemberKeyState::kRefused) << "symbolic link";

  TempDir other;
  ASSERT_EQ(mkdir((other.path() + "/.memberkey").c_str(), 0700), 0);
  // A directory under the key's name is refused too, so only a plain file at that path counts.
  EXPECT_EQ(ReadMemberKey(other.path()).state, MemberKeyState::kRefused) << "directory";
}

}  // namespace
