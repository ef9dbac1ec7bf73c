// Name/value entry lists: building them in arrival order, looking values up
// (first match wins), printing and freeing them.
#include <climits>
#include <cstdlib>
#include <cstring>

#include "qinternal.h"

namespace qrequest {

// Moves to the last next link, so each Append adds at the tail without walking the list again.
EntryAppender::EntryAppender(Entry** head) : link_(head) {
  while (*link_) link_ = &(*link_)->next;
}

// Entry records come from malloc like their texts, so that a list built by
// any C-style code can be released here and the other way round.
void EntryAppender::Append(char* name, char* value) {
  // The entry takes ownership of name and value, which _EntryFree later releases with free.
  Entry* entry = static_cast<Entry*>(malloc(sizeof(Entry)));
  if (!entry) qError("EntryAppender() : Memory allocation fail.");
  *entry = Entry{name, value, nullptr};
  *link_ = entry;
  // The link now points at the new entry's next, so the next Append chains after it.
  link_ = &entry->next;
}

// Exactly length bytes are copied, even if they hold a NUL, and a terminator is always added.
char* CopyText(const char* text, size_t length) {
  char* copy = static_cast<char*>(malloc(length + 1));
  if (!copy) qError("CopyText() : Memory allocation fail.");
  memcpy(copy, text, length);
  copy[length] = '\0';
  return copy;
}

char* CopyText(const char* text) { return CopyText(text, strlen(text)); }

// Null gives 0, text without leading digits gives 0, and values outside int are clamped. For
// example, "99999999999" gives INT_MAX.
int TextToInt(const char* text) {
  if (!text) return 0;
  long long number = strtoll(text, nullptr, 10);
  if (number > INT_MAX) return INT_MAX;
  if (number < INT_MIN) return INT_MIN;
  return static_cast<int>(number);
}

// Returns a copy of the text before the first stop and moves *text past that stop. Without a stop
// it returns the rest and leaves *text on the terminating NUL.
char* _makeword(char** text, char stop) {
  char* start = *text;
  char* end = strchr(start, stop);
  if (!end) {
    *text = start + strlen(start);
    return CopyText(start, static_cast<size_t>(*text - start));
  }
  *text = end + 1;
  return CopyText(start, static_cast<size_t>(end - start));
}

// Cuts text in place at each separator, so text must be writable. An empty segment, as in "a&&b",
// yields an entry with an empty name and value, while a trailing separator yields none. Past room
// pairs it returns -1, and the entries already appended stay in the list.
int AppendPairs(char* text, char separator, bool trim_name, EntryAppender* list, int room) {
  int count = 0;
  char* rest = text;
  while (*rest) {
    if (count == room) return -1;
    char* name = rest;
    char* end = strchr(rest, separator);
    if (end) {
      *end = '\0';
      rest = end + 1;
    } else {
      rest += strlen(rest);
    }
    char* equals = strchr(name, '=');
    // Without '=', the value is the empty string at the end of the name.
    char* value = equals ? equals + 1 : name + strlen(name);
    if (equals) *equals = '\0';
    // Decoding happens after cutting, so an encoded separator or '=' stays inside its name or
    // value.
    qURLdecode(name);
    qURLdecode(value);
    if (trim_name) qRemoveSpace(name);
    list->Append(CopyText(name), CopyText(value));
    ++count;
  }
  return count;
}

// The first entry with the name wins. The result is null when the name is absent or the list is
// empty.
char* _EntryValue(Entry* first, const char* name) {
  for (Entry* e = first; e; e = e->next) {
    if (strcmp(e->name, name) == 0) return e->value;
  }
  return nullptr;
}

int _EntryiValue(Entry* first, const char* name) { return TextToInt(_EntryValue(first, name)); }

void _EntryPrint(Entry* first) {
  for (Entry* e = first; e; e = e->next) printf("'%s' = '%s'<br>\n", e->name, e->value);
}

// Frees each name, value and record, and an empty list is fine.
void _EntryFree(Entry* first) {
  while (first) {
    Entry* next = first->next;
    free(first->name);
    free(first->value);
    free(first);
    first = next;
  }
}

}  // namespace qrequest
