// Opening index files and navigating tags: tag lookup, top/bottom/skip in
// both orders, seeks with partial keys, trailing blanks and descending
// tags, exact positioning among duplicates, seek conversions of numeric,
// date and logical keys, and change detection between two handles.
#include <algorithm>
#include <cstring>

#include "index_fixture.h"

namespace xbindex_test {
namespace {

const std::vector<Row> kRows = {
    {"KIM", 30, "19800101", true},    {"LEE", 25, "19900315", false},
    {"PARK", -5, "19751231", true},   {"KIM", 12, "20000229", false},
    {"CHOI", 0, "19991231", true},    {"KANG", 1000, "19850704", true},
    {"KIMBAP", 7, "19700101", false}, {"", 3, "20101010", true},
};

const std::vector<TagSpec> kTags = {
    {"NAME", "NAME", nullptr, 0, false},
    {"NUM", "NUM", nullptr, 0, false},
    {"BORN", "BORN", nullptr, 0, false},
    {"OK", "OK", nullptr, 0, false},
    {"RNAME", "NAME", nullptr, 1, false},
};

class Navigate : public IndexTest {
 protected:
  void SetUp() override {
    IndexTest::SetUp();
    data_ = MakeTable("people", kRows);
    ASSERT_NE(data_, nullptr);
    index_ = MakeIndex(data_, "people.cdx", kTags);
    ASSERT_NE(index_, nullptr);
    AddAllKeys(index_);
  }
  TAG4 *Tag(const char *name) { return d4tag(data_, name); }
  DATA4 *data_ = nullptr;
  INDEX4 *index_ = nullptr;
};

TEST_F(Navigate, FileIsSoundAndTagsOpenInNameOrder) {
  OracleFile file = Read(index_);
  EXPECT_TRUE(file.faults.empty()) << file.faults[0];
  ASSERT_EQ(file.tags.size(), 5u);
  std::vector<std::string> names;
  for (TAG4 *tag : index_->tags) names.push_back(tag->alias);
  EXPECT_EQ(names, (std::vector<std::string>{"BORN", "NAME", "NUM", "OK", "RNAME"}));
  for (const OracleTag &t : file.tags) EXPECT_EQ(t.keys.size(), kRows.size()) << t.name;
  EXPECT_EQ(file.tag("NAME")->expr, "NAME");
  EXPECT_EQ(file.tag("RNAME")->descending, 1);
  CheckFaults(index_);
}

TEST_F(Navigate, TagLookup) {
  EXPECT_EQ(d4tag(data_, "name"), Tag("NAME"));
  EXPECT_EQ(i4tag(index_, "born"), Tag("BORN"));
  EXPECT_EQ(d4tag(data_, "NONE"), nullptr);
  EXPECT_EQ(cb_.error_code, e4tag_name);
  e4set(&cb_, 0);
  cb_.tag_name_error = 0;
  EXPECT_EQ(d4tag(data_, "NONE"), nullptr);
  EXPECT_EQ(cb_.error_code, 0);
  EXPECT_EQ(d4tag_default(data_), Tag("BORN"));
  EXPECT_EQ(d4tag_next(data_, nullptr), Tag("BORN"));
  EXPECT_EQ(d4tag_next(data_, Tag("OK")), Tag("RNAME"));
  EXPECT_EQ(d4tag_next(data_, Tag("RNAME")), nullptr);
  EXPECT_EQ(d4tag_prev(data_, nullptr), Tag("RNAME"));
  EXPECT_EQ(d4tag_prev(data_, Tag("BORN")), nullptr);
  EXPECT_EQ(d4index(data_, Path("PEOPLE").c_str()), index_);
  EXPECT_EQ(d4index(data_, Path("people.cdx").c_str()), index_);
  EXPECT_EQ(d4index(data_, "people"), nullptr);
  EXPECT_EQ(t4type(Tag("NUM")), 'N');
  EXPECT_EQ(t4type(Tag("NAME")), 'C');
}

TEST_F(Navigate, OrdersOfEveryKeyType) {
  // Equal keys follow record-number order; the descending tag is the reverse.
  EXPECT_EQ(Walk(Tag("NAME")), (std::vector<long>{8, 5, 6, 1, 4, 7, 2, 3}));
  EXPECT_EQ(Walk(Tag("RNAME")), (std::vector<long>{3, 2, 7, 4, 1, 6, 5, 8}));
  EXPECT_EQ(Walk(Tag("NUM")), (std::vector<long>{3, 5, 8, 7, 4, 2, 1, 6}));
  EXPECT_EQ(Walk(Tag("BORN")), (std::vector<long>{7, 3, 1, 6, 2, 5, 4, 8}));
  EXPECT_EQ(Walk(Tag("OK")), (std::vector<long>{2, 4, 7, 1, 3, 5, 6, 8}));
}

TEST_F(Navigate, TopBottomSkipAndEof) {
  TAG4 *name = Tag("NAME");
  ASSERT_EQ(t4bottom(name), 0);
  EXPECT_EQ(t4recno(name), 3);
  EXPECT_EQ(std::string(t4key(name), 10), "PARK      ");
  ASSERT_EQ(t4top(name), 0);
  EXPECT_EQ(t4skip(name, 100), 7);  // stops on the last key
  EXPECT_EQ(t4recno(name), 3);
  EXPECT_EQ(t4skip(name, -3), -3);
  EXPECT_EQ(t4recno(name), 4);
  EXPECT_EQ(t4skip(name, -100), -4);
  EXPECT_EQ(t4recno(name), 8);
  EXPECT_EQ(t4go_eof(name), 0);
  EXPECT_TRUE(t4eof(name));
  EXPECT_EQ(t4recno(name), -1);
  EXPECT_EQ(t4skip(name, -1), -1);
  EXPECT_EQ(t4recno(name), 3);
  TAG4 *rname = Tag("RNAME");
  ASSERT_EQ(t4top(rname), 0);  // the greatest key
  EXPECT_EQ(t4recno(rname), 3);
  EXPECT_EQ(t4dskip(rname, 2), 2);
  EXPECT_EQ(t4recno(rname), 7);
  EXPECT_EQ(t4dskip(rname, 100), 5);
  EXPECT_EQ(t4recno(rname), 8);
}

TEST_F(Navigate, SeekCharacterKeys) {
  struct Case {
    const char *tag, *key;
    int len;
    int result;
    long recno;  // -1: past the end
  } cases[] = {
      {"NAME", "KIM", 3, 0, 1},         // partial key: first key that begins with it
      {"NAME", "KIMBAP", 6, 0, 7},
      {"NAME", "KIM ", 4, 0, 1},        // trailing blank matches the pad bytes
      {"NAME", "KIMB", 4, 0, 7},
      {"NAME", "KIMC", 4, 2, 2},        // after: the next greater key
      {"NAME", "KI", 2, 0, 1},
      {"NAME", "ZZZ", 3, 2, -1},        // past the last key
      {"NAME", "          ", 10, 0, 8}, // only pad bytes: the blank name
      {"NAME", "A", 1, 2, 5},
      {"RNAME", "KIM", 3, 0, 7},        // descending: greatest key beginning with it
      {"RNAME", "KIM ", 4, 0, 4},
      {"RNAME", "L", 1, 0, 2},
      {"RNAME", "M", 1, 2, 2},          // the next key in descending order
      {"RNAME", "\xFF\xFF", 2, 3, -1},  // every byte 255, not present
      {"RNAME", " ", 1, 0, 8},
  };
  for (const Case &c : cases) {
    TAG4 *tag = Tag(c.tag);
    EXPECT_EQ(t4seek(tag, c.key, c.len), c.result) << c.tag << " '" << c.key << "'";
    EXPECT_EQ(t4recno(tag), c.recno) << c.tag << " '" << c.key << "'";
  }
  // Descending seek before the first key in stored order: end of file.
  EXPECT_EQ(t4seek(Tag("RNAME"), "\x01", 1), r4eof);
  EXPECT_TRUE(t4eof(Tag("RNAME")));
}

TEST_F(Navigate, SeekOnTheTableWithConversions) {
  struct Case {
    const char *tag, *str;
    int result;
    long recno;
  } cases[] = {
      {"NAME", "KIM", 0, 1},   {"NAME", "KIMC", r4after, 2},  {"NAME", "ZZ", r4eof, 9},
      {"NUM", "12", 0, 4},     {"NUM", "  -5", 0, 3},         {"NUM", "13", r4after, 2},
      {"NUM", "5000", r4eof, 9},
      {"BORN", "20000229", 0, 4}, {"BORN", "19000101", r4after, 7},
      {"OK", "yes", 0, 1},     {"OK", "x N", 0, 2},           {"OK", "?", 0, 2},
      {"RNAME", "KIM", 0, 7},
  };
  for (const Case &c : cases) {
    ASSERT_EQ(d4tag_select(data_, Tag(c.tag)), 0);
    EXPECT_EQ(d4seek(data_, c.str), c.result) << c.tag << " " << c.str;
    EXPECT_EQ(d4recno(data_), c.recno) << c.tag << " " << c.str;
  }
  d4tag_select(data_, Tag("NAME"));
  EXPECT_EQ(d4seek_n(data_, "KIMBAP", 4), 0);  // only "KIMB" is sought
  EXPECT_EQ(d4recno(data_), 7);
  d4tag_select(data_, nullptr);
  EXPECT_EQ(d4seek(data_, "19900315"), 0);  // default tag: the first of the file (BORN)
  EXPECT_EQ(d4recno(data_), 2);
}

TEST_F(Navigate, ExactPositioning) {
  TAG4 *name = Tag("NAME");
  unsigned char kim[10];
  memcpy(kim, "KIM       ", 10);
  EXPECT_EQ(t4go(name, kim, 4), 0);
  EXPECT_EQ(t4recno(name), 4);
  EXPECT_EQ(t4go(name, kim, 1), 0);
  EXPECT_EQ(t4recno(name), 1);
  EXPECT_EQ(t4go(name, kim, 2), r4found);  // KIM is there, not with record 2
  EXPECT_EQ(t4recno(name), 4);             // stands on the next entry
  EXPECT_EQ(t4go(name, kim, 9), r4found);
  EXPECT_EQ(t4recno(name), 7);
  memcpy(kim, "KIMA      ", 10);
  EXPECT_EQ(t4go(name, kim, 1), r4after);
}

TEST_F(Navigate, TableOrderThroughATag) {
  ASSERT_EQ(d4tag_select(data_, Tag("NAME")), 0);
  std::vector<long> seen;
  for (int rc = d4top(data_); rc == 0 && !d4eof(data_); rc = d4skip(data_, 1))
    seen.push_back(d4recno(data_));
  EXPECT_EQ(seen, (std::vector<long>{8, 5, 6, 1, 4, 7, 2, 3}));
  EXPECT_TRUE(d4eof(data_));
  EXPECT_EQ(d4skip(data_, -1), 0);
  EXPECT_EQ(d4recno(data_), 3);
  EXPECT_EQ(d4skip(data_, -3), 0);
  EXPECT_EQ(d4recno(data_), 4);
  EXPECT_EQ(d4skip(data_, -10), r4bof);
  EXPECT_TRUE(d4bof(data_));
  EXPECT_EQ(d4recno(data_), 8);
  ASSERT_EQ(d4bottom(data_), 0);
  EXPECT_EQ(d4recno(data_), 3);
  EXPECT_EQ(d4skip(data_, 1), r4eof);
  // Descending order through the table.
  ASSERT_EQ(d4tag_select(data_, Tag("RNAME")), 0);
  seen.clear();
  for (int rc = d4top(data_); rc == 0 && !d4eof(data_); rc = d4skip(data_, 1))
    seen.push_back(d4recno(data_));
  EXPECT_EQ(seen, (std::vector<long>{3, 2, 7, 4, 1, 6, 5, 8}));
  ASSERT_EQ(d4go(data_, 4), 0);
  EXPECT_EQ(d4skip(data_, -2), 0);
  EXPECT_EQ(d4recno(data_), 2);
}

TEST_F(Navigate, SkipFromARecordOutsideTheTag) {
  // Records 2 (LEE), 4 and 7 fail the filter; LEE would sit between KIM/1
  // and PARK/3, so one step either way lands on one of those.
  INDEX4 *filtered = MakeIndex(data_, "f.cdx",
                               {{"FNAME", "NAME", "OK", 0, false}, {"RFNAME", "NAME", "OK", 1, false}});
  ASSERT_NE(filtered, nullptr);
  AddAllKeys(filtered);
  struct Case {
    const char *tag;
    long n;
    int result;
    long recno;
  } cases[] = {
      {"FNAME", 1, 0, 3},  {"FNAME", -1, 0, 1},  {"FNAME", 2, r4eof, 9}, {"FNAME", -2, 0, 6},
      {"RFNAME", 1, 0, 1}, {"RFNAME", -1, 0, 3}, {"RFNAME", 2, 0, 6},    {"RFNAME", -2, r4bof, 3},
  };
  for (const Case &c : cases) {
    ASSERT_EQ(d4tag_select(data_, d4tag(data_, c.tag)), 0);
    ASSERT_EQ(d4go(data_, 2), 0);
    EXPECT_EQ(d4skip(data_, c.n), c.result) << c.tag << " " << c.n;
    EXPECT_EQ(d4recno(data_), c.recno) << c.tag << " " << c.n;
  }
}

TEST_F(Navigate, EntriesOfRecordsBeingAppendedAreSteppedOver) {
  // Another process has added the keys of record 9 but not yet the record.
  TAG4 *name = Tag("NAME");
  ASSERT_EQ(i4lock(index_), 0);
  ASSERT_EQ(t4add(name, reinterpret_cast<const unsigned char *>("\x10         "), 9), 0);
  ASSERT_EQ(t4add(name, reinterpret_cast<const unsigned char *>("\x7F         "), 10), 0);
  ASSERT_EQ(i4unlock(index_), 0);
  ASSERT_EQ(d4tag_select(data_, name), 0);
  EXPECT_EQ(d4top(data_), 0);
  EXPECT_EQ(d4recno(data_), 8);
  EXPECT_EQ(d4bottom(data_), 0);
  EXPECT_EQ(d4recno(data_), 3);
  EXPECT_EQ(d4skip(data_, 1), r4eof);
}

TEST_F(Navigate, ChangeByAnotherHandleIsNoticed) {
  // A second engine opens the same files, as another process would.
  CODE4 other{};
  d4init(&other);
  other.error_off = 1;
  DATA4 *data2 = d4open(&other, Path("people").c_str());
  ASSERT_NE(data2, nullptr);
  INDEX4 *index2 = i4open(data2, Path("people.cdx").c_str());
  ASSERT_NE(index2, nullptr);
  d4tag_select(data2, d4tag(data2, "NAME"));
  EXPECT_EQ(d4seek(data2, "KIM"), 0);  // loads the nodes of the second handle
  EXPECT_EQ(d4recno(data2), 1);

  ASSERT_EQ(d4go(data_, 2), 0);  // LEE becomes AHN through the first handle
  f4assign(d4field(data_, "NAME"), "AHN");
  ASSERT_EQ(d4write(data_, 2), 0);
  ASSERT_EQ(d4unlock(data_), 0);

  EXPECT_EQ(d4seek(data2, "AHN"), 0);
  EXPECT_EQ(d4recno(data2), 2);
  EXPECT_EQ(d4seek(data2, "LEE"), r4after);
  EXPECT_EQ(d4recno(data2), 3);
  d4close_all(&other);
  d4init_undo(&other);
}

TEST_F(Navigate, StaleEntryIsSkippedBySeek) {
  // The record changes on disk behind the index's back (as while another
  // process is between writing the record and its keys).
  ASSERT_EQ(d4tag_select(data_, Tag("NAME")), 0);
  FILE *f = fopen(Path("people.dbf").c_str(), "r+b");
  fseek(f, data_->header_len + 1, SEEK_SET);  // record 1, NAME
  fputs("KIMZ", f);
  fclose(f);
  // KIM/1 is stale; KIM/4 is the first entry whose record agrees.
  EXPECT_EQ(d4seek(data_, "KIM"), 0);
  EXPECT_EQ(d4recno(data_), 4);
}

TEST_F(Navigate, OpeningFailures) {
  // Not a compact index: root 0.
  std::string bad = Path("bad.cdx");
  std::vector<char> zeros(2048, 0);
  FILE *f = fopen(bad.c_str(), "wb");
  fwrite(zeros.data(), 1, zeros.size(), f);
  fclose(f);
  EXPECT_EQ(i4open(data_, bad.c_str()), nullptr);
  EXPECT_EQ(cb_.error_code, e4index);
  e4set(&cb_, 0);
  cb_.open_error = 0;
  EXPECT_EQ(i4open(data_, Path("missing").c_str()), nullptr);
  EXPECT_EQ(cb_.error_code, r4no_open);
  e4set(&cb_, 0);
  // A key expression whose length differs from the header.
  WriteEmptyIndex(data_, Path("len.cdx"), {{"X", "NAME", nullptr, 0, false}}, false);
  f = fopen(Path("len.cdx").c_str(), "r+b");
  fseek(f, 1024 + 12, SEEK_SET);
  fputc(9, f);
  fclose(f);
  EXPECT_EQ(i4open(data_, Path("len.cdx").c_str()), nullptr);
  EXPECT_EQ(cb_.error_code, e4index);
  e4set(&cb_, 0);
  // A filter that is not logical.
  WriteEmptyIndex(data_, Path("flt.cdx"), {{"X", "NAME", "NUM", 0, false}}, false);
  EXPECT_EQ(i4open(data_, Path("flt.cdx").c_str()), nullptr);
  EXPECT_EQ(cb_.error_code, e4index);
  e4set(&cb_, 0);
  EXPECT_EQ(index_->data->indexes.n_link, 1);
}

TEST_F(Navigate, ProductionIndexOpensWithTheTable) {
  ASSERT_EQ(d4close(data_), 0);
  FILE *f = fopen(Path("people.dbf").c_str(), "r+b");
  fseek(f, 28, SEEK_SET);
  fputc(1, f);
  fclose(f);
  DATA4 *data = d4open(&cb_, Path("people").c_str());
  ASSERT_NE(data, nullptr);
  INDEX4 *index = static_cast<INDEX4 *>(l4first(&data->indexes));
  ASSERT_NE(index, nullptr);
  EXPECT_TRUE(i4is_production(index));
  d4tag_select(data, d4tag(data, "NAME"));
  EXPECT_EQ(d4seek(data, "PARK"), 0);
  EXPECT_EQ(d4recno(data), 3);
}

}  // namespace
}  // namespace xbindex_test
