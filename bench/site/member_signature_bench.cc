// What the signed member cookies add to a request: reading the key file of
// the main directory and checking the signature cookie (HMAC-SHA256 over the
// four values and the expiry), as get_cookie does once per request.
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <ctime>
#include <string>

#include "member_signature.h"

namespace {

const MemberValues kMember{"kim", "\xb1\xe8\xc3\xb6\xbc\xf6", "kim@example.com", "9"};

// A main directory with a 32-byte key, removed at the end.
class KeyDirectory {
 public:
  KeyDirectory() {
    char pattern[] = "/tmp/talvo-bench-XXXXXX";
    path_ = mkdtemp(pattern);
    FILE* key = std::fopen((path_ + "/.memberkey").c_str(), "w");
    std::fwrite("0123456789abcdef0123456789abcdef", 1, 32, key);
    std::fclose(key);
    chmod((path_ + "/.memberkey").c_str(), 0600);
  }
  ~KeyDirectory() {
    unlink((path_ + "/.memberkey").c_str());
    rmdir(path_.c_str());
  }
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

void BM_MemberCookieCheck(benchmark::State& state) {
  KeyDirectory dir;
  const time_t now = std::time(nullptr);
  const std::string signature =
      MemberSignature(ReadMemberKey(dir.path()).bytes, kMember, now + 3600);
  for (auto _ : state) {
    MemberKey key = ReadMemberKey(dir.path());
    bool valid = MemberSignatureValid(key.bytes, kMember, signature, now);
    if (!valid) state.SkipWithError("the signature did not check");
    benchmark::DoNotOptimize(valid);
  }
}
BENCHMARK(BM_MemberCookieCheck);

void BM_MemberSignatureOnly(benchmark::State& state) {
  KeyDirectory dir;
  const std::string key = ReadMemberKey(dir.path()).bytes;
  const time_t now = std::time(nullptr);
  const std::string signature = MemberSignature(key, kMember, now + 3600);
  for (auto _ : state) benchmark::DoNotOptimize(MemberSignatureValid(key, kMember, signature, now));
}
BENCHMARK(BM_MemberSignatureOnly);

}  // namespace

BENCHMARK_MAIN();
