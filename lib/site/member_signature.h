// Signed member cookies. An installation whose main directory holds the key
// file ".memberkey" accepts the member cookies "UID", "UNAME", "UEMAIL" and
// "ULEVEL" only together with the cookie "USIGN": "<expiry>.<mac>", where
// expiry is a time in seconds since 1970 and mac the HMAC-SHA256, in
// lower-case hex, of the four values and the expiry under the key. The
// message is the five texts (missing cookies count as empty), each written
// as a netstring: its length in decimal, ":", its bytes, ",".
#pragma once

#include <ctime>
#include <optional>
#include <string>
#include <string_view>

inline constexpr char kMemberKeyFile[] = ".memberkey";
inline constexpr char kMemberSignatureCookie[] = "USIGN";
// Keys shorter than this are refused; longer ones than the maximum too.
inline constexpr size_t kMemberKeyMinSize = 32;
inline constexpr size_t kMemberKeyMaxSize = 1024;

// The four member values as the programs read them (URL-decoded).
struct MemberValues {
  std::string_view uid;
  std::string_view uname;
  std::string_view uemail;
  std::string_view ulevel;
};

// What the key file of a main directory says.
enum class MemberKeyState { kAbsent, kUsable, kRefused };

struct MemberKey {
  MemberKeyState state = MemberKeyState::kAbsent;
  std::string bytes;
  std::string problem;  // why a key file was refused, for the error log
};

// Reads "<directory>/.memberkey". A key file that is not a plain file owned
// by this process's user, that others may read or write, or whose size lies
// outside the limits, is refused.
MemberKey ReadMemberKey(const std::string& directory);

// The "USIGN" cookie value for values that stay valid until expiry.
std::string MemberSignature(const std::string& key, const MemberValues& values, time_t expiry);

// Whether signature is a well-formed "USIGN" value for values under key
// whose expiry has not passed at now. The MAC is compared in constant time.
bool MemberSignatureValid(const std::string& key, const MemberValues& values,
                          std::string_view signature, time_t now);
