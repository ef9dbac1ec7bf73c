// Field and tag lists of the two board layouts. Both keep the thread order
// "NUM" and the posting-time order "DATE", leaving out deleted posts.
#include "board_layout.h"

// Each entry lists a name, a type, a width and a decimal count, and an all-null entry ends the
// list. The types used are 'N' for numbers, 'C' for fixed-width text and 'M' for the NOTE memo.
const FIELD4INFO fld4vadi[] = {
    {"NUM", 'N', 4, 0},       {"USERID", 'C', 8, 0},  {"NAME", 'C', 16, 0},
    {"EMAIL", 'C', 40, 0},    {"PASS", 'C', 8, 0},    {"DATE", 'C', 14, 0},
    {"HTML", 'N', 1, 0},      {"TYPE", 'N', 1, 0},    {"VIEW", 'N', 5, 0},
    {"DOWN", 'N', 4, 0},      {"LINE", 'N', 4, 0},    {"FILENAME", 'C', 20, 0},
    {"FILESIZE", 'N', 8, 0},  {"TITLE", 'C', 60, 0},  {"FROM", 'C', 30, 0},
    {"NOTE", 'M', 10, 0},     {nullptr, 0, 0, 0}};

// This layout has HOMEPAGE but lacks DOWN, FILENAME and FILESIZE. On such a table, field_int gives
// 0 for those three, and field_text gives "".
const FIELD4INFO fld4bd[] = {
    {"NUM", 'N', 4, 0},      {"USERID", 'C', 8, 0},    {"NAME", 'C', 16, 0},
    {"EMAIL", 'C', 40, 0},   {"HOMEPAGE", 'C', 40, 0}, {"PASS", 'C', 8, 0},
    {"DATE", 'C', 14, 0},    {"HTML", 'N', 1, 0},      {"TYPE", 'N', 1, 0},
    {"VIEW", 'N', 5, 0},     {"LINE", 'N', 4, 0},      {"TITLE", 'C', 60, 0},
    {"FROM", 'C', 30, 0},    {"NOTE", 'M', 10, 0},     {nullptr, 0, 0, 0}};

// Each tag names its key field and carries a filter expression, and an all-null entry ends the
// list.
const TAG4INFO tag4vadi[] = {{"NUM", "NUM", ".NOT. DELETED()", 0, 0},
                             {"DATE", "DATE", ".NOT. DELETED()", 0, 0},
                             {nullptr, nullptr, nullptr, 0, 0}};

const TAG4INFO tag4bd[] = {{"NUM", "NUM", ".NOT. DELETED()", 0, 0},
                           {"DATE", "DATE", ".NOT. DELETED()", 0, 0},
                           {nullptr, nullptr, nullptr, 0, 0}};
