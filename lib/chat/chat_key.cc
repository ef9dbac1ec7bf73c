// Participant secrets: making them, handing them over as cookies, and
// keeping and checking their digests.
#include "chat_key.h"

#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>

#include "chat_files.h"
#include "sha256.h"
#include "text_util.h"

namespace {

// Sixteen random bytes make the 128-bit secret, which hex() turns into 32 digits.
constexpr size_t kSecretBytes = 16;
// Length of a stored digest: SHA-256's 32 bytes written as 64 hex digits.
constexpr size_t kDigestHex = 64;

// Each byte becomes two lower-case digits, high nibble first; the byte 0x3c becomes "3c".
std::string hex(const unsigned char* bytes, size_t count) {
  static const char kHex[] = "0123456789abcdef";
  std::string out;
  for (size_t i = 0; i < count; ++i) {
    out += kHex[bytes[i] >> 4];
    out += kHex[bytes[i] & 15];
  }
  return out;
}

// The leading dot makes is_safe_name reject ".key" as a user id, so no user file or pipe can take
// this name.
std::string key_dir_path(const std::string& dir, int roomno) {
  return room_dir_path(dir, roomno) + "/.key";
}

// Compares without stopping at the first difference, so that the time
// taken tells nothing about how much of a guess was right.
bool same_text(const std::string& a, const std::string& b) {
  // In check_key both sides are 64-digit digests, so this early return never fires there.
  if (a.size() != b.size()) return false;
  unsigned char diff = 0;
  for (size_t i = 0; i < a.size(); ++i) diff |= static_cast<unsigned char>(a[i] ^ b[i]);
  return diff == 0;
}

bool exists(const std::string& path) {
  struct stat st;
  // lstat counts a symbolic link as existing without following it.
  return lstat(path.c_str(), &st) == 0;
}

}  // namespace

std::string new_chat_secret() {
  unsigned char bytes[kSecretBytes];
  size_t got = 0;
  // getrandom may fill fewer bytes than asked, so it loops until all are filled; a failed or empty
  // read gives an empty secret, which store_key refuses.
  while (got < sizeof bytes) {
    ssize_t n = getrandom(bytes + got, sizeof bytes - got, 0);
    if (n <= 0) return "";
    got += static_cast<size_t>(n);
  }
  return hex(bytes, sizeof bytes);
}

std::string key_cookie_name(const std::string& dir, int roomno, const std::string& userid) {
  // Hashing the user file path gives each room and user id its own cookie without showing the
  // path; the name keeps 16 of the 64 digits.
  return "TalvoChat" + sha256_hex(user_file_path(dir, roomno, userid)).substr(0, 16);
}

std::string key_cookie_header(const std::string& dir, int roomno, const std::string& userid,
                              const std::string& secret) {
  // Without an expiry the cookie lasts only for the browser session; the hex secret needs no
  // quoting.
  return "Set-Cookie: " + key_cookie_name(dir, roomno, userid) + "=" + secret +
         "; path=/; HttpOnly; SameSite=Lax\n";
}

std::string key_cookie_expiry(const std::string& dir, int roomno, const std::string& userid) {
  // A date in the past makes the browser drop the cookie at once.
  return "Set-Cookie: " + key_cookie_name(dir, roomno, userid) +
         "=; expires=Thu, 01-Jan-1970 00:00:00 GMT; path=/; HttpOnly; SameSite=Lax\n";
}

std::string key_path(const std::string& dir, int roomno, const std::string& userid) {
  return key_dir_path(dir, roomno) + "/" + userid;
}

bool store_key(const std::string& dir, int roomno, const std::string& userid,
               const std::string& secret) {
  // Empty secrets and unsafe user ids are refused before any path is built from them.
  if (secret.empty() || !is_safe_name(userid)) return false;
  // A failed mkdir is ignored because the directory usually exists already; open below fails if it
  // truly cannot be used.
  mkdir(key_dir_path(dir, roomno).c_str(), 0700);
  const std::string path = key_path(dir, roomno, userid);
  // O_NOFOLLOW refuses a symbolic link placed at the key path, and O_TRUNC replaces the digest of
  // an earlier secret.
  int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  const std::string digest = sha256_hex(secret);
  bool written = Writen(fd, digest.data(), digest.size()) == static_cast<ssize_t>(digest.size());
  // After a short write or a failed close the file is removed, so no partial digest is left
  // behind.
  if (close(fd) != 0 || !written) {
    unlink(path.c_str());
    return false;
  }
  return true;
}

void remove_key(const std::string& dir, int roomno, const std::string& userid) {
  unlink(key_path(dir, roomno, userid).c_str());
}

KeyCheck check_key(const std::string& dir, int roomno, const std::string& userid,
                   const char* secret) {
  const std::string path = key_path(dir, roomno, userid);
  int fd = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) {
    // With no key file, the user file decides: a participant without a key gets kMismatch, not
    // kNoParticipant.
    return exists(user_file_path(dir, roomno, userid)) ? KeyCheck::kMismatch
                                                       : KeyCheck::kNoParticipant;
  }
  char stored[kDigestHex];
  ssize_t got = Readn(fd, stored, sizeof stored);
  close(fd);
  // The stored digest must be the full 64 bytes, and a missing cookie is a mismatch even when a
  // key exists.
  if (got != static_cast<ssize_t>(sizeof stored) || secret == nullptr) return KeyCheck::kMismatch;
  return same_text(std::string(stored, sizeof stored), sha256_hex(secret)) ? KeyCheck::kMatch
                                                                           : KeyCheck::kMismatch;
}
