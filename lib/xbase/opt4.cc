// The block cache: fixed-size blocks of registered files, found through an
// ordered map keyed by file and block number and replaced least recently
// used first.
#include "opt4.h"

#include <cstdint>
#include <cstring>
#include <list>
#include <map>
#include <new>
#include <utility>
#include <vector>

#include "code4.h"
#include "file4.h"

namespace {

using BlockKey = std::pair<uintptr_t, long>;  // file, block number

// A block holds block_size bytes; lru points at this block's own node in OPT4::lru, so moving or
// removing that node needs no search.
struct Block {
  std::vector<char> data;
  unsigned valid = 0;  // meaningful bytes from the block start
  bool dirty = false;  // holds bytes not yet written to the file
  std::list<BlockKey>::iterator lru;
};

// The file pointer as an integer comes first in the key, so all blocks of one file sit together in
// the map, in block number order; for_file depends on this.
BlockKey block_key(const FILE4 *file, long block_no) {
  return {reinterpret_cast<uintptr_t>(file), block_no};
}

}  // namespace

struct OPT4 {
  unsigned block_size = 0;
  size_t max_blocks = 0;
  std::map<BlockKey, Block> blocks;
  std::list<BlockKey> lru;  // most recently used first
  // The furthest end of any write-behind write per file. get counts bytes up to it as valid even
  // where the disk has none yet.
  std::map<uintptr_t, long> held_len;  // file length including held blocks

  int write_block(const BlockKey &key, Block &block) {
    // A clean block already matches the file, so nothing is written and the result is 0.
    if (!block.dirty) return 0;
    FILE4 *file = reinterpret_cast<FILE4 *>(key.first);
    if (file4write_disk(file, key.second * static_cast<long>(block_size),
                        block.data.data(), block.valid) < 0)
      return -1;
    block.dirty = false;
    return 0;
  }

  // Removes the least recently used block, the back of lru. The block is erased whatever
  // write_block returns, and that result is passed on.
  int evict_one() {
    const BlockKey key = lru.back();
    auto it = blocks.find(key);
    int rc = write_block(key, it->second);
    lru.pop_back();
    blocks.erase(it);
    return rc;
  }

  // The cached block, read from the file on a miss; null on a read error.
  Block *get(FILE4 *file, long block_no) {
    BlockKey key = block_key(file, block_no);
    auto it = blocks.find(key);
    if (it != blocks.end()) {
      // splice moves the node to the front without invalidating the iterator stored in the block.
      lru.splice(lru.begin(), lru, it->second.lru);
      return &it->second;
    }
    // When the cache is full and eviction fails, nothing is read and null is returned.
    if (blocks.size() >= max_blocks && evict_one() < 0) return nullptr;
    Block block;
    block.data.assign(block_size, 0);
    long n = file4read_disk(file, block_no * static_cast<long>(block_size),
                            block.data.data(), block_size);
    if (n < 0) return nullptr;
    // A read near the end of the file gives fewer than block_size bytes; the rest stay zero from
    // assign.
    block.valid = static_cast<unsigned>(n);
    auto held = held_len.find(key.first);
    if (held != held_len.end()) {
      // With block_size 512, held 1300 and block 2, beyond is 1300 - 1024 = 276, so valid rises to
      // 276 if the disk gave less. Beyond 512 it is capped at 512.
      long beyond = held->second - block_no * static_cast<long>(block_size);
      if (beyond > static_cast<long>(block.valid))
        block.valid = beyond > static_cast<long>(block_size) ? block_size
                                                             : static_cast<unsigned>(beyond);
    }
    lru.push_front(key);
    // The iterator stays valid when the block is moved into the map.
    block.lru = lru.begin();
    return &blocks.emplace(key, std::move(block)).first->second;
  }

  template <typename Fn>
  int for_file(FILE4 *file, Fn fn) {
    int rc = 0;
    // With nonnegative block numbers, (file, 0) sorts before every block of that file.
    auto it = blocks.lower_bound(block_key(file, 0));
    while (it != blocks.end() && it->first.first == reinterpret_cast<uintptr_t>(file)) {
      // next is taken first so that fn may erase it.
      auto next = std::next(it);
      // Later blocks are still visited after a failure, and the result is then -1.
      if (fn(it) < 0) rc = -1;
      it = next;
    }
    return rc;
  }
};

OPT4 *opt4create(CODE4 *c4) {
  OPT4 *opt = new (std::nothrow) OPT4;
  if (opt == nullptr) return nullptr;
  // A total of 65536 bytes with 4096-byte blocks gives 16 blocks; at least 4 are always allowed.
  opt->block_size = c4->opt_block_size < 512 ? 512 : c4->opt_block_size;
  opt->max_blocks = c4->opt_total_memory / opt->block_size;
  if (opt->max_blocks < 4) opt->max_blocks = 4;
  return opt;
}

int opt4free(OPT4 *opt) {
  int rc = 0;
  for (auto &[key, block] : opt->blocks)
    if (opt->write_block(key, block) < 0) rc = -1;
  delete opt;
  return rc;
}

unsigned opt4read(OPT4 *opt, FILE4 *file, long pos, void *ptr, unsigned len) {
  char *out = static_cast<char *>(ptr);
  unsigned done = 0;
  while (done < len) {
    long at = pos + done;
    long block_no = at / opt->block_size;
    unsigned offset = static_cast<unsigned>(at % opt->block_size);
    Block *block = opt->get(file, block_no);
    // On a read error, or past the valid data, the count so far is returned.
    if (block == nullptr || offset >= block->valid) break;
    unsigned take = block->valid - offset;
    if (take > len - done) take = len - done;
    std::memcpy(out + done, block->data.data() + offset, take);
    done += take;
    // A block shorter than block_size ends the file, so no later block is read.
    if (block->valid < opt->block_size) break;  // end of file inside this block
  }
  return done;
}

int opt4write(OPT4 *opt, FILE4 *file, long pos, const void *ptr, unsigned len,
              bool write_behind) {
  // A write-through goes to disk first; the cached copy is then updated so later reads see it.
  if (!write_behind && file4write_disk(file, pos, ptr, len) < 0) return -1;
  const char *in = static_cast<const char *>(ptr);
  for (unsigned done = 0; done < len;) {
    long at = pos + done;
    long block_no = at / opt->block_size;
    unsigned offset = static_cast<unsigned>(at % opt->block_size);
    unsigned take = opt->block_size - offset;
    if (take > len - done) take = len - done;
    Block *block = opt->get(file, block_no);
    if (block == nullptr) return -1;
    // Zero-fills the gap between the valid data and a write that starts beyond it.
    if (offset > block->valid) std::memset(block->data.data() + block->valid, 0, offset - block->valid);
    std::memcpy(block->data.data() + offset, in + done, take);
    if (offset + take > block->valid) block->valid = offset + take;
    if (write_behind) block->dirty = true;
    done += take;
  }
  if (write_behind) {
    // operator[] starts a new file's held length at 0.
    long &held = opt->held_len[reinterpret_cast<uintptr_t>(file)];
    if (pos + static_cast<long>(len) > held) held = pos + len;
  }
  return 0;
}

int opt4flush_file(OPT4 *opt, FILE4 *file) {
  return opt->for_file(file, [opt](auto it) { return opt->write_block(it->first, it->second); });
}

int opt4drop_file(OPT4 *opt, FILE4 *file) {
  int rc = opt->for_file(file, [opt](auto it) {
    int written = opt->write_block(it->first, it->second);
    opt->lru.erase(it->second.lru);
    opt->blocks.erase(it);
    return written;
  });
  opt->held_len.erase(reinterpret_cast<uintptr_t>(file));
  return rc;
}

long opt4len(OPT4 *opt, FILE4 *file, long disk_len) {
  auto held = opt->held_len.find(reinterpret_cast<uintptr_t>(file));
  return held != opt->held_len.end() && held->second > disk_len ? held->second : disk_len;
}

void opt4len_set(OPT4 *opt, FILE4 *file, long len) {
  // The file's held blocks are written first. Then each block whose valid end passes len is
  // dropped: with len 1000 and 512-byte blocks, block 1 ends at 1024 and goes, while block 0
  // stays.
  opt4flush_file(opt, file);
  opt->for_file(file, [opt, len](auto it) {
    if (it->first.second * static_cast<long>(opt->block_size) + it->second.valid > len) {
      opt->lru.erase(it->second.lru);
      opt->blocks.erase(it);
    }
    return 0;
  });
  opt->held_len.erase(reinterpret_cast<uintptr_t>(file));
}
