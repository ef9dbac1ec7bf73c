// Fuzzes the multipart/form-data decoder. Input: the rest of the content
// type after "multipart/form-data; " (normally "boundary=..."), an LF, then
// the body. A malformed body must end in an error message, never a crash.
#include <cstdlib>
#include <cstring>

#include "fuzz_input.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string type_tail, body;
  fuzz::SplitFirstLine(data, size, &type_tail, &body);
  std::string type = "multipart/form-data; " + type_tail;

  qrequest::RequestSource request;
  request.content_type = type.c_str();
  request.request_method = "POST";
  request.body = fuzz::OpenBytes(body);
  if (!request.body) return 0;

  Entry* first = nullptr;
  std::string error;
  int count = qrequest::DecodeForm(request, &first, &error);
  if (count < 0 && error.empty()) abort();
  if (count >= 0) {
    // Every uploaded file adds its ".length" and ".filename" companions.
    int companions = 0;
    for (Entry* e = first; e; e = e->next) {
      size_t n = strlen(e->name);
      if (n >= 7 && strcmp(e->name + n - 7, ".length") == 0 && e->next &&
          strncmp(e->next->name, e->name, n - 7) == 0) {
        companions += 2;
      }
    }
    if (fuzz::ListLength(first) < count || fuzz::ListLength(first) > count + companions) abort();
  }
  qrequest::_EntryFree(first);
  fclose(request.body);
  return 0;
}
