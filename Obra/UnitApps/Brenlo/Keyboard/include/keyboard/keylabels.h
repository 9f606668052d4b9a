// The keyboard's vocabulary: its string table (label ids 100-297 in twelve
// language columns, looked up with the UI's own table through the kit),
// the label sets that relabel a page for a keyboard kind and layout slot,
// and the keyboard language that picks the slot. UI thread only.
#pragma once

#include <cstdint>

#include "peg/pegresource.h"

// Generated at build time from keyboardstrings.txt.
extern const PegStringTable kKeyboardStringTable;
// Registers the table with the kit once (later calls do nothing).
void InstallKeyboardStrings();

// One key's labels: label id, alternate label id (0 none), enabled.
struct KeyLabelEntry {
  uint16_t label;
  uint16_t alternate;
  uint32_t enabled;
};
static_assert(sizeof(KeyLabelEntry) == 8);

struct KeyLabelSet {
  const KeyLabelEntry* entries;
  int count;
};

// The set of `kind` (0 letters, 1 text, 3 alphanumeric, 4 digits) for
// layout slot 0-16; entries null where the slot has none.
KeyLabelSet GetLabelSet(int kind, int slot);

// Application language number (0 English ... 10 Portuguese) to the stored
// keyboard language code; the code to a layout slot 0-10.
void SetKeyboardLanguage(int language);
int GetKeyboardLayoutIndex();
