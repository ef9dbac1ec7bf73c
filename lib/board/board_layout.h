// The board data files: the field and tag lists of the file-archive layout
// ("vadidata.dbf") and of the reply layout ("bddata.dbf", shared by the reply
// and gallery boards and rebuilt by the data patch).
#pragma once

#include "d4all.h"

// File-archive board: posts with one attached file each.
inline constexpr const char kVadiTable[] = "vadidata.dbf";
extern const FIELD4INFO fld4vadi[];
extern const TAG4INFO tag4vadi[];

// Reply and gallery boards.
inline constexpr const char kBdTable[] = "bddata.dbf";
extern const FIELD4INFO fld4bd[];
extern const TAG4INFO tag4bd[];
