// The style tables' built-in sets, the fill patterns and the least style set.
#include "kx/raster/styles.h"

#include <cstdlib>
#include <initializer_list>
#include <cstring>
#include <new>

#include "kx/raster/label_drawers.h"
#include "kx/raster/view_services.h"

namespace {

// 'X' painted (0x0200), '.' key (0x7FFF), four rows of four.
constexpr const char* kPatternGrids[8] = {
    "...X..X..X..X...", "...XX.XX.X.X....", ".XX.X..XX..X.XX.", "X.X.....X.X.....",
    "..X..X..X.......", ".....X....X.....", "............X...", "....XX........XX",
};

// Each pattern points into the pixels array of the same object, so a copied table would still
// refer to the original's pixels. Patterns() therefore hands out one static instance by reference.
struct PatternTable {
  uint16_t pixels[8][16];
  kxFillPattern_t patterns[8];
  PatternTable() {
    for (int p = 0; p < 8; ++p) {
      for (int i = 0; i < 16; ++i) pixels[p][i] = kPatternGrids[p][i] == 'X' ? 0x0200 : 0x7FFF;
      patterns[p] = {4, 4, kPatternStencil | kPatternColourKey, 0x7FFF, pixels[p]};
    }
  }
};

const PatternTable& Patterns() {
  static const PatternTable table;
  return table;
}

// Level entries written as the tables read: "9,7,5x3,1x19" (value, or value
// x count), 24 in all.
void Entries(const char* text, int32_t out[kLevelEntries]) {
  int32_t n = 0;
  const char* p = text;
  while (*p != 0 && n < kLevelEntries) {
    char* end = nullptr;
    // The base has to be 10: with base 0 an entry such as "0x24", meaning 24 zeros, would be read
    // as a hexadecimal number. "9,7,5x3,1x19" gives 9, 7, three 5s and nineteen 1s. The text may
    // hold only numbers, 'x' and commas, as nothing else moves p forward.
    const int64_t value = std::strtoll(p, &end, 10);
    int64_t count = 1;
    p = end;
    if (*p == 'x') count = std::strtoll(p + 1, &end, 10), p = end;
    // Entries beyond kLevelEntries are dropped, and a text that gives fewer is filled up with
    // zeros.
    for (int64_t i = 0; i < count && n < kLevelEntries; ++i) out[n++] = static_cast<int32_t>(value);
    if (*p == ',') ++p;
  }
  while (n < kLevelEntries) out[n++] = 0;
}

// One row of a built-in set, written to each style in its list. width, secondWidth and kind are
// texts for Entries; last becomes lastEntry, the highest entry that a zoom level can select.
struct LineRow {
  const char* styles;  // style numbers, "a-b" ranges allowed
  int32_t colour0, colour1;
  const char* width;
  const char* secondWidth;
  uint32_t dash;
  const char* kind;
  int32_t last, mode;
};

struct AreaRow {
  const char* styles;
  int32_t colour0, colour1;
  const char* width;
  uint32_t dash;
  int32_t pattern;  // 0 none
  const char* kind;
  int32_t mode;
};

// Calls fn for each number of the list, both ends of a range included: "15-18" gives 15, 16, 17
// and 18.
template <class Fn>
void ForStyles(const char* list, Fn&& fn) {
  const char* p = list;
  while (*p != 0) {
    char* end = nullptr;
    const int64_t a = std::strtoll(p, &end, 10);
    int64_t b = a;
    p = end;
    if (*p == '-') b = std::strtoll(p + 1, &end, 10), p = end;
    for (int64_t s = a; s <= b; ++s) fn(static_cast<int32_t>(s));
    if (*p == ',') ++p;
  }
}

// A value in the first entry only. It is enough for styles whose lastEntry is 0, because these
// read entry 0 at every zoom level.
constexpr const char* kOne = "1,0x23";
constexpr const char* kNone = "0x24";
constexpr const char* kWide = "9,7,5x3,3x11,1x8";

// A kind of 0 means that the style is not drawn at that level. Rows with last 23 vary over all the
// levels; a smaller value holds its entry from there on, so style 7 with last 6 still has kind 2
// at level 10.
constexpr LineRow kStandardLines[] = {
    {"0", 264, 264, kNone, kNone, 0, kNone, 0, 0},
    {"2,3,40,44", 274, 275, "9,7,5x3,3,2,1x17", "2x2,1x22", 0, "5x24", 23, 1},
    {"4,11,37,41,45", 272, 273, "7,6,5x2,3x2,1x18", "2,1x23", 0, "5x24", 23, 1},
    {"5,12,42,46", 270, 271, "7,6,5,4,3,2,1x18", "2,1x7,0x16", 0, "5x8,3x16", 23, 1},
    {"6,13,43,47", 268, 269, "6,5,4,3,2,1x19", "2,1x5,0x18", 0, "5x6,3x18", 23, 1},
    {"7,10,14", 278, 278, "3x6,1,0x17", kNone, 0, "2x7,0x17", 6, 1},
    {"8", 266, 267, kOne, kNone, 0xF0F0F0F0, kOne, 0, 1},
    {"9", 266, 267, kOne, kNone, 0x11111111, kOne, 0, 1},
    {"15-18", 280, 281, kOne, kNone, 0, "3,0x23", 0, 1},
    {"19", 0, 0, "1x2,0x22", kNone, 0, "4,3,0x22", 1, 0},
    {"20", 0, 0, kOne, kNone, 0, "3,0x23", 0, 0},
    {"21,28", 0, 0, kOne, kNone, 0x11111111, kOne, 0, 0},
    {"22", 0, 0, kOne, kNone, 0, "4,0x23", 0, 0},
    {"23,29", 0, 0, kOne, kNone, 0xFF00FF00, kOne, 0, 0},
    {"24", 0, 0, kOne, kNone, 0xF0F0F0F0, kOne, 0, 0},
    {"25", 0, 0, kOne, kNone, 0, "6,0x23", 0, 0},
    {"26", 276, 277, kOne, kOne, 0, "5,0x23", 0, 0},
    {"27", 276, 277, "3,0x23", kNone, 0, "4,0x23", 0, 0},
    {"30", 0, 0, "3,0x23", kNone, 0, "4,0x23", 0, 0},
    {"31", 0, 0, "3,0x23", kNone, 0xFF00FF00, kOne, 0, 0},
    {"32", 0, 0, "3,0x23", kNone, 0xFF00FF00, "7,0x23", 0, 0},
    {"39", 0, 0, kNone, kNone, 0, kNone, 0, 0},
    {"48", 336, 336, kOne, kNone, 0, "3,0x23", 0, 1},
    {"49", 335, 335, kOne, kNone, 0xCCCCCCCC, kOne, 0, 1},
    {"51", 282, 283, kWide, "2x2,1x22", 0, "10x5,5x19", 23, 1},
    {"52", 284, 285, kWide, "2x2,1x22", 0, "10x5,5x19", 23, 1},
    {"53", 286, 287, kWide, "2x2,1x22", 0, "10x5,5x19", 23, 1},
    {"54", 288, 289, kWide, "2x2,1x22", 0, "10x5,5x19", 23, 1},
    {"55", 341, 342, kWide, "2x2,1x22", 0, "13x24", 23, 1},
    {"59", 282, 283, kOne, kNone, 0, "9,0x23", 0, 1},
    {"60", 4, 13, kOne, "4,0x23", 0x33333333, "12,0x23", 0, 0},
    {"61", 12, 4, kOne, "4,0x23", 0xFFCCFFCC, "12,0x23", 0, 0},
};

// Styles without a row here, such as 3 and 7, keep what the table held before. After the
// constructor that is the standard set.
constexpr LineRow kPlainLines[] = {
    {"0", 264, 264, kNone, kNone, 0, kNone, 0, 0},
    {"2,4", 274, 275, kOne, kOne, 0, "5,0x23", 0, 0},
    {"5", 272, 273, kOne, kOne, 0, "5,0x23", 0, 0},
    {"6", 270, 271, kOne, kNone, 0, "3,0x23", 0, 0},
    {"8", 266, 267, kOne, kNone, 0xF0F0F0F0, kOne, 0, 0},
    {"9", 266, 267, kOne, kNone, 0x11111111, kOne, 0, 0},
    {"10", 278, 278, kOne, kNone, 0, "2,0x23", 0, 0},
    {"16-18", 280, 281, kOne, kNone, 0, "3,0x23", 0, 0},
    {"19,22,30", 0, 0, "2,0x23", kNone, 0, "4,0x23", 0, 0},
    {"20", 0, 0, kOne, kNone, 0, "3,0x23", 0, 0},
    {"21,28", 0, 0, kOne, kNone, 0x11111111, kOne, 0, 0},
    {"23,29", 0, 0, kOne, kNone, 0xFF00FF00, kOne, 0, 0},
    {"24", 0, 0, kOne, kNone, 0xF0F0F0F0, kOne, 0, 0},
    {"25", 0, 0, kOne, kNone, 0, "6,0x23", 0, 0},
    {"26,27", 276, 277, kOne, kOne, 0, "5,0x23", 0, 0},
    {"31", 0, 0, "2,0x23", kNone, 0xFF00FF00, kOne, 0, 0},
    {"32", 0, 0, "3,0x23", kNone, 0xFF00FF00, "7,0x23", 0, 0},
    {"39", 0, 0, kNone, kNone, 0, kNone, 0, 0},
};

// Area rows common to both sets.
constexpr AreaRow kCommonAreas[] = {
    {"2", 0, 0, kNone, 0, 0, "5,0x23", 0},
    {"3", 0, 0, kNone, 0, 1, "2,0x23", 0},
    {"4", 0, 0, kNone, 0, 2, "2,0x23", 0},
    {"5", 0, 0, kNone, 0, 3, "2,0x23", 0},
    {"6", 0, 0, kNone, 0, 5, "2,0x23", 0},
    {"7", 0, 0, kNone, 0, 6, "2,0x23", 0},
    {"8,11", 0, 0, kOne, 0, 0, kOne, 0},
    {"9", 0, 0, kOne, 0, 0, "5,0x23", 0},
    {"10", 0, 0, kOne, 0x11111111, 0, "4,0x23", 0},
    {"12", 0, 0, kOne, 0xFF00FF00, 0, "4,0x23", 0},
    {"13", 0, 0, kOne, 0, 0, "8,0x23", 0},
    {"14", 15, 0, kOne, 0, 0, "6,0x23", 0},
    {"15", 0, 0, kOne, 0, 0, "7,0x23", 0},
    {"16,17", 0, 0, kNone, 0xFF00FF00, 7, "3,0x23", 0},
    {"18", 0, 0, kNone, 0, 4, "2,0x23", 0},
    {"19", 0, 0, kNone, 0, 8, "2,0x23", 0},
    {"20", 0, 0, kNone, 0, 0, kOne, 0},
};

// These styles do not occur among the common rows, so the two lists can be written in either
// order.
constexpr AreaRow kStandardAreas[] = {
    {"0", 0, 0, kNone, 0, 0, kNone, 1},
    {"23", 293, 294, kNone, 0, 0, "5,0x23", 1},
    {"24", 291, 292, kNone, 0, 0, "5,0x23", 1},
};

constexpr AreaRow kPlainAreas[] = {
    {"0", 0, 0, kNone, 0, 0, kNone, 0},
    {"23", 293, 294, kNone, 0, 2, "2,0x23", 0},
    {"24", 280, 0, kNone, 0, 0, "5,0x23", 0},
};

// The style number indexes the table directly, so each number in the rows must be below the
// table's length.
template <size_t N>
void WriteLines(kxLineStyle_t* table, const LineRow (&rows)[N]) {
  for (const LineRow& row : rows) {
    ForStyles(row.styles, [&](int32_t s) {
      kxLineStyle_t& r = table[s];
      r.colour0 = row.colour0;
      r.colour1 = row.colour1;
      Entries(row.width, r.width);
      Entries(row.secondWidth, r.secondWidth);
      r.dashMask = static_cast<int32_t>(row.dash);
      Entries(row.kind, r.kind);
      r.lastEntry = row.last;
      r.colourMode = row.mode;
    });
  }
}

template <size_t N>
void WriteAreas(kxAreaStyle_t* table, const AreaRow (&rows)[N]) {
  for (const AreaRow& row : rows) {
    ForStyles(row.styles, [&](int32_t s) {
      kxAreaStyle_t& r = table[s];
      r.colour0 = row.colour0;
      r.colour1 = row.colour1;
      Entries(row.width, r.width);
      r.dashMask = static_cast<int32_t>(row.dash);
      // Pattern number 0 yields a null pointer, meaning no pattern. As lastEntry is 0 below, areas
      // look the same at every zoom level.
      r.fillPattern = kxGetFillPattern(row.pattern);
      Entries(row.kind, r.kind);
      r.lastEntry = 0;
      r.colourMode = row.mode;
    });
  }
}

}  // namespace

// Numbers start at 1. The pattern returned is static and must not be freed.
const kxFillPattern_t* kxGetFillPattern(int32_t number) {
  if (number < 1 || number > 8) return nullptr;
  return &Patterns().patterns[number - 1];
}

// Zoom levels count from 1 and entries from 0. With lastEntry 23, level 5 reads entry 4; with
// lastEntry 6, level 6 reads entry 5 and every higher level entry 6.
int32_t kxStyleLevelEntry(int32_t lastEntry, int32_t zoomLevel) {
  const int32_t entry = lastEntry < zoomLevel ? lastEntry : zoomLevel - 1;
  // A damaged record or a level below 1 must not index outside the entries.
  return entry < 0 ? 0 : (entry >= kLevelEntries ? kLevelEntries - 1 : entry);
}

// The tables are zeroed on allocation, so a style that no row describes has kind 0 and resolves to
// nothing. The label drawers are not built here; the first SetZoom does that.
kxCMapStyleSet::kxCMapStyleSet(kxCCanvas* canvas, kxIViewResources* resources)
    : m_pCanvas(canvas),
      m_pResources(resources),
      m_pLineStyles(new kxLineStyle_t[kLineStyleCount]()),
      m_pAreaStyles(new kxAreaStyle_t[kAreaStyleCount]()) {
  LoadStandardStyles();
}

kxCMapStyleSet::~kxCMapStyleSet() {
  FreeLabelDrawers();
  delete[] m_pLineStyles;
  delete[] m_pAreaStyles;
}

void kxCMapStyleSet::FillStandardLineStyles() { WriteLines(m_pLineStyles, kStandardLines); }
void kxCMapStyleSet::FillPlainLineStyles() { WriteLines(m_pLineStyles, kPlainLines); }
void kxCMapStyleSet::FillStandardAreaStyles() {
  WriteAreas(m_pAreaStyles, kCommonAreas);
  WriteAreas(m_pAreaStyles, kStandardAreas);
}
void kxCMapStyleSet::FillPlainAreaStyles() {
  WriteAreas(m_pAreaStyles, kCommonAreas);
  WriteAreas(m_pAreaStyles, kPlainAreas);
}

void kxCMapStyleSet::LoadStandardStyles() {
  FillStandardLineStyles();
  FillStandardAreaStyles();
  m_bRebuildPending = 0;
}

void kxCMapStyleSet::LoadPlainStyles() {
  FillPlainLineStyles();
  FillPlainAreaStyles();
  m_bRebuildPending = 0;
}

// Rebuilding replaces all the drawers, so pointers from GetLabelDrawer do not survive a call that
// changes something. The test on the first drawer makes the first call build them even if zoom and
// perspective already match.
void kxCMapStyleSet::SetZoom(int32_t zoomLevel, uint8_t perspective) {
  if (zoomLevel == m_nZoomLevel && perspective == m_bPerspective && m_bRebuildPending == 0 &&
      m_pLabelDrawers[0] != nullptr) {
    return;
  }
  m_nZoomLevel = zoomLevel;
  m_bPerspective = perspective;
  m_bRebuildPending = 0;
  BuildLabelDrawers();
}

// In mode 2 the value is the colour itself; in other modes it is a palette index. Without
// resources every palette colour is 0.
uint16_t kxCMapStyleSet::Colour(int32_t value, int32_t mode) const {
  if (mode == 2) return static_cast<uint16_t>(value);
  return m_pResources != nullptr ? m_pResources->GetPaletteColour(value) : 0;
}

// An unknown style and one hidden at the current zoom both return a zeroed description, so callers
// need to test only kind.
kxPrimitiveDesc_t kxCMapStyleSet::ResolveLineStyle(int32_t style) const {
  kxPrimitiveDesc_t desc{};
  if (style < 0 || style >= kLineStyleCount) return desc;
  const kxLineStyle_t& r = m_pLineStyles[style];
  const int32_t e = kxStyleLevelEntry(r.lastEntry, m_nZoomLevel);
  desc.kind = r.kind[e];
  if (desc.kind == 0) return desc;
  desc.width = r.width[e];
  desc.secondWidth = r.secondWidth[e];
  desc.colour0 = Colour(r.colour0, r.colourMode);
  desc.colour1 = Colour(r.colour1, r.colourMode);
  desc.dashMask = static_cast<uint32_t>(r.dashMask);
  // Modes 0 and 1 both look their colours up in the palette; they differ in this flag alone.
  desc.ownColour = r.colourMode != 0;
  return desc;
}

// Works like ResolveLineStyle but adds the fill pattern; secondWidth stays 0 because area styles
// have none.
kxPrimitiveDesc_t kxCMapStyleSet::ResolveAreaStyle(int32_t style) const {
  kxPrimitiveDesc_t desc{};
  if (style < 0 || style >= kAreaStyleCount) return desc;
  const kxAreaStyle_t& r = m_pAreaStyles[style];
  const int32_t e = kxStyleLevelEntry(r.lastEntry, m_nZoomLevel);
  desc.kind = r.kind[e];
  if (desc.kind == 0) return desc;
  desc.width = r.width[e];
  desc.colour0 = Colour(r.colour0, r.colourMode);
  desc.colour1 = Colour(r.colour1, r.colourMode);
  desc.dashMask = static_cast<uint32_t>(r.dashMask);
  desc.fillPattern = r.fillPattern;
  desc.ownColour = r.colourMode != 0;
  return desc;
}

// Clearing each slot lets this run again from BuildLabelDrawers or the destructor without deleting
// a drawer twice.
void kxCMapStyleSet::FreeLabelDrawers() {
  for (kxCLabelDrawer*& d : m_pLabelDrawers) {
    delete d;
    d = nullptr;
  }
}

// Fills slots 0 to 25, one for each label style. Without resources the drawers are created with
// null fonts and icons and with colour 0.
void kxCMapStyleSet::BuildLabelDrawers() {
  FreeLabelDrawers();
  kxIViewResources* res = m_pResources;
  auto font = [&](int32_t i) { return res != nullptr ? res->GetLabelFont(i) : nullptr; };
  auto icon = [&](int32_t i) { return res != nullptr ? res->GetShieldIcon(i) : nullptr; };
  auto colour = [&](int32_t i) { return Colour(i, 1); };
  auto banded = [&](int32_t style, int32_t large, int32_t medium, int32_t small) {
    m_pLabelDrawers[style] = kxCBandedHaloTextDrawer::Create(
        m_pCanvas, font(large), font(medium), font(small), colour(296), colour(297), 1);
  };
  banded(0, 1, 1, 0);
  for (int32_t s : {1, 2, 3, 4, 10, 11, 12, 13}) banded(s, 2, 1, 0);
  // These styles use fonts one step larger than style 0 in the large and medium bands.
  for (int32_t i = 0; i < 3; ++i) {
    // Styles 5 to 7 take icons 0 to 2 and colours 298 to 300; the next loop continues with icons 3
    // and 4 and colours 301 and 302 for styles 8 and 9.
    m_pLabelDrawers[5 + i] =
        kxCLabelDrawer::Create(1, m_pCanvas, font(0), icon(i), colour(298 + i), 0, 0);
  }
  for (int32_t i = 0; i < 2; ++i) {
    m_pLabelDrawers[8 + i] =
        kxCLabelDrawer::Create(2, m_pCanvas, font(0), icon(3 + i), colour(301 + i), 0, 0);
  }
  for (int32_t s : {14, 15, 16, 18, 19, 20, 24}) {
    m_pLabelDrawers[s] = kxCLabelDrawer::Create(3, m_pCanvas, font(1), nullptr, colour(295), 0, 1);
  }
  m_pLabelDrawers[17] = kxCLabelDrawer::Create(3, m_pCanvas, font(0), nullptr, colour(295), 0, 1);
  for (int32_t i = 0; i < 3; ++i) {
    // The font number falls as the style rises: 21 uses font 2, 22 font 1 and 23 font 0.
    m_pLabelDrawers[21 + i] =
        kxCLabelDrawer::Create(4, m_pCanvas, font(2 - i), nullptr, colour(296), colour(297), 1);
  }
  m_pLabelDrawers[25] =
      kxCLabelDrawer::Create(5, m_pCanvas, font(2), nullptr, colour(296), colour(297), 0);
}

// A style beyond the table falls back to drawer 19, while a negative one gives null. The set keeps
// ownership, so callers must not delete the result.
kxCLabelDrawer* kxCMapStyleSet::GetLabelDrawer(int32_t style) const {
  if (style < 0) return nullptr;
  return m_pLabelDrawers[style < kLabelStyleCount ? style : 19];
}
