// A test seam: the bitmap ids looked up since the log was last taken, with
// whether the installed tables had them. A screen checker reads it after a
// screen opened and drew; the log stays off (and empty) until enabled.
#pragma once

#include <map>

#include "peg/pegtypes.h"

void PegEnableBitmapLog(bool on);
// The ids asked for (id -> found) since the last call; the log is emptied.
std::map<DWORD, bool> PegTakeBitmapLog();
