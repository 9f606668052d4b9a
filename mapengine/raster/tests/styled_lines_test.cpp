// The decorated line styles as the pieces they are built from: ticks,
// double, zigzag, dashed and dotted lines recorded through the canvas's own
// primitive operations, with the running phases they leave behind.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "canvas_fixture.h"

namespace {

// A canvas that records the primitive calls the decorated lines make.
template <class Base>
class PieceRecorder : public Base {
 public:
  PieceRecorder(uint16_t* pixels, int32_t w, int32_t h) : Base(pixels, w, h) {}
  // Each override notes its call before handing it to the base, so whatever the base drew through
  // these same operations would be listed after it. The base still does its own work, which is
  // what moves the dash phase on.
  void DrawThinLine(int32_t x0, int32_t y0, int32_t x1, int32_t y1, uint32_t colour) override {
    calls.push_back("thin " + Pair(x0, y0) + " " + Pair(x1, y1));
    Base::DrawThinLine(x0, y0, x1, y1, colour);
  }
  void DrawDot(int32_t x, int32_t y, int32_t diameter, uint32_t colour) override {
    calls.push_back("dot " + Pair(x, y) + " d" + std::to_string(diameter));
    Base::DrawDot(x, y, diameter, colour);
  }
  // The ends are listed in whole pixels, their 8 fraction bits shifted off, and the width is not
  // listed.
  void DrawLineFixed(int32_t x0, int32_t y0, int32_t x1, int32_t y1, int32_t width,
                     uint32_t colour) override {
    calls.push_back("fixed " + Pair(x0 >> 8, y0 >> 8) + " " + Pair(x1 >> 8, y1 >> 8));
    Base::DrawLineFixed(x0, y0, x1, y1, width, colour);
  }
  void DrawPatternLine(int32_t x0, int32_t y0, int32_t x1, int32_t y1, uint32_t colour,
                       uint32_t pattern) override {
    calls.push_back("pattern " + Pair(x0, y0) + " " + Pair(x1, y1));
    Base::DrawPatternLine(x0, y0, x1, y1, colour, pattern);
  }
  void DrawLine(int32_t x0, int32_t y0, int32_t x1, int32_t y1, int32_t width,
                uint32_t colour) override {
    calls.push_back("line " + Pair(x0, y0) + " " + Pair(x1, y1) + " w" + std::to_string(width));
    Base::DrawLine(x0, y0, x1, y1, width, colour);
  }
  static std::string Pair(int32_t x, int32_t y) {
    return std::to_string(x) + "," + std::to_string(y);
  }
  std::vector<std::string> calls;
};

using PieceCalls = std::vector<std::string>;

struct RecordedCanvas {
  // px has to stay declared before c: members are initialised in this order and c takes px.data().
  // Its 200 * 40 elements match the width and height given to c.
  std::vector<uint16_t> px = std::vector<uint16_t>(200 * 40, 0);
  PieceRecorder<kxCCanvas565Q> c{px.data(), 200, 40};
};

TEST(StyledLines, TicksFallEveryTwelvePixelsAndCarryTheirPhase) {
  struct Case {
    int32_t phase;
    PieceCalls ticks;
  } cases[] = {
      {0, {"thin 0,-2 0,2", "thin 12,-2 12,2", "thin 24,-2 24,2"}},
      {0x8000, {"thin 6,-2 6,2", "thin 18,-2 18,2"}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.phase);
    RecordedCanvas s;
    // The phase is the distance to the first tick in 1/65536 of a 12-pixel period, so 0x8000 means
    // x = 6.
    s.c.m_nTickPhase = k.phase;
    s.c.DrawTickLine(0, 0, 24, 0, 0xFFFF, 1);
    PieceCalls want{"thin 0,0 24,0"};
    want.insert(want.end(), k.ticks.begin(), k.ticks.end());
    EXPECT_EQ(want, s.c.calls);
    EXPECT_EQ(k.phase, s.c.m_nTickPhase) << "24 pixels are two whole periods";
  }
  // The wide form: a 3-pixel line and two white dash passes from one phase.
  RecordedCanvas s;
  s.c.m_nDashPhase = 0x30000;
  s.c.DrawTickLine(0, 5, 30, 5, 0x1234, 3);
  EXPECT_EQ((PieceCalls{"line 0,5 30,5 w3", "pattern 0,5 30,5", "pattern 0,5 30,5"}), s.c.calls);
  // A second canvas makes a single dash pass from the same phase, so the expected end phase is
  // measured rather than computed.
  RecordedCanvas once;
  once.c.m_nDashPhase = 0x30000;
  once.c.DrawPatternLine(0, 5, 30, 5, 0xFFFF, 0xFF00FF00u);
  EXPECT_EQ(once.c.m_nDashPhase, s.c.m_nDashPhase) << "advanced by one pass, not two";
}

// Which copy is drawn first follows the direction: going right it is the one above (y = 9), going
// left the one below (y = 21).
TEST(StyledLines, DoubleLinesRunOneRowToEitherSide) {
  RecordedCanvas s;
  s.c.DrawDoubleLine(0, 10, 40, 10, 0xFFFF);
  s.c.DrawDoubleLine(40, 20, 0, 20, 0xFFFF);
  EXPECT_EQ((PieceCalls{"pattern 0,9 40,9", "pattern 0,11 40,11", "pattern 40,21 0,21",
                        "pattern 40,19 0,19"}),
            s.c.calls);
}

// Corners lie 4.5 pixels apart and are rounded to whole pixels. Phase 0x4000 moves them on by a
// quarter of the 9-pixel period, to 2, 7, 11 and 16, so both ends of the line fall half-way
// between two corners, at y = 0.
TEST(StyledLines, ZigzagCornersAlternateAcrossTheLine) {
  struct Case {
    int32_t phase;
    PieceCalls pieces;
  } cases[] = {
      {0,
       {"thin 0,-2 0,-2", "thin 0,-2 5,2", "thin 5,2 9,-2", "thin 9,-2 14,2", "thin 14,2 18,-2"}},
      {0x4000,
       {"thin 0,0 2,-2", "thin 2,-2 7,2", "thin 7,2 11,-2", "thin 11,-2 16,2", "thin 16,2 18,0"}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.phase);
    RecordedCanvas s;
    s.c.m_nZigzagPhase = k.phase;
    s.c.DrawZigzagLine(0, 0, 18, 0, 0xFFFF);
    EXPECT_EQ(k.pieces, s.c.calls);
    EXPECT_EQ(k.phase, s.c.m_nZigzagPhase) << "18 pixels are two whole periods";
  }
}

TEST(StyledLines, DashesOfHalfWidthPositionsWithDotsAtTheirEnds) {
  RecordedCanvas s;
  // Four set bits at 2 pixels each make the 8-pixel dash, and the next one starts 30 positions, or
  // 60 pixels, on. A third would start at 120, past the end of the line.
  s.c.DrawDashedLine(0, 10, 100, 10, 4, 0xFFFF, 0x0F, 0);
  EXPECT_EQ((PieceCalls{"fixed 0,10 8,10", "dot 0,10 d4", "dot 8,10 d4", "fixed 60,10 68,10",
                        "dot 60,10 d4", "dot 68,10 d4"}),
            s.c.calls);
  // A solid pattern is a plain wide line on the opaque classes; on the
  // translucent class one dash over the whole segment, a dot at its start.
  RecordedCanvas solid;
  solid.c.DrawDashedLine(0, 10, 100, 10, 4, 0xFFFF, 0xFFFFFFFFu, 0);
  EXPECT_EQ((PieceCalls{"line 0,10 100,10 w4"}), solid.c.calls);
  std::vector<uint16_t> px(200 * 40, 0);
  PieceRecorder<kxCCanvas565S> translucent(px.data(), 200, 40);
  translucent.DrawDashedLine(0, 10, 100, 10, 4, 0xFFFF, 0xFFFFFFFFu, 0);
  EXPECT_EQ((PieceCalls{"dot 0,10 d4", "fixed 0,10 100,10"}), translucent.calls);
}

TEST(StyledLines, DotsAtEachSpacingAfterARestart) {
  RecordedCanvas s;
  // After a restart the next segment counts as the first, so its start point gets a dot.
  s.c.RestartPatterns();
  s.c.DrawDottedLine(0, 10, 10, 10, 2, 0xFFFF, 3);
  EXPECT_EQ((PieceCalls{"dot 0,10 d2", "dot 3,10 d2", "dot 6,10 d2", "dot 9,10 d2"}), s.c.calls);
  s.c.calls.clear();
  s.c.DrawDottedLine(10, 10, 16, 10, 2, 0xFFFF, 3);
  // The dot falls 3 pixels from this segment's own start, at 13, not 3 past the previous dot at 9.
  // The end point, 16, gets none although it is another 3 pixels on.
  EXPECT_EQ((PieceCalls{"dot 13,10 d2"}), s.c.calls) << "only the first point gets its own dot";
}

}  // namespace
