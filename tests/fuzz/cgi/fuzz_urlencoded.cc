// Fuzzes the query string and URL-encoded body decoder. Input: the query
// string, an LF, then the body; the first body byte also shifts
// CONTENT_LENGTH around the body's real length (a lying length).
#include <cstdlib>

#include "fuzz_input.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string query, body;
  fuzz::SplitFirstLine(data, size, &query, &body);
  long shift = body.empty() ? 0 : static_cast<long>(static_cast<uint8_t>(body[0]) % 9) - 4;
  std::string length = std::to_string(static_cast<long>(body.size()) + shift);
  std::string uri = "/cgi/x?" + query;

  qrequest::RequestSource request;
  request.query_string = query.empty() ? "" : query.c_str();
  request.request_uri = uri.c_str();
  request.request_method = "POST";
  request.content_length = length.c_str();
  request.content_type = "application/x-www-form-urlencoded";
  request.body = fuzz::OpenBytes(body);
  if (!request.body) return 0;

  Entry* first = nullptr;
  std::string error;
  int count = qrequest::DecodeForm(request, &first, &error);
  if (count < 0 ? error.empty() : count != fuzz::ListLength(first)) abort();
  qrequest::_EntryFree(first);
  fclose(request.body);
  return 0;
}
