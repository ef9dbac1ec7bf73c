// The CGI environment and the clock: the variables of the request, the
// script's own name, local time and cookie-style UTC dates.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "qrequest.h"

namespace {

// qCGIname returns a pointer into this buffer, so each call overwrites the previous result.
char cgi_name[256];

}  // namespace

// When the variable is unset, the caller's nullstr is returned, which may itself be null.
char* qGetEnv(const char* name, char* nullstr) {
  char* value = getenv(name);
  return value ? value : nullstr;
}

struct tm* qGetTime() {
  // The same static struct is filled on every call, and every caller shares the pointer.
  static struct tm local;
  time_t now = time(nullptr);
  localtime_r(&now, &local);
  // Unlike struct tm's own convention, the result holds the full year and a month from 1 to 12.
  local.tm_year += 1900;
  local.tm_mon += 1;
  return &local;
}

time_t qGetGMTime(char* gmt, time_t plus_sec) {
  time_t when = time(nullptr) + plus_sec;
  struct tm utc;
  gmtime_r(&when, &utc);
  // Writes the weekday, day-month-year, time and zone name; gmt must hold 256 bytes.
  strftime(gmt, 256, "%a, %d-%b-%Y %H:%M:%S %Z", &utc);
  // Returns the time the date describes, now plus plus_sec.
  return when;
}

void qCgienv(CgiEnv* env) {
  env->auth_type = getenv("AUTH_TYPE");
  env->content_length = getenv("CONTENT_LENGTH");
  env->content_type = getenv("CONTENT_TYPE");
  env->document_root = getenv("DOCUMENT_ROOT");
  env->gateway_interface = getenv("GATEWAY_INTERFACE");
  env->http_accept = getenv("HTTP_ACCEPT");
  env->http_cookie = getenv("HTTP_COOKIE");
  env->http_user_agent = getenv("HTTP_USER_AGENT");
  env->query_string = getenv("QUERY_STRING");
  env->remote_addr = getenv("REMOTE_ADDR");
  // Without REMOTE_HOST the remote address is used, and that may be null too.
  env->remote_host = qGetEnv("REMOTE_HOST", env->remote_addr);
  env->remote_user = getenv("REMOTE_USER");
  env->remote_port = getenv("REMOTE_PORT");
  env->request_method = getenv("REQUEST_METHOD");
  env->script_name = getenv("SCRIPT_NAME");
  env->script_filename = getenv("SCRIPT_FILENAME");
  env->server_name = getenv("SERVER_NAME");
  env->server_protocol = getenv("SERVER_PROTOCOL");
  env->server_port = getenv("SERVER_PORT");
  env->server_software = getenv("SERVER_SOFTWARE");
  env->server_admin = getenv("SERVER_ADMIN");
  // Takes qGetTime's adjusted fields, so year is the full year and mon runs from 1 to 12.
  struct tm* now = qGetTime();
  env->year = now->tm_year;
  env->mon = now->tm_mon;
  env->day = now->tm_mday;
  env->hour = now->tm_hour;
  env->min = now->tm_min;
  env->sec = now->tm_sec;
}

char* qCGIname() {
  const char* script = getenv("SCRIPT_NAME");
  if (!script) return nullptr;
  // Names longer than 255 bytes are cut to fit the buffer.
  snprintf(cgi_name, sizeof cgi_name, "%s", script);
  char* last = cgi_name;
  for (char* p = cgi_name; *p; ++p) {
    // Both separators count, so the base name is found for either kind of path.
    if (*p == '/' || *p == '\\') last = p + 1;
  }
  // The source and destination overlap within the buffer, so memmove is needed.
  memmove(cgi_name, last, strlen(last) + 1);
  return qRemoveSpace(cgi_name);
}
