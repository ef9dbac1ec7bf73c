// Requests from another site's page.
#include "same_site.h"

#include <strings.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

#include "navigation.h"

namespace {

struct HostPort {
  std::string host;  // lower case; an IPv6 address keeps its brackets
  std::optional<unsigned> port;
};

// Splits "host", "host:port" or "[v6]:port". No port, or one that is not a
// number, leaves port empty; the latter makes no valid authority.
std::optional<HostPort> ParseAuthority(std::string_view text) {
  HostPort result;
  size_t host_end = text.starts_with('[') ? text.find(']') : text.rfind(':');
  if (text.starts_with('[')) {
    if (host_end == std::string_view::npos) return std::nullopt;
    ++host_end;
  } else if (host_end == std::string_view::npos) {
    host_end = text.size();
  }
  for (char c : text.substr(0, host_end))
    result.host += static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  if (result.host.empty()) return std::nullopt;
  std::string_view rest = text.substr(host_end);
  if (rest.empty()) return result;
  if (rest[0] != ':' || rest.size() < 2 || rest.size() > 6) return std::nullopt;
  unsigned port = 0;
  for (char c : rest.substr(1)) {
    if (c < '0' || c > '9') return std::nullopt;
    port = port * 10 + static_cast<unsigned>(c - '0');
  }
  result.port = port;
  return result;
}

unsigned DefaultPort(std::string_view scheme) { return scheme == "https" ? 443 : 80; }

// The host and port the browser addressed: the "Host" header, or the
// server's name and port for a request without one.
std::optional<HostPort> RequestAuthority() {
  if (const char* host = std::getenv("HTTP_HOST"); host != nullptr && host[0] != '\0')
    return ParseAuthority(host);
  const char* name = std::getenv("SERVER_NAME");
  if (name == nullptr || name[0] == '\0') return std::nullopt;
  const char* port = std::getenv("SERVER_PORT");
  std::string text = name;
  if (port != nullptr && port[0] != '\0') text += std::string(":") + port;
  return ParseAuthority(text);
}

// Whether the origin's port is the request's. When the "Host" names no port,
// the request's port is the default of the origin's scheme (the browser
// leaves the port out exactly then, and a proxy in front of the server may
// speak another scheme to it) or the port the server took the request on
// (some servers, nginx among them, pass the Host header without its port).
bool SamePort(unsigned from, const HostPort& to, unsigned default_port) {
  if (to.port) return from == *to.port;
  if (from == default_port) return true;
  const char* server_port = std::getenv("SERVER_PORT");
  return server_port != nullptr && std::to_string(from) == server_port;
}

// Whether the "Origin" header names another host or port than the request.
bool OriginIsAnotherSite(std::string_view origin) {
  if (origin == "null") return false;
  const size_t separator = origin.find("://");
  if (separator == std::string_view::npos) return true;
  const std::string_view scheme = origin.substr(0, separator);
  std::optional<HostPort> from = ParseAuthority(origin.substr(separator + 3));
  std::optional<HostPort> to = RequestAuthority();
  if (!from || !to) return true;
  const unsigned default_port = DefaultPort(scheme);
  return from->host != to->host ||
         !SamePort(from->port.value_or(default_port), *to, default_port);
}

}  // namespace

bool FromAnotherSite() {
  const char* fetch_site = std::getenv("HTTP_SEC_FETCH_SITE");
  if (fetch_site != nullptr && strcasecmp(fetch_site, "cross-site") == 0) return true;
  const char* origin = std::getenv("HTTP_ORIGIN");
  return origin != nullptr && OriginIsAnotherSite(origin);
}

void check_same_site() {
  if (FromAnotherSite()) xGoback("다른 사이트의 페이지에서 온 요청으로는 자료를 바꿀 수 없습니다");
}
