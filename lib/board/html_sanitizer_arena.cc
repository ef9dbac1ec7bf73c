// The sanitizer's parse arena: blocks taken in order, budgets checked as
// the parser allocates.
#include "html_sanitizer_arena.h"

#include <algorithm>

namespace {

constexpr size_t kBlockSize = 64 * 1024;
constexpr size_t kAlignment = alignof(std::max_align_t);
// The parser takes 10 to 40 bytes per source byte for ordinary HTML; a body
// that needs far more is building a pathological tree.
constexpr size_t kBytesPerSourceByte = 64;
constexpr size_t kMinimumBytes = 4 * 1024 * 1024;
// Ordinary HTML parses at 50 to 100 ns per source byte.
constexpr long kBaseTimeNanoseconds = 20 * 1000 * 1000;
constexpr long kNanosecondsPerSourceByte = 200;
constexpr unsigned kAllocationsPerTimeCheck = 256;

long nanoseconds_since(const std::timespec& start) {
  std::timespec now;
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
  return (now.tv_sec - start.tv_sec) * 1000000000L + (now.tv_nsec - start.tv_nsec);
}

}  // namespace

ParseArena::ParseArena(size_t source_size)
    : byte_budget_(std::max(kMinimumBytes, source_size * kBytesPerSourceByte)),
      time_budget_(kBaseTimeNanoseconds + static_cast<long>(source_size) * kNanosecondsPerSourceByte) {
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &start_);
}

void* ParseArena::allocate(void* arena, size_t size) {
  return static_cast<ParseArena*>(arena)->take(size);
}

void* ParseArena::take(size_t size) {
  size = (size + kAlignment - 1) & ~(kAlignment - 1);
  if (++allocations_ % kAllocationsPerTimeCheck == 0) check_time();
  if (size > left_) add_block(size);
  void* block = next_;
  next_ += size;
  left_ -= size;
  return block;
}

void ParseArena::add_block(size_t size) {
  size = std::max(size, kBlockSize);
  reserved_ += size;
  if (reserved_ > byte_budget_) std::longjmp(over_budget, 1);
  blocks_.emplace_back(new char[size]);
  next_ = blocks_.back().get();
  left_ = size;
}

void ParseArena::check_time() {
  if (nanoseconds_since(start_) > time_budget_) std::longjmp(over_budget, 1);
}
