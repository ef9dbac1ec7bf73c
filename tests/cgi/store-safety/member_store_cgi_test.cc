// The member page's save stopped or failed at each of its writes: SIGTERM
// waits for the end of the save; after SIGKILL the next save works and the
// member table passes its check; a full disk is refused clearly and leaves
// the member table as it was.
#include <gtest/gtest.h>

#include <csignal>
#include <string>
#include <vector>

#include "fault_site.h"
#include "member_site.h"

namespace store_test {
namespace {

using member_test::CgiResult;
using member_test::MemberSite;
using member_test::Record;
using member_test::Trimmed;

const std::vector<member_test::OldMember> kMembers = {
    {"kim", "imAbCdEfGhIjK", "Kim", "kim@example.com", 9},
    {"lee", "eeYYYYYYYYYYY", "Lee", "lee@example.com", 3},
    {"park", "aaXXXXXXXXXXX", "Park", "park@example.com", 3},
};

class MemberStore : public ::testing::Test {
 protected:
  MemberStore() {
    site_.MakeMemberTable(kMembers);
    site_.set_selfo(talvo::test::TestBinPath("selfo-dyn.cgi"));
    table_ = TakeSnapshot(site_.root());
  }

  // Lee's save of a new address and introduction (a new key in the
  // "EMAIL" order and a memo), with the fault given.
  CgiResult Save(const std::string& email, const Fault& fault, const std::string& log = "") const {
    return site_.Selfo("UID=lee; ULEVEL=3", "", "cmd=4&email=" + email + "&intro=about+" + email,
                       FaultEnv(site_.root(), fault, log));
  }
  int CountWrites() const {
    const std::string log = logs_.path() + "/writes.log";
    EXPECT_TRUE(Saved(Save("counted", Fault{}, log)));
    int count = CountedWrites(log);
    Restore(site_.root(), table_);
    return count;
  }
  static bool Saved(const CgiResult& r) {
    return r.exit_status == 0 && r.out.find("alert('변경되었습니다')") != std::string::npos;
  }
  bool Checked() const { return site_.Xbtool({"check", "usermain.dbf"}).status == 0; }
  // The members by id.
  std::map<std::string, Record> Members() const {
    std::map<std::string, Record> members;
    for (const Record& r : site_.Records("usermain.dbf")) members[Trimmed(r.at("USERID"))] = r;
    return members;
  }
  // Lee's stored address, and the other members as they were.
  std::string LeeEmail() const {
    auto members = Members();
    EXPECT_EQ(members.size(), kMembers.size());
    EXPECT_EQ(Trimmed(members["kim"].at("EMAIL")), "kim@example.com");
    EXPECT_EQ(Trimmed(members["park"].at("EMAIL")), "park@example.com");
    const std::string email = Trimmed(members["lee"].at("EMAIL"));
    if (email != "lee@example.com") {
      EXPECT_EQ(members["lee"].at("INTRO"), "about " + email);
    }
    return email;
  }

  MemberSite site_;
  talvo::test::TempDir logs_;
  Snapshot table_;
};

TEST_F(MemberStore, TerminatedAtEveryWriteSavesWhole) {
  const int writes = CountWrites();
  ASSERT_GT(writes, 2) << "the write fault library was not loaded";
  for (int n = 1; n <= writes; ++n) {
    SCOPED_TRACE("SIGTERM before write " + std::to_string(n) + " of " + std::to_string(writes));
    Restore(site_.root(), table_);
    CgiResult r = Save("held", Fault{"SIGTERM", n});
    EXPECT_EQ(r.signal, SIGTERM) << r.out << r.err;
    EXPECT_TRUE(Checked());
    EXPECT_EQ(LeeEmail(), "held");
  }
}

TEST_F(MemberStore, KilledAtEveryWriteIsRepairedByTheNextSave) {
  const int writes = CountWrites();
  ASSERT_GT(writes, 2) << "the write fault library was not loaded";
  for (int n = 1; n <= writes; ++n) {
    SCOPED_TRACE("SIGKILL before write " + std::to_string(n) + " of " + std::to_string(writes));
    Restore(site_.root(), table_);
    ASSERT_EQ(Save("killed", Fault{"SIGKILL", n}).signal, SIGKILL);
    const bool damaged = !Checked();
    CgiResult next = Save("next", Fault{});
    EXPECT_TRUE(Saved(next)) << next.out << next.err;
    if (damaged) {
      EXPECT_NE(next.err.find("index rebuilt"), std::string::npos) << next.err;
    }
    EXPECT_TRUE(Checked());
    EXPECT_EQ(LeeEmail(), "next");
  }
}

// A full disk refuses every save but at the table's date, rewritten as the
// table closes after the save.
TEST_F(MemberStore, FullDiskAtEveryWriteLeavesTheTableAsItWas) {
  const int writes = CountWrites();
  ASSERT_GT(writes, 2) << "the write fault library was not loaded";
  int refused = 0;
  for (int n = 1; n <= writes; ++n) {
    SCOPED_TRACE("ENOSPC at write " + std::to_string(n) + " of " + std::to_string(writes));
    Restore(site_.root(), table_);
    CgiResult r = Save("full", Fault{"ENOSPC", n, true});
    if (Saved(r)) {
      EXPECT_TRUE(Checked());
      EXPECT_EQ(LeeEmail(), "full");
      continue;
    }
    ++refused;
    EXPECT_EQ(member_test::Alert(r), "저장 공간이 부족하여 회원 정보를 저장하지 못했습니다")
        << r.out << r.err;
    EXPECT_EQ(Differences(table_, TakeSnapshot(site_.root())), "");
  }
  EXPECT_GE(refused, writes - 1);
}

}  // namespace
}  // namespace store_test
