// The motion search and the mode decision on small synthetic pictures
// whose motion is known: a smooth texture in the reference (borders
// included) and the source made from it at a whole- or half-sample vector.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "venc_testkit.h"

namespace {

using venctest::Create;
using venctest::Settings;

int Texture(int x, int y) {
  return 128 + int(std::lround(40 * std::sin(x / 9.0) + 40 * std::cos(y / 11.0) +
                               12 * std::sin((x + y) / 5.0)));
}

// An encoder whose reference holds the texture and whose source is the
// texture seen through vector (vx, vy) in half samples: the bilinear
// prediction at that vector matches it exactly.
struct Rig {
  VideoEncoder* e = nullptr;
  std::vector<uint8_t> source;

  Rig(uint32_t syntax, int w, int h, int vx, int vy) {
    Settings s;
    s.w = w, s.h = h, s.syntax = syntax;
    e = Create(s);
    EXPECT_NE(e, nullptr);
    const int rs = e->refStride;
    uint8_t* ref = e->frames.reference.y;
    for (int r = -16; r < e->paddedHeight + 16; ++r)
      for (int c = -16; c < e->paddedWidth + 16; ++c) ref[r * rs + c] = uint8_t(Texture(c, r));
    source.assign(size_t(w * h), 0);
    for (int r = 0; r < h; ++r)
      for (int c = 0; c < w; ++c) {
        const int x = c + (vx >> 1), y = r + (vy >> 1);
        const int a = Texture(x, y), b = Texture(x + 1, y), d = Texture(x, y + 1),
                  f = Texture(x + 1, y + 1);
        int v = a;
        if ((vx & 1) && (vy & 1))
          v = (a + b + d + f + 2) >> 2;
        else if (vx & 1)
          v = (a + b + 1) >> 1;
        else if (vy & 1)
          v = (a + d + 1) >> 1;
        source[size_t(r * w + c)] = uint8_t(v);
      }
    e->frames.sourceY = source.data();
    e->frames.sourceStride = w;
    e->sinceIntra = 3;
  }
  ~Rig() { VideoEncoderDestroy(e); }
  MacroblockInfo& mb(int x, int y) { return e->mb[y * e->mbCols + x]; }
  // What the decision leaves for a macroblock before its search.
  void zeroFor(int mbx, int mby) {
    const int ss = e->frames.sourceStride, rs = e->refStride;
    const uint8_t* src = e->frames.sourceY + mby * 16 * ss + mbx * 16;
    const uint8_t* ref = e->frames.reference.y + mby * 16 * rs + mbx * 16;
    int total = 0;
    for (int k = 0; k < 4; ++k) {
      int q = 0;
      for (int r = 0; r < 8; ++r)
        for (int c = 0; c < 8; ++c) {
          const int o = ((k >> 1) * 8 + r), p = (k & 1) * 8 + c;
          q += std::abs(src[o * ss + p] - ref[o * rs + p]);
        }
      e->zeroQuarter[k] = uint16_t(q);
      total += q;
    }
    e->zeroSad = uint16_t(total);
  }
};

// Every macroblock finds the vector the source was made with, at whole
// and at half samples (MPEG-4: no window at the picture's edges).
TEST(MotionSearch, FindsTheKnownMotion) {
  struct Case {
    int vx, vy;
  };
  const Case cases[] = {{4, 0}, {0, -4}, {-4, 6}, {8, 4}, {3, 0}, {0, -5}, {5, 3}, {-3, -5}};
  for (const Case& cs : cases) {
    SCOPED_TRACE("vector " + std::to_string(cs.vx) + "," + std::to_string(cs.vy));
    Rig rig(VENC_SYNTAX_MPEG4, 176, 144, cs.vx, cs.vy);
    DecideMacroblocks(rig.e);
    for (int y = 1; y < rig.e->mbRows - 1; ++y)
      for (int x = 1; x < rig.e->mbCols - 1; ++x) {
        const MacroblockInfo& m = rig.mb(x, y);
        EXPECT_EQ(m.mode, kModeInter) << x << "," << y;
        EXPECT_EQ(m.mv[0].x, cs.vx) << x << "," << y;
        EXPECT_EQ(m.mv[0].y, cs.vy) << x << "," << y;
        EXPECT_EQ(m.bestCost, 0) << x << "," << y;
      }
  }
}

// H.263 keeps vectors inside the picture: the first column never points
// left of it; MPEG-4 may.
TEST(MotionSearch, H263FirstColumnStaysInsideThePicture) {
  for (uint32_t syntax : {VENC_SYNTAX_H263, VENC_SYNTAX_MPEG4}) {
    Rig rig(syntax, 176, 144, -4, 0);
    DecideMacroblocks(rig.e);
    for (int y = 0; y < rig.e->mbRows; ++y) {
      const MacroblockInfo& m = rig.mb(0, y);
      if (syntax == VENC_SYNTAX_H263)
        EXPECT_GE(m.mv[0].x, 0) << y;
      else
        EXPECT_EQ(m.mv[0].x, -4) << y;
    }
  }
}

// The expected cost: the cheapest neighbour when every candidate vector is
// more than 3 away from the predictor on an axis, else a third of the sum
// plus one; the first row takes the left cost, the first macroblock none.
TEST(MotionSearch, ExpectedCostFromTheNeighbours) {
  struct Case {
    const char* legend;
    MotionVector left, above, aboveRight;
    int costs[3];
    int mbx, mby, expected;
  };
  const Case cases[] = {
      {"candidates close: a third of the sum", {0, 0}, {2, 0}, {0, 2}, {300, 600, 900}, 1, 1, 601},
      // Median (4, 4); each candidate 5 or more away on one axis.
      {"all far: the cheapest", {-4, 4}, {4, 12}, {12, -4}, {300, 600, 900}, 1, 1, 300},
      {"one close: the sum again", {4, 4}, {4, 12}, {12, -4}, {300, 600, 900}, 1, 1, 601},
      {"first row: the left", {0, 0}, {0, 0}, {0, 0}, {250, 0, 0}, 2, 0, 250},
      {"first macroblock: none", {0, 0}, {0, 0}, {0, 0}, {0, 0, 0}, 0, 0, 0xFFFF},
      {"last column: above-right missing",
       {0, 0},
       {0, 0},
       {0, 0},
       {300, 600, 0},
       10,
       1,
       int(((300 + 600 + 0xFFFF) * 21846LL) >> 16) + 1},
  };
  for (const Case& cs : cases) {
    SCOPED_TRACE(cs.legend);
    Rig rig(VENC_SYNTAX_MPEG4, 176, 144, 0, 0);
    const int x = cs.mbx, y = cs.mby;
    const auto put = [&](int px, int py, MotionVector v, int cost) {
      if (px < 0 || py < 0 || px >= rig.e->mbCols) return;
      MacroblockInfo& m = rig.mb(px, py);
      for (auto& mv : m.mv) mv = v;
      m.bestCost = uint16_t(cost);
    };
    put(x - 1, y, cs.left, cs.costs[0]);
    put(x, y - 1, cs.above, cs.costs[1]);
    put(x + 1, y - 1, cs.aboveRight, cs.costs[2]);
    EXPECT_EQ(ExpectedCost16(rig.e, x, y), cs.expected);
  }
}

// A settled neighbourhood (previous vector = predictor = every candidate)
// stops at the predictor: its SAD is the only one taken (none for a zero
// predictor, whose SAD the decision has). In the first column the left
// candidate is missing, so only an all-zero neighbourhood stops, and not
// on the first picture after an intra picture.
TEST(MotionSearch, SettledNeighbourhoodStopsAtThePredictor) {
  struct Case {
    int mbx, v, sinceIntra;
    bool stops;
  };
  const Case cases[] = {{2, 6, 3, true}, {2, 6, 1, true},  {0, 6, 3, false},
                        {0, 0, 3, true}, {0, 0, 1, false}, {2, 0, 1, true}};
  for (const Case& cs : cases) {
    SCOPED_TRACE("column " + std::to_string(cs.mbx) + ", vector " + std::to_string(cs.v) +
                 ", since intra " + std::to_string(cs.sinceIntra));
    Rig rig(VENC_SYNTAX_MPEG4, 176, 144, cs.v, cs.v / 3);
    rig.e->sinceIntra = cs.sinceIntra;
    for (int i = 0; i < rig.e->mbCols * rig.e->mbRows; ++i) {
      for (auto& mv : rig.e->mb[i].mv) mv = {int16_t(cs.v), int16_t(cs.v / 3)};
      rig.e->mb[i].bestCost = 400;
    }
    const int mby = 1;
    rig.zeroFor(cs.mbx, mby);
    MotionSearch16 s;
    Search16x16(rig.e, cs.mbx, mby, 64 * rig.e->quant, &s);
    EXPECT_EQ(s.vector.x, cs.v);
    EXPECT_EQ(s.vector.y, cs.v / 3);
    EXPECT_EQ(s.sad, 0);
    if (cs.stops)
      EXPECT_EQ(s.evaluations, cs.v ? 1 : 0);
    else
      EXPECT_GT(s.evaluations, 1);
  }
}

// Four 8x8 searches that all land on one vector make it the macroblock's
// single vector (with block 0's cost) rather than keeping the 16x16 one.
TEST(MotionSearch, FourEqualBlockVectorsBecomeTheChoice) {
  Rig rig(VENC_SYNTAX_MPEG4, 176, 144, 8, 4);
  const int mbx = 2, mby = 1;
  rig.zeroFor(mbx, mby);
  MacroblockInfo& m = rig.mb(mbx, mby);
  for (auto& mv : m.mv) mv = {0, 0};
  // A 16x16 result that stayed at the zero vector.
  MotionSearch16 s{};
  s.stamp = uint16_t(rig.e->cache->stamp + 1);
  rig.e->cache->stamp += 5;
  s.vector = {0, 0};
  s.sad = rig.e->zeroSad;
  ASSERT_GT(s.sad, 1024);
  s.motionCost = 0;
  for (int k = 0; k < 4; ++k) s.blocks[k] = rig.e->zeroQuarter[k], s.quarterBest[k] = 0;
  m.mode = kModeInter;
  m.bestCost = uint16_t(s.sad);
  ASSERT_TRUE(TryFourVectors(rig.e, m, mbx, mby, s, 64 * rig.e->quant));
  EXPECT_EQ(m.mode, kModeInter);
  for (int k = 0; k < 4; ++k) {
    EXPECT_EQ(m.mv[k].x, 8) << k;
    EXPECT_EQ(m.mv[k].y, 4) << k;
    EXPECT_EQ(m.blockCost[k], 0) << k;
  }
  EXPECT_EQ(m.bestCost, 0);
  const MotionVector pred = PredictVector(rig.e, mbx, mby, 0);
  EXPECT_EQ(m.mvd[0].x, 8 - pred.x);
  EXPECT_EQ(m.mvd[0].y, 4 - pred.y);
}

// The 8x8 search reuses the block SADs the macroblock's 16x16 search left
// in the cache: started where the 16x16 search was, it runs no kernel for
// positions the 16x16 search evaluated.
TEST(MotionSearch, BlockSearchReusesTheMacroblocksSads) {
  Rig rig(VENC_SYNTAX_MPEG4, 176, 144, 4, 2);
  const int mbx = 2, mby = 1;
  rig.zeroFor(mbx, mby);
  MotionSearch16 s;
  Search16x16(rig.e, mbx, mby, 64 * rig.e->quant, &s);
  ASSERT_EQ(s.sad, 0);
  rig.e->blockSad[0] = uint16_t(s.blocks[0]);
  for (int k = 0; k < 4; ++k) rig.mb(mbx, mby).mv[k] = s.vector;
  MotionSearch8 b;
  Search8x8(rig.e, mbx, mby, 0, 64 * rig.e->quant, s, &b);
  EXPECT_EQ(b.vector.x, 4);
  EXPECT_EQ(b.vector.y, 2);
  EXPECT_EQ(b.sad, 0);
  EXPECT_EQ(b.evaluations, 0);
}

// A macroblock's 8x8 searches do not take the previous macroblock's
// positions for their own: block 0 of the next macroblock still finds a
// vector that block 1 of the one before tried.
TEST(MotionSearch, BlockSearchesOfNeighboursKeepTheirOwnStamps) {
  Rig rig(VENC_SYNTAX_MPEG4, 176, 144, 8, 4);
  const int mby = 1;
  // Every neighbour at (4, 4) with no cost: the block searches start
  // there, with nothing to accept before walking to (8, 4).
  for (int i = 0; i < rig.e->mbCols * rig.e->mbRows; ++i)
    for (auto& mv : rig.e->mb[i].mv) mv = {4, 4};
  for (int mbx : {2, 3}) {
    SCOPED_TRACE(mbx);
    rig.zeroFor(mbx, mby);
    MotionSearch16 s;
    Search16x16(rig.e, mbx, mby, 64 * rig.e->quant, &s);
    s.vector = {4, 4};
    for (auto& mv : rig.mb(mbx, mby).mv) mv = {4, 4};
    MotionSearch8 b;
    Search8x8(rig.e, mbx, mby, mbx == 2 ? 1 : 0, 64 * rig.e->quant, s, &b);
    EXPECT_EQ(b.vector.x, 8);
    EXPECT_EQ(b.vector.y, 4);
    EXPECT_EQ(b.sad, 0);
  }
}

}  // namespace
