// The current user: a member known by the cookies of the site's member
// system ("UID", "UNAME", "UEMAIL", "ULEVEL"), or the guest. Levels run from
// 0 (suspended) to 9 (administrator); 7 is the operator.
#pragma once

extern const char* userid;    // member id; "GUEST" for a guest; none before either
extern const char* username;  // member name
extern const char* email;     // e-mail address, empty when not known
extern int perm;              // member level, 0-9 (usertype has one name for each)

// The level names as pages show them, with the subject particle, by level.
extern const char usertype[10][11];

// Fills the current user from the decoded cookies. When the main directory
// holds a member key, only cookies with a valid signature count
// (member_signature.h); otherwise the user stays as he was.
void get_cookie();

// Makes the current user the guest (level 1).
void set_guest();

// Raises the current user to level 7 (operator) when his id is the loaded
// menu's sysop. A menu without a sysop raises nobody.
void check_sysop();

// Refuses the request ("no permission to post") unless the current user's
// level reaches the loaded menu's write_perm.
void check_write_perm();

// The current user's level in group, or -1. A group whose first byte lies
// strictly between 97 and 127 ("b" to "z", "{", "|", "}", "~") names a group file "<base>/Group/<group>" of
// "id|field|level" lines; any other group is a "|"-separated list of ids
// whose members get level 7. A level found is remembered for the browser
// session in the cookie "PGROUP" as "<name>-<level>", which is printed as a
// header line: call this before the page's content type.
int CheckGroup(const char* name, const char* group);
