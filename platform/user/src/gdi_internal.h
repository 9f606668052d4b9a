// GDI objects and DCs inside platform_user: the surfaces drawing lands on
// and the one clipped pixel writer every drawing call goes through.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "ce/framebuffer.h"
#include "ce/wingdi.h"

namespace ce::gdi {

struct Font;  // text.cpp

// A run of a glyph's coverage on one row: len pixels of full colour
// (weight 32), or one pixel mixed with weight 1-31 (of 32). Zero coverage has
// no span, so drawing a glyph touches only its ink.
struct Span {
  int16_t x, y, len;
  uint8_t weight;
};

// Green in the high half and red and blue in the low half of a word: a
// 5-6-5 pixel spread out so one multiply mixes all three channels.
inline uint32_t spread_565(uint32_t p) { return (p | p << 16) & 0x07E0F81Fu; }

// Draws a glyph's spans whose mask lies wholly on the target, its (0, 0) at
// origin: full runs in the solid colour, edge pixels mixed with a 5-bit
// weight (as fine as the 5-6-5 channels themselves).
inline void draw_spans_whole(uint8_t* origin, int32_t stride, const Span* spans, size_t count,
                             uint16_t solid) {
  const uint32_t fore = spread_565(solid);
  for (size_t i = 0; i < count; ++i) {
    // Read into locals: a pixel store may alias the span's 16-bit fields.
    const Span sp = spans[i];
    auto* p = reinterpret_cast<uint16_t*>(origin + intptr_t(sp.y) * stride) + sp.x;
    if (sp.weight == 32) {
      // Glyph runs are mostly one to three pixels.
      switch (sp.len) {
        case 3: p[2] = solid; [[fallthrough]];
        case 2: p[1] = solid; [[fallthrough]];
        case 1: p[0] = solid; break;
        default:
          for (int32_t k = 0; k < sp.len; ++k) p[k] = solid;
      }
    } else {
      const uint32_t back = spread_565(*p);
      const uint32_t mixed = ((fore * sp.weight + back * (32 - sp.weight)) >> 5) & 0x07E0F81Fu;
      *p = uint16_t(mixed | mixed >> 16);
    }
  }
}

enum class Kind { kBrush, kBitmap, kFont, kPen };

struct Object {
  Kind kind;
  bool stock = false;
  uintptr_t handle = 0;  // its handle in the table, once entered
  // Brush and pen.
  COLORREF colour = 0;
  bool null = false;
  // Bitmap: bits_per_pixel 16 (5-6-5), 24 or 32 (blue first); stride in bytes,
  // negative for bottom-up rows (bits then points at the top row).
  int32_t width = 0, height = 0, bpp = 16, stride = 0;
  uint8_t* top_row = nullptr;
  std::vector<uint8_t> storage;
  // Font, and the description it was made from.
  std::shared_ptr<Font> font;
  LOGFONTW logfont{};
};

// A drawing target for one operation: rows of pixels, and the rectangles
// (target coordinates) drawing may touch.
struct Target {
  uint8_t* top_row = nullptr;
  int32_t width = 0, height = 0, bpp = 16, stride = 0;
  int32_t origin_x = 0, origin_y = 0;  // logical (0, 0) in target coordinates
  Region clip;
  std::unique_lock<std::mutex> lock;  // the frame buffer's, for a window DC
  bool screen = false;

  // The clip's storage comes from and goes back to the thread's spares, so
  // opening a target allocates nothing once warm.
  Target();
  ~Target();
  Target(const Target&) = delete;
  Target& operator=(const Target&) = delete;

  uint32_t get(int32_t x, int32_t y) const;  // 0x00RRGGBB
  void put(int32_t x, int32_t y, uint32_t rgb);
  // Fills a rectangle in target coordinates, within the clip.
  void fill(const ScreenRect& r, uint32_t rgb);
  // Mixes the colour over a pixel with coverage 0-255 (inside the clip only).
  void blend(int32_t x, int32_t y, uint32_t rgb, uint32_t coverage);
  // Mixes the colour over the box (already clipped) through an 8-bit mask
  // whose (0, 0) sits at (mask_x, mask_y).
  void blend_mask(const ScreenRect& box, const uint8_t* mask, int32_t mask_stride, int32_t mask_x,
                  int32_t mask_y, uint32_t rgb);
  // The same for a 16-bit target from a mask kept as spans (see Span),
  // offset by (x, y) and cut to the box; whole: the mask lies inside the box.
  void blend_spans(const ScreenRect& box, const struct Span* spans, size_t count, int32_t x,
                   int32_t y, uint32_t rgb, bool whole);
  // Reports the changed area to the frame buffer (window DCs).
  void touched(const ScreenRect& r);
};

// The stock system font (text.cpp).
std::shared_ptr<Object> make_system_font();

// Enters an object in the handle table.
HGDIOBJ register_object(std::shared_ptr<Object> object);

struct Dc;
// Opens the DC's target for drawing (locks the frame buffer for a window
// DC). False for an unknown DC or a memory DC without a bitmap.
bool open_target(HDC dc, Target* t);
bool open_target(Dc* dc, Target* t);
Dc* find_dc(HDC dc);
std::shared_ptr<Object> selected(HDC dc, Kind kind);
COLORREF text_colour(HDC dc);
COLORREF back_colour(HDC dc);
int back_mode(HDC dc);

// The text journal's window of a DC: a window DC's own, a memory DC's bound
// one (ce/gdijournal.h); null for none.
void bind_journal_window(HDC dc, HWND window);
HWND journal_window(const Dc* dc);

// What text drawing reads from a DC, in one look-up of the handle.
struct TextState {
  Dc* dc = nullptr;
  // The selected font object, or null: the DC's own reference keeps it for
  // the call (a DC draws on one thread), so none is counted per call.
  const Object* font = nullptr;
  COLORREF text = 0, back = 0xFFFFFF;
  int mode = OPAQUE;
};
bool text_state(HDC dc, TextState* out);

// On (the default), 16-bit text takes its short paths where a glyph lies
// whole inside a one-rectangle clip; off, the general one (for tests).
void set_text_shortcuts(bool on);

inline uint32_t to_rgb(COLORREF c) {
  return (uint32_t(GetRValue(c)) << 16) | (uint32_t(GetGValue(c)) << 8) | GetBValue(c);
}

}  // namespace ce::gdi
