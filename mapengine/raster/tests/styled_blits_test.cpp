// Tick, double, zigzag, dashed and dotted lines; bitmap blits.
#include <gtest/gtest.h>

#include <set>

#include "canvas_fixture.h"

using namespace kx_raster_test;

namespace {

// A recording canvas: the styled lines call the canvas's own operations
// through the interface, so a subclass sees every piece they draw.
class Recorder : public kxCCanvasT<kxRgb565, false> {
 public:
  // The base is given 4 by 4 pixels, exactly the 16 that pixels_ holds. Segments in the tests run
  // far past that area, which does not affect the list, since pieces are recorded with the
  // coordinates they were called with.
  Recorder() : kxCCanvasT(pixels_, 4, 4) {}
  void DrawThinLine(int32_t x0, int32_t y0, int32_t x1, int32_t y1, uint32_t) override {
    calls.push_back("thin " + P(x0, y0) + " " + P(x1, y1));
  }
  void DrawLine(int32_t x0, int32_t y0, int32_t x1, int32_t y1, int32_t w, uint32_t) override {
    calls.push_back("line " + P(x0, y0) + " " + P(x1, y1) + " w" + std::to_string(w));
  }
  // Ends and width are recorded as passed, in 1/256 pixel: x = 2048 is pixel 8 and w1024 is 4
  // pixels wide.
  void DrawLineFixed(int32_t x0, int32_t y0, int32_t x1, int32_t y1, int32_t w, uint32_t) override {
    calls.push_back("fixed " + P(x0, y0) + " " + P(x1, y1) + " w" + std::to_string(w));
  }
  void DrawDot(int32_t x, int32_t y, int32_t d, uint32_t) override {
    calls.push_back("dot " + P(x, y) + " d" + std::to_string(d));
  }
  // The phase is noted before the base runs, so the number after @ is the phase this pass starts
  // from. The base call is needed because it advances m_nDashPhase; without it a second pass would
  // show the old phase even if the caller had not put it back.
  void DrawPatternLine(int32_t x0, int32_t y0, int32_t x1, int32_t y1, uint32_t,
                       uint32_t pattern) override {
    calls.push_back("pattern " + P(x0, y0) + " " + P(x1, y1) + " @" + std::to_string(m_nDashPhase));
    kxCCanvasT::DrawPatternLine(x0, y0, x1, y1, 0, pattern);
  }
  static std::string P(int32_t x, int32_t y) {
    return "(" + std::to_string(x) + "," + std::to_string(y) + ")";
  }
  std::vector<std::string> calls;

 private:
  uint16_t pixels_[16] = {};
};

using Calls = std::vector<std::string>;

}  // namespace

// A full turn of the tick phase is 0x10000 and stands for the 12 pixels to the next tick: phase 0
// puts a tick on the start, 0x8000 puts it half a period on, at x = 6. Twenty-four pixels are two
// periods, so the phase ends where it began.
TEST(DrawTickLine, TicksEveryTwelvePixelsWithPhase) {
  Recorder r;
  r.DrawTickLine(0, 0, 24, 0, 0xFFFF, 1);
  EXPECT_EQ(r.calls, (Calls{"thin (0,0) (24,0)", "thin (0,-2) (0,2)", "thin (12,-2) (12,2)",
                            "thin (24,-2) (24,2)"}));
  EXPECT_EQ(r.m_nTickPhase, 0);
  Recorder h;
  h.m_nTickPhase = 0x8000;
  h.DrawTickLine(0, 0, 24, 0, 0xFFFF, 0);
  EXPECT_EQ(h.calls, (Calls{"thin (0,0) (24,0)", "thin (6,-2) (6,2)", "thin (18,-2) (18,2)"}));
  EXPECT_EQ(h.m_nTickPhase, 0x8000);
  // The remainder of the period carries into the next segment.
  Recorder c;
  c.DrawTickLine(0, 0, 20, 0, 0xFFFF, 0);
  // 20 pixels are 8 more than one period: 1310720 % 786432 = 524288, and a twelfth of that is
  // 43690. 0 - 43690 in 16 bits is 21846, a third of a turn, so the next tick comes 4 pixels into
  // the following segment, at x = 24.
  EXPECT_EQ(c.m_nTickPhase, (0 - (20 * 65536 % 786432) / 12) & 0xFFFF);
  c.calls.clear();
  c.DrawTickLine(20, 0, 40, 0, 0xFFFF, 0);
  EXPECT_EQ(c.calls[1], "thin (24,-2) (24,2)");
}

TEST(DrawTickLine, WideFormDrawsTwoPassesFromOnePhase) {
  Recorder r;
  r.m_nDashPhase = 0x30000;
  r.DrawTickLine(0, 0, 10, 0, 0xFFFF, 3);
  EXPECT_EQ(r.calls, (Calls{"line (0,0) (10,0) w3", "pattern (0,0) (10,0) @196608",
                            "pattern (0,0) (10,0) @196608"}));
  // Ten pixels are added once. Had the second pass run on from the first, the phase would have
  // grown by twenty.
  EXPECT_EQ(r.m_nDashPhase, 0x30000 + 10 * 65536);
}

// The offsets depend on the direction of travel as well as the slope: a level line going right has
// its first copy at y - 1, the same line going left at y + 1. On a slope the two need not mirror
// each other, as (0,-1) and (-1,1) for the 40 by 20 case show.
TEST(DrawDoubleLine, OffsetsBySlopeAndDirection) {
  struct Case {
    int x0, y0, x1, y1;
    const char* first;
    const char* second;
  } cases[] = {
      {0, 0, 40, 0, "pattern (0,-1) (40,-1)", "pattern (0,1) (40,1)"},
      {40, 0, 0, 0, "pattern (40,1) (0,1)", "pattern (40,-1) (0,-1)"},
      {0, 0, 40, 20, "pattern (0,-1) (40,19)", "pattern (-1,1) (39,21)"},
      {0, 0, 0, 30, "pattern (-1,0) (-1,30)", "pattern (1,0) (1,30)"},
      {0, 0, -10, -30, "pattern (-1,0) (-11,-30)", "pattern (1,-1) (-9,-31)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(Recorder::P(c.x1, c.y1));
    Recorder r;
    r.m_nDashPhase = 0x50000;
    r.DrawDoubleLine(c.x0, c.y0, c.x1, c.y1, 0xFFFF);
    ASSERT_EQ(r.calls.size(), 2u);
    // 327680 is 0x50000: neither copy starts from a phase the other has advanced.
    EXPECT_EQ(r.calls[0], std::string(c.first) + " @327680");
    EXPECT_EQ(r.calls[1], std::string(c.second) + " @327680");
  }
}

// The period is 9 pixels with a corner at each half: 0, 4.5, 9, 13.5 and 18 come out as 0, 5, 9,
// 14 and 18, alternating between y = -2 and y = 2. At phase 0 the start is itself a corner, hence
// the first piece of zero length.
TEST(DrawZigzagLine, CornersAndPhase) {
  Recorder r;
  r.DrawZigzagLine(0, 0, 18, 0, 0xFFFF);
  EXPECT_EQ(r.calls, (Calls{"thin (0,-2) (0,-2)", "thin (0,-2) (5,2)", "thin (5,2) (9,-2)",
                            "thin (9,-2) (14,2)", "thin (14,2) (18,-2)"}));
  EXPECT_EQ(r.m_nZigzagPhase, 0);
  Recorder q;
  q.m_nZigzagPhase = 0x4000;
  q.DrawZigzagLine(0, 0, 18, 0, 0xFFFF);
  EXPECT_EQ(q.calls, (Calls{"thin (0,0) (2,-2)", "thin (2,-2) (7,2)", "thin (7,2) (11,-2)",
                            "thin (11,-2) (16,2)", "thin (16,2) (18,0)"}));
  EXPECT_EQ(q.m_nZigzagPhase, 0x4000);
}

// A position is half the line width here, so 2 pixels, and 30 positions make a period of 60.
// Pattern 0x0F is then 8 pixels drawn and 52 left out.
TEST(DrawDashedLine, DashesWithDotsOnOpaqueClasses) {
  Recorder r;
  r.DrawDashedLine(0, 0, 100, 0, 4, 0xFFFF, 0x0F, 0);
  EXPECT_EQ(r.calls[0], "fixed (0,0) (2048,0) w1024");
  EXPECT_EQ(r.calls[1], "dot (0,0) d4");
  EXPECT_EQ(r.calls[2], "dot (8,0) d4");
  EXPECT_EQ(r.calls[3], "fixed (15360,0) (17408,0) w1024");  // 60 to 68
  // 100 pixels are 50 positions; 50 modulo 30 leaves 20, kept as 20 * 65536.
  EXPECT_EQ(r.m_nDashPhase, (2 * 100 * 65536 / 4) % 0x1E0000);
  Recorder all;
  // All 32 bits set takes a route of its own, one plain DrawLine, whereas the 30-bit pattern below
  // still goes through DrawLineFixed.
  all.DrawDashedLine(0, 0, 10, 5, 3, 0xFFFF, 0xFFFFFFFF, 0);
  EXPECT_EQ(all.calls, (Calls{"line (0,0) (10,5) w3"}));
  // Only bits 30 and 31 set: no position is drawn, and the call returns.
  Recorder none;
  none.DrawDashedLine(0, 0, 50, 0, 2, 0xFFFF, 0xC0000000u, 0);
  EXPECT_TRUE(none.calls.empty());
  // Every position 0-29 set: the rest of the segment is one dash.
  Recorder full;
  full.DrawDashedLine(0, 0, 100, 0, 2, 0xFFFF, 0x3FFFFFFF, 0);
  EXPECT_EQ(full.calls[0], "fixed (0,0) (25600,0) w512");
}

TEST(DrawDashedLine, TranslucentClassUsesWholeWidthPositions) {
  std::vector<uint16_t> px(400 * 20);
  struct B : kxCCanvasT<kxRgb565, true> {
    using kxCCanvasT::kxCCanvasT;
    void DrawLineFixed(int32_t x0, int32_t y0, int32_t x1, int32_t y1, int32_t, uint32_t) override {
      calls.push_back(Recorder::P(x0 >> 8, y0 >> 8) + " " + Recorder::P(x1 >> 8, y1 >> 8));
    }
    void DrawDot(int32_t x, int32_t y, int32_t, uint32_t) override {
      calls.push_back("dot " + Recorder::P(x, y));
    }
    Calls calls;
  } b(px.data(), 400, 20);
  b.DrawDashedLine(0, 5, 100, 5, 4, 0xFFFF, 0x0F, 0);  // 4 on, 28 off, 4 px each
  EXPECT_EQ(b.calls, (Calls{"dot (0,5)", "(0,5) (16,5)"}));
  // The period is 32 positions, so a mask does the wrapping: 100 / 4 = 25 positions, still inside
  // the first period.
  EXPECT_EQ(b.m_nDashPhase, (100 * 65536 / 4) & 0x1FFFFF);
  b.calls.clear();
  b.m_nDashPhase = 0;
  b.DrawDashedLine(0, 5, 100, 5, 2, 0xFFFF, 0xFFFFFFFF, 0);
  EXPECT_EQ(b.calls, (Calls{"dot (0,5)", "(0,5) (100,5)"}));
  // Starting half-way into a dash draws the rest of that dash, not a period later.
  b.calls.clear();
  b.m_nDashPhase = 0x18000;  // 1.5 positions: inside the dash of bits 0-3
  b.DrawDashedLine(0, 5, 100, 5, 4, 0xFFFF, 0x0F, 0);
  // Of the dash's 4 positions 1.5 are used up; the other 2.5 at 4 pixels each end it at x = 10.
  ASSERT_GE(b.calls.size(), 2u);
  EXPECT_EQ(b.calls[0], "dot (0,5)");
  EXPECT_EQ(b.calls[1], "(0,5) (10,5)");
}

TEST(DrawDottedLine, DotsAtTheSpacingFromTheStart) {
  Recorder r;
  r.DrawDottedLine(0, 0, 10, 0, 3, 0xFFFF, 3);
  EXPECT_EQ(r.calls, (Calls{"dot (0,0) d3", "dot (3,0) d3", "dot (6,0) d3", "dot (9,0) d3"}));
  EXPECT_EQ(r.m_nLastDotX, 9);
  r.calls.clear();
  r.DrawDottedLine(10, 0, 10, 7, 3, 0xFFFF, 3);  // no start dot once a dot was drawn
  EXPECT_EQ(r.calls, (Calls{"dot (10,3) d3", "dot (10,6) d3"}));
  r.calls.clear();
  r.DrawDottedLine(0, 0, 9, 0, 3, 0xFFFF, -2);  // a negative spacing ends at once
  EXPECT_TRUE(r.calls.empty());
}

TEST(DrawBitmap, ClippingKeyAndAlpha) {
  std::vector<uint16_t> src(100);
  // Values are row * 10 + column + 1, so a pixel's origin can be read from it and none equals the
  // 0 background.
  for (int i = 0; i < 100; ++i) src[i] = static_cast<uint16_t>(i + 1);
  kxBitmap_t bm{0, 16, 10, 10, 0, src.data()};
  {
    Surface s(Kind::k565Q, 20, 20);
    // At -9 just source pixel (9,9), value 100, is left on the surface; at -10 no column is.
    s.canvas->DrawBitmap(-9, -9, &bm);
    EXPECT_EQ(s.Changed(), "0,0=100 ");
    Surface t(Kind::k565Q, 20, 20);
    t.canvas->DrawBitmap(-10, 0, &bm);
    EXPECT_EQ(t.Changed(), "");
    Surface u(Kind::k565S, 20, 20);
    u.canvas->DrawBitmap(19, 5, &bm);  // one column at the clip's right edge
    EXPECT_EQ(
        u.Changed(),
        "19,5=1 19,6=11 19,7=21 19,8=31 19,9=41 19,10=51 19,11=61 19,12=71 19,13=81 19,14=91 ");
  }
  {
    // Even width clipped by an odd number of columns: the rest is copied whole.
    Surface s(Kind::k555, 20, 20);
    s.canvas->SetClip(3, 20, 0, 20);
    s.canvas->DrawBitmap(0, 0, &bm);
    EXPECT_EQ(s.At(3, 0), 4);
    EXPECT_EQ(s.At(9, 9), 100);
    EXPECT_EQ(s.At(8, 9), 99);
    EXPECT_EQ(s.At(2, 0), 0);
  }
  {
    bm.flags = kBitmapColourKey;
    bm.colourKey = 0xABCD0001;  // compared through its low 16 bits: value 1
    Surface s(Kind::k565Q, 20, 20, 0x5555);
    s.canvas->DrawBitmap(0, 0, &bm);
    EXPECT_EQ(s.At(0, 0), 0x5555);
    EXPECT_EQ(s.At(1, 0), 2);
  }
  {
    // The top 5 bits are the alpha: 31 gives the full colour, 16 halves white to 0x7BEF, 1 is the
    // faintest weight that still draws.
    const uint32_t alpha[] = {0xF800FFFF, 0x8000FFFF, 0x07FFFFFF, 0x0800F800};
    kxBitmap_t am{kBitmapAlpha32, 32, 4, 1, 0, const_cast<uint32_t*>(alpha)};
    Surface s(Kind::k565Q, 4, 1);
    s.canvas->DrawBitmap(0, 0, &am);
    EXPECT_EQ(s.At(0, 0), 0xFFFF);
    EXPECT_EQ(s.At(1, 0), 0x7BEF);
    EXPECT_EQ(s.At(2, 0), 0);  // alpha 0; bits 16-26 ignored
    EXPECT_EQ(s.At(3, 0), Blend565(0, 0xF800, 1));
  }
}

TEST(DrawBitmapBlended, OpacityWeights) {
  std::vector<uint16_t> src(4, 0xFFFF);
  src[1] = 7;
  kxBitmap_t bm{0, 16, 2, 2, 0, src.data()};
  Surface s(Kind::k565Q, 2, 2);
  s.canvas->DrawBitmapBlended(0, 0, &bm, 255);
  EXPECT_EQ(s.px, src);
  Surface t(Kind::k565Q, 2, 2);
  t.canvas->DrawBitmapBlended(0, 0, &bm, 0);
  // Opacity 0 does not hide the bitmap: it is blended with weight 1.
  EXPECT_EQ(t.At(0, 0), Blend565(0, 0xFFFF, 1));
  bm.flags = kBitmapColourKey | kBitmapAlpha32;  // 0x80 is not looked at
  bm.colourKey = 7;
  Surface u(Kind::k565Q, 2, 2, 3);
  u.canvas->DrawBitmapBlended(0, 0, &bm, 255);
  EXPECT_EQ(u.At(1, 0), 3);
  EXPECT_EQ(u.At(0, 1), 0xFFFF);
}
