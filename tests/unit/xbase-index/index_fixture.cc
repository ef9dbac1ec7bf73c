// Index test fixture (see index_fixture.h).
#include "index_fixture.h"

#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>

namespace xbindex_test {

namespace {

// The entry with a null name ends the field list.
const FIELD4INFO kFields[] = {
    {"NAME", 'C', 10, 0}, {"NUM", 'N', 8, 0}, {"BORN", 'D', 8, 0}, {"OK", 'L', 1, 0}, {nullptr, 0, 0, 0}};

// Returns the key length of an expression. If the parse fails, the test failure is recorded and 1
// is returned, so the writer can still lay out a file.
int KeyLen(DATA4 *data, const char *expr) {
  EXPR4 *e = expr4parse(data, expr);
  EXPECT_NE(e, nullptr) << expr;
  if (e == nullptr) return 1;
  int len = expr4key_len(e);
  expr4free(e);
  return len;
}

// Zeroes the node, marks it with no siblings, and encodes no keys under the layout for an empty
// table. That sets the leaf's layout fields and free bytes; the encode result is not checked.
void EmptyLeaf(unsigned char *node, int key_len, int attribute) {
  memset(node, 0, 512);
  x4set_attribute(node, attribute);
  x4set_left(node, -1);
  x4set_right(node, -1);
  x4leaf_encode(node, key_len, ' ', x4leaf_layout(key_len, 0), {});
}

}  // namespace

// A compound file is laid out in this order: the directory header at 0, the tag headers at 1024 *
// (i + 1), the directory leaf at first_node, and tag i's root at first_node + 512 * (i + 1). With
// three tags that is headers at 1024, 2048 and 3072, the directory at 4096, and roots at 4608,
// 5120 and 5632.
void WriteEmptyIndex(DATA4 *data, const std::string &path, const std::vector<TagSpec> &tags,
                     bool single) {
  std::vector<unsigned char> file;
  auto header = [&](T4HEADER h, const char *expr, const char *filter) {
    std::vector<unsigned char> image(1024);
    x4header_image(&h, expr, filter, image.data());
    file.insert(file.end(), image.begin(), image.end());
  };
  auto tag_header = [&](const TagSpec &t, long root) {
    T4HEADER h;
    h.root = int32_t(root);
    h.key_len = uint16_t(KeyLen(data, t.expr));
    // The type code is 0x20 for a single-tag file and 0x60 for a compound one, with 0x01 added for
    // unique and 0x08 for a filter.
    h.type_code = uint8_t((single ? 0x20 : 0x60) | (t.unique ? 0x01 : 0) | (t.filter ? 0x08 : 0));
    h.descending = uint16_t(t.descending);
    header(h, t.expr, t.filter);
  };
  if (single) {
    // In a single-tag file the root leaf follows the one 1024-byte header.
    tag_header(tags[0], 1024);
    std::vector<unsigned char> leaf(512);
    EmptyLeaf(leaf.data(), KeyLen(data, tags[0].expr), x4root_leaf);
    file.insert(file.end(), leaf.begin(), leaf.end());
  } else {
    long first_node = 1024 * long(tags.size() + 1);
    T4HEADER dir;
    dir.root = int32_t(first_node);
    dir.key_len = 10;
    dir.type_code = 0xE0;
    header(dir, nullptr, nullptr);
    for (size_t i = 0; i < tags.size(); i++) tag_header(tags[i], first_node + 512 * long(i + 1));
    // The directory: tag names in name order, each with its header position.
    std::vector<X4ENTRY> names;
    for (size_t i = 0; i < tags.size(); i++) {
      std::string n(tags[i].name);
      n.resize(10, ' ');
      // In a directory entry the record number carries the tag header's file position.
      names.push_back({n, uint32_t(1024 * (i + 1)), 0});
    }
    std::sort(names.begin(), names.end(),
              [](const X4ENTRY &a, const X4ENTRY &b) { return a.key < b.key; });
    std::vector<unsigned char> node(512);
    EmptyLeaf(node.data(), 10, x4root_leaf);
    // Every header position is below first_node, so a layout sized for that count can hold all of
    // them. The encode fails if the names do not fit one leaf.
    EXPECT_TRUE(x4leaf_encode(node.data(), 10, ' ', x4leaf_layout(10, first_node), names));
    file.insert(file.end(), node.begin(), node.end());
    for (const TagSpec &t : tags) {
      EmptyLeaf(node.data(), KeyLen(data, t.expr), x4root_leaf);
      file.insert(file.end(), node.begin(), node.end());
    }
  }
  // The whole image is written at once, replacing any existing file.
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char *>(file.data()),
                                              std::streamsize(file.size()));
}

void IndexTest::SetUp() {
  std::string tmpl = (std::filesystem::temp_directory_path() / "xbindexXXXXXX").string();
  // mkdtemp fills in the XXXXXX in place, so tmpl holds the created directory.
  ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
  dir_ = tmpl;
  d4init(&cb_);
  // Engine errors are recorded as codes without printing a report; tests that want the report
  // switch this back to 0 for a moment.
  cb_.error_off = 1;
}

void IndexTest::TearDown() {
  // Tables are closed before the settings are released and the directory is removed.
  d4close_all(&cb_);
  d4init_undo(&cb_);
  std::string cmd = "rm -rf '" + dir_ + "'";
  EXPECT_EQ(system(cmd.c_str()), 0);
}

void IndexTest::Fill(DATA4 *data, const Row &row) {
  f4assign(d4field(data, "NAME"), row.name.c_str());
  f4assign_long(d4field(data, "NUM"), row.num);
  f4assign(d4field(data, "BORN"), row.born);
  // The date is a CCYYMMDD string, and the logical field takes "T" or "F".
  f4assign(d4field(data, "OK"), row.ok ? "T" : "F");
}

DATA4 *IndexTest::MakeTable(const std::string &name, const std::vector<Row> &rows) {
  DATA4 *data = d4create(&cb_, Path(name).c_str(), kFields, nullptr);
  EXPECT_NE(data, nullptr);
  if (data == nullptr) return nullptr;
  for (const Row &row : rows) {
    EXPECT_EQ(d4append_start(data, 0), 0);
    Fill(data, row);
    EXPECT_EQ(d4append(data), 0);
  }
  // Releases the locks the appends left, so an index can be opened and locked afterwards.
  EXPECT_EQ(d4unlock(data), 0);
  return data;
}

INDEX4 *IndexTest::MakeIndex(DATA4 *data, const std::string &file, const std::vector<TagSpec> &tags,
                             bool single) {
  WriteEmptyIndex(data, Path(file), tags, single);
  INDEX4 *index = i4open(data, Path(file).c_str());
  EXPECT_NE(index, nullptr) << cb_.error_code;
  return index;
}

void IndexTest::AddAllKeys(INDEX4 *index) {
  DATA4 *data = index->data;
  ASSERT_EQ(i4lock(index), 0);
  // d4go makes rec the current record before each tag computes its key. Any non-negative result
  // passes, so positive return codes count as success here.
  for (long rec = 1; rec <= d4reccount(data); rec++) {
    ASSERT_EQ(d4go(data, rec), 0);
    for (TAG4 *tag : index->tags) ASSERT_GE(t4add_calc(tag, rec), 0);
  }
  ASSERT_EQ(i4unlock(index), 0);
}

OracleFile IndexTest::Read(INDEX4 *index) {
  std::map<std::string, unsigned char> pads;
  for (TAG4 *tag : index->tags) pads[tag->alias] = tag->pad;
  // A single-tag file's tag has no name in the file, so its pad is also given under the empty name
  // the reader uses.
  if (index->tags.size() == 1 && index->tags[0] == index->header_tag) pads[""] = index->tags[0]->pad;
  return OracleRead(index->file.name, pads);
}

std::vector<long> IndexTest::Walk(TAG4 *tag) {
  std::vector<long> recs;
  EXPECT_EQ(t4top(tag), 0);
  if (t4eof(tag)) return recs;
  // Collects record numbers until t4dskip moves less than one entry, which means the end was
  // reached.
  do recs.push_back(t4recno(tag));
  while (t4dskip(tag, 1) == 1);
  return recs;
}

int IndexTest::CheckFaults(INDEX4 *index) {
  char *text = nullptr;
  size_t len = 0;
  // The checker writes its report into memory. The text is complete only after fclose, and it is
  // printed only if faults were found.
  FILE *out = open_memstream(&text, &len);
  int faults = i4check(index, out);
  fclose(out);
  EXPECT_EQ(faults, 0) << text;
  free(text);
  return faults;
}

}  // namespace xbindex_test
