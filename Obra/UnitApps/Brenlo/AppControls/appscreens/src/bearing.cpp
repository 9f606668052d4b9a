// The tables come from the angle scaled by 22/7 over pi and truncated: the
// device's own values, which screens and their tests compare against.
#include "appscreens/bearing.h"

#include <array>
#include <cmath>

#include "peg/pegresource.h"
#include "peg/pegscreen.h"
#include "peg/pegthing.h"

namespace {

// Turns compass bearings into screen points and draws bitmaps or text centred on them. The sine
// and cosine tables hold 16.16 fixed-point values and are built once, on first use. PolarPoint
// wraps the bearing, reads both tables and shifts the sum down to pixels; the two drawing
// functions place their image or text around its result. Bearing 0 points up and bearings grow
// clockwise.
struct Tables {
  std::array<int32_t, 362> sine{};
  std::array<int32_t, 362> cosine{};
  Tables() {
    for (int i = 0; i < 362; ++i) {
      const double a = i * (22.0 / 7.0) / 180.0;
      sine[i] = static_cast<int32_t>(65536.0 * std::sin(a));
      cosine[i] = static_cast<int32_t>(65536.0 * std::cos(a));
    }
    sine[0] = 0;
    cosine[0] = 65536;
  }
};
const Tables& T() {
  static const Tables t;
  return t;
}

}  // namespace

int32_t BearingSine(int index) { return index >= 0 && index < 362 ? T().sine[index] : 0; }
int32_t BearingCosine(int index) { return index >= 0 && index < 362 ? T().cosine[index] : 0; }

// Brings any bearing into 0-359, negative ones included: -90 becomes 270.
int BearingIndex(int bearing) { return (bearing % 360 + 360) % 360; }

PegPoint PolarPoint(PegPoint centre, uint16_t radius, int16_t bearing) {
  const int i = BearingIndex(bearing);
  // The shift rounds down: bearing 90 has sine 65535, so radius 60 lands 59 pixels right of the
  // centre.
  const int64_t x =
      (static_cast<int64_t>(centre.x) * 65536 + int64_t{radius} * BearingSine(i)) >> 16;
  const int64_t y =
      (static_cast<int64_t>(centre.y) * 65536 - int64_t{radius} * BearingCosine(i)) >> 16;
  return {static_cast<SHORT>(x), static_cast<SHORT>(y)};
}

void DrawBitmapAtBearing(PegPoint centre, uint16_t radius, int16_t bearing,
                         const PegBitmap* bitmap) {
  PegScreen* screen = PegThing::Screen();
  if (bitmap == nullptr || screen == nullptr) return;
  const PegPoint p = PolarPoint(centre, radius, bearing);
  screen->Bitmap(
      {static_cast<SHORT>(p.x - bitmap->width / 2), static_cast<SHORT>(p.y - bitmap->height / 2)},
      bitmap);
}

void DrawTextAtBearing(PegPoint centre, uint16_t radius, int16_t bearing, const WCHAR* text,
                       PegColour colour, const PegBitmap* reference) {
  PegScreen* screen = PegThing::Screen();
  const PegFont* font = PegGetFont(41);
  if (screen == nullptr || text == nullptr || font == nullptr) return;
  const PegPoint p = PolarPoint(centre, radius, bearing);
  const int w = screen->TextWidth(text, font);
  const int h = screen->TextHeight(font);
  const int W = reference ? reference->width : 0;
  const int H = reference ? reference->height : 0;
  // The reference's halves cancel except for integer rounding, so the text rounds the way that
  // bitmap does.
  screen->DrawText({static_cast<SHORT>(p.x + (W - w) / 2 - W / 2),
                    static_cast<SHORT>(p.y + (H - h) / 2 - H / 2)},
                   text, colour, font);
}
