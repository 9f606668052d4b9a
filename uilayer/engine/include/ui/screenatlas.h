// The screen atlas's seam (beside the text journal, and like it only with
// TREK_TEXT_JOURNAL set): the registered message "TrekOpenScreen" opens
// the screen with id wParam in the program whose number is lParam (1 the
// navigation application, 2 the shell), or closes it when wParam has bit
// 0x8000 set; the journal then also lists every object of the screens
// with its rectangle and holder, each text's whole rectangle with the
// characters its font lacks, and the bitmap ids and the text ids without
// a text looked up since the last journal.
#pragma once

#include <cstdint>
#include <functional>

#include "peg/pegtypes.h"

class PegThing;

inline constexpr int32_t kAtlasApplication = 1;
inline constexpr int32_t kAtlasShell = 2;

// The program's opener (id, close) and its number; without one, number 1
// opens through the root's screen controller.
void SetAtlasScreenOpener(int32_t program, std::function<void(int32_t id, bool close)> opener);

// The box a control draws its texts in, where that is less than its
// rectangle (a field's picture at its top-left corner): the journal lists
// it as "box L T R B<TAB>TYPE#ID" after the object's "thing" line. A
// widget library registers its reporter as it loads; false for no box.
using AtlasBoxReporter = bool (*)(const PegThing& thing, PegRect* box);
void AddAtlasBoxReporter(AtlasBoxReporter reporter);
