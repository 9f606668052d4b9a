// The map widget's set-up tables; see mapsetup.h.
#include "mapscreens/mapsetup.h"

#include <cstring>

#include "mapscreens/mapinireader.h"
#include "peg/pegresource.h"
#include "peg/pegstring.h"

namespace {

// {symbol, image}; the stored table's third column is not used.
constexpr int16_t kSpecialSymbols[][2] = {{0, 774},  {25, 775}, {12, 776}, {13, 777}, {14, 778},
                                          {15, 779}, {16, 780}, {17, 781}, {18, 589}, {19, 783},
                                          {20, 784}, {21, 785}, {22, 786}, {23, 787}, {24, 788},
                                          {27, 789}, {36, 790}};

// {type code, image}: the rows the screens are known by; the other codes
// of the classes draw with their class's first image.
constexpr uint16_t kObjectSymbols[][2] = {{0x3801, 556}, {0x0201, 557}, {0x2801, 558},
                                          {0x1C01, 559}, {0x0400, 563}, {0x0001, 579},
                                          {0x2A00, 626}, {0x2E01, 615}, {0x3000, 637}};
// Both ends belong to the range, so LoadObjectSymbols covers 0x2A01 to 0x2A3A, 58 codes. 0x2A00
// lies outside it and has its own row above.
constexpr uint16_t kImageMapsFirst = 0x2A01, kImageMapsLast = 0x2A3A;

// Columns: metric, statute with feet, statute with yards, nautical with
// metres, nautical with feet; rows zoom levels 1-24.
constexpr uint16_t kScaleTexts[kMapZoomLevels][kMapScaleSystems] = {
    {373, 307, 376, 373, 307}, {404, 353, 408, 404, 353}, {419, 371, 309, 419, 371},
    {325, 393, 328, 325, 393}, {361, 412, 364, 361, 412}, {388, 343, 343, 388, 300},
    {414, 341, 341, 301, 301}, {340, 387, 387, 304, 304}, {345, 338, 338, 305, 305},
    {367, 344, 344, 342, 342}, {386, 365, 365, 346, 346}, {392, 385, 385, 368, 368},
    {418, 398, 398, 391, 391}, {321, 417, 417, 409, 409}, {356, 322, 322, 315, 315},
    {372, 358, 358, 329, 329}, {403, 389, 389, 380, 380}, {324, 416, 416, 411, 411},
    {336, 319, 319, 311, 311}, {378, 355, 355, 331, 331}, {413, 395, 395, 390, 390},
    {323, 415, 415, 410, 410}, {335, 317, 317, 310, 310}, {377, 352, 352, 330, 330}};
// The widget's text slot of each column.
constexpr int32_t kScaleSlots[kMapScaleSystems] = {0, 1, 4, 2, 3};

// The ids count down and jump from 330 to 345 halfway, so they need a table where the cursor and
// north arrow images are a first id plus k.
constexpr uint16_t kPositionMarkers[kMapMarkerBitmaps] = {338, 337, 336, 335, 334, 333, 332, 331,
                                                          330, 345, 344, 343, 342, 341, 340, 339};
// The first image of each set; LoadNorthArrowSet adds the index, so set 1 with k = 3 gives 382.
constexpr uint16_t kNorthArrowSets[3] = {395, 379, 346};

// A colour name with its value in 5 bits of red, 6 of green and 5 of blue: 0xFD20 is red 31, green
// 41, blue 0.
struct NamedColour {
  const char* name;
  uint16_t rgb565;
};
constexpr NamedColour kColours[] = {
    {"WHITE", 0xFFFF},       {"LIGHT_GRAY", 0xD69A}, {"DARK_GRAY", 0xAD55}, {"BLACK", 0x0000},
    {"BLUE", 0x001F},        {"GREEN", 0x0400},      {"DARK_BLUE", 0x0011}, {"RED", 0xF800},
    {"YELLOW", 0xFFE0},      {"ORANGE", 0xFD20},     {"CYAN", 0x07FF},      {"BROWN", 0xA145},
    {"PAIL_YELLOW", 0xF68A}, {"PAIL_GREEN", 0x9FD3}, {"DARK_RED", 0x8800},  {"DEEP_RED", 0x8800},
    {"MAGENTA", 0xF81F},     {"STEEL_BLUE", 0xF81F}};

// Whole names, ASCII letters without regard to case.
bool SameName(const char* a, const char* b) {
  for (; *a != 0 && *b != 0; ++a, ++b) {
    // Only the first text is raised to capitals, so the second must already be in capitals, as the
    // names in kColours are. "dark_red" then matches "DARK_RED".
    const char x = (*a >= 'a' && *a <= 'z') ? static_cast<char>(*a - 32) : *a;
    if (x != *b) return false;
  }
  // The loop stops at the end of the shorter text; both must end together, so "RED" does not match
  // "RED_X".
  return *a == *b;
}

// Stores the bitmap unless the index shares a bit with the target's override mask. With mask 4 the
// indexes 4 to 7 and 12 to 15 are skipped, while index 0 is always stored.
void StoreMarker(MapSetupTarget& t, MapMarkerGroup group, int32_t k, uint16_t image) {
  if (k == 0 || (static_cast<uint32_t>(k) & t.OverrideMask()) == 0)
    t.SetMarkerBitmap(group, k, PegGetBitmap(image));
}

}  // namespace

void LoadSpecialSymbols(MapSetupTarget& target) {
  for (const auto& row : kSpecialSymbols)
    target.SetSpecialSymbol(row[0], PegGetBitmap(static_cast<DWORD>(row[1])));
}

void LoadObjectSymbols(MapSetupTarget& target) {
  for (uint32_t code = kImageMapsFirst; code <= kImageMapsLast; ++code)
    target.SetObjectSymbol(static_cast<uint16_t>(code), PegGetBitmap(626), 0);
  for (const auto& row : kObjectSymbols) target.SetObjectSymbol(row[0], PegGetBitmap(row[1]), 0);
}

// Fills the palette first and then the line and area styles. The topographic line colours come
// from a settings file; where it yields none, their palette entries are left alone.
void SetUpColoursAndStyles(MapSetupTarget& target, const std::vector<std::string>& loadedPaths) {
  uint16_t thin = 0, thick = 0;
  const uint32_t found = ReadTopoLineColors(loadedPaths, &thin, &thick);
  // Bit 1 says that the thin colour was read and bit 2 the thick one. The thin colour goes to two
  // entries, the thick one to a single entry.
  if (found & 1) {
    target.SetPaletteEntry(335, thin);
    target.SetPaletteEntry(337, thin);
  }
  if (found & 2) target.SetPaletteEntry(336, thick);
  target.SetPaletteEntry(352, 0xEF95);
  target.SetPaletteEntry(270, 0xFFFF);
  target.SetPaletteEntry(271, 0x8410);

  // Builds a style from an array of zeros, so every word not named here is 0. The array lives only
  // for the call of SetLineStyle.
  auto line = [&](int32_t style, uint32_t colour, uint32_t dash, uint32_t w51, bool last) {
    uint32_t words[kMapLineStyleWords] = {};
    words[0] = words[1] = colour;
    words[2] = 1;
    words[50] = dash;
    words[51] = w51;
    if (last) words[76] = 2;
    target.SetLineStyle(style, words);
  };
  line(8, 0x630C, 0xF0F0F0F0, 1, true);
  line(9, 0xCCC0, 0xFF00FF00, 1, true);
  line(32, 0, 0, 7, false);

  constexpr int32_t kAreas[][2] = {{18, 0x07E0}, {7, 0x0000},  {15, 0x0000}, {14, 0x34D9},
                                   {23, 0x07E0}, {24, 0x001F}, {25, 0x52AA}};
  for (const auto& a : kAreas) {
    // Declared inside the loop, so each style starts from zeros and carries just its colour in the
    // first word.
    uint32_t words[kMapAreaStyleWords] = {};
    words[0] = static_cast<uint32_t>(a[1]);
    target.SetAreaStyle(a[0], words);
  }
}

void LoadBitmapTables(MapSetupTarget& target) {
  target.SetFixedNorthArrow(PegGetBitmap(362));
  // The cursor images have consecutive ids, so k = 5 loads image 368.
  for (int32_t k = 0; k < kMapMarkerBitmaps; ++k)
    StoreMarker(target, kMapCursorGroup, k, static_cast<uint16_t>(363 + k));
  for (int32_t k = 0; k < kMapMarkerBitmaps; ++k)
    StoreMarker(target, kMapPositionGroup, k, kPositionMarkers[k]);
}

void LoadNorthArrowSet(MapSetupTarget& target, int32_t set) {
  // An unknown set leaves the arrows already loaded in place.
  if (set < 0 || set > 2) return;
  for (int32_t k = 0; k < kMapMarkerBitmaps; ++k)
    StoreMarker(target, kMapNorthGroup, k, static_cast<uint16_t>(kNorthArrowSets[set] + k));
}

// Levels count from 1 and the rows from 0. The slot is searched for because columns and slots are
// ordered differently: level 1, slot 4 is found in column 2 and gives 376. An unknown level or
// slot gives 0.
uint16_t ScaleTextId(int32_t level, int32_t slot) {
  if (level < 1 || level > kMapZoomLevels) return 0;
  for (int32_t c = 0; c < kMapScaleSystems; ++c)
    if (kScaleSlots[c] == slot) return kScaleTexts[level - 1][c];
  return 0;
}

void LoadScaleTexts(MapSetupTarget& target) {
  for (int32_t level = 1; level <= kMapZoomLevels; ++level)
    for (int32_t c = 0; c < kMapScaleSystems; ++c) {
      const WCHAR* text = PegLookupString(kScaleTexts[level - 1][c]);
      // The widget keeps 16 characters a text.
      std::u16string s = text ? std::u16string(reinterpret_cast<const char16_t*>(text)) : u"";
      // Cut to 15 characters, which leaves the sixteenth for the terminator. An id without a text
      // has become an empty string by here.
      if (s.size() > 15) s.resize(15);
      target.SetScaleText(level, kScaleSlots[c], s);
    }
}

// LoadScaleTexts finds these texts by id, so this must run before it wherever no other table
// supplies them.
void RegisterScaleTexts() {
  static const PegStringEntry kTexts[] = {
      {300, u"0.21 nm"}, {301, u"0.43 nm"}, {304, u"0.65 nm"}, {305, u"0.86 nm"}, {307, u"100 ft"},
      {309, u"100 yd"},  {310, u"1025 nm"}, {311, u"105 nm"},  {315, u"11 nm"},   {317, u"1200 mi"},
      {319, u"120 mi"},  {321, u"12 km"},   {322, u"12 mi"},   {323, u"1300 km"}, {324, u"130 km"},
      {325, u"150 m"},   {328, u"165 yd"},  {329, u"16 nm"},   {330, u"1700 nm"}, {331, u"170 nm"},
      {335, u"1900 km"}, {336, u"190 km"},  {338, u"1.0 mi"},  {340, u"1.2 km"},  {341, u"1/2 mi"},
      {342, u"1.3 nm"},  {343, u"1/4 mi"},  {344, u"1.5 mi"},  {345, u"1.6 km"},  {346, u"1.7 nm"},
      {352, u"2000 mi"}, {353, u"200 ft"},  {355, u"200 mi"},  {356, u"20 km"},   {358, u"20 mi"},
      {361, u"240 m"},   {364, u"250 yd"},  {365, u"2.0 mi"},  {367, u"2.4 km"},  {368, u"2.6 nm"},
      {371, u"300 ft"},  {372, u"30 km"},   {373, u"30 m"},    {376, u"30 yd"},   {377, u"3200 km"},
      {378, u"320 km"},  {380, u"32 nm"},   {385, u"3.0 mi"},  {386, u"3.2 km"},  {387, u"3/4 mi"},
      {388, u"400 m"},   {389, u"40 mi"},   {390, u"430 nm"},  {391, u"4.3 nm"},  {392, u"4.8 km"},
      {393, u"500 ft"},  {395, u"500 mi"},  {398, u"5.0 mi"},  {403, u"60 km"},   {404, u"60 m"},
      {408, u"65 yd"},   {409, u"6.5 nm"},  {410, u"700 nm"},  {411, u"70 nm"},   {412, u"800 ft"},
      {413, u"800 km"},  {414, u"800 m"},   {415, u"800 mi"},  {416, u"80 mi"},   {417, u"8.0 mi"},
      {418, u"8 km"},    {419, u"90 m"}};
  PegAddStringTable(kTexts, sizeof kTexts / sizeof kTexts[0]);
}

void InstallSavedTrackLineStyle(MapSetupTarget& target) {
  uint32_t words[kMapLineStyleWords] = {};
  // Words 2 to 25 and 51 to 74 are two runs of 24 values, the first falling from 6 to 2, the
  // second 14 throughout. Words not set here, among them 0 and 1, stay 0.
  words[2] = words[3] = 6;
  words[4] = words[5] = 5;
  words[6] = words[7] = words[8] = 4;
  words[9] = words[10] = words[11] = 3;
  for (int i = 12; i <= 25; ++i) words[i] = 2;
  words[50] = 0x071C71C7;
  for (int i = 51; i <= 74; ++i) words[i] = 14;
  words[75] = 23;
  target.SetLineStyle(62, words);
}

// Null and unknown names give 0, the same value as "BLACK", so the result alone does not tell
// whether a name was found.
uint16_t MapColorByName(const char* name) {
  if (name == nullptr) return 0;
  for (const NamedColour& c : kColours)
    if (SameName(name, c.name)) return c.rgb565;
  return 0;
}

// Only the second loaded path is read. If it is absent, empty or unreadable, the result is 0 and
// the outputs keep their values, which is why the caller tests the flags.
uint32_t ReadTopoLineColors(const std::vector<std::string>& loadedPaths, uint16_t* thin,
                            uint16_t* thick) {
  if (loadedPaths.size() < 2 || loadedPaths[1].empty()) return 0;
  CMapIniReader reader;
  if (!reader.ReadFile(loadedPaths[1].c_str())) return 0;
  uint32_t flags = 0;
  // Each record overwrites the one before, so the last one decides both colours. One record is
  // enough to set both flags, even where a name is unknown and gives 0.
  for (const MapIniRecord& r : reader.records) {
    if (thin) *thin = MapColorByName(r.topoThinColor);
    if (thick) *thick = MapColorByName(r.topoThickColor);
    flags |= 3;
  }
  return flags;
}
