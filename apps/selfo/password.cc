// Member passwords: the check of a new password and its traditional DES
// crypt string. The salt is the second and third characters of the user id,
// so members whose ids differ there get different strings for the same
// password.
#include <crypt.h>

#include <cstring>

#include "navigation.h"
#include "wselfo.h"

namespace {

// The characters a DES salt may hold, in crypt's own order.
constexpr char kSaltAlphabet[] =
    "./0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";

bool in_salt_alphabet(unsigned char c) {
  return c != '\0' && std::strchr(kSaltAlphabet, c) != nullptr;
}

// A character of the alphabet stands for itself; any other byte (Korean
// bytes, "_", "-", ...) takes the alphabet's character at its value modulo
// 64, so every id keeps one fixed salt.
char salt_char(unsigned char c) {
  if (in_salt_alphabet(c)) return static_cast<char>(c);
  return kSaltAlphabet[c % 64];
}

}  // namespace

void chk4passwd(const char* text) {
  for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); *p; ++p) {
    if (*p <= ' ' || *p >= 127) xGoback("잘못된 비밀번호입니다");
  }
}

std::string passwd_salt(const char* user_id) {
  std::string salt = "..";  // an id shorter than three characters
  size_t length = std::strlen(user_id);
  for (size_t i = 1; i < 3 && i < length; ++i)
    salt[i - 1] = salt_char(static_cast<unsigned char>(user_id[i]));
  return salt;
}

std::string encrypt_passwd(const char* passwd, const char* user_id) {
  const char* encrypted = crypt(passwd, passwd_salt(user_id).c_str());
  if (encrypted == nullptr || encrypted[0] == '*') return std::string();
  return encrypted;
}
