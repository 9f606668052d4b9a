// Text helpers the screens share: a text shortened with "..." until it fits
// a control's width, narrow-to-wide conversion, a case-blind prefix test and
// rounding up to 8.
#pragma once

#include <cstdint>
#include <string>

#include "peg/pegtypes.h"

class PegThing;
struct PegFont;

// The text, or its first characters followed by "...", so that extra +
// its width is below the control's width (right - left + 1). Font index -1
// means the control's own font (a prompt's; others have none), else the
// kit's font of that id. Texts of three characters or fewer, and texts
// without a font, come back unchanged; the shortest result is "...".
std::u16string FitTextToWidth(const std::u16string& text, const PegThing* control, int fontIndex,
                              int extra);
// The text fitted as above with room left for `tail`, then the tail whole
// (a distance after a name: the name gives way, never the distance).
std::u16string FitTextWithTail(const std::u16string& text, const std::u16string& tail,
                               const PegThing* control, int fontIndex, int extra);
// Through the system's multibyte code page; `count` 0: the whole text. A
// null or empty text gives an empty text.
std::u16string WideFromNarrow(const char* text, size_t count);
// Both texts present, the text at least as long as the prefix, and its
// first characters equal to the prefix without regard to letter case.
bool StartsWithNoCase(const WCHAR* text, const WCHAR* prefix, uint16_t textLength,
                      uint16_t prefixLength);
bool StartsWithNoCaseZ(const WCHAR* text, const WCHAR* prefix);
uint16_t RoundUpTo8(uint16_t value);
