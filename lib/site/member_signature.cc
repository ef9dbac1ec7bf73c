// Signed member cookies: the key file, the signing rule and the check.
#include "member_signature.h"

#include <fcntl.h>
#include <sodium.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>

namespace {

constexpr size_t kMacSize = crypto_auth_hmacsha256_BYTES;

// The length prefix keeps field borders in the MAC. Values "ab","c" hash as "2:ab,1:c," and
// "a","bc" as "1:a,2:bc,", so moving bytes between fields changes the MAC.
void AddNetstring(crypto_auth_hmacsha256_state* state, std::string_view text) {
  std::string length = std::to_string(text.size()) + ":";
  crypto_auth_hmacsha256_update(state, reinterpret_cast<const unsigned char*>(length.data()),
                                length.size());
  crypto_auth_hmacsha256_update(state, reinterpret_cast<const unsigned char*>(text.data()),
                                text.size());
  crypto_auth_hmacsha256_update(state, reinterpret_cast<const unsigned char*>(","), 1);
}

void ComputeMac(const std::string& key, const MemberValues& values, std::string_view expiry,
                unsigned char mac[kMacSize]) {
  // Sets the library up once per process; HMAC-SHA256 itself needs nothing
  // from it, so a failure here (no random source) does not stop the check.
  static const int ready = sodium_init();
  (void)ready;
  crypto_auth_hmacsha256_state state;
  crypto_auth_hmacsha256_init(&state, reinterpret_cast<const unsigned char*>(key.data()),
                              key.size());
  // The field order uid, uname, uemail, ulevel, expiry is fixed here. Signing and checking both
  // pass through this function, so they always hash the same message.
  for (std::string_view text : {values.uid, values.uname, values.uemail, values.ulevel, expiry})
    AddNetstring(&state, text);
  crypto_auth_hmacsha256_final(&state, mac);
}

// The expiry of a "USIGN" value: decimal digits only, no sign, no blanks.
std::optional<time_t> ParseExpiry(std::string_view text) {
  // More than 19 characters cannot fit a long long. A 19-digit value above the maximum makes
  // from_chars report an error below.
  if (text.empty() || text.size() > 19) return std::nullopt;
  long long value = 0;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // The end test refuses trailing bytes such as "123x". The sign test refuses "-5", which
  // from_chars would accept.
  if (error != std::errc() || end != text.data() + text.size() || text[0] == '-' ||
      text[0] == '+')
    return std::nullopt;
  return static_cast<time_t>(value);
}

MemberKey Refused(std::string problem) {
  return MemberKey{MemberKeyState::kRefused, "", std::move(problem)};
}

}  // namespace

MemberKey ReadMemberKey(const std::string& directory) {
  const std::string path = directory + "/" + kMemberKeyFile;
  // O_NOFOLLOW refuses a symbolic link as the last path part. O_NONBLOCK keeps the open from
  // waiting on a FIFO, which fstat then refuses as not a plain file.
  int fd = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) {
    // A missing file gives the default record: state kAbsent and no problem text.
    if (errno == ENOENT) return {};
    return Refused(path + " cannot be opened");
  }
  struct stat st;
  MemberKey key;
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    key = Refused(path + " is not a plain file");
  } else if (st.st_uid != geteuid() || (st.st_mode & (S_IRWXG | S_IRWXO)) != 0) {
    key = Refused(path + " may be read by others than the programs' user (chmod 600)");
  } else if (st.st_size < static_cast<off_t>(kMemberKeyMinSize) ||
             st.st_size > static_cast<off_t>(kMemberKeyMaxSize)) {
    key = Refused(path + " must hold 32 to 1024 bytes");
  } else {
    key.bytes.resize(static_cast<size_t>(st.st_size));
    ssize_t got = pread(fd, key.bytes.data(), key.bytes.size(), 0);
    // If pread returns -1 or fewer bytes than fstat reported, the key is refused rather than used
    // partly read.
    key.state = got == st.st_size ? MemberKeyState::kUsable : MemberKeyState::kRefused;
    if (key.state == MemberKeyState::kRefused) key = Refused(path + " cannot be read");
  }
  close(fd);
  return key;
}

std::string MemberSignature(const std::string& key, const MemberValues& values, time_t expiry) {
  // The signed expiry text is exactly the text put into the cookie. An expiry of 42 gives "42."
  // followed by 64 hex digits.
  const std::string expiry_text = std::to_string(static_cast<long long>(expiry));
  unsigned char mac[kMacSize];
  ComputeMac(key, values, expiry_text, mac);
  char hex[kMacSize * 2 + 1];
  sodium_bin2hex(hex, sizeof hex, mac, kMacSize);
  return expiry_text + "." + hex;
}

bool MemberSignatureValid(const std::string& key, const MemberValues& values,
                          std::string_view signature, time_t now) {
  // The first "." splits the value. Any later dot lands in the hex part and fails the length or
  // hex check.
  const size_t dot = signature.find('.');
  if (dot == std::string_view::npos) return false;
  const std::string_view expiry_text = signature.substr(0, dot);
  const std::string_view hex = signature.substr(dot + 1);
  std::optional<time_t> expiry = ParseExpiry(expiry_text);
  // An expiry equal to now still passes. The MAC part must be exactly 64 characters long.
  if (!expiry || *expiry < now || hex.size() != kMacSize * 2) return false;
  unsigned char given[kMacSize];
  size_t given_size = 0;
  const char* hex_end = nullptr;
  // The end test refuses a value that sodium_hex2bin stopped reading early; both letter cases of
  // hex digits are accepted.
  if (sodium_hex2bin(given, sizeof given, hex.data(), hex.size(), nullptr, &given_size,
                     &hex_end) != 0 ||
      given_size != kMacSize || hex_end != hex.data() + hex.size())
    return false;
  unsigned char expected[kMacSize];
  // The MAC is recomputed over the cookie's own expiry text. "042" parses as 42, but the signer
  // always writes "42", so "042" fails.
  ComputeMac(key, values, expiry_text, expected);
  return sodium_memcmp(given, expected, kMacSize) == 0;
}
