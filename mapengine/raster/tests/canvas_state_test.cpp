// Canvas state, colour conversion, the pair and the factory, and the integer
// helpers shared with the map view.
#include <gtest/gtest.h>

#include "canvas_fixture.h"
#include "kx/raster/raster_math.h"

using namespace kx_raster_test;

namespace {

template <class C>
void ExpectClip(C& c, int32_t l, int32_t r, int32_t t, int32_t b) {
  int32_t cl, cr, ct, cb;
  c.GetClip(&cl, &cr, &ct, &cb);
  EXPECT_EQ(cl, l);
  EXPECT_EQ(cr, r);
  EXPECT_EQ(ct, t);
  EXPECT_EQ(cb, b);
}

}  // namespace

TEST(kxCCanvas, NewCanvasClipsToWholeBufferAndSetClipClampsToIt) {
  std::vector<uint16_t> px(12 * 7);
  kxCCanvas565Q c(px.data(), 12, 7);
  ExpectClip(c, 0, 12, 0, 7);
  EXPECT_EQ(c.m_nClipWidth, 12);
  EXPECT_EQ(c.m_nLastDotX, -1);
  EXPECT_EQ(c.SetClip(-5, 17, -5, 12), 1);
  ExpectClip(c, 0, 12, 0, 7);
  EXPECT_EQ(c.m_nClipWidth, 12);
}

TEST(kxCCanvas, InvertedClipFillsNothing) {
  Surface s(Kind::k565Q, 10, 10, 0x1234);
  auto& c = static_cast<kxCCanvas565Q&>(*s.canvas);
  // The arguments are left, right, top, bottom. The width is 3 - 8 = -5 and is kept negative, so a
  // fill has to treat it as empty.
  c.SetClip(8, 3, 2, 6);
  EXPECT_EQ(c.m_nClipWidth, -5);
  c.SetClip(INT32_MAX, INT32_MIN, 0, 10);  // saturates instead of overflowing
  EXPECT_EQ(c.m_nClipWidth, INT32_MIN);
  c.FillClip(0xFFFF);
  EXPECT_EQ(s.Changed(0x1234), "");
}

TEST(kxCCanvas, FillClipFillsOnlyTheClipRectangle) {
  Surface s(Kind::k565Q, 6, 5);
  // Right and bottom are exclusive: columns 1 and 2 of rows 2 and 3 make up the four pixels.
  s.canvas->SetClip(1, 3, 2, 4);
  s.canvas->FillClip(7);
  EXPECT_EQ(s.Changed(), "1,2=7 2,2=7 1,3=7 2,3=7 ");
}

TEST(kxCCanvas, PatternPhasesAdvanceRetreatAndRestart) {
  std::vector<uint16_t> px(4);
  kxCCanvas555 c(px.data(), 2, 2);
  int last = 0;
  // Each call moves the base on by 1024 and returns it. The dash base moves 16384 a step, so four
  // steps give the 0x10000 seen after the restart.
  for (int i = 0; i < 4; ++i) last = c.AdvancePatterns();
  EXPECT_EQ(last, 4096);
  EXPECT_EQ(c.m_nZigzagPhase, 0);  // running phases wait for the restart
  EXPECT_EQ(c.RestartPatterns(), -1);
  EXPECT_EQ(c.m_nZigzagPhase, 4096);
  EXPECT_EQ(c.m_nDashPhase, 0x10000);
  EXPECT_EQ(c.m_nTickPhase, 4096);

  kxCCanvas565S fresh(px.data(), 2, 2);
  EXPECT_EQ(fresh.RetreatPatterns(), -1024);
  // Going below zero wraps the stored bases: 0x10000 - 1024 = 0xFC00, and for the dash 0x200000 -
  // 0x4000 = 0x1FC000. The returned value stays negative.
  EXPECT_EQ(fresh.m_nZigzagPhaseBase, 0xFC00);
  EXPECT_EQ(fresh.m_nDashPhaseBase, 0x1FC000);
  EXPECT_EQ(fresh.m_nTickPhaseBase, 0xFC00);
  fresh.m_nLastDotX = 4;
  fresh.RestartPatterns();
  EXPECT_EQ(fresh.m_nLastDotX, -1);
  EXPECT_EQ(fresh.m_nLastDotY, -1);
}

TEST(kxCCanvas, ColourConversionPerFormat) {
  // Red sits in the low byte of the reference and blue in the third. The top byte is ignored,
  // which the 0xAB and 0x12 cases check.
  struct Case {
    Kind kind;
    uint32_t ref;
    uint16_t expected;
  } cases[] = {
      {Kind::k565Q, 0x00FFFFFF, 0xFFFF}, {Kind::k565S, 0x00FFFFFF, 0xFFFF},
      {Kind::k555, 0x00FFFFFF, 0x7FFF},  {Kind::k565Q, 0x000000FF, 0xF800},
      {Kind::k565S, 0x000000FF, 0xF800}, {Kind::k555, 0x000000FF, 0x7C00},
      {Kind::k565Q, 0xAB00FF00, 0x07E0}, {Kind::k555, 0x12FF0000, 0x001F},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(KindName(c.kind)) + " " + std::to_string(c.ref));
    Surface s(c.kind, 1, 1);
    EXPECT_EQ(s.canvas->ColorFromColorRef(c.ref), c.expected);
  }
  Surface s(Kind::k565Q, 1, 1);
  EXPECT_EQ(s.canvas->ColorFromRGB(255, 0, 255), 0xF81F);
  EXPECT_EQ(s.canvas->ColorFromRGB(0, 0, 511), 0x003F);  // blue is not masked: spills into green
}

TEST(kxCCanvas, TranslucentFillBlendsAtItsOpacity) {
  Surface s(Kind::k565S, 3, 2);
  s.canvas->SetOpacity(255);
  s.canvas->FillClip(0xFFFF);
  // The weight is the opacity over 8, here 31 of 32, so white over black stops short of white: 31
  // * 31 / 32 = 30 for red and blue, 63 * 31 / 32 = 61 for green. Opacity 7 gives weight 0 and
  // changes nothing.
  EXPECT_EQ(s.At(0, 0), 0xF7BE);
  EXPECT_EQ(s.At(2, 1), 0xF7BE);
  Surface t(Kind::k565S, 3, 2, 0x1234);
  t.canvas->SetOpacity(7);
  t.canvas->FillClip(0xFFFF);
  EXPECT_EQ(t.Changed(0x1234), "");
  Surface d(Kind::k565S, 1, 1);  // default opacity 155: weight 19
  d.canvas->FillClip(0xFFFF);
  EXPECT_EQ(d.At(0, 0), Blend565(0, 0xFFFF, 19));
}

TEST(kxCCanvas, SetPixelHonoursTheClip) {
  std::vector<uint16_t> px(16);
  kxCCanvas565Q c(px.data(), 4, 4);
  c.SetClip(1, 3, 1, 3);
  // Column 3 is the exclusive right edge and row 0 lies above the clip, so only (2, 2) may be
  // written.
  c.SetPixel(3, 1, 9);
  c.SetPixel(1, 0, 9);
  c.SetPixel(2, 2, 9);
  EXPECT_EQ(px[2 * 4 + 2], 9);
  int changed = 0;
  for (uint16_t p : px) changed += p != 0;
  EXPECT_EQ(changed, 1);
  kxCCanvas565S b(px.data(), 4, 4);
  b.SetOpacity(0);
  b.SetPixel(0, 0, 5);  // no opacity on single pixels
  EXPECT_EQ(px[0], 5);
}

TEST(kxCCanvasPair, OpacityChoosesTheCanvasAndClipStaysPerCanvas) {
  std::vector<uint16_t> px(4 * 3);
  std::unique_ptr<kxCCanvas> canvas(kxCCanvas::Create(0, px.data(), 4, 3));
  auto* pair = dynamic_cast<kxCCanvasPair*>(canvas.get());
  ASSERT_NE(pair, nullptr);
  EXPECT_EQ(pair->Current(), pair->CanvasA());
  EXPECT_EQ(pair->CanvasA()->GetPixels(), px.data());
  EXPECT_EQ(pair->CanvasB()->GetPixels(), px.data());

  // Of the values tried here, 100 selects B and is stored in it, while 300 and 255 select A.
  pair->SetOpacity(100);
  EXPECT_EQ(pair->Current(), pair->CanvasB());
  EXPECT_EQ(pair->CanvasB()->m_nOpacity, 100);
  pair->FillClip(0xFFFF);  // weight 12 of 32 through B
  EXPECT_EQ(px[0], Blend565(0, 0xFFFF, 12));

  pair->SetClip(1, 2, 0, 1);
  int32_t l, r, t, b;
  pair->CanvasA()->GetClip(&l, &r, &t, &b);
  EXPECT_EQ(r, 4);  // the other canvas keeps its own clip
  pair->CanvasB()->GetClip(&l, &r, &t, &b);
  EXPECT_EQ(r, 2);

  pair->SetOpacity(300);
  EXPECT_EQ(pair->Current(), pair->CanvasA());
  EXPECT_EQ(pair->CanvasB()->m_nOpacity, 100);  // not passed on
  // A still has its full clip, so the last pixel, (3, 2), is reached although B is clipped to a
  // single pixel.
  pair->FillClip(0x0841);
  EXPECT_EQ(px[11], 0x0841);  // stored through A
  pair->SetOpacity(255);
  EXPECT_EQ(pair->Current(), pair->CanvasA());
  // The pair does not pass this on: it returns 0 and A's base stays at 0, where a canvas of its
  // own would move to 1024.
  EXPECT_EQ(pair->AdvancePatterns(), 0);
  EXPECT_EQ(pair->CanvasA()->m_nZigzagPhaseBase, 0);
}

TEST(kxCCanvasPair, FactoryModes) {
  std::vector<uint16_t> px(4);
  // Modes 0 and 2 both build a pair and 1 a single 555 canvas. The other values tried below give
  // null, so a caller has to check the result.
  for (int mode : {0, 2}) {
    std::unique_ptr<kxCCanvas> c(kxCCanvas::Create(mode, px.data(), 2, 2));
    EXPECT_NE(dynamic_cast<kxCCanvasPair*>(c.get()), nullptr) << mode;
  }
  std::unique_ptr<kxCCanvas> c1(kxCCanvas::Create(1, px.data(), 2, 2));
  EXPECT_NE(dynamic_cast<kxCCanvas555*>(c1.get()), nullptr);
  EXPECT_EQ(kxCCanvas::Create(3, px.data(), 2, 2), nullptr);
  EXPECT_EQ(kxCCanvas::Create(-1, px.data(), 2, 2), nullptr);
}

TEST(kxCCanvasPair, PairWithAMissingCanvasDrawsNothing) {
  std::vector<uint16_t> px(4);
  // B could draw by itself, yet with A null nothing may reach the buffer and the width reads 0.
  kxCCanvasPair pair(nullptr, kxCCanvas565S::Create(px.data(), 2, 2));
  pair.FillClip(0xFFFF);
  pair.DrawLine(0, 0, 1, 1, 3, 0xFFFF);
  EXPECT_EQ(px[0], 0);
  EXPECT_EQ(pair.GetWidth(), 0);
}

TEST(kxIntSqrt64, FloorsWithLowWordZeroAndRoundsOnTheWordRule) {
  // With a zero low word the value is high * 2^32 and the root is floored: 388 = 18 * 18 + 8 * 8
  // gives sqrt(388) * 65536. In the small cases q is r * r + r for the floored root r, so 4 * 4 +
  // 4 = 20 is the last value that gives 4.
  struct Case {
    uint32_t low, high, expected;
  } cases[] = {
      {0, 0, 0},
      {0, 1, 65536},
      {0, 2, 92681},                  // sqrt(2) * 65536 = 92681.9: floored
      {0, 388, 1290909},              // length of (18, 8)
      {0, 0x80000000u, 3037000499u},  // 2 * 32768^2: the longest guarded diagonal
      {0, 0xFFFFFFFFu, 4294967295u},
      {17, 0, 4},                        // v = 17: q = 20, low 20 > 17 -> floor
      {21, 0, 5},                        // v = 21 > q = 20: rounded up
      {5 * 256 * 5 * 256 * 2, 0, 1810},  // floor(1810.19)
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.high) + ":" + std::to_string(c.low));
    EXPECT_EQ(kxIntSqrt64(c.low, c.high), c.expected);
  }
}

TEST(kxISqrt, RoundsToNearest) {
  // The step from r to r + 1 comes just after r * r + r: 110 still gives 10 and 111 gives 11. The
  // largest input gives 65536, which does not fit in 16 bits.
  const uint32_t cases[][2] = {{0, 0}, {1, 1},    {2, 1},    {3, 2},    {6, 2},
                               {7, 3}, {100, 10}, {110, 10}, {111, 11}, {0xFFFFFFFFu, 65536}};
  for (const auto& c : cases) {
    EXPECT_EQ(kxISqrt(c[0]), c[1]) << c[0];
    EXPECT_EQ(kxIntSqrtRound(c[0]), c[1]) << c[0];
  }
}

TEST(kxRandom, SeedZeroGivesTheKnownSequence) {
  kxSeedRandom(0);
  EXPECT_EQ(kxRandom(), 793);
  // The state is 32 bits wide, its products wrap, and only the low 16 bits are returned, so the
  // sequence cannot be continued from a returned value alone. From seed 0 the product is 0, which
  // leaves just the added 793.
  uint32_t s = 793;
  for (int i = 0; i < 5; ++i) {
    const uint32_t t = s * 0x7FFFFFEDu;
    s = t + (t >> 23) + 793;
    EXPECT_EQ(kxRandom(), static_cast<uint16_t>(s));
  }
  kxSeedRandom(0);
  EXPECT_EQ(kxRandom(), 793);
  // The map view's names share the one state.
  SeedRandom(0);
  // A draw through one name moves the other on, so the kxRandom call after it gives the second
  // number of the sequence.
  EXPECT_EQ(NextRandom(), 793);
  EXPECT_EQ(kxRandom(),
            static_cast<uint16_t>(793u * 0x7FFFFFEDu + ((793u * 0x7FFFFFEDu) >> 23) + 793));
}

TEST(kxCCanvasPair, RotatedTextAlwaysGoesToTheTranslucentCanvas) {
  struct RecordingB : kxCCanvas565S {
    using kxCCanvas565S::kxCCanvas565S;
    void DrawRotatedText(const char* text, const kxFont_t*, int32_t, int32_t, int32_t, int32_t,
                         uint32_t, uint32_t) override {
      texts.push_back(text);
    }
    void DrawText(const char* text, const kxFont_t*, int32_t, int32_t, uint32_t,
                  uint32_t) override {
      texts.push_back(std::string("plain ") + text);
    }
    std::vector<std::string> texts;
  };
  std::vector<uint16_t> px(4);
  // The raw pointer is kept to read the recorded calls, and is used only while the pair is alive.
  auto* b = new RecordingB(px.data(), 2, 2);
  kxCCanvasPair pair(new kxCCanvas565Q(px.data(), 2, 2), b);
  pair.DrawRotatedText("a", nullptr, 0, 0, 1, 0, 0, 0);  // A is current
  pair.DrawText("b", nullptr, 0, 0, 0, 0);               // goes to A
  pair.SetOpacity(50);
  pair.DrawText("c", nullptr, 0, 0, 0, 0);
  pair.SetOpacity(255);
  pair.DrawRotatedText("d", nullptr, 0, 0, 1, 0, 0, 0);
  EXPECT_EQ(b->texts, (std::vector<std::string>{"a", "plain c", "d"}));
}
