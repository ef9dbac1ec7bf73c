// Fuzzes the cookie header decoder: every piece becomes one entry whose
// name carries no surrounding blanks.
#include <cstdlib>
#include <cstring>

#include "fuzz_input.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string header(reinterpret_cast<const char*>(data), size);
  header.resize(strlen(header.c_str()));
  Entry* first = nullptr;
  int count = qrequest::DecodeCookies(header.c_str(), &first);
  if (count != fuzz::ListLength(first) && !(count < 0 && fuzz::ListLength(first) == qrequest::kMaxFields))
    abort();
  for (Entry* e = first; e; e = e->next) {
    size_t n = strlen(e->name);
    if (n > 0 && (strchr(" \t\r\n", e->name[0]) || strchr(" \t\r\n", e->name[n - 1]))) abort();
  }
  qrequest::_EntryFree(first);
  return 0;
}
