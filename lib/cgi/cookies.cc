// Cookies: decoding HTTP_COOKIE into the process-wide cookie list, its
// lookups, and the Set-Cookie header.
#include <cstdlib>
#include <cstring>
#include <string>

#include "qinternal.h"

using namespace qrequest;

namespace {

// Head of the cookie list; it stays null while no cookie has been decoded, and qcFree sets it back
// to null.
Entry* _cookie_first_entry = nullptr;

// Browsers keep cookies up to 4096 bytes; the attributes may add a little.
constexpr size_t kMaxCookieText = 4096 + 256;

}  // namespace

namespace qrequest {

int DecodeCookies(const char* header, Entry** first) {
  // The appender starts at the list's tail, so entries already in it are kept.
  EntryAppender list(first);
  char* text = CopyText(header);
  // Pairs are cut at ';' and names are trimmed of the space after each separator. AppendPairs
  // writes into its text, so it works on a copy and not on the environment string.
  int count = AppendPairs(text, ';', true, &list, kMaxFields);
  free(text);
  return count;
}

}  // namespace qrequest

int qcDecoder() {
  // When the list already exists, it is left alone and -1 is returned.
  if (_cookie_first_entry) return -1;
  const char* header = getenv("HTTP_COOKIE");
  if (!header) return 0;
  int count = DecodeCookies(header, &_cookie_first_entry);
  // qError exits, so a negative count never reaches the caller.
  if (count < 0) qError("qcDecoder() : Too many cookies (more than %d).", kMaxFields);
  return count;
}

static Entry* CookieList() {
  // When the header has no cookies the list stays null, so each lookup reads HTTP_COOKIE again.
  if (!_cookie_first_entry) qcDecoder();
  return _cookie_first_entry;
}

char* qcValue(const char* name) { return _EntryValue(CookieList(), name); }

int qciValue(const char* name) { return _EntryiValue(CookieList(), name); }

void qcPrint() {
  Entry* first = CookieList();
  qContentType(kHtmlContentType);
  _EntryPrint(first);
}

void qcFree() {
  _EntryFree(_cookie_first_entry);
  _cookie_first_entry = nullptr;
}

void qSetCookie(const char* name, const char* value, int days, const char* domain,
                const char* path, int secure) {
  char* encoded_name = qURLencode(name);
  char* encoded_value = qURLencode(value);
  // A null result from the encoder counts as empty text.
  std::string text = std::string(encoded_name ? encoded_name : "") + "=" + (encoded_value ? encoded_value : "");
  free(encoded_name);
  free(encoded_value);
  if (days != 0) {
    char date[256];
    // The cast to time_t comes before the multiplication, so large day counts do not overflow int.
    // Negative days give a time in the past.
    qGetGMTime(date, static_cast<time_t>(days) * 86400);
    text += "; expires=";
    text += date;
  }
  if (domain) text += std::string("; domain=") + domain;
  if (path) text += std::string("; path=") + path;
  if (secure) text += "; secure";
  // The limit covers the whole header value, attributes included.
  if (text.size() > kMaxCookieText) qError("qSetCookie() : Cookie is too long.");
  printf("Set-Cookie: %s\n", text.c_str());
}
