// The English texts of the string-table ids that the shared screen helpers
// and message boxes use, for a program (or test) that has no string table
// of its own yet. Registering twice adds nothing.
#pragma once

#include "ce/types.h"

void RegisterNavCommonTexts();
// The text of an id; an empty text for an unknown one (never null).
const WCHAR* NavText(WORD id);
