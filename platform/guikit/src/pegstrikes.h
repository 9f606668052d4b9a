// The built-in kit fonts as the strike maker writes them: one wire-form
// blob per font (page records, offset tables, glyph rows), decoded at
// start-up through the checked font reader.
#pragma once

#include <cstddef>
#include <cstdint>

#include "peg/pegstrikeblob.h"

extern const PegStrikeBlob kPegStrikes[];
extern const size_t kPegStrikeCount;
