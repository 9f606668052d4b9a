// Motion search and the macroblock mode decision of predicted pictures:
// a predictive search (predictor, zero, neighbours, previous vector), a
// diamond walk at whole samples and a half-sample refinement, all costed
// as SAD plus vector bits times the adaptive weight.
#include <algorithm>
#ifdef __SSE2__
#include <emmintrin.h>
#endif
#include <cstdlib>

#include "venc_internal.h"

namespace {

const uint8_t kWeightTable[64] = {25, 25, 25, 25, 25, 25, 25, 25, 26, 27, 29, 30, 32, 33, 34, 35,
                                  37, 38, 39, 40, 41, 42, 43, 44, 45, 46, 47, 47, 48, 49, 50, 51,
                                  52, 52, 53, 54, 55, 56, 56, 57, 58, 58, 59, 60, 61, 61, 62, 63,
                                  63, 64, 65, 65, 66, 66, 67, 68, 68, 69, 70, 70, 71, 71, 72, 72};

struct Sad {
  int total;
  int quarter[4];
};

// SAD of the 16x16 source block against the reference at vector v (half
// samples, bilinear with rounding control 0), with the four 8x8 quarters.
// Every pixel is counted; the sums are on the scale of the doubled
// half-pixel sums the thresholds were set for.
#ifdef __SSE2__
inline __m128i Load(const uint8_t* p) {
  return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
}

inline __m128i Diagonal(const uint8_t* b, int stride) {
  const __m128i zero = _mm_setzero_si128(), two = _mm_set1_epi16(2);
  const __m128i p0 = Load(b), p1 = Load(b + 1), p2 = Load(b + stride), p3 = Load(b + stride + 1);
  __m128i lo =
      _mm_add_epi16(_mm_add_epi16(_mm_unpacklo_epi8(p0, zero), _mm_unpacklo_epi8(p1, zero)),
                    _mm_add_epi16(_mm_unpacklo_epi8(p2, zero), _mm_unpacklo_epi8(p3, zero)));
  __m128i hi =
      _mm_add_epi16(_mm_add_epi16(_mm_unpackhi_epi8(p0, zero), _mm_unpackhi_epi8(p1, zero)),
                    _mm_add_epi16(_mm_unpackhi_epi8(p2, zero), _mm_unpackhi_epi8(p3, zero)));
  lo = _mm_srli_epi16(_mm_add_epi16(lo, two), 2);
  hi = _mm_srli_epi16(_mm_add_epi16(hi, two), 2);
  return _mm_packus_epi16(lo, hi);
}

Sad SadAt(const uint8_t* src, int srcStride, const uint8_t* ref, int refStride, int vx, int vy) {
  const uint8_t* p = ref + (vy >> 1) * refStride + (vx >> 1);
  const int kind = (vx & 1) | (vy & 1) << 1;
  __m128i top = _mm_setzero_si128(), bottom = _mm_setzero_si128();
  for (int r = 0; r < 16; ++r) {
    const uint8_t* b = p + r * refStride;
    __m128i pred;
    switch (kind) {
      case 0: pred = Load(b); break;
      case 1: pred = _mm_avg_epu8(Load(b), Load(b + 1)); break;
      case 2: pred = _mm_avg_epu8(Load(b), Load(b + refStride)); break;
      default: pred = Diagonal(b, refStride); break;
    }
    const __m128i d = _mm_sad_epu8(Load(src + r * srcStride), pred);
    if (r < 8)
      top = _mm_add_epi64(top, d);
    else
      bottom = _mm_add_epi64(bottom, d);
  }
  Sad s;
  s.quarter[0] = _mm_cvtsi128_si32(top);
  s.quarter[1] = _mm_cvtsi128_si32(_mm_srli_si128(top, 8));
  s.quarter[2] = _mm_cvtsi128_si32(bottom);
  s.quarter[3] = _mm_cvtsi128_si32(_mm_srli_si128(bottom, 8));
  s.total = s.quarter[0] + s.quarter[1] + s.quarter[2] + s.quarter[3];
  return s;
}
#else
Sad SadAt(const uint8_t* src, int srcStride, const uint8_t* ref, int refStride, int vx, int vy) {
  const uint8_t* p = ref + (vy >> 1) * refStride + (vx >> 1);
  const int hx = vx & 1, hy = vy & 1;
  Sad s{0, {0, 0, 0, 0}};
  for (int r = 0; r < 16; ++r) {
    const uint8_t* a = src + r * srcStride;
    const uint8_t* b = p + r * refStride;
    const uint8_t* b2 = b + refStride;
    for (int c = 0; c < 16; ++c) {
      int v;
      if (!hx && !hy)
        v = b[c];
      else if (hx && !hy)
        v = (b[c] + b[c + 1] + 1) >> 1;
      else if (!hx)
        v = (b[c] + b2[c] + 1) >> 1;
      else
        v = (b[c] + b[c + 1] + b2[c] + b2[c + 1] + 2) >> 2;
      s.quarter[(r >> 3) * 2 + (c >> 3)] += std::abs(a[c] - v);
    }
  }
  s.total = s.quarter[0] + s.quarter[1] + s.quarter[2] + s.quarter[3];
  return s;
}
#endif

int Median(int a, int b, int c) { return std::max(std::min(a, b), std::min(std::max(a, b), c)); }

int VectorBits(int d) {
  d = std::abs(d);
  return kMvBits[d > 64 ? 64 : d];
}

}  // namespace

int32_t MacroblockActivity(const uint8_t* source, int32_t stride) {
  int32_t total = 0;
  for (int b = 0; b < 4; ++b) {
    const uint8_t* p = source + (b >> 1) * 8 * stride + (b & 1) * 8;
    int sum = 0;
    for (int r = 0; r < 8; ++r)
      for (int c = (r & 1) ? 4 : 0, n = 0; n < 4; ++n, ++c) sum += p[r * stride + c];
    const int m = sum / 32;
    for (int r = (b & 1); r < 8; r += 2)
      for (int c = 0; c < 8; ++c) total += std::abs(p[r * stride + c] - m);
  }
  return 2 * total;
}

MotionVector PredictVector(const VideoEncoder* e, int mbx, int mby, int block) {
  // Left, above and above-right candidate blocks of each block, as
  // (macroblock offset x, y, block).
  static const int kCandidates[4][3][3] = {{{-1, 0, 1}, {0, -1, 2}, {1, -1, 2}},
                                           {{0, 0, 0}, {0, -1, 3}, {1, -1, 2}},
                                           {{-1, 0, 3}, {0, 0, 0}, {0, 0, 1}},
                                           {{0, 0, 2}, {0, 0, 0}, {0, 0, 1}}};
  const int cols = e->mbCols;
  const int first = e->packetFirstMb;
  MotionVector v[3] = {{0, 0}, {0, 0}, {0, 0}};
  int valid = 0, only = 0;
  for (int i = 0; i < 3; ++i) {
    const int* c = kCandidates[block][i];
    const int x = mbx + c[0], y = mby + c[1];
    if (x < 0 || y < 0 || x >= cols || y * cols + x < first) continue;
    v[i] = e->mb[y * cols + x].mv[c[2]];
    ++valid;
    only = i;
  }
  if (valid == 0) return {0, 0};
  if (valid == 1) return v[only];
  return {int16_t(Median(v[0].x, v[1].x, v[2].x)), int16_t(Median(v[0].y, v[1].y, v[2].y))};
}

namespace {

// MPEG-4 four-vector mode: one search per 8x8 block from the 16x16 vector,
// given up as soon as the optimistic four-vector cost exceeds the 16x16
// cost. Leaves the macroblock as it was when four vectors lose.
bool TryFourVectors(VideoEncoder* e, MacroblockInfo& m, int mbx, int mby, const uint8_t* src,
                    int ss, const uint8_t* ref, int rs, int vx, int vy, int S, int G, int lambda,
                    const int quarterBest[4]) {
  const int q = e->quant;
  if (!(S >= 512 || S >= 40 * q)) return false;
  if (quarterBest[0] + quarterBest[1] + quarterBest[2] + quarterBest[3] + 20 >= S) return false;
  const int cols = e->mbCols;
  bool neighbourFour = false;
  if (mbx > 0 && e->mb[mby * cols + mbx - 1].mode == kModeInter4v) neighbourFour = true;
  if (mby > 0 && e->mb[(mby - 1) * cols + mbx].mode == kModeInter4v) neighbourFour = true;
  if (mby > 0 && mbx + 1 < cols && e->mb[(mby - 1) * cols + mbx + 1].mode == kModeInter4v)
    neighbourFour = true;
  if (S <= (neighbourFour ? 768 : 1024)) return false;
  const int c16 = S + G;
  const MacroblockInfo saved = m;
  MotionVector vec[4];
  int sads[4], costs[4];
  int spentSad = 0, spentCost = 0;
  static const int kGiveUpShift[3] = {0, 4, 5};  // lambda x 3 >> 5, lambda >> 4, lambda >> 5
  for (int k = 0; k < 4; ++k) {
    const MotionVector pred = PredictVector(e, mbx, mby, k);
    auto cost8 = [&](int x, int y, int sad) {
      const int dx = std::min(std::abs(x - pred.x), 64), dy = std::min(std::abs(y - pred.y), 64);
      return sad + (((kMvBits[dx] + kMvBits[dy]) * lambda * 2) >> 6);
    };
    int bx = vx, by = vy;
    int bestSad = SadAt(src, ss, ref, rs, bx, by).quarter[k];
    int best = cost8(bx, by, bestSad);
    auto tryAt = [&](int x, int y) {
      if (x < -32 || x > 31 || y < -32 || y > 31) return false;
      const int sad = SadAt(src, ss, ref, rs, x, y).quarter[k];
      const int c = cost8(x, y, sad);
      if (c < best) {
        best = c;
        bestSad = sad;
        bx = x;
        by = y;
        return true;
      }
      return false;
    };
    if (pred.x != vx || pred.y != vy) tryAt(pred.x, pred.y);
    if (bestSad >= 128) {
      static const int kDir[4][2] = {{1, 0}, {0, 1}, {-1, 0}, {0, -1}};
      int cx = bx & ~1, cy = by & ~1;
      for (int move = 0; move < 10; ++move) {
        const int step = bestSad >= 256 ? 4 : 2;
        bool moved = false;
        for (const auto& d : kDir)
          if (tryAt(cx + d[0] * step, cy + d[1] * step)) {
            moved = true;
            break;
          }
        if (!moved || bestSad < 128) break;
        cx = bx & ~1;
        cy = by & ~1;
      }
      if (!tryAt(bx - 1, by)) tryAt(bx + 1, by);
      if (!tryAt(bx, by - 1)) tryAt(bx, by + 1);
    }
    vec[k] = {int16_t(bx), int16_t(by)};
    sads[k] = bestSad;
    costs[k] = best - bestSad;
    spentSad += bestSad;
    spentCost += costs[k];
    // The later blocks predict from this one.
    m.mv[k] = vec[k];
    if (k < 3) {
      int rest = 0;
      for (int j = k + 1; j < 4; ++j) rest += quarterBest[j];
      const int bias = k == 0 ? (lambda * 3) >> 5 : lambda >> kGiveUpShift[k];
      if (c16 < spentCost + bias + spentSad + rest) {
        m = saved;
        return false;
      }
    }
  }
  const int s4 = spentSad, g4 = spentCost;
  if (c16 < s4 + g4 + 16) {
    m = saved;
    return false;
  }
  bool same = true;
  for (int k = 1; k < 4; ++k) same &= vec[k].x == vec[0].x && vec[k].y == vec[0].y;
  if (same) {  // one vector after all: 16x16 coding of it
    m = saved;
    return false;
  }
  m.mode = kModeInter4v;
  for (int k = 0; k < 4; ++k) {
    m.mv[k] = vec[k];
    const MotionVector pred = PredictVector(e, mbx, mby, k);
    m.mvd[k] = {int16_t(vec[k].x - pred.x), int16_t(vec[k].y - pred.y)};
    m.blockCost[k] = uint16_t(std::min(sads[k], 0xFFFF));
  }
  m.blockCost[4] = m.blockCost[5] = 0;
  m.bestCost = uint16_t(std::min(s4, 0xFFFF));
  e->mvCost = uint16_t(std::min(g4, 0xFFFF));
  return true;
}

}  // namespace

int32_t DecideMacroblocks(VideoEncoder* e) {
  const int q = e->quant;
  const bool h263 = e->syntax == VENC_SYNTAX_H263;
  const int rs = e->refStride;
  const int ss = e->frames.sourceStride;
  int32_t sadSum = 0;
  e->mvCostSum = 0;
  uint32_t* tried = e->searchTried;
  uint32_t& stamp = e->searchStamp;
  if (stamp > 0xFFFF0000u) {
    std::fill(tried, tried + 64 * 64, 0u);
    stamp = 0;
  }
  const uint16_t savedFirst = e->packetFirstMb;
  e->packetFirstMb = 0;  // the search ignores video packets
  for (int mby = 0; mby < e->mbRows; ++mby)
    for (int mbx = 0; mbx < e->mbCols; ++mbx) {
      MacroblockInfo& m = e->mb[mby * e->mbCols + mbx];
      const MotionVector previous = m.mv[0];
      const int previousCost = m.bestCost;
      const uint8_t* src = e->frames.sourceY + mby * 16 * ss + mbx * 16;
      const uint8_t* ref = e->frames.reference.y + mby * 16 * rs + mbx * 16;
      const int lambda = e->mvWeight * q;
      const MotionVector pred = PredictVector(e, mbx, mby, 0);
      auto bitsCost = [&](int vx, int vy, int scale) {
        return ((VectorBits(vx - pred.x) + VectorBits(vy - pred.y)) * lambda * scale) >> 6;
      };
      const Sad zero = SadAt(src, ss, ref, rs, 0, 0);
      e->zeroSad = uint16_t(std::min(zero.total, 0xFFFF));
      auto setInter = [&](int vx, int vy, const Sad& s, int cost) {
        m.mode = kModeInter;
        for (auto& v : m.mv) v = {int16_t(vx), int16_t(vy)};
        m.mvd[0] = {int16_t(vx - pred.x), int16_t(vy - pred.y)};
        for (int k = 0; k < 4; ++k) m.blockCost[k] = uint16_t(std::min(s.quarter[k], 0xFFFF));
        m.blockCost[4] = m.blockCost[5] = 0;
        m.bestCost = uint16_t(std::min(s.total, 0xFFFF));
        e->mvCost = uint16_t(std::min(cost, 0xFFFF));
      };
      auto adapt = [&](int cost) { e->mvWeight = kWeightTable[std::min(cost, 2016) >> 5]; };
      if (zero.quarter[0] < 18 * q && zero.quarter[1] < 18 * q && zero.quarter[2] < 18 * q &&
          zero.quarter[3] < 18 * q) {
        const int cost = bitsCost(0, 0, 2);
        setInter(0, 0, zero, cost);
        adapt(zero.total + cost);
        sadSum += zero.total;
        continue;
      }
      const int32_t activity = MacroblockActivity(src, ss);
      int w = e->mvWeight;
      const bool lowActivity = activity < 1024;
      if (lowActivity) w = std::min(w, activity < 400 ? 43 : 53);
      const int lam = w * q;
      auto cost16 = [&](int vx, int vy, int sad) {
        return sad + (((VectorBits(vx - pred.x) + VectorBits(vy - pred.y)) * lam) >> 6);
      };
      // Window: +-16 samples; H.263 keeps vectors inside the picture.
      int xmin = -32, xmax = 31, ymin = -32, ymax = 31;
      if (h263) {
        if (mbx == 0) xmin = 0;
        if (mbx == e->mbCols - 1) xmax = 0;
        if (mby == 0) ymin = 0;
        if (mby == e->mbRows - 1) ymax = 0;
      }
      auto inside = [&](int x, int y) { return x >= xmin && x <= xmax && y >= ymin && y <= ymax; };
      int bx = 0, by = 0;
      Sad best = zero;
      int quarterBest[4] = {zero.quarter[0], zero.quarter[1], zero.quarter[2], zero.quarter[3]};
      int bestCost = cost16(0, 0, zero.total);
      // Positions already tried for this macroblock cost nothing again.
      ++stamp;
      tried[32 * 64 + 32] = stamp;
      auto tryAt = [&](int x, int y) {
        if (!inside(x, y)) return false;
        uint32_t& mark = tried[(y + 32) * 64 + (x + 32)];
        if (mark == stamp) return false;
        mark = stamp;
        const Sad s = SadAt(src, ss, ref, rs, x, y);
        for (int k = 0; k < 4; ++k) quarterBest[k] = std::min(quarterBest[k], s.quarter[k]);
        const int c = cost16(x, y, s.total);
        if (c < bestCost) {
          bestCost = c;
          best = s;
          bx = x;
          by = y;
          return true;
        }
        return false;
      };
      // Early exits against the cost expected from the neighbours.
      const int cols = e->mbCols;
      const int index = mby * cols + mbx;
      auto costOf = [&](int x, int y) -> int {
        if (x < 0 || y < 0 || x >= cols) return 0xFFFF;
        return e->mb[y * cols + x].bestCost;
      };
      int expected;
      if (mby == 0) {
        expected = mbx ? costOf(mbx - 1, 0) : 0xFFFF;
      } else {
        const int sum = costOf(mbx - 1, mby) + costOf(mbx, mby - 1) + costOf(mbx + 1, mby - 1);
        expected = int((int64_t(sum) * 21846) >> 16) + 1;
      }
      const int T = index == 0 ? 512 : std::min(expected, 1024);
      bool done = false;
      auto stopBelow = [&](int limit) {
        if (best.total < limit) done = true;
        return done;
      };
      const MacroblockInfo* left = mbx > 0 ? &m - 1 : nullptr;
      const MacroblockInfo* above = mby > 0 ? &m - cols : nullptr;
      const MacroblockInfo* aboveRight = mby > 0 && mbx + 1 < cols ? &m - cols + 1 : nullptr;
      auto vectorOf = [](const MacroblockInfo* n) { return n ? n->mv[0] : MotionVector{0, 0}; };
      const MotionVector c0 = vectorOf(left), c1 = vectorOf(above), c2 = vectorOf(aboveRight);
      const bool candidatesEqual = c0.x == c1.x && c0.y == c1.y && c1.x == c2.x && c1.y == c2.y;
      tryAt(pred.x, pred.y);
      if (best.total < T) {
        // In the first column only a settled neighbourhood stops here.
        if (mbx > 0 || (best.total < previousCost && pred.x == previous.x && pred.y == previous.y &&
                        candidatesEqual && e->sinceIntra != 1))
          done = true;
      }
      if (!done) stopBelow(T / 2);
      if (!candidatesEqual)
        for (const MacroblockInfo* n : {left, above, aboveRight})
          if (!done && n) {
            tryAt(n->mv[0].x & ~1, n->mv[0].y & ~1);
            stopBelow(T / 2);
          }
      if (!done) {
        tryAt(previous.x, previous.y);
        stopBelow(T / 2);
      }
      if (!done) {
        // Diamond walk at whole samples.
        if ((bx & 1) || (by & 1)) tryAt(bx & ~1, by & ~1);
        int cx = bx & ~1, cy = by & ~1;
        // Right, down, left, up; each walk starts after the direction that
        // made the previous move.
        static const int kDir[4][2] = {{1, 0}, {0, 1}, {-1, 0}, {0, -1}};
        int lastDir = 3;
        for (int move = 0; move < 10 && !done; ++move) {
          const int step = best.total >= 512 ? 4 : 2;
          bool moved = false;
          for (int i = 1; i <= 4 && !moved; ++i) {
            const int d = (lastDir + i) & 3;
            if (tryAt(cx + kDir[d][0] * step, cy + kDir[d][1] * step)) {
              moved = true;
              lastDir = d;
            }
          }
          for (int i = 1; i <= 4 && !moved && step == 4; ++i) {
            const int d = (lastDir + i) & 3;
            if (tryAt(cx + kDir[d][0] * 2, cy + kDir[d][1] * 2)) {
              moved = true;
              lastDir = d;
            }
          }
          if (!moved) break;
          cx = bx;
          cy = by;
          stopBelow(T / 2);
        }
        // Half-sample refinement, one pass per axis: x, then y.
        if (!done && !tryAt(bx - 1, by)) tryAt(bx + 1, by);
        if (!stopBelow(T / 2) && !tryAt(bx, by - 1)) tryAt(bx, by + 1);
      }
      const int S = best.total;
      const int G = bestCost - S;
      if (activity < S + G - 128) {
        m.mode = kModeIntra;
        for (auto& v : m.mv) v = {0, 0};
        for (auto& v : m.mvd) v = {0, 0};
        m.bestCost = uint16_t(std::min(activity, 0xFFFF));
        for (int k = 0; k < 4; ++k) m.blockCost[k] = uint16_t(std::min(activity >> 2, 0xFFFF));
        e->mvCost = 0;
        sadSum += activity;
        continue;
      }
      setInter(bx, by, best, G);
      int chosenSad = S, chosenCost = G;
      if (!h263 &&
          TryFourVectors(e, m, mbx, mby, src, ss, ref, rs, bx, by, S, G, lam, quarterBest)) {
        chosenSad = m.bestCost;
        chosenCost = e->mvCost;
      }
      e->mvCostSum += chosenCost;
      adapt(chosenSad + chosenCost);
      sadSum += chosenSad;
      if (lowActivity) {
        for (int k = 0; k < 4; ++k)
          m.blockCost[k] = uint16_t(std::min(m.blockCost[k] + 15 * q, 0xFFFF));
        m.blockCost[4] = m.blockCost[5] = uint16_t(15 * q);
      }
    }
  e->packetFirstMb = savedFirst;
  return sadSum;
}
