// Participant secrets: the SHA-256 behind their stored digests, the cookie
// that carries them, and the check of a secret against a participant.
#include "chat_key.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <set>
#include <string>

#include "cgi_runner.h"
#include "chat_room.h"
#include "sha256.h"

namespace {

using talvo::test::TempDir;

TEST(Sha256, KnownDigests) {
  struct Case {
    std::string data, digest;
  } cases[] = {
      {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
      {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
      // 56 bytes: the padding needs a second block.
      {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
       "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
      {std::string(1000000, 'a'), "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
  };
  // These are published SHA-256 vectors. A failure prints only the input size, since the
  // million-byte input is too long to show.
  for (const auto& c : cases) EXPECT_EQ(sha256_hex(c.data), c.digest) << c.data.size();
}

TEST(ChatKey, SecretsAreRandomHex) {
  std::set<std::string> seen;
  for (int i = 0; i < 100; ++i) {
    const std::string secret = new_chat_secret();
    // Each secret is 32 lower-case hex characters, and 100 draws must all differ.
    ASSERT_EQ(secret.size(), 32u);
    EXPECT_EQ(secret.find_first_not_of("0123456789abcdef"), std::string::npos);
    seen.insert(secret);
  }
  EXPECT_EQ(seen.size(), 100u);
}

TEST(ChatKey, CookieNamesDifferByParticipantRoomAndArea) {
  const std::string name = key_cookie_name("/d", 1, "kim");
  EXPECT_TRUE(name.starts_with("TalvoChat"));
  // The name is "TalvoChat" followed by hex only, the same for the same area, room and
  // participant.
  EXPECT_EQ(name.find_first_not_of("TalvoChat0123456789abcdef"), std::string::npos);
  EXPECT_EQ(key_cookie_name("/d", 1, "kim"), name);
  for (const std::string& other :
       {key_cookie_name("/d", 1, "lee"), key_cookie_name("/d", 2, "kim"), key_cookie_name("/e", 1, "kim")})
    EXPECT_NE(other, name);
  // The header scopes the cookie to path "/", marks it HttpOnly and SameSite=Lax, and ends with a
  // newline.
  EXPECT_EQ(key_cookie_header("/d", 1, "kim", "00ff"),
            "Set-Cookie: " + name + "=00ff; path=/; HttpOnly; SameSite=Lax\n");
}

TEST(ChatKey, OnlyTheParticipantsOwnSecretMatches) {
  TempDir dir;
  ASSERT_EQ(enter_room_files(dir.path(), 1, web_user("kim", 1, "kim", "kim"), "s3cret"), EnterResult::kEntered);
  struct Case {
    const char* userid;
    const char* secret;
    KeyCheck want;
  } cases[] = {
      {"kim", "s3cret", KeyCheck::kMatch},      {"kim", "s3cre", KeyCheck::kMismatch},
      {"kim", "", KeyCheck::kMismatch},         {"kim", nullptr, KeyCheck::kMismatch},
      {"lee", "s3cret", KeyCheck::kNoParticipant},
  };
  // check_key reports an unknown participant as kNoParticipant. A wrong, shortened, empty or null
  // secret for a known one is kMismatch.
  for (const auto& c : cases) EXPECT_EQ(check_key(dir.path(), 1, c.userid, c.secret), c.want) << c.userid;
  // The stored text is the digest, never the secret.
  EXPECT_EQ(dir.Read("room1/.key/kim"), sha256_hex("s3cret"));
  // A participant whose key is lost cannot be acted for.
  remove_key(dir.path(), 1, "kim");
  EXPECT_EQ(check_key(dir.path(), 1, "kim", "s3cret"), KeyCheck::kMismatch);
  // The key goes with the participant.
  ASSERT_TRUE(store_key(dir.path(), 1, "kim", "again"));
  remove_participant(dir.path(), 1, "kim");
  EXPECT_EQ(check_key(dir.path(), 1, "kim", "again"), KeyCheck::kNoParticipant);
  // A participant id that fails the name check gets no key file.
  EXPECT_FALSE(store_key(dir.path(), 1, "../x", "s"));
}

}  // namespace
