// Until the index build lands, tables in these tests are created without
// a tag list, so this is never called; the weak definition only lets the
// tests link. The build's own definition replaces it.
#include "i4index.h"

__attribute__((weak)) INDEX4 *i4create(DATA4 *, const char *, const TAG4INFO *) { return nullptr; }
