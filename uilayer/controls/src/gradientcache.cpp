// Gradient bitmaps.
#include "ui/gradientcache.h"

#include <algorithm>
#include <cstdlib>

#include "peg/pegscreen.h"

namespace {

// Colours are packed 5-6-5: red in the top five bits, green in the middle six, blue in the low
// five.
int Red(uint16_t c) { return (c >> 11) & 0x1F; }
int Green(uint16_t c) { return (c >> 5) & 0x3F; }
int Blue(uint16_t c) { return c & 0x1F; }

}  // namespace

void GradientStepper::Start(int steps, uint16_t from, uint16_t to) {
  const int a[3] = {Red(from), Green(from), Blue(from)};
  const int b[3] = {Red(to), Green(to), Blue(to)};
  // A walk of no steps stays on the first colour instead of dividing by 0.
  const int n = std::max(1, steps);
  for (int i = 0; i < 3; ++i) {
    Channel& c = m_c[i];
    c.start = a[i] * 256;  // 8.8 fixed point
    c.end = b[i] * 256;
    // The division drops the remainder, so the steps alone can miss the end. From 0 to 31 in 10
    // steps, c.step is 7936 / 10 = 793, and ten steps reach 7930, which still shows as 30. The
    // sign is put on afterwards.
    c.step = std::abs(c.end - c.start) / n;
    if (c.end < c.start) c.step = -c.step;
    c.current = c.start;
  }
  m_left = std::max(0, steps);
}

// The first calls, as many as Start was given steps, add the step. Calls after that set the exact
// end colour, which removes the rounding loss.
void GradientStepper::Next() {
  if (m_left > 0) {
    for (Channel& c : m_c) c.current += c.step;
    --m_left;
    return;
  }
  for (Channel& c : m_c) c.current = c.end;
}

// Shifting by 8 drops the fraction before the channels are packed again.
uint16_t GradientStepper::Colour() const {
  return static_cast<uint16_t>(((m_c[0].current >> 8) << 11) |
                               (((m_c[1].current >> 8) << 5) & 0x7E0) |
                               ((m_c[2].current >> 8) & 0x1F));
}

namespace {

// The colours are walked once, into a strip one pixel high, which is then copied to each row a
// little further left. That shift makes the bands slant. Falling starts at the top row, rising at
// the bottom one.
void PaintDiagonal(GradientStepper& st, PegThing* object, const PegRect& r, uint16_t a, uint16_t b,
                   bool falling) {
  PegScreen* s = PegThing::Screen();
  if (!s || !object || r.IsEmpty()) return;
  // The rising strip needs the width plus one pixel for each further row: a box of 10 by 4 gives 9
  // + 3 + 1 = 13, so the last row, shifted by 3, still reaches the right edge.
  const int length = (r.right - r.left) + (r.bottom - r.top) + (falling ? 2 : 1);
  PegBitmap* strip = s->CreateBitmap(length, 1);
  if (!strip) return;
  s->OpenCanvas(strip, {0, 0});
  s->BeginDraw(nullptr, {0, 0, static_cast<SHORT>(length - 1), 0});
  st.Start(length, a, b);
  for (int i = 0; i < length; ++i, st.Next()) s->PutPixel(i, 0, st.Colour());
  s->EndDraw();
  s->CloseCanvas();
  // Drawing is limited to the box, because the shifted strip begins left of it after the first
  // row.
  s->BeginDraw(object, r);
  int x = r.left;
  for (int row = 0; row <= r.bottom - r.top; ++row) {
    const int y = falling ? r.top + row : r.bottom - row;
    s->Bitmap({static_cast<SHORT>(x), static_cast<SHORT>(y)}, strip);
    x -= falling ? (row % 2 ? 2 : 1) : 1;
  }
  s->EndDraw();
  s->DestroyBitmap(strip);
}

}  // namespace

void PaintFalling(GradientStepper& stepper, PegThing* object, const PegRect& rect, uint16_t a,
                  uint16_t b) {
  PaintDiagonal(stepper, object, rect, a, b, true);
}

void PaintRising(GradientStepper& stepper, PegThing* object, const PegRect& rect, uint16_t a,
                 uint16_t b) {
  PaintDiagonal(stepper, object, rect, a, b, false);
}

// t is the weight of x in 128ths and should lie in 0 to 128: 0 gives c and 128 gives x. With t =
// 64, a red of 0 in c and 0xF8 in x mix to 124, which is cut to 120 and packed as 15.
uint16_t BlendColour(uint16_t x, uint16_t c, int t) {
  auto mix = [t](int cv, int xv) { return (((128 - t) * cv + t * xv) >> 7) & 0xFF; };
  const int r = mix((c >> 8) & 0xF8, (x >> 8) & 0xF8);
  const int g = mix((c >> 3) & 0xFC, (x >> 3) & 0xFC);
  const int b = mix((c << 3) & 0xF8, (x << 3) & 0xF8);
  return static_cast<uint16_t>(((r & 0xF8) << 8) | ((g & 0xFC) << 3) | (b >> 3));
}

// The search runs from the newest entry back. The key holds the colours as passed in, before
// blending, so a hit costs no blend. The bitmap stays the cache's property and the caller must not
// destroy it.
const PegBitmap* CGradientCache::Get(PegThing* owner, int kind, int width, int height, uint16_t a,
                                     uint16_t b, uint16_t blend, int amount) {
  for (auto it = m_entries.rbegin(); it != m_entries.rend(); ++it)
    if (it->kind == kind && it->width == width && it->height == height && it->a == a &&
        it->b == b && it->blend == blend && it->amount == amount)
      return it->bitmap;
  uint16_t ca = a, cb = b;
  if (amount > 0) {
    ca = BlendColour(blend, a, amount);
    cb = BlendColour(blend, b, amount);
  }
  PegBitmap* bitmap = Paint(owner, kind, width, height, ca, cb);
  m_entries.push_back({bitmap, kind, width, height, a, b, blend, amount});
  return bitmap;
}

PegBitmap* CGradientCache::Paint(PegThing* owner, int kind, int w, int h, uint16_t a, uint16_t b) {
  PegScreen* s = owner ? PegThing::Screen() : nullptr;
  if (!s || kind < 0 || kind > 4 || w <= 0 || h <= 0) return nullptr;
  PegBitmap* bitmap = s->CreateBitmap(w, h);
  if (!bitmap) return nullptr;
  // Kept for Clear, which needs the screen that made the bitmaps to destroy them.
  m_screen = s;
  ++m_painted;
  s->OpenCanvas(bitmap, {0, 0});
  s->BeginDraw(nullptr, {0, 0, static_cast<SHORT>(w - 1), static_cast<SHORT>(h - 1)});
  PegBrush line;
  line.width = 1;
  GradientStepper st;
  std::vector<uint16_t> table;
  // The slanted kinds meet the same colour at many pixels, so the walk is stored once and looked
  // up by position.
  auto fillTable = [&](int n) {
    st.Start(n, a, b);
    table.resize(static_cast<size_t>(std::max(0, n)));
    for (uint16_t& t : table) {
      t = st.Colour();
      st.Next();
    }
  };
  switch (kind) {
    case 1:
      st.Start(h, a, b);
      for (int y = 0; y < h; ++y, st.Next()) {
        line.line = st.Colour();
        s->Line(0, y, w - 1, y, line);
      }
      break;
    case 0:
      // Width 2 or less: one step, so the last column is still B.
      st.Start(std::max(1, w - 2), a, b);
      // With w = 10 there are 8 steps: columns 1 to 8 each take one, and the ninth Next, for
      // column 9, sets exactly b.
      for (int x = 0; x < w; ++x, st.Next()) {
        line.line = st.Colour();
        s->Line(x, 0, x, h - 1, line);
      }
      break;
    case 2: {
      // Odd rows are shifted left by a tenth of the width, which gives the slant a ragged edge.
      // With w = 100 and h = 20, k is 110 and the table holds 129 colours; the highest index is
      // 109 + 19 = 128. At x = 0 an even row starts with i = 0 and an odd one with i = 10.
      const int k = w + w / 10;
      fillTable(k + h - 1);
      for (int j = 0; j < h; ++j)
        for (int i = 0; i < k; ++i) {
          const int x = (j & 1) ? i - w / 10 : i;
          if (x >= 0 && x < w) s->PutPixel(x, j, table[static_cast<size_t>(i + j)]);
        }
      break;
    }
    case 3:
      // The index grows to the right and upwards, so a stands in the bottom left corner and the
      // walk ends in the top right one, at index w + h - 2.
      fillTable(w + h - 1);
      for (int i = 0; i < w; ++i)
        for (int k = 0; k < h; ++k) s->PutPixel(i, h - 1 - k, table[static_cast<size_t>(i + k)]);
      break;
    // Only kind 4 gets here, since the test at the top refuses other values: a plain area in the
    // first colour.
    default: {
      PegBrush fill;
      fill.filled = true;
      fill.fill = a;
      fill.width = 0;
      s->Rectangle({0, 0, static_cast<SHORT>(w - 1), static_cast<SHORT>(h - 1)}, fill);
      break;
    }
  }
  s->EndDraw();
  s->CloseCanvas();
  return bitmap;
}

// Bitmaps handed out by Get are dead after this. An entry may hold null when its painting failed,
// hence the test.
void CGradientCache::Clear() {
  for (Entry& e : m_entries)
    if (e.bitmap && m_screen) m_screen->DestroyBitmap(e.bitmap);
  m_entries.clear();
}
