// GUI kit resources: string tables (with language columns), fonts and
// bitmaps by id, and the colour table. A resource record is installed in
// the non-replacing way: its string tables are appended, its fonts and
// bitmaps entered under their ids (an entry already there is overwritten,
// not released) and its colours under their indexes; then message 44 goes
// to the presentation manager. Records and what they point to are
// borrowed and must outlive the kit. Installing runs at start-up before
// any lookup; lookups may run on any thread.
#pragma once

#include <cstddef>

#include "peg/pegrecords.h"
#include "peg/pegstring.h"
#include "peg/pegtypes.h"

// A string table of `count` rows and `languages` columns: row i has id
// ids[i] and its text in language l at texts[i * languages + l].
struct PegStringTable {
  const WORD* ids;
  const WCHAR* const* texts;
  size_t count;
  WORD languages;
};

// Table entries end at the first entry without an address.
struct PegBitmapEntry {
  const PegBitmap* bitmap;
  DWORD id;
  BYTE attribute;
};
struct PegFontEntry {
  const PegFont* font;
  DWORD id;
  BYTE attribute;
};

struct PegResourceRecord {
  const PegStringTable* strings = nullptr;
  size_t stringCount = 0;
  const PegFontEntry* fonts = nullptr;
  const PegBitmapEntry* bitmaps = nullptr;
  const PegColour* colours = nullptr;  // entered at indexes 0 .. count - 1
  size_t colourCount = 0;
};

void PegInstallResources(const PegResourceRecord& record);
// Null for id 0 or an id past the table.
const PegBitmap* PegGetBitmap(DWORD id);
const PegFont* PegGetFont(DWORD id);
// RGB565 value of a colour index; an index past the table gives colour 0.
PegColour PegGetColour(BYTE index);
size_t PegColourCount();
// Back to the kit's own: the built-in fonts (the default at id 1) and the
// sixteen-colour table; string tables are kept (see PegClearStringTables).
void PegResetResources();

// The kit's built-in fonts, rasterised from DejaVu at build time.
enum : WORD {
  kPegFontDefault = 1,     // DejaVu Sans 12 px, 4-bit
  kPegFontSans12Mono = 2,  // DejaVu Sans 12 px, 1-bit
  kPegFontSans10 = 3,      // DejaVu Sans 10 px, 4-bit
  kPegFontBold14 = 4,      // DejaVu Sans Bold 14 px, 4-bit
  // DejaVu Sans Condensed Bold 13 px, 4-bit: for packs' captions only (an
  // id no widget asks the kit for by default).
  kPegFontCondensedBold13 = 16,
};
const PegFont* PegDefaultFont();
