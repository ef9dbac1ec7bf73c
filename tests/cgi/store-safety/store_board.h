// A board with three posts on which one kind of store (a new post with an
// attached file, or a reply) is run again and again from the same files,
// each time stopped or failed at a chosen write; and what a test looks at
// afterwards: the operator's check, the earlier posts, the stopped post.
#pragma once

#include <gtest/gtest.h>

#include <map>
#include <ostream>
#include <string>
#include <vector>

#include "fault_site.h"
#include "post_site.h"

namespace store_test {

using talvo::test::CgiResult;
using vadi_test::Layout;
using vadi_test::PostSite;
using vadi_test::StoredPost;

// One kind of store and the board it runs on.
struct StoreCase {
  const char* name;
  Layout layout;
  const char* program;  // the test-only dynamic build
  const char* table;
  std::map<std::string, std::string> fields;  // over the usual new-post fields
  std::string attachment;                     // bytes of the attached file, "" for none
};

// A new post with an attached file on the file archive; a reply on the
// reply board.
extern const StoreCase kStores[2];

std::string CaseName(const ::testing::TestParamInfo<StoreCase>& info);
void PrintTo(const StoreCase& store, std::ostream* out);

// The message of a store that found no room on the disk.
inline constexpr char kNoSpace[] = "저장 공간이 부족하여 글을 저장하지 못했습니다";
// The message of a store whose board index could not be rebuilt.
inline constexpr char kDamagedIndex[] = "게시판 색인이 손상되어 요청을 처리하지 못했습니다";

class StoreBoard : public ::testing::TestWithParam<StoreCase> {
 protected:
  StoreBoard();

  // The case's store, with the fault given.
  CgiResult Store(const Fault& fault, const std::string& log = "") const;
  // A store of the case's kind with other fields, run without a fault.
  CgiResult StoreOther(const std::string& title, const std::string& body) const;
  // How many writes the store makes below the data directory; the board
  // is put back afterwards.
  int CountWrites() const;
  // Puts the board's files back as they were before the store.
  void RestoreBoard() const { Restore(site_.datadir(), board_); }
  // How the board's files differ from what they were ("" when byte for
  // byte the same).
  std::string BoardChanges() const { return Differences(board_, TakeSnapshot(site_.datadir())); }

  // The redirect of a stored post.
  bool Stored(const CgiResult& r) const;
  // The operator's check of the table, its memo file and its index.
  CgiResult Check() const;
  // Every earlier post as it was, in its place.
  void ExpectEarlierPostsIntact(const std::vector<StoredPost>& posts) const;
  // The stopped post among the stored ones: absent (false), or whole with
  // its memo and its attached file (true); anything else fails the test.
  bool StoppedPostWhole(const std::vector<StoredPost>& posts) const;
  // The list page opens and shows the earlier posts.
  void ExpectListOpens() const;

  std::vector<StoredPost> Posts() const { return site_.Posts(GetParam().table); }

  PostSite site_;
  std::vector<StoredPost> earlier_;
  Snapshot board_;
};

}  // namespace store_test
