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

// Settles the mode, vectors and costs of each macroblock in a predicted picture and leaves them in
// e->mb for the coding pass. DecideMacroblocks goes in raster order because predictors and
// stopping thresholds come from neighbours already decided. It takes the zero vector at once when
// that matches well; otherwise it runs Search16x16, may turn to intra, and may let TryFourVectors
// split the macroblock through Search8x8. The searches share a cache of SADs marked with stamps,
// so the 8x8 searches reuse positions already measured. The cost of an inter macroblock picks the
// vector weight for the next from this table.
const uint8_t kWeightTable[64] = {25, 25, 25, 25, 25, 25, 25, 25, 26, 27, 29, 30, 32, 33, 34, 35,
                                  37, 38, 39, 40, 41, 42, 43, 44, 45, 46, 47, 47, 48, 49, 50, 51,
                                  52, 52, 53, 54, 55, 56, 56, 57, 58, 58, 59, 60, 61, 61, 62, 63,
                                  63, 64, 65, 65, 66, 66, 67, 68, 68, 69, 70, 70, 71, 71, 72, 72};

// Quarters run top left, top right, bottom left, bottom right, the same order as the blocks of a
// macroblock, and total is their sum.
struct Sad {
  int total;
  int quarter[4];
};

// The reference sample at column c of row b (b2 the row below) for the
// half-sample offsets hx, hy: bilinear with rounding control 0.
inline int HalfSample(const uint8_t* b, const uint8_t* b2, int c, int hx, int hy) {
  if (!hx && !hy) return b[c];
  // Halves round up, so 10 and 11 give 11. The row below is not read unless hy is set.
  if (hx && !hy) return (b[c] + b[c + 1] + 1) >> 1;
  if (!hx) return (b[c] + b2[c] + 1) >> 1;
  return (b[c] + b[c + 1] + b2[c] + b2[c + 1] + 2) >> 2;
}

// SAD of the 16x16 source block against the reference at vector v (half
// samples, bilinear with rounding control 0), with the four 8x8 quarters.
// Every pixel is counted; the sums are on the scale of the doubled
// half-pixel sums the thresholds were set for.
#ifdef __SSE2__
inline __m128i Load(const uint8_t* p) {
  return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
}

// Sums the four samples in 16 bits before dividing, because averaging two averages would round
// twice: for 0, 0, 0, 1 that gives 1, while (1 + 2) >> 2 gives 0. The largest sum, 1020 + 2, fits
// easily.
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
  // The shift rounds down and the low bit adds the half, which also holds for negative vectors: -3
  // becomes -2 whole samples plus a half, or -1.5.
  const uint8_t* p = ref + (vy >> 1) * refStride + (vx >> 1);
  const int kind = (vx & 1) | (vy & 1) << 1;
  __m128i top = _mm_setzero_si128(), bottom = _mm_setzero_si128();
  for (int r = 0; r < 16; ++r) {
    const uint8_t* b = p + r * refStride;
    __m128i pred;
    switch (kind) {
      case 0: pred = Load(b); break;
      // This average rounds up exactly as HalfSample does, so both builds of SadAt return the same
      // sums.
      case 1: pred = _mm_avg_epu8(Load(b), Load(b + 1)); break;
      case 2: pred = _mm_avg_epu8(Load(b), Load(b + refStride)); break;
      default: pred = Diagonal(b, refStride); break;
    }
    // Gives two sums, left eight columns in the low half and right eight in the high half.
    // Splitting the rows at 8 then yields the four quarters.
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
      const int v = HalfSample(b, b2, c, hx, hy);
      // Row and column halves select the quarter: row 9, column 3 lands in quarter 2.
      s.quarter[(r >> 3) * 2 + (c >> 3)] += std::abs(a[c] - v);
    }
  }
  s.total = s.quarter[0] + s.quarter[1] + s.quarter[2] + s.quarter[3];
  return s;
}
#endif

// Middle of three values. For 4, -2 and 7 the inner results are -2 and 4, and the larger one, 4,
// is the median.
int Median(int a, int b, int c) { return std::max(std::min(a, b), std::min(std::max(a, b), c)); }

// The table is indexed by the size of the difference alone, so its entries must cover 0 to 64. Two
// vectors within -32..31 differ by at most 63.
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

// Median prediction of a vector. With two neighbours present the missing one counts as (0, 0):
// left (4, 2) and above (6, 8) give (4, 2). Blocks 1 to 3 also read earlier blocks of their own
// macroblock, so those vectors must be stored before the call.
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
    // Neighbours before the start of the current video packet count as missing, because a decoder
    // may not have them.
    if (x < 0 || y < 0 || x >= cols || y * cols + x < first) continue;
    v[i] = e->mb[y * cols + x].mv[c[2]];
    ++valid;
    only = i;
  }
  if (valid == 0) return {0, 0};
  // A single neighbour is used as it is; a median with two zero vectors would mostly pull it to
  // zero.
  if (valid == 1) return v[only];
  return {int16_t(Median(v[0].x, v[1].x, v[2].x)), int16_t(Median(v[0].y, v[1].y, v[2].y))};
}

namespace {

// SAD of the 8x8 block at (bx, by) of the macroblock's source against the
// reference at vector v (the quarter of the 16x16 kernel's sum).
int Sad8At(const uint8_t* src, int ss, const uint8_t* ref, int rs, int vx, int vy) {
  // The source and reference pointers already point at the 8x8 block, so only the vector is added
  // here.
  const uint8_t* p = ref + (vy >> 1) * rs + (vx >> 1);
  const int hx = vx & 1, hy = vy & 1;
  int sum = 0;
  for (int r = 0; r < 8; ++r) {
    const uint8_t* a = src + r * ss;
    const uint8_t* b = p + r * rs;
    const uint8_t* b2 = b + rs;
    for (int c = 0; c < 8; ++c) {
      const int v = HalfSample(b, b2, c, hx, hy);
      sum += std::abs(a[c] - v);
    }
  }
  return sum;
}

constexpr int kRight = 0, kDown = 1, kLeft = 2, kUp = 3;
// Indexed by the direction constants. Adding 1 modulo 4 turns to the next direction, which the
// diamond walks rely on.
const int kDir[4][2] = {{1, 0}, {0, 1}, {-1, 0}, {0, -1}};

// The table holds 64 by 64 vectors, both components from -32 to 31, and (0, 0) is entry 2080.
// There is no range check, so callers test the vector first.
MotionCacheEntry& CacheAt(VideoEncoder* e, int x, int y) {
  return e->cache->table[(y + 32) * 64 + (x + 32)];
}

// The candidate vectors of a block (left, above, above-right, missing ones
// (0, 0)) and whether each is present, as the predictor takes them.
void Candidates(const VideoEncoder* e, int mbx, int mby, int block, MotionVector out[3],
                int costs[3], bool present[3]) {
  static const int kCandidates[4][3][3] = {{{-1, 0, 1}, {0, -1, 2}, {1, -1, 2}},
                                           {{0, 0, 0}, {0, -1, 3}, {1, -1, 2}},
                                           {{-1, 0, 3}, {0, 0, 0}, {0, 0, 1}},
                                           {{0, 0, 2}, {0, 0, 0}, {0, 0, 1}}};
  const int cols = e->mbCols;
  for (int i = 0; i < 3; ++i) {
    const int* c = kCandidates[block][i];
    const int x = mbx + c[0], y = mby + c[1];
    // Packet starts are not looked at, which agrees with PredictVector during the search because
    // DecideMacroblocks holds packetFirstMb at 0.
    present[i] = x >= 0 && y >= 0 && x < cols;
    out[i] = present[i] ? e->mb[y * cols + x].mv[c[2]] : MotionVector{0, 0};
    costs[i] = 0xFFFF;
    // Blocks of this macroblock searched before this one cost what they
    // found; others what their macroblock was coded with.
    if (present[i])
      costs[i] = c[0] == 0 && c[1] == 0 ? e->blockSad[c[2]] : e->mb[y * cols + x].blockCost[c[2]];
  }
}

bool AllEqual(const MotionVector v[3]) {
  return v[0].x == v[1].x && v[0].y == v[1].y && v[1].x == v[2].x && v[1].y == v[2].y;
}

// The cost the neighbourhood makes likely: the cheapest neighbour when
// every candidate vector is far from the predictor, else a third of their
// sum, plus one.
int ExpectedCost(const MotionVector cand[3], const int costs[3], bool aboveMissing,
                 MotionVector pred) {
  // With nothing above, only the left cost can say anything; it is 0xFFFF when that neighbour is
  // missing too.
  if (aboveMissing) return costs[0];
  bool allFar = true;
  for (int i = 0; i < 3; ++i)
    allFar &= std::abs(cand[i].x - pred.x) > 3 || std::abs(cand[i].y - pred.y) > 3;
  // Far means more than 3 half samples from the predictor in x or y, for all three candidates.
  if (allFar) return std::min({costs[0], costs[1], costs[2]});
  // 21846 / 65536 is about a third: costs of 300, 600 and 900 give 600, plus one. The product
  // needs 64 bits, since three costs of 0xFFFF would overflow 32.
  return int((int64_t(costs[0] + costs[1] + costs[2]) * 21846) >> 16) + 1;
}

}  // namespace

int32_t ExpectedCost16(const VideoEncoder* e, int mbx, int mby) {
  MotionVector cand[3];
  int costs[3];
  bool present[3];
  Candidates(e, mbx, mby, 0, cand, costs, present);
  for (int i = 0; i < 3; ++i) {
    const int x = mbx + (i == 0 ? -1 : i == 1 ? 0 : 1), y = mby + (i == 0 ? 0 : -1);
    // Replaces the block costs from Candidates with whole-macroblock costs, as the 16x16 search
    // compares against full SADs.
    costs[i] = x >= 0 && y >= 0 && x < e->mbCols ? e->mb[y * e->mbCols + x].bestCost : 0xFFFF;
  }
  // In the top row only the left neighbour exists, and the first macroblock has none, so its
  // expectation is left open at 0xFFFF.
  if (mby == 0) return mbx ? costs[0] : 0xFFFF;
  return ExpectedCost(cand, costs, false, PredictVector(e, mbx, mby, 0));
}

// Tries likely vectors first and stops as soon as one is good enough, then walks and refines. It
// reads this macroblock's entry but does not write it; the result goes to out and the SADs go to
// the shared cache.
int32_t Search16x16(VideoEncoder* e, int mbx, int mby, int lambda, MotionSearch16* out) {
  const bool h263 = e->syntax == VENC_SYNTAX_H263;
  const int rs = e->refStride, ss = e->frames.sourceStride;
  const uint8_t* src = e->frames.sourceY + mby * 16 * ss + mbx * 16;
  const uint8_t* ref = e->frames.reference.y + mby * 16 * rs + mbx * 16;
  const MacroblockInfo& m = e->mb[mby * e->mbCols + mbx];
  // DecideMacroblocks has not updated this entry yet, so it still holds the vector and cost from
  // the last picture.
  const MotionVector previous = m.mv[0];
  const int previousCost = m.bestCost;
  const MotionVector pred = PredictVector(e, mbx, mby, 0);
  int xmin = -32, xmax = 31, ymin = -32, ymax = 31;
  if (h263) {
    // Vectors may not leave the picture here. Only the outermost macroblocks need a limit, since
    // one macroblock further in a reach of 16 samples stays inside.
    if (mbx == 0) xmin = 0;
    if (mbx == e->mbCols - 1) xmax = 0;
    if (mby == 0) ymin = 0;
    if (mby == e->mbRows - 1) ymax = 0;
  }
  const auto inside = [&](int x, int y) {
    return x >= xmin && x <= xmax && y >= ymin && y <= ymax;
  };
  const auto bits = [&](int x, int y) {
    // lambda is weight times quantiser, and a weight of 64 stands for 1. With weight 41 and
    // quantiser 8, lambda is 328 and ten vector bits cost 3280 >> 6 = 51.
    return ((VectorBits(x - pred.x) + VectorBits(y - pred.y)) * lambda) >> 6;
  };
  // This search's stamp, and the four after it for the 8x8 searches.
  const uint16_t stamp = uint16_t(e->cache->stamp + 1);
  e->cache->stamp += 5;
  out->stamp = stamp;
  MotionSearch16& o = *out;
  o.evaluations = 0;
  for (int k = 0; k < 4; ++k) o.quarterBest[k] = 0xFFFF, o.quarterVector[k] = pred;
  // Best so far: the predictor, unevaluated.
  int bx = pred.x, by = pred.y, bestSad = 4 * 16383, bestCost = 0xFFFF;
  int bestBlocks[4] = {16383, 16383, 16383, 16383};
  const auto record = [&](int x, int y, const int q[4]) {
    MotionCacheEntry& c = CacheAt(e, x, y);
    for (int k = 0; k < 4; ++k) {
      c.block[k] = uint16_t(std::min(q[k], 0xFFFF));
      // Each position measured also updates the best SAD of each quarter, which TryFourVectors
      // later uses to judge whether a split could pay.
      if (q[k] < o.quarterBest[k])
        o.quarterBest[k] = q[k], o.quarterVector[k] = {int16_t(x), int16_t(y)};
    }
    c.stamp16 = stamp;
  };
  const auto cached = [&](int x, int y) { return CacheAt(e, x, y).stamp16 == stamp; };
  const auto cachedSad = [&](int x, int y) {
    const MotionCacheEntry& c = CacheAt(e, x, y);
    return c.block[0] + c.block[1] + c.block[2] + c.block[3];
  };
  // Evaluates (x, y) and takes it when cheaper; its SAD.
  const auto evaluate = [&](int x, int y, bool* taken) {
    Sad s;
    if (x == 0 && y == 0) {
      // DecideMacroblocks measured the zero vector before the search, so it is not measured again
      // or counted.
      s.total = e->zeroSad;
      for (int k = 0; k < 4; ++k) s.quarter[k] = e->zeroQuarter[k];
    } else {
      s = SadAt(src, ss, ref, rs, x, y);
      ++o.evaluations;
    }
    record(x, y, s.quarter);
    const int c = s.total + bits(x, y);
    *taken = c < bestCost;
    if (*taken) {
      bestCost = c, bestSad = s.total, bx = x, by = y;
      for (int k = 0; k < 4; ++k) bestBlocks[k] = s.quarter[k];
    }
    // Returns the SAD without the vector cost. The stopping tests look at this value, while the
    // choice of the best vector uses the full cost.
    return s.total;
  };
  const auto finish = [&] {
    // Reports the cheapest vector so far, which need not be the one whose SAD ended the search.
    o.vector = {int16_t(bx), int16_t(by)};
    o.difference = {int16_t(bx - pred.x), int16_t(by - pred.y)};
    o.sad = bestSad;
    o.motionCost = bestCost - bestSad;
    for (int k = 0; k < 4; ++k) o.blocks[k] = bestBlocks[k];
    return bestSad;
  };

  const int index = mby * e->mbCols + mbx;
  const int t = ExpectedCost16(e, mbx, mby);
  // The stopping level is what the neighbours cost, capped at 1024: an expectation of 601 gives T
  // = 601 and half = 300. The first macroblock has no neighbours and takes 512.
  const int T = index == 0 ? 512 : std::min(t, 1024), half = T / 2;
  MotionVector cand[3];
  int costs[3];
  bool present[3];
  Candidates(e, mbx, mby, 0, cand, costs, present);
  const bool candidatesEqual = AllEqual(cand);
  bool taken = false;

  // The predictor.
  if (inside(pred.x, pred.y)) {
    const int sad = evaluate(pred.x, pred.y, &taken);
    // Away from the first column a SAD below T is enough. In the first column, with no left
    // neighbour, the predictor must also equal last picture's vector and beat its cost, and the
    // candidates must agree. sinceIntra is 1 right after an intra picture, when that history says
    // little.
    if (sad < T && (mbx > 0 || (sad < previousCost && pred.x == previous.x &&
                                pred.y == previous.y && candidatesEqual && e->sinceIntra != 1)))
      return finish();
  }
  // The zero vector.
  if (!cached(0, 0) && inside(0, 0) && evaluate(0, 0, &taken) < half) return finish();
  // The neighbours' vectors at whole samples, then this macroblock's last one.
  if (!candidatesEqual)
    for (int i = 0; i < 3; ++i) {
      // Clearing the low bit rounds down to a whole sample, 5 to 4 and -3 to -4. When all
      // candidates agree the loop is skipped, as the predictor is then that same vector.
      const int x = cand[i].x & ~1, y = cand[i].y & ~1;
      if (inside(x, y) && !cached(x, y) && evaluate(x, y, &taken) < half) return finish();
    }
  if (inside(previous.x, previous.y) && !cached(previous.x, previous.y) &&
      evaluate(previous.x, previous.y, &taken) < half)
    return finish();

  // Diamond walk at whole samples.
  int cx = bx & ~1, cy = by & ~1;
  // SADs around the current centre. The half-sample stage uses them to order its axes, and 0xFFFF
  // marks a direction outside the range.
  int dirSad[4] = {0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF};
  int lastDir = kUp;  // right is tried first
  for (int move = 0; move < 10; ++move) {
    // In half samples: two whole samples while the match is poor, one once the SAD is under 512.
    const int step = bestSad >= 512 ? 4 : 2;
    for (int& d : dirSad) d = 0xFFFF;
    int movedTo = -1;
    for (int i = 1; i <= 4 && movedTo < 0; ++i) {
      // Starts with the direction after the last move and comes to the last one at the end, taking
      // the first improvement instead of comparing all four.
      const int d = (lastDir + i) & 3;
      const int x = cx + kDir[d][0] * step, y = cy + kDir[d][1] * step;
      if (!inside(x, y)) continue;
      if (cached(x, y)) {
        // A cached position has already lost to the best, so only its SAD is needed.
        dirSad[d] = cachedSad(x, y);
        continue;
      }
      dirSad[d] = evaluate(x, y, &taken);
      if (taken) movedTo = d;
    }
    if (movedTo < 0) break;
    lastDir = movedTo;
    cx = bx, cy = by;
    if (bestSad < half) return finish();
    // A move on the last round leaves no round to measure around the new centre, so the SADs of
    // the old one are dropped.
    if (move == 9)
      for (int& d : dirSad) d = 0xFFFF;
  }

  // Half samples, the axis with the better whole-sample neighbour first.
  const bool xFirst =
      std::min(dirSad[kRight], dirSad[kLeft]) <= std::min(dirSad[kDown], dirSad[kUp]);
  for (int pass = 0; pass < 2; ++pass) {
    const bool horizontal = (pass == 0) == xFirst;
    const int plus = horizontal ? dirSad[kRight] : dirSad[kDown];
    const int minus = horizontal ? dirSad[kLeft] : dirSad[kUp];
    const int first = plus != minus && minus > plus ? -1 : 1;
    // A vector lying exactly on one axis stays on it: (0, -6) is refined only vertically. The zero
    // vector is refined both ways.
    const auto skip = [&] { return horizontal ? bx == 0 && by != 0 : bx != 0 && by == 0; };
    const auto at = [&](int sign, int* sad) {  // false when not evaluated
      const int x = bx + (horizontal ? sign : 0), y = by + (horizontal ? 0 : sign);
      if (skip() || !inside(x, y)) return false;
      *sad = cached(x, y) ? cachedSad(x, y) : evaluate(x, y, &taken);
      return true;
    };
    const int ox = bx, oy = by;
    int sad = 0;
    // A cached or rejected position leaves taken unchanged, so it is cleared before each try.
    taken = false;
    const bool tried = at(first, &sad);
    if (tried && taken) {
      if (bestSad < half) return finish();
      continue;
    }
    const int ax = ox + (horizontal ? -first : 0), ay = oy + (horizontal ? 0 : -first);
    if (tried && sad + bits(ax, ay) < bestCost) continue;
    taken = false;
    at(-first, &sad);
    if (taken && bestSad < half) return finish();
  }
  return finish();
}

// Searches one 8x8 block, starting from the 16x16 result. Blocks must be searched in order 0 to 3,
// with each result stored in the macroblock's vectors and in blockSad, because the next block's
// predictor and expected cost read them.
int32_t Search8x8(VideoEncoder* e, int mbx, int mby, int block, int lambda,
                  const MotionSearch16& start, MotionSearch8* out) {
  const int rs = e->refStride, ss = e->frames.sourceStride;
  const int ox = (block & 1) * 8, oy = (block >> 1) * 8;
  const uint8_t* src = e->frames.sourceY + (mby * 16 + oy) * ss + mbx * 16 + ox;
  const uint8_t* ref = e->frames.reference.y + (mby * 16 + oy) * rs + mbx * 16 + ox;
  const MotionVector pred = PredictVector(e, mbx, mby, block);
  // Each block has its own stamp after that of the 16x16 search, so with a base of 100 blocks 0 to
  // 3 use 101 to 104 and never mistake each other's visits for their own.
  const uint16_t stamp = uint16_t(start.stamp + 1 + block);
  const auto bits = [&](int x, int y) {
    // Vector bits weigh twice as much as in the 16x16 search.
    return ((VectorBits(x - pred.x) + VectorBits(y - pred.y)) * lambda * 2) >> 6;
  };
  const auto inside = [](int x, int y) { return x >= -32 && x <= 31 && y >= -32 && y <= 31; };
  const auto cached = [&](int x, int y) { return CacheAt(e, x, y).stamp8 == stamp; };
  int bx = start.vector.x, by = start.vector.y, bestSad = 0, bestCost = 0;
  out->evaluations = 0;
  const auto sadAt = [&](int x, int y) {
    MotionCacheEntry& c = CacheAt(e, x, y);
    int sad;
    if (c.stamp16 == start.stamp) {
      sad = c.block[block];  // this macroblock's 16x16 search has it
    } else {
      sad = Sad8At(src, ss, ref, rs, x, y);
      ++out->evaluations;
    }
    // Marks the position as visited for this block, whether measured or reused, so tryAt passes
    // over it from now on.
    c.stamp8 = stamp;
    return sad;
  };
  const auto tryAt = [&](int x, int y, int* sad) {
    if (!inside(x, y) || cached(x, y)) return false;
    *sad = sadAt(x, y);
    const int c = *sad + bits(x, y);
    if (c >= bestCost) return false;
    bestCost = c, bestSad = *sad, bx = x, by = y;
    return true;
  };
  const auto finish = [&] {
    out->vector = {int16_t(bx), int16_t(by)};
    out->difference = {int16_t(bx - pred.x), int16_t(by - pred.y)};
    out->sad = bestSad;
    out->motionCost = bestCost - bestSad;
    return bestSad;
  };
  MotionVector cand[3];
  int costs[3];
  bool present[3];
  Candidates(e, mbx, mby, block, cand, costs, present);
  const bool aboveMissing = !present[1] && !present[2];
  const int f = ExpectedCost(cand, costs, aboveMissing, pred);
  // Good enough needs both a low SAD and one below what the neighbourhood suggests.
  const auto good = [&] { return bestSad < 128 && bestSad < f; };

  bestSad = sadAt(bx, by);
  // Must be set before the first tryAt, which compares against bestCost.
  bestCost = bestSad + bits(bx, by);
  if (bestSad < 128 && bestSad < f - 10) return finish();
  int sad = 0;
  if (tryAt(pred.x, pred.y, &sad) && good()) return finish();
  if (!AllEqual(cand)) {
    for (int i = 0; i < 3; ++i)
      if (tryAt(cand[i].x & ~1, cand[i].y & ~1, &sad) && good()) return finish();
  } else if (bestSad < f - 10) {
    // With all candidates equal there is nothing new to try, so beating the expectation by more
    // than 10 is enough even when the SAD is 128 or more.
    return finish();
  }
  int cx = bx & ~1, cy = by & ~1, lastDir = kUp;
  for (int move = 0; move < 10; ++move) {
    // Same walk as in the 16x16 search, with the long step kept down to a SAD of 256.
    const int step = bestSad >= 256 ? 4 : 2;
    int movedTo = -1;
    for (int i = 1; i <= 4 && movedTo < 0; ++i) {
      const int d = (lastDir + i) & 3;
      if (tryAt(cx + kDir[d][0] * step, cy + kDir[d][1] * step, &sad)) movedTo = d;
    }
    if (movedTo < 0) break;
    lastDir = movedTo;
    cx = bx, cy = by;
    if (good()) return finish();
  }
  // Half samples: the better of -1/2 and +1/2 on x, then on y.
  for (int axis = 0; axis < 2; ++axis) {
    const int ox = bx, oy = by;
    // Both sides are compared against the same centre before moving, so the second axis starts
    // from the winner of the first.
    int winX = ox, winY = oy, winCost = bestCost, winSad = bestSad;
    for (int sign : {-1, 1}) {
      const int x = ox + (axis ? 0 : sign), y = oy + (axis ? sign : 0);
      if (!inside(x, y) || cached(x, y)) continue;
      const int s = sadAt(x, y), c = s + bits(x, y);
      if (c < winCost) winX = x, winY = y, winCost = c, winSad = s;
    }
    bx = winX, by = winY, bestCost = winCost, bestSad = winSad;
    if (good()) return finish();
  }
  return finish();
}

// Returns the sum of the chosen SADs, with the activity counted for intra macroblocks, and sums
// searched vector costs in mvCostSum. It overwrites e->mb as it goes, so later macroblocks see the
// new data of those before them and last picture's data in their own entry.
int32_t DecideMacroblocks(VideoEncoder* e) {
  const int q = e->quant;
  const bool h263 = e->syntax == VENC_SYNTAX_H263;
  const int rs = e->refStride;
  const int ss = e->frames.sourceStride;
  const int cols = e->mbCols;
  int32_t sadSum = 0;
  e->mvCostSum = 0;
  MotionCache* cache = e->cache;
  // Each macroblock takes at most five stamps a picture.
  if (cache->stamp >= 0xFFFF - 5 * cols * e->mbRows) {
    // Stamps are 16 bits wide. Clearing them before they could run out keeps an old entry from
    // looking fresh, and 0 stays free to mean empty because the first stamp handed out is 1.
    for (MotionCacheEntry& c : cache->table) c.stamp16 = c.stamp8 = 0;
    cache->stamp = 0;
  }
  const uint16_t savedFirst = e->packetFirstMb;
  e->packetFirstMb = 0;  // the search ignores video packets
  for (int mby = 0; mby < e->mbRows; ++mby)
    for (int mbx = 0; mbx < cols; ++mbx) {
      MacroblockInfo& m = e->mb[mby * cols + mbx];
      const uint8_t* src = e->frames.sourceY + mby * 16 * ss + mbx * 16;
      const uint8_t* ref = e->frames.reference.y + mby * 16 * rs + mbx * 16;
      const MotionVector pred = PredictVector(e, mbx, mby, 0);
      // Buckets of 32 with the last one open: a cost of 640 reads entry 20 and sets the weight to
      // 41. The weight carries over to the next macroblock.
      auto adapt = [&](int cost) { e->mvWeight = kWeightTable[std::min(cost, 2016) >> 5]; };
      const Sad zero = SadAt(src, ss, ref, rs, 0, 0);
      // Cannot clip in practice: 256 samples differing by 255 make 65280.
      e->zeroSad = uint16_t(std::min(zero.total, 0xFFFF));
      for (int k = 0; k < 4; ++k) e->zeroQuarter[k] = uint16_t(std::min(zero.quarter[k], 0xFFFF));
      const auto setInter = [&](MotionVector v, MotionVector d, const int blocks[4], int sad,
                                int cost) {
        m.mode = kModeInter;
        // All four vectors are filled even for one-vector macroblocks, because neighbours predict
        // from any block.
        for (auto& mv : m.mv) mv = v;
        m.mvd[0] = d;
        for (int k = 0; k < 4; ++k) m.blockCost[k] = uint16_t(std::min(blocks[k], 0xFFFF));
        m.blockCost[4] = m.blockCost[5] = 0;
        m.bestCost = uint16_t(std::min(sad, 0xFFFF));
        e->mvCost = uint16_t(std::min(cost, 0xFFFF));
      };
      // At quantiser 8 the limit is 144 for each quarter, little more than 2 a sample. All four
      // must pass, so one moving corner is enough to start a search.
      if (zero.quarter[0] < 18 * q && zero.quarter[1] < 18 * q && zero.quarter[2] < 18 * q &&
          zero.quarter[3] < 18 * q) {
        const int lambda = e->mvWeight * q;
        const int cost = ((VectorBits(-pred.x) + VectorBits(-pred.y)) * lambda * 2) >> 6;
        // The difference is taken from the predictor, so a zero vector is sent as minus the
        // predictor.
        setInter({0, 0}, {int16_t(-pred.x), int16_t(-pred.y)}, zero.quarter, zero.total, cost);
        adapt(zero.total + cost);
        sadSum += zero.total;
        continue;
      }
      const int32_t activity = MacroblockActivity(src, ss);
      int w = e->mvWeight;
      const bool lowActivity = activity < 1024;
      // Flat content gets a smaller weight, at most 53, or 43 when activity is below 400, so
      // vector bits count for less there.
      if (lowActivity) w = std::min(w, activity < 400 ? 43 : 53);
      const int lambda = w * q;
      MotionSearch16 s16;
      const int S = Search16x16(e, mbx, mby, lambda, &s16);
      const int G = s16.motionCost;
      // Intra has to win by more than 128. With S = 1500 and G = 100 the bound is 1472, so an
      // activity of 1400 goes intra and 1472 stays inter.
      if (activity < S + G - 128) {
        m.mode = kModeIntra;
        // Neighbours that predict from an intra macroblock must find zero vectors.
        for (auto& v : m.mv) v = {0, 0};
        for (auto& v : m.mvd) v = {0, 0};
        m.bestCost = uint16_t(std::min(activity, 0xFFFF));
        for (int k = 0; k < 4; ++k) m.blockCost[k] = uint16_t(std::min(activity >> 2, 0xFFFF));
        e->mvCost = 0;
        sadSum += activity;
        continue;
      }
      setInter(s16.vector, s16.difference, s16.blocks, S, G);
      // Runs after the 16x16 result is stored, since it either replaces that result or leaves it
      // as it was.
      if (!h263) TryFourVectors(e, m, mbx, mby, s16, lambda);
      e->mvCostSum += e->mvCost;
      adapt(m.bestCost + e->mvCost);
      sadSum += m.bestCost;
      if (lowActivity) {
        // Raises only the stored block costs, by 120 at quantiser 8. The SAD sum and the weight
        // were settled before this.
        for (int k = 0; k < 4; ++k)
          m.blockCost[k] = uint16_t(std::min(m.blockCost[k] + 15 * q, 0xFFFF));
        m.blockCost[4] = m.blockCost[5] = uint16_t(15 * q);
      }
    }
  e->packetFirstMb = savedFirst;
  return sadSum;
}

// Decides whether four vectors beat one. Cheap tests come first, as the four block searches are
// costly. On false the macroblock is as it was on entry; on true its mode, vectors, costs and
// mvCost describe the new choice.
bool TryFourVectors(VideoEncoder* e, MacroblockInfo& m, int mbx, int mby, const MotionSearch16& s16,
                    int lambda) {
  const int q = e->quant, S = s16.sad, G = s16.motionCost;
  const int* qb = s16.quarterBest;
  if (!(S >= 512 || S >= 40 * q)) return false;
  // The quarter bests are the lowest SADs seen for each block, so if even their sum does not save
  // more than 20, a split is unlikely to pay.
  if (qb[0] + qb[1] + qb[2] + qb[3] + 20 >= S) return false;
  const int cols = e->mbCols;
  bool neighbourFour = false;
  if (mbx > 0 && e->mb[mby * cols + mbx - 1].mode == kModeInter4v) neighbourFour = true;
  if (mby > 0 && e->mb[(mby - 1) * cols + mbx].mode == kModeInter4v) neighbourFour = true;
  if (mby > 0 && mbx + 1 < cols && e->mb[(mby - 1) * cols + mbx + 1].mode == kModeInter4v)
    neighbourFour = true;
  // A neighbour that already uses four vectors lowers the bar: a SAD of 900 goes on beside one and
  // stops here otherwise.
  if (S <= (neighbourFour ? 768 : 1024)) return false;
  const int c16 = S + G;
  // The searches below write their vectors into m, so every way out without a change has to put
  // this copy back.
  const MacroblockInfo saved = m;
  MotionSearch8 b[4];
  int spentSad = 0, spentCost = 0;
  // The optimistic rest: the blocks still to search at their best quarters.
  static const int kBias[3][2] = {{3, 5}, {1, 4}, {1, 5}};  // lambda x a >> b
  for (int k = 0; k < 4; ++k) {
    Search8x8(e, mbx, mby, k, lambda, s16, &b[k]);
    spentSad += b[k].sad;
    spentCost += b[k].motionCost;
    e->blockSad[k] = uint16_t(std::min(b[k].sad, 0xFFFF));
    m.mv[k] = b[k].vector;  // the later blocks predict from this one
    if (k < 3) {
      int rest = 0;
      for (int j = k + 1; j < 4; ++j) rest += qb[j];
      // Gives up once even a hopeful finish costs more than one vector. Each remaining block adds
      // lambda / 32, one bit at the 8x8 weight: with lambda 328 that is 30, 20 and 10 after blocks
      // 0, 1 and 2.
      if (c16 < spentCost + ((lambda * kBias[k][0]) >> kBias[k][1]) + spentSad + rest) {
        m = saved;
        return false;
      }
    }
  }
  const int s4 = spentSad, g4 = spentCost;
  bool same = true;
  for (int k = 1; k < 4; ++k)
    same &= b[k].vector.x == b[0].vector.x && b[k].vector.y == b[0].vector.y;
  if (same) {
    // One vector after all: coded as 16x16 with block 0's cost.
    if (s4 + b[0].motionCost >= c16) {
      m = saved;
      return false;
    }
    const int blocks[4] = {b[0].sad, b[1].sad, b[2].sad, b[3].sad};
    m.mode = kModeInter;
    for (auto& v : m.mv) v = b[0].vector;
    // Block 0 has the same predictor as the whole macroblock, so its difference is valid for the
    // single vector.
    m.mvd[0] = b[0].difference;
    for (int k = 0; k < 4; ++k) m.blockCost[k] = uint16_t(std::min(blocks[k], 0xFFFF));
    m.blockCost[4] = m.blockCost[5] = 0;
    m.bestCost = uint16_t(std::min(s4, 0xFFFF));
    e->mvCost = uint16_t(std::min(b[0].motionCost, 0xFFFF));
    return true;
  }
  // Four vectors must save at least 16. Against c16 = 1300, a total of 1284 is accepted and 1290
  // is not.
  if (c16 < s4 + g4 + 16) {
    m = saved;
    return false;
  }
  m.mode = kModeInter4v;
  for (int k = 0; k < 4; ++k) {
    m.mv[k] = b[k].vector;
    m.mvd[k] = b[k].difference;
    m.blockCost[k] = uint16_t(std::min(b[k].sad, 0xFFFF));
  }
  m.blockCost[4] = m.blockCost[5] = 0;
  m.bestCost = uint16_t(std::min(s4, 0xFFFF));
  e->mvCost = uint16_t(std::min(g4, 0xFFFF));
  return true;
}
