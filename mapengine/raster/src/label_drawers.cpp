// The label drawers and their factories.
#include "kx/raster/label_drawers.h"

#include <cstring>
#include <new>

#include "kx/raster/view_services.h"

namespace {

// Halves of the icon rounded down (toward minus infinity).
int32_t FloorHalf(int32_t v) { return v >> 1; }

}  // namespace

// Which arguments matter depends on type: ownColour reaches types 3 and 4 alone, and secondColour
// is the halo colour of type 4 but the second colour of type 5. An unlisted type gives the base
// drawer, not null; null means that the allocation failed.
kxCLabelDrawer* kxCLabelDrawer::Create(int32_t type, kxCCanvas* canvas, const kxFont_t* font,
                                       const kxBitmap_t* icon, uint32_t colour,
                                       uint32_t secondColour, uint8_t ownColour) {
  switch (type) {
    case 1: return new (std::nothrow) kxCShieldNumberDrawer(canvas, colour, font, icon);
    case 2: return new (std::nothrow) kxCShieldTextDrawer(canvas, colour, font, icon);
    case 3: return new (std::nothrow) kxCTextDrawer(canvas, colour, font, ownColour);
    case 4:
      return new (std::nothrow) kxCHaloTextDrawer(canvas, colour, font, ownColour, secondColour);
    case 5: return new (std::nothrow) kxCRotatedTextDrawer(canvas, colour, font, secondColour);
    default: return new (std::nothrow) kxCLabelDrawer(canvas);
  }
}

// The text is ignored: a shield is as wide as its icon however long the number on it.
int32_t kxCShieldNumberDrawer::GetWidth(const char*) {
  return m_pIcon != nullptr ? m_pIcon->width : 0;
}
int32_t kxCShieldNumberDrawer::GetHeight() { return m_pIcon != nullptr ? m_pIcon->height : 0; }

// Reads font and icon unchecked, so both Draw methods test them first. The icon goes down before
// the text, which would otherwise be covered. With x = 100, an icon 15 wide starts at 100 - 7 = 93
// and a text 11 wide at 100 - 5 = 95.
void kxCShieldNumberDrawer::DrawCentred(int32_t x, int32_t y, const char* text, kxCCanvas* canvas) {
  const int32_t w = TextWidth(text, m_pFont);
  canvas->DrawBitmap(x - FloorHalf(m_pIcon->width), y - FloorHalf(m_pIcon->height), m_pIcon);
  canvas->DrawText(text, m_pFont, x - w / 2, y - FloorHalf(m_pFont->height), m_nColour, 0);
}

// Draws the first run of digits: "A 25/E40" gives "25". The closing zero is written into the
// caller's buffer, so the text must be writable and stays cut to "A 25" afterwards.
void kxCShieldNumberDrawer::Draw(int32_t x, int32_t y, const kxLabelBox_t&, char* text, uint32_t,
                                 uint8_t, kxCCanvas* canvas) {
  kxCCanvas* target = Target(canvas);
  if (m_pFont == nullptr || m_pIcon == nullptr || text == nullptr || target == nullptr) return;
  char* digits = text;
  while (*digits != 0 && (*digits < '0' || *digits > '9')) ++digits;
  // Without a digit nothing is drawn, not even the icon.
  if (*digits == 0) return;
  char* end = digits;
  while (*end >= '0' && *end <= '9') ++end;
  *end = 0;
  DrawCentred(x, y, digits, target);
}

void kxCShieldTextDrawer::Draw(int32_t x, int32_t y, const kxLabelBox_t&, char* text, uint32_t,
                               uint8_t, kxCCanvas* canvas) {
  kxCCanvas* target = Target(canvas);
  if (m_pFont == nullptr || m_pIcon == nullptr || text == nullptr || *text == 0 ||
      target == nullptr) {
    return;
  }
  // "E40/A10" is cut in place to "E40". A text that begins with a separator is drawn whole, since
  // cutting there would leave it empty.
  if (*text != '/' && *text != '\\') {
    char* cut = std::strpbrk(text, "/\\");
    if (cut != nullptr) *cut = 0;
  }
  DrawCentred(x, y, text, target);
}

int32_t kxCTextDrawer::GetWidth(const char* text) { return TextWidth(text, m_pFont); }
int32_t kxCTextDrawer::GetHeight() { return m_pFont != nullptr ? m_pFont->height : 0; }

void kxCTextDrawer::Draw(int32_t, int32_t y, const kxLabelBox_t& box, char* text,
                         uint32_t callerColour, uint8_t, kxCCanvas* canvas) {
  kxCCanvas* target = Target(canvas);
  if (m_pFont == nullptr || target == nullptr) return;
  // The text starts at the box's left edge, not at the anchor's x, and y is its bottom: the canvas
  // takes the top row, hence the height taken off.
  target->DrawText(text, m_pFont, box.left, y - m_pFont->height,
                   m_bOwnColour != 0 ? m_nColour : callerColour, 0);
}

// Four copies in the halo colour surround the text, which comes last so that it lies on top. For
// x0 = 10, y0 = 20 the halo copies go to (11,20), (11,22), (10,21) and (12,21), the text to
// (11,21).
void kxCHaloTextDrawer::DrawHalo(const kxFont_t* font, int32_t x0, int32_t y0, const char* text,
                                 uint32_t callerColour, kxCCanvas* canvas) {
  canvas->DrawText(text, font, x0 + 1, y0, m_nHaloColour, 0);
  canvas->DrawText(text, font, x0 + 1, y0 + 2, m_nHaloColour, 0);
  canvas->DrawText(text, font, x0, y0 + 1, m_nHaloColour, 0);
  canvas->DrawText(text, font, x0 + 2, y0 + 1, m_nHaloColour, 0);
  canvas->DrawText(text, font, x0 + 1, y0 + 1, m_bOwnColour != 0 ? m_nColour : callerColour, 0);
}

void kxCHaloTextDrawer::Draw(int32_t, int32_t y, const kxLabelBox_t& box, char* text,
                             uint32_t callerColour, uint8_t, kxCCanvas* canvas) {
  kxCCanvas* target = Target(canvas);
  if (m_pFont == nullptr || target == nullptr) return;
  DrawHalo(m_pFont, box.left, y - m_pFont->height, text, callerColour, target);
}

void kxCRotatedTextDrawer::Draw(int32_t x, int32_t y, const kxLabelBox_t& box, char* text, uint32_t,
                                uint8_t, kxCCanvas*) {
  if (m_pCanvas == nullptr) return;
  // A line label's box holds the start and end of its baseline, not a rectangle. The height is
  // passed as top minus bottom, so a rising line is positive: (10,50) to (40,30) gives 30 and 20.
  // The canvas argument is ignored in favour of the drawer's own.
  m_pCanvas->DrawRotatedText(text, m_pFont, x, y, box.right - box.left, box.top - box.bottom,
                             m_nColour, m_nSecondColour);
}

// The band limits are taken from the canvas height once, here. Half and quarter are computed from
// m_nHeight, so that member must stay declared before them. The base class is given the large
// font.
kxCBandedHaloTextDrawer::kxCBandedHaloTextDrawer(kxCCanvas* canvas, const kxFont_t* large,
                                                 const kxFont_t* medium, const kxFont_t* small,
                                                 uint32_t colour, uint32_t haloColour,
                                                 uint8_t ownColour)
    : kxCHaloTextDrawer(canvas, colour, large, ownColour, haloColour),
      m_nHeight(canvas != nullptr ? canvas->GetHeight() : 0),
      m_nHalfHeight(m_nHeight / 2),
      m_nQuarterHeight(m_nHeight / 4),
      m_pLarge(large),
      m_pMedium(medium),
      m_pSmall(small) {}

kxCBandedHaloTextDrawer* kxCBandedHaloTextDrawer::Create(kxCCanvas* canvas, const kxFont_t* large,
                                                         const kxFont_t* medium,
                                                         const kxFont_t* small, uint32_t colour,
                                                         uint32_t haloColour, uint8_t ownColour) {
  return new (std::nothrow)
      kxCBandedHaloTextDrawer(canvas, large, medium, small, colour, haloColour, ownColour);
}

void kxCBandedHaloTextDrawer::Draw(int32_t, int32_t y, const kxLabelBox_t& box, char* text,
                                   uint32_t callerColour, uint8_t perspective, kxCCanvas* canvas) {
  kxCCanvas* target = Target(canvas);
  const kxFont_t* font = m_pLarge;
  if (perspective != 0) {
    // Anchors higher on the screen get smaller type. On a canvas 480 high, y below 120 takes the
    // small font, 120 to 239 the medium and 240 onward the large. A band whose font is null draws
    // nothing.
    font = y < m_nQuarterHeight ? m_pSmall : (y < m_nHalfHeight ? m_pMedium : m_pLarge);
  }
  if (font == nullptr || target == nullptr) return;
  DrawHalo(font, box.left, y - font->height, text, callerColour, target);
}
