// The data patch stopped by a termination signal, or failed by a full disk,
// at each of its writes: the signal waits until the table being made is in
// place (or removed), a full disk stops the patch clearly, and either way
// every table passes its check, no work file is left, and running the patch
// again finishes it.
#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <string>
#include <vector>

#include "board_layout.h"
#include "dbctrl.h"
#include "fault_site.h"
#include "member_site.h"

namespace store_test {
namespace {

using member_test::CgiResult;
using member_test::MemberSite;

const std::vector<member_test::OldMember> kMembers = {
    {"kim", "imAbCdEfGhIjK", "Kim", "kim@example.com", 9},
    {"lee", "eeYYYYYYYYYYY", "Lee", "lee@example.com", 3},
};

// A reply board of three posts in dir.
void MakeBoard(const std::string& dir) {
  dbSettings(&cb);
  DATA4* data = dbOpen(dir.c_str(), kBdTable, fld4bd, tag4bd);
  ASSERT_NE(data, nullptr);
  for (int n = 1; n <= 3; ++n) {
    d4append_start(data, 0);
    d4blank(data);
    f4assign_long(d4field(data, "NUM"), n);
    f4assign(d4field(data, "TITLE"), ("title " + std::to_string(n)).c_str());
    f4memo_assign(d4field(data, "NOTE"), ("body " + std::to_string(n)).c_str());
    d4append(data);
  }
  dbFinish();
}

class PatchStore : public ::testing::Test {
 protected:
  PatchStore() {
    site_.WriteOldMembers(kMembers);
    site_.AddMenu("free", "CGI=rebo\n");
    MakeBoard(site_.AddDir("free"));
    site_.set_patch(talvo::test::TestBinPath("talvoPatch09-dyn.cgi"));
    before_ = TakeSnapshot(site_.root());
  }

  static bool Done(const CgiResult& r) {
    return member_test::Alert(r) == "Talvo의 패치가 모두 끝났습니다";
  }
  void ExpectTablesChecked() const {
    for (const char* table : {"usermain.dbf", "free/bddata.dbf"}) {
      if (!site_.Exists(table)) continue;  // the member table before its import
      auto check = site_.Xbtool({"check", table});
      EXPECT_EQ(check.status, 0) << table << check.out << check.err;
    }
  }
  // Files an interrupted patch would leave: the work tables and, unless
  // only_tables, the old files' second names kept while the new files are
  // put in place.
  std::vector<std::string> WorkFiles(bool only_tables = false) const {
    std::vector<std::string> left;
    for (const auto& e : std::filesystem::recursive_directory_iterator(site_.root())) {
      const std::string name = e.path().filename().string();
      if (name.starts_with("temp.") || name.find("-new-") != std::string::npos ||
          (!only_tables && name.find("-old.") != std::string::npos))
        left.push_back(name);
    }
    return left;
  }

  MemberSite site_;
  talvo::test::TempDir logs_;
  Snapshot before_;
};

TEST_F(PatchStore, TerminatedAtEveryWriteLeavesWholeTablesAndFinishesOnTheNextRun) {
  const std::string log = logs_.path() + "/writes.log";
  ASSERT_TRUE(Done(site_.Patch("ULEVEL=9", FaultEnv(site_.root(), Fault{}, log))));
  const int writes = CountedWrites(log);
  ASSERT_GT(writes, 6) << "the write fault library was not loaded";
  for (int n = 1; n <= writes; ++n) {
    SCOPED_TRACE("SIGTERM before write " + std::to_string(n) + " of " + std::to_string(writes));
    Restore(site_.root(), before_);
    CgiResult r = site_.Patch("ULEVEL=9", FaultEnv(site_.root(), Fault{"SIGTERM", n}));
    EXPECT_EQ(r.signal, SIGTERM) << r.out << r.err;
    ExpectTablesChecked();
    EXPECT_TRUE(WorkFiles().empty()) << WorkFiles().front();

    CgiResult again = site_.Patch();
    EXPECT_TRUE(Done(again)) << again.out << again.err;
    ExpectTablesChecked();
    EXPECT_EQ(site_.Records("usermain.dbf").size(), kMembers.size());
    EXPECT_EQ(site_.Records("free/bddata.dbf").size(), 3u);
  }
}

// A full disk at any write: the patch stops with a clear message, every
// table passes its check (the member table whole or not made, each board
// converted or as it was) and no work table is left; the next run finishes
// and removes the old files' second names that a failed removal kept.
TEST_F(PatchStore, FullDiskAtEveryWriteLeavesWholeTablesAndFinishesOnTheNextRun) {
  const std::string log = logs_.path() + "/writes.log";
  ASSERT_TRUE(Done(site_.Patch("ULEVEL=9", FaultEnv(site_.root(), Fault{}, log))));
  const int writes = CountedWrites(log);
  ASSERT_GT(writes, 6) << "the write fault library was not loaded";
  int no_space = 0;
  for (int n = 1; n <= writes; ++n) {
    SCOPED_TRACE("ENOSPC at write " + std::to_string(n) + " of " + std::to_string(writes));
    Restore(site_.root(), before_);
    CgiResult r = site_.Patch("ULEVEL=9", FaultEnv(site_.root(), Fault{"ENOSPC", n, true}));
    EXPECT_EQ(r.exit_status, 1) << r.out << r.err;
    no_space += member_test::Alert(r) == "저장 공간이 부족하여 패치를 끝내지 못했습니다";
    ExpectTablesChecked();
    EXPECT_TRUE(WorkFiles(true).empty()) << WorkFiles(true).front();

    CgiResult again = site_.Patch();
    EXPECT_TRUE(Done(again)) << again.out << again.err;
    EXPECT_TRUE(WorkFiles().empty()) << WorkFiles().front();
    EXPECT_EQ(site_.Records("usermain.dbf").size(), kMembers.size());
    EXPECT_EQ(site_.Records("free/bddata.dbf").size(), 3u);
  }
  EXPECT_GT(no_space, 0);
}

}  // namespace
}  // namespace store_test
