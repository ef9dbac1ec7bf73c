// selfo.cgi: a member looks at and changes his own entry in the member table
// "usermain.dbf" of the main directory. The member is the one the "UID"
// cookie names; the request only carries the values to change.
#pragma once

#include <string>

// The member's entry as read from the table. Texts are NUL-terminated and
// cut to the sizes given, terminator included.
struct MemberInfo {
  char userid[9];     // USERID without white space
  char name[17];      // NAME without trailing white space
  char passwd[15];    // PASSWD (a crypt string) without white space
  char email[41];     // EMAIL without white space
  char homepage[41];  // HOMEPAGE without white space
  char birth[9];      // BIRTH, CCYYMMDD
  char zipno[8];      // ZIPNO without white space
  char address[51];   // ADDRESS without trailing white space
  char call[15];      // CALL without white space
  char openck[7];     // OPENCK without white space
  std::string intro;  // the INTRO memo
  int level;          // LEVEL
  int type;           // TYPE
};

// The entry of the current user, filled by getUserinfo.
extern MemberInfo member;

inline constexpr char kMemberTable[] = "usermain.dbf";

// Looks user_id up in the member table: 0 found (info filled), 1 not found,
// -1 the table cannot be opened.
int getUserinfo(const char* user_id, MemberInfo* info);

// Refuses the request unless every byte of text is a printable ASCII
// character other than the blank (letters, digits, punctuation).
void chk4passwd(const char* text);

// The traditional DES crypt string of a new password, with the salt taken
// from the second and third characters of the user id; empty when the
// crypt routine refuses.
std::string encrypt_passwd(const char* passwd, const char* user_id);

// The two salt characters for user_id (see password.cc).
std::string passwd_salt(const char* user_id);

// Writes member back to his record, with the values the request carries.
void save_data();

// The member information form, filled with member.
void print_input();
