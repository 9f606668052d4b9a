// Numbered system texts: strings of the language resource module drawn by
// GDI in the system-text face into a 240 x 60 work surface, whose set pixels
// then take the colour in the target (no partial coverage).
#include <cstring>

#include "ce/module.h"
#include "ce/wingdi.h"
#include "geinternal.h"

namespace camui {
namespace {

// Draws a numbered string in white on black into a private 24-bit GDI bitmap, then stamps its
// nonzero pixels in one solid colour onto a 32-bit target. One shared state holds the device
// context, bitmap and string module, so SysTextInit must succeed before SysTextRender draws. Each
// render builds its own font and clears the bitmap, so no text carries over to the next.
constexpr int32_t kWorkWidth = 240, kWorkHeight = 60, kWorkStride = 720;

struct SysText {
  bool ready = false;
  HDC dc = nullptr;
  HBITMAP section = nullptr;
  HGDIOBJ previous_bitmap = nullptr;
  uint8_t* bits = nullptr;
  BITMAPINFO info{};
  HMODULE module = nullptr;
};

SysText& state() {
  static SysText s;
  return s;
}

// Number -> string identifier in the language resource library; 0: none.
UINT string_of(int32_t number) {
  // 1 gives 50001 and 9 gives 50009, but 12 gives 50011, so the cases below can't be folded into
  // this sum.
  if (number >= 1 && number <= 9) return UINT(50000 + number);
  switch (number) {
    case 10: return 15;
    case 11: return 16;
    case 12: return 50011;
    default: return 0;
  }
}

}  // namespace

int32_t SysTextInit(void* module) {
  SysText& s = state();
  if (s.ready) SysTextShutdown();
  s = SysText{};
  s.dc = CreateCompatibleDC(nullptr);
  if (!s.dc) return 0;
  SetBkMode(s.dc, TRANSPARENT);
  SetBkColor(s.dc, RGB(0, 0, 0));
  BITMAPINFOHEADER& h = s.info.bmiHeader;
  h.biSize = 40;
  h.biWidth = kWorkWidth;
  h.biHeight = -kWorkHeight;  // top row first
  h.biPlanes = 1;
  h.biBitCount = 24;
  h.biCompression = BI_RGB;
  h.biSizeImage = kWorkStride * kWorkHeight;
  h.biXPelsPerMeter = h.biYPelsPerMeter = 1000;
  void* bits = nullptr;
  s.section = CreateDIBSection(s.dc, &s.info, DIB_RGB_COLORS, &bits, nullptr, 0);
  if (!s.section || !bits) {
    DeleteDC(s.dc);
    s = SysText{};
    return 0;
  }
  s.bits = static_cast<uint8_t*>(bits);
  // The displaced bitmap is kept because SysTextShutdown must select it back before it can delete
  // the section.
  s.previous_bitmap = SelectObject(s.dc, s.section);
  s.module = static_cast<HMODULE>(module);
  s.ready = true;
  return 1;
}

// Takes effect at the next render. The module is only borrowed: SysTextShutdown forgets the handle
// without freeing it.
void SysTextSetModule(void* module) { state().module = static_cast<HMODULE>(module); }

void SysTextShutdown() {
  SysText& s = state();
  if (!s.ready) return;
  HGDIOBJ replaced = SelectObject(s.dc, GetStockObject(SYSTEM_FONT));
  if (replaced) DeleteObject(replaced);
  SelectObject(s.dc, s.previous_bitmap);
  DeleteObject(s.section);
  DeleteDC(s.dc);
  s = SysText{};
}

int32_t SysTextRender(uint32_t* pixels, Point size, int32_t number, Rect box, int32_t points,
                      uint32_t colour, int32_t alignment) {
  SysText& s = state();
  if (!s.ready) return 0;
  const UINT id = string_of(number);
  // An unknown number or missing string counts as success with nothing drawn; 0 is kept for no
  // set-up or a GDI failure.
  if (id == 0) return 1;
  WCHAR text[260];
  const int32_t length = LoadStringW(s.module, id, text, 260);
  if (length <= 0) return 1;

  LOGFONTW lf{};
  GetObjectW(GetStockObject(SYSTEM_FONT), sizeof lf, &lf);
  // 13 points at 96 dpi give 13 * 96 / 72 = 17, rounded down.
  lf.lfHeight = LONG(uint32_t(points) * uint32_t(GetDeviceCaps(s.dc, LOGPIXELSY)) / 72u);
  lf.lfWidth = lf.lfEscapement = lf.lfOrientation = 0;
  lf.lfWeight = FW_BOLD;
  lf.lfCharSet = 1;
  lf.lfOutPrecision = lf.lfClipPrecision = lf.lfQuality = lf.lfPitchAndFamily = 0;
  std::memset(lf.lfFaceName, 0, sizeof lf.lfFaceName);
  const char16_t face[] = u"Humnst777 Cn BT";
  std::memcpy(lf.lfFaceName, face, sizeof face);
  HFONT font = CreateFontIndirectW(&lf);
  HGDIOBJ previous = SelectObject(s.dc, font);
  SetTextColor(s.dc, RGB(255, 255, 255));
  // The old font goes back first, since GDI can't delete one that is still selected.
  auto done = [&](int32_t result) {
    SelectObject(s.dc, previous);
    if (font) DeleteObject(font);
    return result;
  };

  SIZE extent{};
  if (!font || !GetTextExtentExPointW(s.dc, text, length, 0, nullptr, nullptr, &extent))
    return done(0);
  std::memset(s.bits, 0, size_t(kWorkStride) * kWorkHeight);
  RECT fill{0, 0, extent.cx, extent.cy};
  ExtTextOutW(s.dc, 0, 0, ETO_OPAQUE, &fill, text, UINT(length), nullptr);

  // Placement inside the box; the area never exceeds the work surface nor
  // leaves the target.
  int32_t top = box.y1, bottom = box.y2, left = box.x1, right = box.x2;
  // Text 17 high in a box from 5 to 35 gives d = 6, so rows 11 to 29. Taller text starts at the
  // box top and is cut at its bottom.
  if (extent.cy <= box.y2 - box.y1) {
    const int32_t d = (box.y2 - box.y1 - extent.cy) / 2;
    top = box.y1 + d;
    bottom = box.y2 - d;
  }
  if (extent.cx < box.x2 - box.x1) {
    // 0 aligns right, 2 centres and any other value aligns left. Text as wide as the box or wider
    // starts at its left edge.
    if (alignment == 0) {
      left = box.x2 - extent.cx;
    } else if (alignment == 2) {
      const int32_t e = (box.x2 - box.x1 - extent.cx) / 2;
      left = box.x1 + e;
      right = box.x2 - e;
    } else {
      right = box.x1 + extent.cx;
    }
  }
  if (right - left > kWorkWidth) right = left + kWorkWidth;
  if (bottom - top > kWorkHeight) bottom = top + kWorkHeight;
  // left and top stay unclamped because they map target to work pixels: with left = -5, target
  // column 0 reads work column 5.
  const int32_t x0 = left < 0 ? 0 : left, y0 = top < 0 ? 0 : top;
  const int32_t x1 = right > size.x ? size.x : right, y1 = bottom > size.y ? size.y : bottom;
  // The caller's alpha is ignored: 0x0000FF00 is written as 0xFF00FF00.
  const uint32_t ink = colour | 0xFF000000u;
  for (int32_t y = y0; y < y1; ++y) {
    const uint8_t* work = s.bits + size_t(y - top) * kWorkStride;
    uint32_t* row = pixels + size_t(y) * size_t(size.x);
    for (int32_t x = x0; x < x1; ++x)
      if (work[size_t(x - left) * 3] != 0) row[x] = ink;
  }
  return done(1);
}

}  // namespace camui
