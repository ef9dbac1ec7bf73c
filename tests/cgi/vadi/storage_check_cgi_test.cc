// The shared-storage check at board start-up, on the local disk of the
// test's directory: the three boards store, list and read as before, and
// no probe runs there (the probe costs a disk read past the page cache, so
// it is kept for FUSE and network file systems; tests/scale refuses a stale
// GlusterFS mount through the same programs).
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

#include "post_site.h"
#include "storage_check.h"

namespace vadi_test {
namespace {

TEST(BoardStorageCheck, LocalDiskIsNeitherProbedNorRefused) {
  struct {
    const char* program;
    Layout layout;
  } boards[] = {{"vadi", Layout::kFileArchive}, {"rebo", Layout::kReply}, {"galo", Layout::kReply}};
  for (const auto& board : boards) {
    SCOPED_TRACE(board.program);
    PostSite site("", board.program, board.layout);
    ASSERT_FALSE(remote_file_system(site.datadir().c_str()));
    CgiResult stored = site.NewPost({{"title", "Local"}});
    EXPECT_TRUE(IsListRedirect(stored, board.program)) << stored.out;
    const std::string table = board.layout == Layout::kReply ? "bddata.dbf" : "vadidata.dbf";
    EXPECT_EQ(site.Posts(table).size(), 1u);
    CgiResult list = site.Get("menu=pds");
    EXPECT_EQ(AlertOf(list), "") << list.out;
    const std::string probe = site.datadir() + "/" + kStorageProbeName;
    EXPECT_NE(access(probe.c_str(), F_OK), 0) << "probe file written on a local disk";
  }
}

}  // namespace
}  // namespace vadi_test
