// Spoken road names: the abbreviation tables by name-language code and the
// preparation of a road name for text-to-speech.
#pragma once

#include <cstdint>

#include "abbrev/ovnabbreviations.h"

#define OVN_SPOKEN_NAME_BYTES 256

// The table of a name-language code (39, 45, 51, 29, 62, 85, 73); null for
// the codes that expand nothing.
const ovnAbbreviationTable_t* ovnSpokenNameTable(uint8_t code);

// Copies the name into `text` (cut to 255 characters), shortens a name the
// map cut off at its last '/' or ',' within 41 characters, expands the
// code's abbreviations when asked and reads each '/' as ", ". Never writes
// past the 256 bytes.
void ovnPrepareSpokenName(char (&text)[OVN_SPOKEN_NAME_BYTES], const char* name, bool expand,
                          uint8_t code);
