// Menu files: KEY=value lines read into the option list and looked up by key.
#include "option_file.h"

#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "navigation.h"
#include "site_name.h"
#include "text_util.h"

// Each xoDecoder call appends to this list, and it keeps growing until xoFree.
Entry* _option_first_entry = nullptr;

namespace {

// Pieces of at most this many characters are parsed as lines of their own.
constexpr int kPieceSize = 512;

// The key form used for storing and for lookups: upper case, no white space.
char* NormalizedKey(const char* text, size_t length) {
  char* key = static_cast<char*>(std::malloc(length + 1));
  std::memcpy(key, text, length);
  key[length] = '\0';
  return ToUpper(Atrim(key));
}

// Opens "<maindir>/Menu/<menu>" only when it is a regular file.
FILE* OpenMenuFile(const char* maindir, const char* menu) {
  std::string path = std::string(maindir) + "/Menu/" + menu;
  struct stat st;
  // stat follows links. The S_ISREG test refuses directories and devices before fopen is tried.
  if (stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return nullptr;
  return std::fopen(path.c_str(), "r");
}

}  // namespace

Entry* _set_option(const char* line) {
  size_t length = std::strlen(line);
  while (length > 0 && is_space(static_cast<unsigned char>(line[length - 1]))) --length;
  // The first "=" splits the line, so a value may hold more: "URL=a?b=c" gives key URL and value
  // "a?b=c".
  const char* equals = static_cast<const char*>(std::memchr(line, '=', length));
  if (equals == nullptr) return nullptr;

  const char* value = equals + 1;
  const char* end = line + length;
  while (value < end && is_space(static_cast<unsigned char>(*value))) ++value;

  Entry* entry = static_cast<Entry*>(std::malloc(sizeof(Entry)));
  entry->name = NormalizedKey(line, equals - line);
  entry->value = strndup(value, end - value);
  entry->next = nullptr;
  return entry;
}

int xoDecoder(const char* maindir, const char* menu) {
  if (menu == nullptr) xGoback("메뉴가 지정되지 않았습니다");
  // Only a name that IsPlainName accepts is joined into a path.
  FILE* file = IsPlainName(menu) ? OpenMenuFile(maindir, menu) : nullptr;
  if (file == nullptr) xGoback("%s 메뉴를 열 수 없습니다", menu);

  // The loop walks to the current tail, so a second decode appends after the existing entries.
  // Because lookups take the first match, keys from the earlier file win.
  Entry** tail = &_option_first_entry;
  while (*tail != nullptr) tail = &(*tail)->next;
  char piece[kPieceSize];
  // A line longer than 511 characters arrives in pieces. Each piece is parsed alone, so a later
  // piece that holds "=" becomes an entry of its own.
  while (std::fgets(piece, sizeof piece, file) != nullptr) {
    if (Entry* entry = _set_option(piece)) {
      *tail = entry;
      tail = &entry->next;
    }
  }
  std::fclose(file);
  return 0;
}

char* xoValue(const char* key) {
  if (key == nullptr) return nullptr;
  char* wanted = NormalizedKey(key, std::strlen(key));
  char* value = nullptr;
  for (Entry* e = _option_first_entry; e != nullptr; e = e->next) {
    if (std::strcmp(e->name, wanted) == 0) {
      value = e->value;
      break;
    }
  }
  std::free(wanted);
  return value;
}

int xoiValue(const char* key) {
  const char* value = xoValue(key);
  // atoi gives 0 for text that is not a number, so "abc" reads the same as a missing key.
  return value ? std::atoi(value) : 0;
}

const char* xoValueOr(const char* key, const char* fallback) {
  const char* value = xoValue(key);
  return value ? value : fallback;
}

void xoFree() {
  // The head is advanced before each node is freed, so the list ends up as nullptr.
  while (Entry* e = _option_first_entry) {
    _option_first_entry = e->next;
    std::free(e->name);
    std::free(e->value);
    std::free(e);
  }
}
