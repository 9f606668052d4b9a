// Thin anti-aliased lines and patterned lines: weights, phases, clipping.
#include <gtest/gtest.h>

#include "canvas_fixture.h"

using namespace kx_raster_test;

namespace {
// The value a white line of weight w leaves on a black pixel. Half coverage is weight 16, as the
// last check of the phase test uses it.
uint16_t White(int w) { return Blend565(0, 0xFFFF, w); }
}  // namespace

// The line climbs 3 rows over 9 columns, a third of a row per column. At x = 2 its height is 1.33,
// so row 1 takes about two thirds of white (red 20 of 31, 0xA534) and row 2 one third (red 10,
// 0x52AA). At x = 4 it meets row 2 exactly and row 1 stays black. Exchanged ends must give the
// same pixels, rounding included.
TEST(DrawThinLine, WorkedExampleAndExchangedEnds) {
  Surface s(Kind::k565Q, 12, 6), t(Kind::k565Q, 12, 6);
  s.canvas->DrawThinLine(1, 1, 10, 4, 0xFFFF);
  t.canvas->DrawThinLine(10, 4, 1, 1, 0xFFFF);
  EXPECT_EQ(s.At(1, 1), 0xFFFF);
  EXPECT_EQ(s.At(2, 1), 0xA534);
  EXPECT_EQ(s.At(2, 2), 0x52AA);
  EXPECT_EQ(s.At(3, 1), 0x4A69);
  EXPECT_EQ(s.At(3, 2), 0xAD75);
  EXPECT_EQ(s.At(4, 1), 0);
  EXPECT_EQ(s.At(4, 2), 0xFFFF);
  EXPECT_EQ(s.At(10, 3), 0);
  EXPECT_EQ(s.At(10, 4), 0xFFFF);
  EXPECT_EQ(s.px, t.px);

  // Bold raises the partial weights and leaves full ones alone: at x = 2 red goes from 20 to 27 in
  // row 1 and from 10 to 17 in row 2.
  Surface b(Kind::k565Q, 12, 6);
  b.canvas->DrawThinLineBold(1, 1, 10, 4, 0xFFFF);
  EXPECT_EQ(b.At(2, 1), 0xDEFB);
  EXPECT_EQ(b.At(2, 2), 0x8C71);
  EXPECT_EQ(b.At(1, 1), 0xFFFF);

  // Even at opacity 255 this class stops short of the full colour: white over black gives red 30
  // of 31 and green 61 of 63, which is 0xF7BE.
  Surface o(Kind::k565S, 12, 6);
  o.canvas->SetOpacity(255);
  o.canvas->DrawThinLine(1, 1, 10, 4, 0xFFFF);
  EXPECT_EQ(o.At(1, 1), 0xF7BE);
  EXPECT_EQ(o.At(2, 1), 0x9CF3);
  EXPECT_EQ(o.At(2, 2), 0x4A69);
  Surface h(Kind::k565S, 12, 6);
  h.canvas->SetOpacity(255);
  // A horizontal line must end in the same 0xF7BE as the full-weight pixels of the sloped one.
  h.canvas->DrawThinLine(9, 3, 2, 3, 0xFFFF);
  for (int x = 2; x <= 9; ++x) EXPECT_EQ(h.At(x, 3), 0xF7BE);
}

TEST(DrawThinLine, StraightAndDiagonalRuns) {
  Surface s(Kind::k565Q, 12, 12);
  s.canvas->DrawThinLine(10, 5, 3, 5, 0xFFFF);
  EXPECT_EQ(s.Changed(),
            "3,5=65535 4,5=65535 5,5=65535 6,5=65535 7,5=65535 8,5=65535 9,5=65535 10,5=65535 ");
  Surface p(Kind::k565Q, 12, 12);
  p.canvas->DrawThinLine(4, 4, 4, 4, 0xFFFF);
  EXPECT_EQ(p.Changed(), "4,4=65535 ");
  Surface d(Kind::k565Q, 12, 12);
  // An exact 45 degree line puts one full pixel in each row, with no partial neighbours. Here x +
  // y stays 11, and the expected text is built by ascending y because Changed() lists the pixels
  // row by row.
  d.canvas->DrawThinLine(2, 9, 8, 3, 0xFFFF);
  std::string expected;
  for (int y = 3; y <= 9; ++y)
    expected += std::to_string(11 - y) + "," + std::to_string(y) + "=65535 ";
  EXPECT_EQ(d.Changed(), expected);
}

// An end outside the coordinate range is drawn as a scaled-down one: (40000, 400) divided by 4 is
// (10000, 100), while the start stays at (1, 2).
TEST(DrawThinLine, RangeGuardAndEmptyClip) {
  Surface a(Kind::k565Q, 40, 40), b(Kind::k565Q, 40, 40);
  a.canvas->DrawThinLine(1, 2, 40000, 400, 0xFFFF);
  b.canvas->DrawThinLine(1, 2, 10000, 100, 0xFFFF);
  EXPECT_EQ(a.px, b.px);
  Surface e(Kind::k565Q, 10, 10);
  // SetClip takes the x range, then the y range, each with an exclusive end, so 5 to 5 leaves no
  // column. Both the sloped and the horizontal path have to cope with that.
  e.canvas->SetClip(5, 5, 0, 10);
  e.canvas->DrawThinLine(0, 0, 9, 7, 0xFFFF);
  e.canvas->DrawThinLine(0, 3, 9, 3, 0xFFFF);
  EXPECT_EQ(e.Changed(), "");
}

TEST(DrawThinLineGradient, RowColoursAndNothingOnTranslucent) {
  // Row y holds red 31 * y / 9 rounded down and green 7 * y; row 4 has red 13 and green 28, which
  // is 0x6B8D.
  const uint16_t expected[] = {0x0000, 0x18E3, 0x31C6, 0x52AA, 0x6B8D,
                               0x8C71, 0xA554, 0xC638, 0xDF1B, 0xFFFF};
  // The background is not black, so the black of row 0 counts as drawn and row 10 proves that the
  // line stops at its end.
  Surface s(Kind::k565Q, 10, 12, 0x0821);
  s.canvas->DrawThinLineGradient(5, 0, 5, 9, 0x0000, 0xFFFF, 1, 0, 9);
  for (int y = 0; y < 10; ++y) EXPECT_EQ(s.At(5, y), expected[y]) << y;
  EXPECT_EQ(s.At(5, 10), 0x0821);
  Surface p(Kind::k565Q, 10, 12);
  // A single point draws nothing here, while DrawThinLine sets one pixel for it.
  p.canvas->DrawThinLineGradient(5, 5, 5, 5, 0xFFFF, 0xFFFF, 1, 0, 9);
  EXPECT_EQ(p.Changed(), "");
  Surface b(Kind::k565S, 10, 12);
  b.canvas->DrawThinLineGradient(5, 0, 5, 9, 0x0000, 0xFFFF, 1, 0, 9);
  EXPECT_EQ(b.Changed(), "");
  // A horizontal gradient line below the clip draws nothing (no division by a zero slope).
  Surface h(Kind::k565Q, 10, 12);
  h.canvas->SetClip(0, 10, 0, 5);
  h.canvas->DrawThinLineGradient(1, 7, 8, 7, 0xFFFF, 0xFFFF, 1, 0, 9);
  EXPECT_EQ(h.Changed(), "");
  h.canvas->DrawThinLineGradient(1, 3, 8, 3, 0xFFFF, 0xFFFF, 1, 0, 9);
  EXPECT_EQ(h.Changed(),
            "1,3=65535 2,3=65535 3,3=65535 4,3=65535 5,3=65535 6,3=65535 7,3=65535 8,3=65535 ");
}

TEST(DrawPatternLine, PhaseAndStraightLines) {
  {
    Surface s(Kind::k565Q, 8, 8);
    auto& c = static_cast<kxCCanvas565Q&>(*s.canvas);
    c.m_nDashPhase = 0x38000;  // 3.5 px: bits 3 and 4 share the pixel
    // With all bits set the two halves add up to a full pixel. A point has no length, so the phase
    // must not move.
    c.DrawPatternLine(2, 2, 2, 2, 0xFFFF, 0xFFFFFFFF);
    EXPECT_EQ(s.At(2, 2), 0xFFFF);
    EXPECT_EQ(c.m_nDashPhase, 0x38000);
  }
  {
    Surface s(Kind::k565Q, 14, 8);
    auto& c = static_cast<kxCCanvas565Q&>(*s.canvas);
    // Bits 0 to 3 are set and bit 0 belongs to the first end, so x = 10 down to 7 is lit and 6 and
    // 5 stay dark. The phase grows by the length, 5 px or 0x50000 in 16.16, not by the 6 pixels
    // visited.
    c.DrawPatternLine(10, 4, 5, 4, 0xFFFF, 0x0000000F);
    EXPECT_EQ(s.Changed(), "7,4=65535 8,4=65535 9,4=65535 10,4=65535 ");
    EXPECT_EQ(c.m_nDashPhase, 0x50000);
    c.DrawPatternLine(3, 1, 3, 6, 0xFFFF, 0);  // pattern 0: nothing, phase moves on
    EXPECT_EQ(c.m_nDashPhase, 0xA0000);
  }
  {
    // Clipped at the start: each drawn pixel keeps its unclipped phase.
    Surface full(Kind::k565Q, 20, 4), cut(Kind::k565Q, 20, 4);
    full.canvas->DrawPatternLine(0, 1, 19, 1, 0xFFFF, 0x00F0F0F3);
    cut.canvas->SetClip(5, 20, 0, 4);
    cut.canvas->DrawPatternLine(0, 1, 19, 1, 0xFFFF, 0x00F0F0F3);
    for (int x = 5; x < 20; ++x) EXPECT_EQ(cut.At(x, 1), full.At(x, 1)) << x;
    // Bit 0 of the pattern is set, so the unclipped line does light x = 0; the clip alone keeps it
    // black here.
    EXPECT_EQ(cut.At(0, 1), 0);
  }
}

TEST(DrawPatternLine, SlopedLines) {
  {
    Surface s(Kind::k565Q, 10, 10);
    s.canvas->DrawPatternLine(2, 2, 8, 8, 0xFFFF, 0xFFFFFFFF);
    std::string expected;
    for (int i = 2; i <= 8; ++i)
      expected += std::to_string(i) + "," + std::to_string(i) + "=65535 ";
    EXPECT_EQ(s.Changed(), expected);
  }
  {
    Surface s(Kind::k565Q, 24, 14);
    auto& c = static_cast<kxCCanvas565Q&>(*s.canvas);
    c.m_nDashPhase = 0x10000;
    c.DrawPatternLine(2, 3, 20, 11, 0xFFFF, 0xFFFFFFFF);
    // The length is sqrt(18 * 18 + 8 * 8) = 19.70 px, or 1290909 in 16.16. Each of the 18 steps
    // adds 1290909 / 18 = 71717, in total 1290906 = 0x13B29A, and the starting 0x10000 comes on
    // top. The rounding per step is part of the expected value.
    EXPECT_EQ(c.m_nDashPhase, 0x14B29A);
    EXPECT_EQ(s.At(2, 3), 0xFFFF);
    EXPECT_EQ(s.At(20, 11), 0xFFFF);
  }
  {
    // Reversed walk: the pattern still starts at the first end point.
    Surface s(Kind::k565Q, 24, 14), t(Kind::k565Q, 24, 14);
    // Eight set bits light only the first 8 px of a line almost 20 px long, so the lit part tells
    // which end the pattern started from.
    s.canvas->DrawPatternLine(2, 3, 20, 11, 0xFFFF, 0x000000FF);
    t.canvas->DrawPatternLine(20, 11, 2, 3, 0xFFFF, 0x000000FF);
    EXPECT_NE(s.At(3, 3), 0);
    EXPECT_EQ(s.At(19, 11) | s.At(19, 10), 0);
    EXPECT_NE(t.At(19, 11) | t.At(19, 10), 0);
    EXPECT_EQ(t.At(3, 3) | t.At(3, 4), 0);
  }
  {
    Surface s(Kind::k565S, 24, 14);
    s.canvas->SetOpacity(0);
    auto& c = static_cast<kxCCanvas565S&>(*s.canvas);
    c.DrawPatternLine(2, 3, 20, 11, 0xFFFF, 0xFFFFFFFF);
    EXPECT_EQ(s.Changed(), "");
    // An invisible line still moves the phase on, so the dashes of later segments keep their
    // place. The mask wraps the phase at 32 px, the length of the pattern.
    EXPECT_EQ(c.m_nDashPhase, (18 * (1290909 / 18)) & 0x1FFFFF);
  }
}

TEST(DrawPatternLine, LongestGuardedLineKeepsItsPhase) {
  // +-16384 on both axes: dx^2 + dy^2 = 2^31 and a 16.16 length past 2^31;
  // 64-bit lengths give the exact phase. Bit 31 interpolates into bit 0.
  Surface s(Kind::k565Q, 32, 32);
  auto& c = static_cast<kxCCanvas565Q&>(*s.canvas);
  c.DrawPatternLine(-16384, -16384, 16384, 16384, 0xFFFF, 0x80000001u);
  const int64_t L = 3037000499LL;  // floor(sqrt(2^31) * 65536)
  // L / 32768 is 92681 per step. After 32768 steps the sum modulo 2^21 is 0x48000, a phase of 4.5
  // px.
  EXPECT_EQ(c.m_nDashPhase, static_cast<int32_t>((32768 * (L / 32768)) & 0x1FFFFF));
  // The diagonal through the canvas is drawn where the phase is near bit 31/0.
  int drawn = 0;
  // Each diagonal step advances the phase by 1.41 px, so 32 pixels span about 45 px, more than one
  // period. Some pixels must therefore meet bit 31 or 0, and most of the others fall on clear
  // bits.
  for (int i = 0; i < 32; ++i) drawn += s.At(i, i) != 0;
  EXPECT_GT(drawn, 0);
  EXPECT_LT(drawn, 32);
  Surface one(Kind::k565Q, 4, 4);
  auto& d = static_cast<kxCCanvas565Q&>(*one.canvas);
  d.m_nDashPhase = 31 * 65536 + 32768;  // half in bit 31, half in bit 0 of the next period
  d.DrawPatternLine(1, 1, 1, 1, 0xFFFF, 0x00000001u);
  EXPECT_EQ(one.At(1, 1), White(16));
}

TEST(DrawPatternLine, ClippedSlopedLineMatchesUnclippedInside) {
  Surface full(Kind::k565Q, 60, 60), cut(Kind::k565Q, 60, 60);
  // The line enters from the left of the surface and leaves on the right, so the unclipped
  // reference is itself cut by the surface edges.
  full.canvas->DrawPatternLine(-20, 5, 70, 50, 0xFFFF, 0xFFFFFFFF);
  cut.canvas->SetClip(10, 50, 10, 50);
  cut.canvas->DrawPatternLine(-20, 5, 70, 50, 0xFFFF, 0xFFFFFFFF);
  int inside = 0;
  for (int y = 0; y < 60; ++y)
    for (int x = 0; x < 60; ++x) {
      const bool in = x >= 10 && x < 50 && y >= 10 && y < 50;
      if (!in) {
        ASSERT_EQ(cut.At(x, y), 0) << x << "," << y;
      } else if (x > 11 && x < 48 && y > 11 && y < 48) {
        EXPECT_EQ(cut.At(x, y), full.At(x, y)) << x << "," << y;
        inside += full.At(x, y) != 0;
      }
    }
  // The compared columns 12 to 47 are 36, and the solid line lights at least one pixel in each, so
  // the comparison cannot pass on black alone.
  EXPECT_GT(inside, 30);
}

TEST(DrawPatternLine, EmptyClipRectangleDrawsNothing) {
  // A zero-height clip rectangle that a sloped line crosses: the entry and
  // exit steps would otherwise meet at the empty row.
  for (Kind k : {Kind::k565Q, Kind::k565S, Kind::k555}) {
    SCOPED_TRACE(KindName(k));
    Surface s(k, 40, 30);
    s.canvas->SetClip(0, 40, 10, 10);
    s.canvas->DrawPatternLine(0, 0, 30, 20, 0xFFFF, 0xFFFFFFFF);
    // The second clip has no width instead of no height. The surface is shared, so the one check
    // at the end covers all three calls.
    s.canvas->SetClip(12, 12, 0, 30);
    s.canvas->DrawPatternLine(0, 0, 30, 20, 0xFFFF, 0xFFFFFFFF);
    s.canvas->DrawThinLine(0, 0, 30, 20, 0xFFFF);
    EXPECT_EQ(s.Changed(), "");
  }
}
