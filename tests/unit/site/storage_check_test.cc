// The shared-storage probe on the local disk of the test's directory: it
// agrees with itself, moves the probe byte on by one each time, and reports
// a directory it cannot use without calling it stale. Stale mounts are made
// and refused in the two-server test on a GlusterFS volume (tests/scale).
#include "storage_check.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

namespace {

class StorageCheckTest : public testing::Test {
 protected:
  void SetUp() override {
    const char* base = std::getenv("TMPDIR");
    std::string pattern = std::string(base != nullptr ? base : "/tmp") + "/storage-XXXXXX";
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    dir_ = pattern;
  }
  void TearDown() override {
    unlink(probe_path().c_str());
    rmdir(dir_.c_str());
  }
  std::string probe_path() const { return dir_ + "/" + kStorageProbeName; }
  std::string probe_bytes() const {
    std::ifstream in(probe_path(), std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }
  std::string dir_;
};

TEST_F(StorageCheckTest, LocalDiskIsCoherentAndTheProbeByteMovesOn) {
  for (int round = 1; round <= 3; round++) {
    StorageProbeResult result = probe_storage(dir_.c_str());
    EXPECT_EQ(result.outcome, StorageProbe::kCoherent) << result.detail;
    EXPECT_EQ(probe_bytes(), std::string(1, static_cast<char>(round)));
  }
}

TEST_F(StorageCheckTest, ProbeByteWrapsAround) {
  std::ofstream(probe_path(), std::ios::binary) << '\xff';
  EXPECT_EQ(probe_storage(dir_.c_str()).outcome, StorageProbe::kCoherent);
  EXPECT_EQ(probe_bytes(), std::string(1, '\0'));
}

TEST_F(StorageCheckTest, DirectoryThatCannotHoldTheProbeIsUnusableNotStale) {
  StorageProbeResult missing = probe_storage((dir_ + "/missing").c_str());
  EXPECT_EQ(missing.outcome, StorageProbe::kUnusable);
  EXPECT_NE(missing.detail.find("open"), std::string::npos) << missing.detail;
  // A probe name taken by a directory: opened for writing, it fails.
  ASSERT_EQ(mkdir(probe_path().c_str(), 0755), 0);
  EXPECT_EQ(probe_storage(dir_.c_str()).outcome, StorageProbe::kUnusable);
  rmdir(probe_path().c_str());
}

TEST_F(StorageCheckTest, LocalAndPseudoFileSystemsAreNotRemote) {
  EXPECT_FALSE(remote_file_system(dir_.c_str()));
  EXPECT_FALSE(remote_file_system("/proc"));
  EXPECT_FALSE(remote_file_system((dir_ + "/missing").c_str()));
}

}  // namespace
