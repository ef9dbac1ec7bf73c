// The option-file decoder: a menu file's KEY=value lines as an ordered list.
// Keys are stored upper-cased without white space, so lookups ignore case and
// blanks; when a key stands twice the earlier line wins.
#pragma once

#include "qrequest.h"

// Head of the option list, in file order.
extern Entry* _option_first_entry;

// Reads the menu file "<maindir>/Menu/<menu>" into the option list; returns 0.
// A missing, unsafe or unreadable menu name ends the request with xGoback.
int xoDecoder(const char* maindir, const char* menu);

// The value of the first line whose key matches, or nullptr.
char* xoValue(const char* key);
// atoi of that value, 0 when the key is absent.
int xoiValue(const char* key);
// The value, or fallback when the key is absent.
const char* xoValueOr(const char* key, const char* fallback);

// Parses one line; nullptr for a line without "=". The entry is the caller's.
Entry* _set_option(const char* line);

// Releases the option list, so that the next xoDecoder starts a new one.
void xoFree();
