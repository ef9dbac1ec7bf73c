// The request library: decodes a CGI request into ordered name/value lists
// (form fields, cookies, name=value files and strings) and offers what a CGI
// program needs besides: the content-type header, escaped printing with
// automatic links, the fatal error page, cookies, URL coding, the CGI
// environment and clock, file sending, counters, address checks, string
// helpers and a small field-file reader.
#pragma once

#include <ctime>

// One decoded name/value pair. Lists keep arrival order and duplicates;
// lookups return the first entry whose name matches exactly.
struct Entry {
  char* name;
  char* value;  // uploaded bytes carry a NUL after them
  Entry* next;
};

// Form fields (query string first, then a URL-encoded or multipart body).
int qFormDecoder();
char* qValue(const char* name);
int qiValue(const char* name);
Entry* qGetFirstEntry();
void qPrint();
void qFree();

// Cookies from HTTP_COOKIE.
int qcDecoder();
char* qcValue(const char* name);
int qciValue(const char* name);
void qcPrint();
void qcFree();

// name=value lists read from a file or a string; the caller owns them.
Entry* qfDecoder(const char* path);
char* qfValue(Entry* first, const char* name);
int qfiValue(Entry* first, const char* name);
void qfPrint(Entry* first);
void qfFree(Entry* first);
Entry* qsDecoder(const char* text);
char* qsValue(Entry* first, const char* name);
int qsiValue(Entry* first, const char* name);
void qsPrint(Entry* first);
void qsFree(Entry* first);

// Output.
// The content type of every HTML page of the suite. Naming the character set
// in the header keeps browsers from guessing another one from the page's
// bytes, which would let a lead byte swallow an escaping backslash.
inline constexpr char kHtmlContentType[] = "text/html; charset=euc-kr";
void qContentType(const char* mimetype);
int qPrintf(int mode, const char* format, ...) __attribute__((format(printf, 2, 3)));
void qPuts(int mode, const char* text);

// Fatal errors: an error page (or line) and exit status 1.
[[noreturn]] void qError(const char* format, ...) __attribute__((format(printf, 1, 2)));
void qErrorLog(const char* path);
void qErrorContact(const char* text);

// Cookies and URLs.
void qSetCookie(const char* name, const char* value, int days, const char* domain,
                const char* path, int secure);
char* qURLencode(const char* text);  // heap text, freed by the caller
char* qURLdecode(char* text);        // in place; returns text

// CGI environment and time.
struct CgiEnv {
  char* auth_type;
  char* content_length;
  char* content_type;
  char* document_root;
  char* gateway_interface;
  char* http_accept;
  char* http_cookie;
  char* http_user_agent;
  char* query_string;
  char* remote_addr;
  char* remote_host;
  char* remote_user;
  char* remote_port;
  char* request_method;
  char* script_name;
  char* script_filename;
  char* server_name;
  char* server_protocol;
  char* server_port;
  char* server_software;
  char* server_admin;
  int year, mon, day, hour, min, sec;
};
void qCgienv(CgiEnv* env);
char* qGetEnv(const char* name, char* nullstr);
char* qCGIname();
struct tm* qGetTime();
time_t qGetGMTime(char* gmt, time_t plus_sec);

// Files and counters.
int qCheckFile(const char* filename);
int qSendFile(const char* filename);
[[noreturn]] void qDownload(const char* filename);
int qReadCounter(const char* filename);
int qSaveCounter(const char* filename, int number);
int qUpdateCounter(const char* filename);

// Checks and strings.
int qCheckEmail(const char* email);
int qCheckURL(const char* url);
char* qRemoveSpace(char* str);
int qStr09AZaz(const char* str);
char* qStrBig(char* str);
char* qStrStr(const char* big, const char* small);
char* qitocomma(int value);

// A text file of separated fields, one open at a time.
int qAwkOpen(const char* filename, char separator);
// Fills at most `slots` slots with the next line's fields and returns how
// many it filled (fields past the last slot are dropped), or -1 at the end.
int qAwkNext(char array[][256], int slots);
void qAwkClose();
