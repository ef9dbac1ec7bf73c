// Byte-text utilities shared by every program: white-space trimming in place
// and while copying, ASCII case changes that leave Korean bytes alone,
// cutting EUC-KR text without splitting a two-byte character, today's date
// as digits, a date check, page counting, and full-length descriptor I/O.
// A byte of 128 or above is part of a two-byte EUC-KR character.
#pragma once

#include <sys/types.h>

#include <cstddef>

// White space is exactly blank, tab, LF and CR.
int is_space(int c);

char* Atrim(char* text);  // removes every white-space byte, inner ones too
char* Ltrim(char* text);  // removes leading white space
char* Rtrim(char* text);  // removes trailing white space
// Copies src without any white space; dst holds size bytes.
char* AtrimCpy(char* dst, const char* src, int size);
// Copies src after its leading white space, at most count bytes; dst holds count + 1.
char* LtrimCpy(char* dst, const char* src, int count);
// Copies the first count bytes of src less their trailing white space; dst holds count + 1.
char* RtrimCpy(char* dst, const char* src, int count);

char* ToUpper(char* text);
char* ToLower(char* text);

// -1 at or beyond the end, 0 on the first byte of a two-byte character, 1 otherwise.
int IsHan(const char* text, int pos);
// Shortens text to at most length bytes without leaving half a character.
int CutHan(char* text, int length);

// The local date and time as "YYYYMMDDhhmmss", at most size - 1 bytes.
char* Date4Today(char* buffer, int size);
// 0 for a valid YYMMDD or YYMMDDhhmmss date, 1 otherwise.
int ChkDate(const char* text);
// Number of pages of size items needed for count items (at least 1).
int olim(int count, int size);

// Reads until count bytes arrived or the end of the file: bytes read, or -1.
ssize_t Readn(int fd, void* buffer, size_t count);
// Writes all count bytes: count, or the failing write's result (0 or -1).
ssize_t Writen(int fd, const void* buffer, size_t count);
