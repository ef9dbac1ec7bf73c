// The secret that proves a request comes from a participant's own browser.
// When chat.cgi admits someone to a room it makes a random secret, hands it
// to his browser as a cookie (HttpOnly, SameSite=Lax, scoped to the site)
// and keeps only its SHA-256 digest in "D/roomN/.key/<user id>" (a private
// directory, mode 0700, that no user id can name). murmo.cgi and vistel.cgi
// act for a participant only when the cookie's secret matches the digest;
// the secret dies with the participant.
#pragma once

#include <string>

// A new secret: 128 bits from the system's random source as 32 hex digits;
// empty when the random source fails.
std::string new_chat_secret();

// The cookie that carries the secret of one participant of one room.
std::string key_cookie_name(const std::string& dir, int roomno, const std::string& userid);
// The Set-Cookie header line (with its LF) that hands the secret over, and
// the one that makes the browser forget it.
std::string key_cookie_header(const std::string& dir, int roomno, const std::string& userid,
                              const std::string& secret);
std::string key_cookie_expiry(const std::string& dir, int roomno, const std::string& userid);

std::string key_path(const std::string& dir, int roomno, const std::string& userid);
// Keeps the digest of the secret for the participant; false when it cannot.
bool store_key(const std::string& dir, int roomno, const std::string& userid,
               const std::string& secret);
void remove_key(const std::string& dir, int roomno, const std::string& userid);

enum class KeyCheck {
  kMatch,          // the secret is his
  kMismatch,       // no secret, a wrong one, or a participant without a key
  kNoParticipant,  // neither his user file nor his key exists
};
// Checks the secret a request carries (none when the cookie is missing).
KeyCheck check_key(const std::string& dir, int roomno, const std::string& userid,
                   const char* secret);
