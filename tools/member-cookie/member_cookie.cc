// member-cookie: prints the cookies that make a visitor a member on a site
// whose main directory holds a member key: "UID", "UNAME", "UEMAIL",
// "ULEVEL" and their signature "USIGN", as Set-Cookie header lines
// (HttpOnly, SameSite=Lax, path "/", kept as long as the signature holds),
// or with --header as one Cookie header value the way a browser sends them.
//
// Usage: member-cookie [--seconds N] [--header] MAINDIR UID UNAME UEMAIL ULEVEL
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "member_signature.h"
#include "qrequest.h"

namespace {

constexpr long kDefaultSeconds = 24 * 60 * 60;

int Usage() {
  std::fprintf(stderr,
               "usage: member-cookie [--seconds N] [--header] MAINDIR UID UNAME UEMAIL ULEVEL\n"
               "  N: how long the cookies hold, in seconds (default %ld)\n",
               kDefaultSeconds);
  return 2;
}

std::string Encoded(const std::string& text) {
  char* encoded = qURLencode(text.c_str());
  std::string result = encoded ? encoded : "";
  std::free(encoded);
  return result;
}

}  // namespace

int main(int argc, char** argv) {
  long seconds = kDefaultSeconds;
  bool header = false;
  int arg = 1;
  for (; arg < argc && argv[arg][0] == '-'; ++arg) {
    if (std::strcmp(argv[arg], "--header") == 0) {
      header = true;
    } else if (std::strcmp(argv[arg], "--seconds") == 0 && arg + 1 < argc) {
      char* end = nullptr;
      seconds = std::strtol(argv[++arg], &end, 10);
      if (*end != '\0' || seconds <= 0) return Usage();
    } else {
      return Usage();
    }
  }
  if (argc - arg != 5) return Usage();

  const MemberKey key = ReadMemberKey(argv[arg]);
  if (key.state != MemberKeyState::kUsable) {
    std::fprintf(stderr, "member-cookie: %s\n",
                 key.state == MemberKeyState::kAbsent
                     ? (std::string(argv[arg]) + "/" + kMemberKeyFile + " does not exist").c_str()
                     : key.problem.c_str());
    return 1;
  }
  const std::vector<std::pair<std::string, std::string>> values = {
      {"UID", argv[arg + 1]}, {"UNAME", argv[arg + 2]}, {"UEMAIL", argv[arg + 3]},
      {"ULEVEL", argv[arg + 4]}};
  const time_t expiry = std::time(nullptr) + seconds;
  const std::string signature = MemberSignature(
      key.bytes, MemberValues{values[0].second, values[1].second, values[2].second, values[3].second},
      expiry);

  std::string line;
  for (const auto& [name, value] : values) {
    if (header) {
      line += name + "=" + Encoded(value) + "; ";
    } else {
      std::printf("Set-Cookie: %s=%s; Path=/; Max-Age=%ld; HttpOnly; SameSite=Lax\n",
                  name.c_str(), Encoded(value).c_str(), seconds);
    }
  }
  if (header) {
    std::printf("%s%s=%s\n", line.c_str(), kMemberSignatureCookie, signature.c_str());
  } else {
    std::printf("Set-Cookie: %s=%s; Path=/; Max-Age=%ld; HttpOnly; SameSite=Lax\n",
                kMemberSignatureCookie, signature.c_str(), seconds);
  }
  return 0;
}
