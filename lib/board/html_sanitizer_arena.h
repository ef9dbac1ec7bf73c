// Memory for one parse of the HTML sanitizer, freed all at once, which also
// bounds the parse. The HTML5 tree builder checks element scopes by walking
// its stack of open elements, so a body of deeply nested tags costs time in
// the square of its depth (50,000 nested <div> take seconds). A parse that
// outgrows its memory or processor-time budget is abandoned: the arena jumps
// back to the caller's setjmp, and every block the parser held goes with the
// arena. The parser is C code and keeps no state outside its allocations, so
// nothing else is left behind.
#pragma once

#include <csetjmp>
#include <cstddef>
#include <ctime>
#include <memory>
#include <vector>

class ParseArena {
 public:
  // A parse of a source of source_size bytes.
  explicit ParseArena(size_t source_size);
  ParseArena(const ParseArena&) = delete;
  ParseArena& operator=(const ParseArena&) = delete;

  // The parser's allocator and deallocator (userdata is the arena). Blocks
  // are released with the arena.
  static void* allocate(void* arena, size_t size);
  static void release(void*, void*) {}

  // Where allocate jumps, with the value 1, when the parse is over budget.
  std::jmp_buf over_budget;

 private:
  void* take(size_t size);
  void add_block(size_t size);
  void check_time();

  std::vector<std::unique_ptr<char[]>> blocks_;
  char* next_ = nullptr;
  size_t left_ = 0;
  size_t reserved_ = 0;
  size_t byte_budget_;
  long time_budget_;  // nanoseconds of processor time
  unsigned allocations_ = 0;
  std::timespec start_{};
};
