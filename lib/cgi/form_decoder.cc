// Form fields: choosing the decoder for the request, the query string and
// URL-encoded body decoder, and the lookups on the process-wide form list.
#include <cstdlib>
#include <cstring>
#include <initializer_list>

#include "qinternal.h"

using namespace qrequest;

namespace {

Entry* _first_entry = nullptr;

// Set once the request has been decoded, so that lookups after a decoding
// that found no fields do not decode a consumed body again (a multipart
// body would then look empty and end the request).
bool form_decoded = false;

constexpr size_t kFirstBodySize = 1024;

constexpr char kNoMemory[] = "_get_query() : Memory allocation fail.";

// Reads at most `limit` bytes of the body; fewer when the input ends first.
// The buffer grows as bytes arrive (a lying length costs nothing) and is
// fitted to them at the end. Out of memory it returns none with the error
// set, like the multipart decoder, so that the caller reports it through
// qError.
char* ReadBody(FILE* in, int limit, std::string* error) {
  size_t capacity = kFirstBodySize;
  char* text = static_cast<char*>(malloc(capacity));
  if (!text) {
    *error = kNoMemory;
    return nullptr;
  }
  size_t wanted = limit > 0 ? static_cast<size_t>(limit) : 0;
  size_t length = 0;
  int c;
  while (length < wanted && (c = getc_unlocked(in)) != EOF) {
    if (length + 1 == capacity) {
      capacity *= 2;
      char* bigger = static_cast<char*>(realloc(text, capacity));
      if (!bigger) {
        free(text);
        *error = kNoMemory;
        return nullptr;
      }
      text = bigger;
    }
    text[length++] = static_cast<char>(c);
  }
  text[length] = '\0';
  char* fitted = static_cast<char*>(realloc(text, length + 1));
  return fitted ? fitted : text;
}

// The raw text of the GET or POST source as a heap copy, or none.
char* _get_query(const char* method, const RequestSource& request, std::string* error) {
  if (strcmp(method, "GET") == 0) {
    const char* query = request.query_string;
    if (!query) return nullptr;
    if (*query || !request.request_uri) return CopyText(query);
    const char* mark = strchr(request.request_uri, '?');
    return CopyText(mark ? mark + 1 : "");
  }
  if (!request.request_method || strcmp(request.request_method, "POST") != 0) return nullptr;
  if (!request.content_length) {
    *error = "_get_query() : Your browser sent a non-HTTP compliant message.";
    return nullptr;
  }
  return ReadBody(request.body, TextToInt(request.content_length), error);
}

}  // namespace

namespace qrequest {

RequestSource RequestFromEnvironment() {
  RequestSource request;
  request.content_type = getenv("CONTENT_TYPE");
  request.content_length = getenv("CONTENT_LENGTH");
  request.request_method = getenv("REQUEST_METHOD");
  request.query_string = getenv("QUERY_STRING");
  request.request_uri = getenv("REQUEST_URI");
  request.body = stdin;
  return request;
}

int DecodeForm(const RequestSource& request, Entry** first, std::string* error) {
  const char* type = request.content_type;
  if (!type || strcmp(type, "application/x-www-form-urlencoded") == 0 ||
      strncmp(type, "multipart/form-data", strlen("multipart/form-data")) != 0) {
    return _parse_urlencoded(request, first, error);
  }
  return _parse_multipart_data(request, first, error);
}

// Decodes the query string, then a POST body, into the same list: a name
// given in both yields the URL's value on lookup. Names and values are
// URL-decoded after cutting, so encoded separators never split a pair.
int _parse_urlencoded(const RequestSource& request, Entry** first, std::string* error) {
  EntryAppender list(first);
  int count = 0;
  for (const char* method : {"GET", "POST"}) {
    char* query = _get_query(method, request, error);
    if (!query) {
      if (!error->empty()) return -1;
      continue;
    }
    int made = AppendPairs(query, '&', false, &list, kMaxFields - count);
    free(query);
    if (made < 0) {
      *error = "_parse_urlencoded() : Too many fields (more than " + std::to_string(kMaxFields) + ").";
      return -1;
    }
    count += made;
  }
  return count;
}

}  // namespace qrequest

int qFormDecoder() {
  if (_first_entry) return -1;
  form_decoded = true;
  std::string error;
  int count = DecodeForm(RequestFromEnvironment(), &_first_entry, &error);
  if (count < 0) qError("%s", error.c_str());
  return count;
}

Entry* qGetFirstEntry() {
  if (!_first_entry && !form_decoded) qFormDecoder();
  return _first_entry;
}

char* qValue(const char* name) { return _EntryValue(qGetFirstEntry(), name); }

int qiValue(const char* name) { return _EntryiValue(qGetFirstEntry(), name); }

void qPrint() {
  Entry* first = qGetFirstEntry();
  qContentType(kHtmlContentType);
  _EntryPrint(first);
}

void qFree() {
  _EntryFree(_first_entry);
  _first_entry = nullptr;
  form_decoded = false;
}
