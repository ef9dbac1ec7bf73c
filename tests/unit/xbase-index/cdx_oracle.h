// An independent reader of compound index files for the tests. It shares
// no code with the engine: it reads the file's bytes itself, pulls the
// entry fields out bit by bit, and checks the structural rules of the
// format (headers, node attributes, key counts, leaf layouts and free
// bytes, sibling links both ways, branch entries against their children,
// key order, nodes used once, free-list nodes outside every tree).
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

struct OracleEntry {
  std::string key;
  uint32_t recno;
  bool operator==(const OracleEntry &o) const { return key == o.key && recno == o.recno; }
};

struct OracleLeafLayout {
  int rec_bits, dup_bits, trail_bits, bytes;
  uint32_t rec_mask;
  int dup_mask, trail_mask, free_bytes;
};

struct OracleTag {
  std::string name;
  uint32_t header_pos = 0;
  uint32_t root = 0;
  int key_len = 0;
  int options = 0;
  int descending = 0;
  std::string expr, filter;
  int depth = 0;                    // levels from the root to the leaves
  std::vector<OracleEntry> keys;    // leaf entries in order
  std::vector<uint32_t> nodes;      // every node of the tree
};

struct OracleFile {
  std::vector<std::string> faults;
  uint32_t version = 0;
  uint32_t free_head = 0;
  std::vector<uint32_t> free_nodes;
  std::vector<OracleTag> tags;      // the directory's order; one tag for single-tag files
  const OracleTag *tag(const std::string &name) const;
};

// Pad byte per tag name (blank when not named).
OracleFile OracleRead(const std::string &path, const std::map<std::string, unsigned char> &pads = {});

// Decodes one compact leaf image; faults are appended.
std::vector<OracleEntry> OracleLeaf(const unsigned char *node, int key_len, unsigned char pad,
                                    std::vector<std::string> *faults,
                                    OracleLeafLayout *layout = nullptr);
