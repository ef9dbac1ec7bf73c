// Fuzzes qPuts in every mode. Input: the mode selector byte, then the text.
// Besides not crashing, the escaping and tag-removing modes without links
// must never let a "<", ">" or double quote of the text through.
#include <cstdlib>
#include <cstring>

#include "fuzz_input.h"

namespace {

constexpr int kModes[] = {0, 1, 2, 3, 4, 5, 6, 10, 11, 12, 13, 14, 15, 16};

bool HasMarkup(std::string out) {
  for (size_t at; (at = out.find("<br>")) != std::string::npos;) out.erase(at, 4);
  return out.find_first_of("<>\"") != std::string::npos;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  int mode = kModes[data[0] % (sizeof kModes / sizeof kModes[0])];
  std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
  text.resize(strlen(text.c_str()));

  char* output = nullptr;
  size_t output_size = 0;
  FILE* out = open_memstream(&output, &output_size);
  if (!out) return 0;
  if (!qrequest::PutsTo(out, mode, text.c_str())) abort();
  fclose(out);
  bool escaping = mode % 10 == 1 || mode % 10 == 4;
  if (escaping && HasMarkup(std::string(output, output_size))) abort();
  free(output);
  return 0;
}
