// Colour gradients between two RGB565 colours, each painted once into an
// off-screen kit bitmap and handed out again whenever the same gradient
// (kind, size, colours, blend) is asked for; the bitmaps live until Clear.
// Kinds: 0 horizontal, 1 vertical, 2 diagonal down, 3 diagonal up, 4 solid.
// UI thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "peg/pegrecords.h"
#include "peg/pegthing.h"

// A fixed-point (8.8) walk from one colour to another in N steps, per
// RGB565 channel.
class GradientStepper {
 public:
  void Start(int steps, uint16_t from, uint16_t to);
  void Next();
  uint16_t Colour() const;

 private:
  struct Channel {
    int start = 0, end = 0, step = 0, current = 0;
  };
  Channel m_c[3];
  int m_left = 0;
};

// Diagonal gradients painted straight into `rect` of `object`, without the
// cache: a one-row strip from A to B drawn once per row, from the top row
// down shifted left by 1 and 2 pixels on alternate rows (falling), or from
// the bottom row up shifted left by 1 pixel a row (rising).
void PaintFalling(GradientStepper& stepper, PegThing* object, const PegRect& rect, uint16_t a,
                  uint16_t b);
void PaintRising(GradientStepper& stepper, PegThing* object, const PegRect& rect, uint16_t a,
                 uint16_t b);

// Mixes X into C by t of 128 (0 keeps C, 128 gives X).
uint16_t BlendColour(uint16_t x, uint16_t c, int t);

class CGradientCache {
 public:
  CGradientCache() = default;
  ~CGradientCache() { Clear(); }
  CGradientCache(const CGradientCache&) = delete;
  CGradientCache& operator=(const CGradientCache&) = delete;

  // The bitmap of that gradient (null for an unknown kind, which is still
  // remembered). `owner` gives the kit screen that paints it.
  const PegBitmap* Get(PegThing* owner, int kind, int width, int height, uint16_t a, uint16_t b,
                       uint16_t blend, int amount);
  void Clear();
  size_t Entries() const { return m_entries.size(); }
  // Gradients painted so far.
  int Painted() const { return m_painted; }

 private:
  struct Entry {
    PegBitmap* bitmap;
    int kind, width, height;
    uint16_t a, b, blend;
    int amount;
  };
  PegBitmap* Paint(PegThing* owner, int kind, int width, int height, uint16_t a, uint16_t b);
  std::vector<Entry> m_entries;  // newest last; searched from the end
  PegScreen* m_screen = nullptr;
  int m_painted = 0;
};
