// File names (extension, directory part, base name) and small file system
// helpers. Names the engine builds are at most 258 characters.
#pragma once

enum { u4name_max = 258 };

// Adds or replaces the extension (".ext" or "ext"); returns 0, or -1 when
// the result does not fit in size bytes.
int u4name_ext(char *name, int size, const char *ext, int replace);
void u4name_piece(char *result, int size, const char *name, int keep_path,
                  int keep_ext);
void u4name_path(char *result, int size, const char *name);  // with the last '/'
int u4name_ret_ext(char *result, int size, const char *name); // extension length
void u4name_make(char *result, int size, const char *dir, const char *name);
int u4name_char(unsigned char c);  // 1 for a character allowed in a file name
int u4remove(const char *name);
int u4rename(const char *old_name, const char *new_name);
void u4delay_sec(void);  // returns once the whole-second clock has moved on
long u4delay_count(void);  // how many times this process called u4delay_sec
