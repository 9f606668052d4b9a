// A test seam for programs that draw their texts with GDI (the media kit
// and its view libraries), as the GUI kit's journal is for its programs:
// with TREK_TEXT_JOURNAL naming a host folder, each line DrawTextW or
// ExtTextOutW draws on a window's DC, or on a memory DC bound to a window
// (its back buffer, shown at the same client coordinates), is kept with its
// box. A program answers the registered message "TrekTextJournal" with
// write_text_journal, which writes what shows now to "<folder>/<program>.txt"
// in the GUI kit's journal lines:
//   screen CLASS#ID         the program's visible top-level windows, top first
//   focus CLASS#ID          the focus window
//   within A < B < ...      it and each window holding it
//   text L T R B<TAB>CLASS#ID<TAB>TEXT   the visible part of each shown line
//                           (screen coordinates, inclusive) and its window
//   drawn L T R B<TAB>FL FT FR FB<TAB>CLASS#ID<TAB><TAB>TEXT   the whole line
//                           and its window's client area
// A window's texts go when it is destroyed, when a fill or a later text of
// the window covers them, and when the program forgets them (its buffer is
// drawn anew). At most kTextJournalLimit lines are kept, the oldest going
// first. Without the folder every call returns at once and nothing is kept.
#pragma once

#include <string>
#include <string_view>

#include "ce/wingdi.h"
#include "ce/winuser.h"

namespace ce {

inline constexpr size_t kTextJournalLimit = 2048;

bool text_journal_on();
// "TrekTextJournal", registered when first asked; 0 while the journal is off.
UINT text_journal_message();
// Tests: the folder in place of TREK_TEXT_JOURNAL's (empty turns the journal
// off and drops what it kept).
void set_text_journal_folder(const std::string& folder);

// Texts drawn on the memory DC from now on show in the window (null unbinds).
void text_journal_bind(HDC memory_dc, HWND window);
// Drops the window's lines that meet the rectangle (client coordinates;
// null: all of them).
void text_journal_forget(HWND window, const RECT* client = nullptr);
// One line drawn in the window: its box and the rectangle it was clipped to
// (null: none), client coordinates. Lines of the window it covers go.
void text_journal_add(HWND window, const RECT& box, const RECT* clip, std::u16string_view text);

// An image the program looked up by id in its picture pack, and whether
// the pack had it: every journal lists each id looked up since the program
// started, in the order first looked up, with its last answer ("image ID
// found|missing"). Every kit window writes the journal when asked, so a
// list emptied at each one would reach only the first.
void text_journal_image(int32_t id, bool found);

// Lines of the program's own after the texts (each ending in a newline),
// asked for at every journal: the media application names its component
// classes so. Null: none.
void set_text_journal_extra(std::string (*lines)());

// The journal of what shows now, as write_text_journal writes it.
std::string text_journal_text();
// Writes it (temp file and rename); false when off or not written.
bool write_text_journal();

}  // namespace ce
