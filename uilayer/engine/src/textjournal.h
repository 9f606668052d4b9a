// A test seam for a device driven from outside: with TREK_TEXT_JOURNAL
// naming a host folder, the registered message "TrekTextJournal" (any
// program may broadcast it) makes the kit bound to the window redraw its
// whole screen and write what that drew to "<folder>/<program>.txt":
//   screen TYPE#ID          one line per top-level screen, top first
//   focus TYPE#ID           the deepest current object
//   within A < B < ...      it and each object holding it, up to its screen
//   text L T R B<TAB>TYPE#ID<TAB>TEXT   each text on the screen that no
//                           screen above covers whole, with the visible part
//                           of its rectangle (device screen coordinates) and
//                           the object that drew it
// The file is replaced whole (temp file and rename) once written.
#pragma once

#include "ce/winuser.h"

class PegKit;

// Nothing unless TREK_TEXT_JOURNAL is set; the window and kit are borrowed
// for the kit's life.
void InstallTextJournal(HWND window, PegKit* kit);
