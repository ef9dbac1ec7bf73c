// The board of the stopped and failed stores.
#include "store_board.h"

#include <cstdio>

namespace store_test {

using vadi_test::File;
using vadi_test::Part;

// Two cases. The archive post's attachment is 3000 'a' bytes followed by a 24-byte tail, 3024
// bytes in all. The reply fills cmd 6 with code and num 2 and has no attachment, so its store
// sends fields alone.
const StoreCase kStores[2] = {
    {"PostWithAttachment", Layout::kFileArchive, "vadi-dyn", "vadidata.dbf",
     {{"title", "stopped post"}, {"doc", "body of the stopped post"}},
     std::string(3000, 'a') + "end of the attached file"},
    {"Reply", Layout::kReply, "rebo-dyn", "bddata.dbf",
     {{"cmd", "6"}, {"code", "2"}, {"num", "2"}, {"title", "stopped reply"},
      {"doc", "body of the stopped reply"}},
     ""},
};

std::string CaseName(const ::testing::TestParamInfo<StoreCase>& info) { return info.param.name; }

void PrintTo(const StoreCase& store, std::ostream* out) { *out << store.name; }

// site_ is built with the case's layout before the body runs. The three posts and the snapshot are
// taken before any store, and RestoreBoard and BoardChanges compare against that snapshot.
StoreBoard::StoreBoard() : site_("", "vadi", GetParam().layout) {
  site_.set_program(GetParam().program);
  site_.AddPosts(3);
  earlier_ = Posts();
  board_ = TakeSnapshot(site_.datadir());
}

CgiResult StoreBoard::Store(const Fault& fault, const std::string& log) const {
  std::vector<Part> files;
  // Only a non-empty attachment adds the "upfile" part.
  if (!GetParam().attachment.empty())
    files.push_back(File("upfile", GetParam().attachment, "kept.txt"));
  return site_.NewPost(GetParam().fields, files, "", FaultEnv(site_.datadir(), fault, log));
}

CgiResult StoreBoard::StoreOther(const std::string& title, const std::string& body) const {
  // Starts from the case's fields, so a reply keeps its cmd, code and num and only the title and
  // body change. No fault environment is passed.
  std::map<std::string, std::string> fields = GetParam().fields;
  fields["title"] = title;
  fields["doc"] = body;
  return site_.NewPost(fields);
}

// The fault-free run with a log gives the count n that the tests walk as writes 1 to n. The board
// is then put back, so every faulted run starts from the same files.
int StoreBoard::CountWrites() const {
  const std::string log = site_.root() + "/writes.log";
  CgiResult r = Store(Fault{}, log);
  EXPECT_TRUE(Stored(r)) << r.out << r.err;
  int count = CountedWrites(log);
  std::remove(log.c_str());
  RestoreBoard();
  return count;
}

bool StoreBoard::Stored(const CgiResult& r) const {
  // A reply board redirects to its list under "rebo", the archive under "vadi".
  return vadi_test::IsListRedirect(r, GetParam().layout == Layout::kReply ? "rebo" : "vadi");
}

CgiResult StoreBoard::Check() const {
  talvo::test::CgiRequest check;
  check.program = talvo::test::BinPath("xbtool");
  check.args = {"check", site_.datadir() + "/" + GetParam().table};
  check.env = {{"PATH", "/usr/bin:/bin"}};
  return talvo::test::RunCgi(check);
}

// The ASSERT returns early when posts were lost. Comparison is by index, so the earlier posts must
// keep the first positions.
void StoreBoard::ExpectEarlierPostsIntact(const std::vector<StoredPost>& posts) const {
  ASSERT_GE(posts.size(), earlier_.size());
  for (size_t i = 0; i < earlier_.size(); ++i) {
    EXPECT_EQ(posts[i].title, earlier_[i].title);
    EXPECT_EQ(posts[i].num, earlier_[i].num);
    EXPECT_EQ(posts[i].note, earlier_[i].note);
    EXPECT_FALSE(posts[i].deleted);
  }
}

bool StoreBoard::StoppedPostWhole(const std::vector<StoredPost>& posts) const {
  const std::string& title = GetParam().fields.at("title");
  // A reply is stored with "Re: " before its title.
  const std::string stored_title = GetParam().layout == Layout::kReply ? "Re: " + title : title;
  std::vector<const StoredPost*> found;
  for (const StoredPost& p : posts) {
    if (p.title == stored_title) found.push_back(&p);
  }
  if (found.empty()) return false;
  // A duplicate fails the test, but only the first match is checked further.
  EXPECT_EQ(found.size(), 1u);
  const StoredPost& p = *found.front();
  EXPECT_EQ(p.note, GetParam().fields.at("doc"));
  EXPECT_FALSE(p.deleted);
  if (!GetParam().attachment.empty()) {
    EXPECT_EQ(p.filesize, static_cast<long>(GetParam().attachment.size()));
    EXPECT_EQ(site_.ReadFile("pds/File/" + p.filename), GetParam().attachment);
  }
  return true;
}

void StoreBoard::ExpectListOpens() const {
  CgiResult list = site_.Get("menu=pds&cmd=1");
  EXPECT_EQ(list.exit_status, 0) << list.out << list.err;
  // "t3" is the title AddPosts gives the third post.
  EXPECT_NE(list.out.find("t3"), std::string::npos) << list.out;
}

}  // namespace store_test
