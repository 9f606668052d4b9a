// The driver's bitmaps, drawn here as plain art: the strip's background,
// the battery gauge, the signal bars with and without a fix, the PC
// symbol, and the connection screen's plug and panel. Every bitmap but the
// background has magenta in its top-left pixel, the colour drawn through.
#include <map>
#include <mutex>

#include "toolbar_internal.h"

namespace quickbar {
namespace {

// Packs 8-bit channels into 5-6-5 by dropping their low bits, so (255, 0, 255) gives 0xF81F.
// Channels must stay within 0 to 255, or they spill into their neighbour's bits.
constexpr uint16_t C(uint32_t r, uint32_t g, uint32_t b) {
  return static_cast<uint16_t>(((r >> 3) << 11) | ((g >> 2) << 5) | (b >> 3));
}
constexpr uint16_t kKey = C(255, 0, 255);

// Pixels are stored row by row from the top, w to a row. Make must come first: until then the size
// is 0 by 0 and Box clips everything away.
struct Art {
  int32_t w = 0, h = 0;
  std::vector<uint16_t> px;
  void Make(int32_t width, int32_t height, uint16_t fill) {
    w = width;
    h = height;
    px.assign(size_t(w) * h, fill);
  }
  // The right and bottom edges are exclusive, and parts outside the bitmap are skipped.
  void Box(int32_t l, int32_t t, int32_t r, int32_t b, uint16_t c) {
    for (int32_t y = t; y < b; ++y)
      for (int32_t x = l; x < r; ++x)
        if (x >= 0 && y >= 0 && x < w && y < h) px[size_t(y) * w + x] = c;
  }
  void Frame(int32_t l, int32_t t, int32_t r, int32_t b, uint16_t c) {
    Box(l, t, r, t + 1, c);
    Box(l, b - 1, r, b, c);
    Box(l, t, l + 1, b, c);
    Box(r - 1, t, r, b, c);
  }
};

Art Background() {
  Art a;
  a.Make(320, kToolbarHeight, 0);
  // Each row is a little lighter, from (176, 196, 220) to (242, 240, 242) at row 22. Red would
  // pass 255 at row 27, which limits how tall the strip can get with these steps.
  for (int32_t y = 0; y < a.h; ++y) a.Box(0, y, a.w, y + 1, C(176 + 3 * y, 196 + 2 * y, 220 + y));
  a.Box(0, a.h - 1, a.w, a.h, C(90, 110, 140));
  return a;
}

Art Battery(int32_t level) {  // 0 empty .. 4 full
  Art a;
  a.Make(29, 15, kKey);
  a.Box(1, 1, 26, 14, C(255, 255, 255));
  a.Frame(1, 1, 26, 14, C(20, 20, 20));
  a.Box(26, 4, 28, 11, C(20, 20, 20));
  // Level 1 shows a single red cell and higher levels green ones; level 0 draws no cell.
  const uint16_t fill = level <= 1 ? C(220, 40, 30) : C(40, 170, 60);
  for (int32_t i = 0; i < level; ++i) a.Box(3 + 6 * i, 3, 8 + 6 * i, 12, fill);
  return a;
}

// Bars stand on a common base and grow by 3 pixels, from 3 to 15 high. Level runs from 0, all bars
// pale, to 5, all lit.
Art Signal(int32_t level, bool fix) {
  Art a;
  a.Make(29, 19, kKey);
  const uint16_t on = fix ? C(30, 150, 40) : C(70, 70, 70);
  const uint16_t off = C(200, 200, 200);
  for (int32_t i = 0; i < 5; ++i) {
    const int32_t h = 3 + 3 * i;
    a.Box(1 + 5 * i, 18 - h, 5 + 5 * i, 18, i < level ? on : off);
  }
  // The red mark sits right of the last bar, which ends at column 24.
  if (!fix) a.Box(26, 2, 28, 12, C(200, 40, 30));
  return a;
}

Art PcSymbol() {
  Art a;
  a.Make(16, 16, kKey);
  a.Box(1, 2, 15, 11, C(30, 30, 30));
  a.Box(2, 3, 14, 10, C(80, 160, 230));
  a.Box(6, 11, 10, 13, C(30, 30, 30));
  a.Box(3, 13, 13, 15, C(30, 30, 30));
  return a;
}

Art Plug() {
  Art a;
  a.Make(76, 76, kKey);
  for (int32_t y = 0; y < 76; ++y)
    for (int32_t x = 0; x < 76; ++x) {
      const int32_t dx = x - 38, dy = y - 38;
      // The corner's squared distance from the centre is 2888, well over 1296, so it keeps the key
      // colour.
      if (x + y > 0 && dx * dx + dy * dy <= 36 * 36) a.px[size_t(y) * 76 + x] = C(60, 90, 160);
    }
  a.Box(30, 16, 46, 44, C(240, 240, 240));
  a.Box(32, 8, 35, 16, C(240, 240, 240));
  a.Box(41, 8, 44, 16, C(240, 240, 240));
  a.Box(36, 44, 40, 64, C(240, 240, 240));
  return a;
}

Art Panel() {
  Art a;
  a.Make(222, 240, kKey);
  a.Box(2, 2, 220, 238, C(236, 240, 244));
  a.Frame(2, 2, 220, 238, C(60, 80, 110));
  a.Box(3, 3, 219, 14, C(60, 90, 160));
  return a;
}

// Built on first use and never freed or changed afterwards, so pixel pointers handed out stay
// valid for the life of the library.
std::map<uint32_t, Art>& Table() {
  static auto* table = [] {
    auto* t = new std::map<uint32_t, Art>;
    (*t)[105] = Background();
    for (int32_t i = 0; i < 5; ++i) (*t)[108 + i] = Battery(i);
    // The id is the base plus the level: level 3 is 125 with a fix and 145 without.
    for (int32_t i = 0; i < 6; ++i) {
      (*t)[122 + i] = Signal(i, true);
      (*t)[142 + i] = Signal(i, false);
    }
    (*t)[155] = PcSymbol();
    (*t)[156] = Plug();
    (*t)[157] = Panel();
    return t;
  }();
  return *table;
}

}  // namespace

// The pixels remain the table's property and must not be freed. For an unknown id the outputs are
// left untouched.
bool ArtBitmap(uint32_t id, int32_t* width, int32_t* height, const uint16_t** pixels) {
  static std::once_flag once;
  // Calls may come from several threads; the first builds the table while others wait, and from
  // then on it is only read.
  std::call_once(once, [] { Table(); });
  auto it = Table().find(id);
  if (it == Table().end()) return false;
  *width = it->second.w;
  *height = it->second.h;
  *pixels = it->second.px.data();
  return true;
}

}  // namespace quickbar
