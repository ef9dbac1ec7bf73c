// Internal interfaces of the request library, shared by its source files and
// by the fuzz targets: the list walkers, the request a form decoder reads
// (the CGI variables and the body stream, so that a request can be decoded
// from memory as well as from the process environment), the decoders that
// report a malformed request instead of ending the process, and the writer
// behind qPuts.
#pragma once

#include <cstddef>
#include <cstdio>
#include <string>

#include "qrequest.h"

namespace qrequest {

// The list walkers behind every public lookup.
char* _EntryValue(Entry* first, const char* name);
int _EntryiValue(Entry* first, const char* name);
void _EntryPrint(Entry* first);
void _EntryFree(Entry* first);

// Appends entries at the end of a list, keeping arrival order.
class EntryAppender {
 public:
  explicit EntryAppender(Entry** head);
  void Append(char* name, char* value);  // takes both heap texts

 private:
  Entry** link_;
};

// A heap copy of `length` bytes of `text` with a NUL after them.
char* CopyText(const char* text, size_t length);
char* CopyText(const char* text);

// Decimal text to int like atoi, but clamped to the range of int (atoi is
// undefined there); 0 for none.
int TextToInt(const char* text);

// Cuts `*text` up to the first `stop` byte (or its end) into a new heap
// text and moves `*text` past the stop byte.
char* _makeword(char** text, char stop);

// The most fields one request may carry (and the most cookies one header
// may): a request of a few bytes per field must not grow a list many times
// its size, so a request with more ends with an error.
inline constexpr int kMaxFields = 10000;

// Splits text in place into pieces at `separator` and each piece into a
// name up to its first "=" and the value after it (empty without "="),
// URL-decodes both (and trims blanks around the name when `trim_name`) and
// appends them to the list; an empty text after the last separator makes no
// entry. Returns the number of entries, or -1 once `room` entries are made
// and text is left. Only the entries' own texts are allocated.
int AppendPairs(char* text, char separator, bool trim_name, EntryAppender* list, int room);

// The parts of a request that the form decoders read: the CGI variables
// (none when unset) and the stream that holds the body.
struct RequestSource {
  const char* content_type = nullptr;
  const char* content_length = nullptr;
  const char* request_method = nullptr;
  const char* query_string = nullptr;
  const char* request_uri = nullptr;
  FILE* body = nullptr;
};

// The request of this process: its environment and standard input.
RequestSource RequestFromEnvironment();

// Decodes the form fields of `request` onto the end of the list `*first`.
// Returns the number of fields, or -1 with `*error` set to the message of a
// malformed request (entries decoded before the fault stay in the list).
int DecodeForm(const RequestSource& request, Entry** first, std::string* error);
int _parse_urlencoded(const RequestSource& request, Entry** first, std::string* error);
int _parse_multipart_data(const RequestSource& request, Entry** first, std::string* error);

// Decodes a cookie header onto the end of the list `*first`; returns the
// count, or -1 for a header of more than kMaxFields cookies (the first
// kMaxFields stay in the list).
int DecodeCookies(const char* header, Entry** first);

// Splits text at any of the delimiter bytes, one token per call: the first
// call passes the text, later calls pass none. Every token is returned,
// empty ones too, with the byte that ended it in `*stop` (NUL at the end of
// the text); an empty last token at the end is not returned. The text is
// cut in place.
char* _strtok2(char* text, const char* delimiters, char* stop);

// Writes text to `out` in a qPuts mode. Returns false, writing nothing, for
// a mode that does not exist.
bool PutsTo(FILE* out, int mode, const char* text);

}  // namespace qrequest
