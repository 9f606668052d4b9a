// Forward and inverse DCT, the quantisers of both syntaxes, MPEG-4 intra DC
// prediction, motion compensation and the reference border.
#include <cstdlib>
#include <cstring>

#include "venc_internal.h"

namespace {

// The DCT multipliers are fractions scaled by 2^13, for example 4433 / 8192 = 0.541. The row pass
// leaves two extra fraction bits in its results so that the column pass rounds from finer values.
constexpr int kConstBits = 13, kPass1Bits = 2;

// Shifts right by n with rounding, halves going up: 6 by 2 bits gives 2, and -6 gives -1. n must
// be at least 1 because of the n - 1 shift.
inline int Descale(int x, int n) { return (x + (1 << (n - 1))) >> n; }

// Multiplying by this and shifting right by 16 stands in for a division by n. The + 1 keeps exact
// multiples from falling one short: for n = 10, 30 * 6554 >> 16 is 3, while 6553 would give 2.
inline int Reciprocal(int n) { return 65536 / n + 1; }

inline uint8_t Clamp255(int v) { return uint8_t(v < 0 ? 0 : v > 255 ? 255 : v); }

// Dead-zone weights of the luminance inter quantiser.
const uint8_t kDeadZone[64] = {64, 62, 61, 60, 57, 53, 48, 41, 62, 61, 60, 57, 53, 48, 41, 33,
                               61, 60, 57, 53, 48, 41, 33, 25, 60, 57, 53, 48, 41, 33, 25, 18,
                               57, 53, 48, 41, 33, 25, 18, 12, 53, 48, 41, 33, 25, 18, 12, 8,
                               48, 41, 33, 25, 18, 12, 8,  5,  41, 33, 25, 18, 12, 8,  5,  3};

struct BlockPlace {
  const uint8_t* src;
  int srcStride;
  uint8_t* rec;
  int recStride;
};

// Maps block b of a macroblock to its source and reconstruction samples. Blocks 0-3 are the
// luminance quarters in raster order, 4 is Cb and 5 is Cr. Macroblock (2, 1), block 3 starts at x
// = 40, y = 24. Both chroma strides are derived as half the luminance stride.
BlockPlace Place(VideoEncoder* e, uint8_t* const recPlanes[3], int mbx, int mby, int b) {
  const FrameSet& f = e->frames;
  BlockPlace p;
  if (b < 4) {
    const int x = mbx * 16 + (b & 1) * 8, y = mby * 16 + (b >> 1) * 8;
    p.src = f.sourceY + y * f.sourceStride + x;
    p.srcStride = f.sourceStride;
    p.rec = recPlanes[0] + y * e->refStride + x;
    p.recStride = e->refStride;
  } else {
    const int x = mbx * 8, y = mby * 8, cs = f.sourceStride / 2;
    p.src = (b == 4 ? f.sourceCb : f.sourceCr) + y * cs + x;
    p.srcStride = cs;
    p.rec = recPlanes[b - 3] + y * (e->refStride / 2) + x;
    p.recStride = e->refStride / 2;
  }
  return p;
}

// The order y, cb, cr matters: Place picks the chroma plane with index b - 3.
void CurrentPlanes(VideoEncoder* e, uint8_t* out[3]) {
  out[0] = e->frames.current.y;
  out[1] = e->frames.current.cb;
  out[2] = e->frames.current.cr;
}

// Turns dequantised coefficients into samples; the block is overwritten by the transform. With
// `add`, rec must already hold the prediction, which is replaced in place by prediction plus
// residual. Without it the old contents of rec are ignored.
void StoreBlock(int16_t* block, uint8_t* rec, int stride, bool add) {
  InverseDct(block);
  for (int r = 0; r < 8; ++r)
    for (int c = 0; c < 8; ++c) {
      const int v = block[r * 8 + c] + (add ? rec[r * stride + c] : 0);
      rec[r * stride + c] = Clamp255(v);
    }
}

// Nonzero levels only in the top-left 4x4 (from `first` on).
bool LowFrequency(const int16_t* lv, int first) {
  // i & 7 is the column and i >> 3 the row. Passing first = 1 leaves out the intra DC. A block
  // with no levels also returns true, so callers check separately that something is coded.
  for (int i = first; i < 64; ++i)
    if (lv[i] && ((i & 7) >= 4 || (i >> 3) >= 4)) return false;
  return true;
}

bool AnyLevel(const int16_t* lv, int first) {
  for (int i = first; i < 64; ++i)
    if (lv[i]) return true;
  return false;
}

}  // namespace

// Separable 8x8 transform: rows into ws, then columns into out, both in raster order. The input is
// fully read before out is written. A flat block of 100 gives 3200 in the first column of each row
// of ws and a final DC of 25600 >> 5 = 800, eight times the sample value.
void ForwardDct(const int16_t* in, int16_t* out) {
  int ws[64];
  for (int r = 0; r < 8; ++r) {
    const int16_t* d = in + r * 8;
    int* o = ws + r * 8;
    const int tmp0 = d[0] + d[7], tmp7 = d[0] - d[7], tmp1 = d[1] + d[6], tmp6 = d[1] - d[6];
    const int tmp2 = d[2] + d[5], tmp5 = d[2] - d[5], tmp3 = d[3] + d[4], tmp4 = d[3] - d[4];
    const int tmp10 = tmp0 + tmp3, tmp13 = tmp0 - tmp3, tmp11 = tmp1 + tmp2, tmp12 = tmp1 - tmp2;
    // These two terms need no multiplier, so they are scaled up by hand to the same two fraction
    // bits that the Descale calls below leave on the others.
    o[0] = (tmp10 + tmp11) << kPass1Bits;
    o[4] = (tmp10 - tmp11) << kPass1Bits;
    int z1 = (tmp12 + tmp13) * 4433;
    o[2] = Descale(z1 + tmp13 * 6270, kConstBits - kPass1Bits);
    o[6] = Descale(z1 - tmp12 * 15137, kConstBits - kPass1Bits);
    z1 = tmp4 + tmp7;
    int z2 = tmp5 + tmp6, z3 = tmp4 + tmp6, z4 = tmp5 + tmp7;
    // z5 is shared by z3 and z4, which saves multiplications in the odd half; the four odd outputs
    // are then sums of the scaled inputs and z1 to z4.
    const int z5 = (z3 + z4) * 9633;
    const int t4 = tmp4 * 2446, t5 = tmp5 * 16819, t6 = tmp6 * 25172, t7 = tmp7 * 12299;
    z1 *= -7373;
    z2 *= -20995;
    z3 = z3 * -16069 + z5;
    z4 = z4 * -3196 + z5;
    o[7] = Descale(t4 + z1 + z3, kConstBits - kPass1Bits);
    o[5] = Descale(t5 + z2 + z4, kConstBits - kPass1Bits);
    o[3] = Descale(t6 + z2 + z3, kConstBits - kPass1Bits);
    o[1] = Descale(t7 + z1 + z4, kConstBits - kPass1Bits);
  }
  // Columns; the extra 3 bits divide by 8 (DC = sum / 8).
  for (int c = 0; c < 8; ++c) {
    const int* d = ws + c;
    const int tmp0 = d[0] + d[56], tmp7 = d[0] - d[56], tmp1 = d[8] + d[48], tmp6 = d[8] - d[48];
    const int tmp2 = d[16] + d[40], tmp5 = d[16] - d[40], tmp3 = d[24] + d[32],
              tmp4 = d[24] - d[32];
    const int tmp10 = tmp0 + tmp3, tmp13 = tmp0 - tmp3, tmp11 = tmp1 + tmp2, tmp12 = tmp1 - tmp2;
    // Removes the multiplier scale, the row pass's fraction bits and the final division by 8 in
    // one rounding, 18 bits in all. The two outputs without a multiplier drop just the last 5.
    constexpr int kLong = kConstBits + kPass1Bits + 3;
    out[c] = int16_t(Descale(tmp10 + tmp11, kPass1Bits + 3));
    out[32 + c] = int16_t(Descale(tmp10 - tmp11, kPass1Bits + 3));
    int z1 = (tmp12 + tmp13) * 4433;
    out[16 + c] = int16_t(Descale(z1 + tmp13 * 6270, kLong));
    out[48 + c] = int16_t(Descale(z1 - tmp12 * 15137, kLong));
    z1 = tmp4 + tmp7;
    int z2 = tmp5 + tmp6, z3 = tmp4 + tmp6, z4 = tmp5 + tmp7;
    const int z5 = (z3 + z4) * 9633;
    const int t4 = tmp4 * 2446, t5 = tmp5 * 16819, t6 = tmp6 * 25172, t7 = tmp7 * 12299;
    z1 *= -7373;
    z2 *= -20995;
    z3 = z3 * -16069 + z5;
    z4 = z4 * -3196 + z5;
    out[56 + c] = int16_t(Descale(t4 + z1 + z3, kLong));
    out[40 + c] = int16_t(Descale(t5 + z2 + z4, kLong));
    out[24 + c] = int16_t(Descale(t6 + z2 + z3, kLong));
    out[8 + c] = int16_t(Descale(t7 + z1 + z4, kLong));
  }
}

// Chen-Wang integer IDCT; output limited to -256..255.
void InverseDct(int16_t* blk) {
  // Wk is 2048 * sqrt(2) * cos(k * pi / 16), rounded. The transform runs in place, rows first, and
  // its row results carry 3 extra bits that the column pass removes.
  constexpr int W1 = 2841, W2 = 2676, W3 = 2408, W5 = 1609, W6 = 1108, W7 = 565;
  for (int r = 0; r < 8; ++r) {
    int16_t* b = blk + 8 * r;
    int x1 = b[4] << 11, x2 = b[6], x3 = b[2], x4 = b[1], x5 = b[7], x6 = b[5], x7 = b[3];
    // A row with nothing but its first coefficient is constant. The shortcut gives exactly what
    // the full path would: (b0 * 2048 + 128) >> 8 equals b0 * 8.
    if (!(x1 | x2 | x3 | x4 | x5 | x6 | x7)) {
      const int16_t v = int16_t(b[0] * 8);
      for (int i = 0; i < 8; ++i) b[i] = v;
      continue;
    }
    // The 128 is half of the final >> 8, so it rounds every output of the row.
    int x0 = (b[0] << 11) + 128;
    int x8 = W7 * (x4 + x5);
    x4 = x8 + (W1 - W7) * x4;
    x5 = x8 - (W1 + W7) * x5;
    x8 = W3 * (x6 + x7);
    x6 = x8 - (W3 - W5) * x6;
    x7 = x8 - (W3 + W5) * x7;
    x8 = x0 + x1;
    x0 -= x1;
    x1 = W6 * (x3 + x2);
    x2 = x1 - (W2 + W6) * x2;
    x3 = x1 + (W2 - W6) * x3;
    x1 = x4 + x6;
    x4 -= x6;
    x6 = x5 + x7;
    x5 -= x7;
    x7 = x8 + x3;
    x8 -= x3;
    x3 = x0 + x2;
    x0 -= x2;
    // 181 / 256 approximates 1 / sqrt(2).
    x2 = (181 * (x4 + x5) + 128) >> 8;
    x4 = (181 * (x4 - x5) + 128) >> 8;
    b[0] = int16_t((x7 + x1) >> 8);
    b[1] = int16_t((x3 + x2) >> 8);
    b[2] = int16_t((x0 + x4) >> 8);
    b[3] = int16_t((x8 + x6) >> 8);
    b[4] = int16_t((x8 - x6) >> 8);
    b[5] = int16_t((x0 - x4) >> 8);
    b[6] = int16_t((x3 - x2) >> 8);
    b[7] = int16_t((x7 - x1) >> 8);
  }
  auto clip = [](int v) { return int16_t(v < -256 ? -256 : v > 255 ? 255 : v); };
  for (int c = 0; c < 8; ++c) {
    int16_t* b = blk + c;
    const int x1in = b[32];
    int x1 = x1in * 256, x2 = b[48], x3 = b[16], x4 = b[8], x5 = b[56], x6 = b[40], x7 = b[24];
    // Same shortcut for columns, again equal to the full path. A DC of 800 leaves the row pass as
    // 6400, and (6400 + 32) >> 6 gives back 100.
    if (!(x1 | x2 | x3 | x4 | x5 | x6 | x7)) {
      const int16_t v = clip((b[0] + 32) >> 6);
      for (int i = 0; i < 8; ++i) b[8 * i] = v;
      continue;
    }
    // Column inputs are scaled by 2^8 here rather than 2^11. The products below are therefore
    // shifted right by 3, with 4 added for rounding, to bring them to the same scale. 8192 rounds
    // the final >> 14.
    int x0 = (b[0] << 8) + 8192;  // byteorder-ok: IDCT scaling
    int x8 = W7 * (x4 + x5) + 4;
    x4 = (x8 + (W1 - W7) * x4) >> 3;
    x5 = (x8 - (W1 + W7) * x5) >> 3;
    x8 = W3 * (x6 + x7) + 4;
    x6 = (x8 - (W3 - W5) * x6) >> 3;
    x7 = (x8 - (W3 + W5) * x7) >> 3;
    x8 = x0 + x1;
    x0 -= x1;
    x1 = W6 * (x3 + x2) + 4;
    x2 = (x1 - (W2 + W6) * x2) >> 3;
    x3 = (x1 + (W2 - W6) * x3) >> 3;
    x1 = x4 + x6;
    x4 -= x6;
    x6 = x5 + x7;
    x5 -= x7;
    x7 = x8 + x3;
    x8 -= x3;
    x3 = x0 + x2;
    x0 -= x2;
    x2 = (181 * (x4 + x5) + 128) >> 8;
    x4 = (181 * (x4 - x5) + 128) >> 8;
    b[0] = clip((x7 + x1) >> 14);
    b[8] = clip((x3 + x2) >> 14);
    b[16] = clip((x0 + x4) >> 14);
    b[24] = clip((x8 + x6) >> 14);
    b[32] = clip((x8 - x6) >> 14);
    b[40] = clip((x0 - x4) >> 14);
    b[48] = clip((x3 - x2) >> 14);
    b[56] = clip((x7 - x1) >> 14);
  }
}

// Inter quantiser with a dead zone: magnitudes below 2.5 q become zero, and the rest lose q / 2
// before division by 2q. For q = 10, 24 gives 0, 25 to 44 give 1 and 45 gives 2. The sign is put
// back at the end.
int InterLevel(int c, int q) {
  const int a = std::abs(c);
  if (a < q / 2 + 2 * q) return 0;
  const int level = ((a - q / 2) * Reciprocal(2 * q)) >> 16;
  return c < 0 ? -level : level;
}

// Rebuilds a coefficient as 2q * |level| plus q, or q - 1 when q is even, which makes the
// magnitude odd before clamping. For q = 10, level 1 becomes 29; for q = 5, level -2 becomes -25.
// Zero stays zero.
int InverseQuant(int level, int q) {
  if (!level) return 0;
  const int a = 2 * q * std::abs(level) + ((q & 1) ? q : q - 1);
  const int v = level < 0 ? -a : a;
  return v < -2048 ? -2048 : v > 2047 ? 2047 : v;
}

// Quantises the source samples of all six blocks into e->level and reconstructs them into the
// current picture. For MPEG-4, level[0] is left as the full DC level and cbp as zero;
// PredictIntraDc, which must run afterwards, turns the former into a difference and fills in the
// latter.
void CodeIntraMacroblock(VideoEncoder* e, int mbx, int mby) {
  uint8_t* planes[3];
  CurrentPlanes(e, planes);
  const int q = e->quant;
  const bool mpeg4 = e->syntax == VENC_SYNTAX_MPEG4;
  MacroblockInfo& m = e->mb[mby * e->mbCols + mbx];
  m.cbp = 0;
  for (int b = 0; b < 6; ++b) {
    const BlockPlace p = Place(e, planes, mbx, mby, b);
    int16_t pixels[64];
    for (int r = 0; r < 8; ++r)
      for (int c = 0; c < 8; ++c) pixels[r * 8 + c] = p.src[r * p.srcStride + c];
    int16_t* co = e->coeff + 64 * b;
    int16_t* lv = e->level + 64 * b;
    ForwardDct(pixels, co);
    int16_t rec[64];
    if (mpeg4) {
      // The DC has its own step s, rounded to nearest. With s = 8, a DC of 800 gives level 100 and
      // is rebuilt as 800.
      const int s = DcScaler(q, b >= 4);
      const int level = ((co[0] + s / 2) * Reciprocal(s)) >> 16;
      lv[0] = int16_t(level);
      const int dc = level * s;
      rec[0] = int16_t(dc > 2047 ? 2047 : dc);
    } else {
      // H.263 uses a fixed DC step of 8 and levels 1 to 254, so a black block with DC 0 is still
      // sent as 1 and rebuilt as 8.
      int level = (co[0] + 4) >> 3;
      level = level < 1 ? 1 : level > 254 ? 254 : level;
      lv[0] = int16_t(level);
      rec[0] = int16_t(level * 8);
    }
    const int r2q = Reciprocal(2 * q);
    bool ac = false;
    for (int i = 1; i < 64; ++i) {
      const int a = std::abs(co[i]);
      // Intra AC truncates without the q / 2 offset of InterLevel, so its dead zone is narrower:
      // with q = 10, coding starts at 20 instead of 25.
      int level = a >= 2 * q ? (a * r2q) >> 16 : 0;
      const int limit = mpeg4 ? 2047 : 127;
      if (level > limit) level = limit;
      lv[i] = int16_t(co[i] < 0 ? -level : level);
      rec[i] = int16_t(InverseQuant(lv[i], q));
      ac |= level != 0;
    }
    // Block b owns bit 5 - b of cbp. The DC does not count as coded here.
    if (!mpeg4 && ac) m.cbp |= uint8_t(32 >> b);
    // Reconstruction starts from the quantised levels, not from the exact coefficients, so that
    // later prediction uses what a decoder would have.
    StoreBlock(rec, p.rec, p.recStride, false);
  }
  m.mode = kModeIntra;
  for (auto& v : m.mv) v = {0, 0};
  for (auto& v : m.mvd) v = {0, 0};
}

// Marks every block as having no intra DC. Stored DCs are never negative, so -1 cannot be mistaken
// for one. Without this before a new picture, prediction would pick up DCs left from an earlier
// one.
void ResetDcPredictors(VideoEncoder* e) {
  const int nl = 4 * e->mbCols * e->mbRows, nc = e->mbCols * e->mbRows;
  for (int i = 0; i < nl; ++i) e->dcLuma[i] = -1;
  for (int i = 0; i < nc; ++i) e->dcChroma[0][i] = e->dcChroma[1][i] = -1;
}

// Replaces each DC level by its difference from a neighbour's DC and sets cbp and lowFreqMask. The
// macroblocks to the left and above must have been through here first. A second call for the same
// macroblock would take the difference for a level and subtract again.
void PredictIntraDc(VideoEncoder* e, int mbx, int mby) {
  const int q = e->quant;
  MacroblockInfo& m = e->mb[mby * e->mbCols + mbx];
  m.cbp = 0;
  e->lowFreqMask = 0;
  const int first = e->packetFirstMb;
  auto value = [&](int16_t* grid, int cols, int x, int y, int mbIndex) -> int {
    // Neighbours outside the picture, before the current packet or not intra count as 1024, the DC
    // of a flat block of 128. Ignoring the packet start would make a packet depend on an earlier
    // one.
    if (x < 0 || y < 0 || mbIndex < first) return 1024;
    const int v = grid[y * cols + x];
    return v < 0 ? 1024 : v;
  };
  for (int b = 0; b < 6; ++b) {
    int16_t* lv = e->level + 64 * b;
    const int s = DcScaler(q, b >= 4);
    int16_t* grid;
    int cols, x, y;
    // Luminance grid cells are blocks, two per macroblock each way, so they are halved to find the
    // owner; chroma cells are macroblocks already.
    auto mbOf = [&](int bx, int by) {
      if (bx < 0 || by < 0) return -1;
      return b < 4 ? (by / 2) * e->mbCols + bx / 2 : by * e->mbCols + bx;
    };
    if (b < 4) {
      grid = e->dcLuma;
      cols = 2 * e->mbCols;
      x = 2 * mbx + (b & 1);
      y = 2 * mby + (b >> 1);
    } else {
      grid = e->dcChroma[b - 4];
      cols = e->mbCols;
      x = mbx;
      y = mby;
    }
    const int A = value(grid, cols, x - 1, y, mbOf(x - 1, y));
    const int B = value(grid, cols, x - 1, y - 1, mbOf(x - 1, y - 1));
    const int C = value(grid, cols, x, y - 1, mbOf(x, y - 1));
    // A is left, B above left, C above. The prediction follows the direction of least change: A =
    // 800, B = 800, C = 1200 picks C, since the left column is flat. Ties go to A.
    const int pred = std::abs(A - B) < std::abs(B - C) ? C : A;
    const int level = lv[0];
    const int dc = level * s;
    // Stores the full DC, capped as in CodeIntraMacroblock, before the next block is handled:
    // block 1 predicts from block 0 of the same macroblock.
    grid[y * cols + x] = int16_t(dc > 2047 ? 2047 : dc);
    // The prediction is divided by this block's step with rounding. With pred = 1200, s = 8 and
    // level 100, the difference is 100 - 150 = -50.
    lv[0] = int16_t(level - int(unsigned(pred + s / 2) / unsigned(s)));
    if (AnyLevel(lv, 1)) {
      m.cbp |= uint8_t(32 >> b);
      if (LowFrequency(lv, 1)) e->lowFreqMask |= uint8_t(32 >> b);
    }
  }
}

namespace {

// Half-sample prediction of a w x h block at vector (vx, vy) from ref.
void Predict(const uint8_t* ref, int stride, int vx, int vy, uint8_t* out, int outStride, int w,
             int h) {
  // The shift floors, so negative vectors work with the half bit below: -3 is -2 whole samples
  // plus one half. A set half bit also reads one column or row past the block, which must lie
  // within the plane or its border.
  const uint8_t* p = ref + (vy >> 1) * stride + (vx >> 1);
  const int hx = vx & 1, hy = vy & 1;
  for (int r = 0; r < h; ++r)
    for (int c = 0; c < w; ++c) {
      const uint8_t* s = p + r * stride + c;
      int v;
      if (!hx && !hy)
        v = s[0];
      else if (hx && !hy)
        v = (s[0] + s[1] + 1) >> 1;
      else if (!hx)
        v = (s[0] + s[stride] + 1) >> 1;
      else
        v = (s[0] + s[1] + s[stride] + s[stride + 1] + 2) >> 2;
      out[r * outStride + c] = uint8_t(v);
    }
}

// Chroma has half the resolution, so a luminance half-sample vector counts in quarter chroma
// samples. Vectors 5, 6 and 7 (1.25, 1.5 and 1.75 samples) all give 3, that is 1.5 samples; 4
// gives 2, exactly one sample.
int ChromaComponent(int v) {
  // One vector: quarter positions go to the half position.
  if (v & 3) return (v >> 1) | 1;
  return v / 2;
}

// The sum of four vectors counts in sixteenths of a chroma sample. Whole samples give 2 each and
// the table rounds the rest to half samples: 21 gives 2 + 1 = 3. Working on the magnitude makes
// -21 give -3.
int ChromaComponent4(int s) {
  static const int kRound[16] = {0, 0, 0, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 2, 2};
  const int a = std::abs(s);
  const int v = 2 * (a >> 4) + kRound[a & 15];
  return s < 0 ? -v : v;
}

}  // namespace

// Writes the motion-compensated prediction straight into the current picture, where
// CodeInterResidual then expects to find it. Vectors may reach outside the picture as far as the
// extended reference border allows.
void CompensateMacroblock(VideoEncoder* e, int mbx, int mby) {
  MacroblockInfo& m = e->mb[mby * e->mbCols + mbx];
  const int rs = e->refStride, cs = rs / 2;
  const int off = mby * 16 * rs + mbx * 16;
  if (m.mode == kModeInter4v) {
    for (int b = 0; b < 4; ++b) {
      const int bo = off + (b >> 1) * 8 * rs + (b & 1) * 8;
      Predict(e->frames.reference.y + bo, rs, m.mv[b].x, m.mv[b].y, e->frames.current.y + bo, rs, 8,
              8);
    }
  } else {
    Predict(e->frames.reference.y + off, rs, m.mv[0].x, m.mv[0].y, e->frames.current.y + off, rs,
            16, 16);
  }
  // Both chroma blocks share one vector, even when luminance has four.
  int cx, cy;
  if (m.mode == kModeInter4v) {
    cx = ChromaComponent4(m.mv[0].x + m.mv[1].x + m.mv[2].x + m.mv[3].x);
    cy = ChromaComponent4(m.mv[0].y + m.mv[1].y + m.mv[2].y + m.mv[3].y);
  } else {
    cx = ChromaComponent(m.mv[0].x);
    cy = ChromaComponent(m.mv[0].y);
  }
  const int co = mby * 8 * cs + mbx * 8;
  Predict(e->frames.reference.cb + co, cs, cx, cy, e->frames.current.cb + co, cs, 8, 8);
  Predict(e->frames.reference.cr + co, cs, cx, cy, e->frames.current.cr + co, cs, 8, 8);
}

// Codes the difference between source and the prediction already in the current picture, then adds
// the decoded residual on top. Any block that is skipped keeps its prediction, has a clear cbp bit
// and may leave old values in e->level, so cbp decides which levels count.
void CodeInterResidual(VideoEncoder* e, int mbx, int mby) {
  uint8_t* planes[3];
  CurrentPlanes(e, planes);
  MacroblockInfo& m = e->mb[mby * e->mbCols + mbx];
  const int q = e->quant;
  const bool h263 = e->syntax == VENC_SYNTAX_H263;
  m.cbp = 0;
  e->lowFreqMask = 0;
  for (int b = 0; b < 6; ++b) {
    const BlockPlace p = Place(e, planes, mbx, mby, b);
    // Luminance blocks below the coding threshold need no residual at all.
    if (b < 4 && int(m.blockCost[b]) < (e->quantMode == 1 ? 40 * q + 1 : 30 * q)) continue;
    int16_t residual[64];
    uint32_t sad = 0;
    for (int r = 0; r < 8; ++r)
      for (int c = 0; c < 8; ++c) {
        const int d = p.src[r * p.srcStride + c] - p.rec[r * p.recStride + c];
        residual[r * 8 + c] = int16_t(d);
        sad += uint32_t(std::abs(d));
      }
    uint32_t cost = m.blockCost[b];
    // Luminance costs must be in place before the call. Chroma adds its SAD to what the entry
    // already holds, so that too needs its starting value.
    if (b >= 4) cost += sad;
    // Saturates instead of wrapping, since a very bad block would otherwise look cheap in 16 bits.
    if (cost > 0xFFFF) cost = 0xFFFF;
    m.blockCost[b] = uint16_t(cost);
    int16_t* co = e->coeff + 64 * b;
    int16_t* lv = e->level + 64 * b;
    bool coded = false;
    if (e->quantMode == 1) {
      // For luminance this repeats the early test; for chroma the cost is known just now, so the
      // decision falls here.
      if (int(cost) <= 40 * q) continue;
      ForwardDct(residual, co);
      const int B = q / 2 + 2 * q;
      for (int i = 0; i < 64; ++i) {
        const int a = std::abs(co[i]);
        const int w = b < 4 ? kDeadZone[i] : 64;
        int level = 0;
        // The weight raises the threshold to B * 64 / w, so high luminance frequencies need much
        // larger coefficients. With q = 10, B is 25: position 0 (weight 64) passes at 25, position
        // 63 (weight 3) at 534. Chroma uses the plain threshold.
        if (a >= B && a * w >= 64 * B) level = ((a - q / 2) * Reciprocal(2 * q)) >> 16;
        if (h263 && level > 127) level = 127;
        lv[i] = int16_t(co[i] < 0 ? -level : level);
        coded |= level != 0;
      }
    } else {
      if (int(cost) < 30 * q) continue;
      ForwardDct(residual, co);
      // Blocks just over the threshold keep only their top-left 4x4 coefficients. With q = 10 that
      // covers costs 300 to 379.
      const bool reduced = int(cost) < 38 * q;
      for (int i = 0; i < 64; ++i) {
        int level = reduced && ((i & 7) >= 4 || (i >> 3) >= 4) ? 0 : InterLevel(co[i], q);
        if (h263) level = level < -127 ? -127 : level > 127 ? 127 : level;
        lv[i] = int16_t(level);
        coded |= level != 0;
      }
      // In the other quantiser mode lowFreqMask stays zero for the whole macroblock.
      if (coded && LowFrequency(lv, 0)) e->lowFreqMask |= uint8_t(32 >> b);
    }
    if (!coded) continue;
    m.cbp |= uint8_t(32 >> b);
    int16_t rec[64];
    for (int i = 0; i < 64; ++i) rec[i] = int16_t(InverseQuant(lv[i], q));
    StoreBlock(rec, p.rec, p.recStride, true);
  }
}

// Copies the co-located macroblock from the reference: zero motion and no residual. The
// macroblock's record is not touched.
void CopyMacroblock(VideoEncoder* e, int mbx, int mby) {
  const int rs = e->refStride, cs = rs / 2;
  for (int r = 0; r < 16; ++r) {
    const int o = (mby * 16 + r) * rs + mbx * 16;
    std::memcpy(e->frames.current.y + o, e->frames.reference.y + o, 16);
  }
  for (int r = 0; r < 8; ++r) {
    const int o = (mby * 8 + r) * cs + mbx * 8;
    std::memcpy(e->frames.current.cb + o, e->frames.reference.cb + o, 8);
    std::memcpy(e->frames.current.cr + o, e->frames.reference.cr + o, 8);
  }
}

namespace {

// Repeats the edge samples outwards. p points at the first picture sample, so the allocation must
// have `border` samples on all four sides.
void ExtendPlane(uint8_t* p, int stride, int w, int h, int border) {
  for (int r = 0; r < h; ++r) {
    uint8_t* row = p + r * stride;
    std::memset(row - border, row[0], size_t(border));
    std::memset(row + w, row[w - 1], size_t(border));
  }
  // The side borders have to be filled first: these copies take whole rows including them, which
  // is what fills the corners.
  for (int r = 1; r <= border; ++r) {
    std::memcpy(p - r * stride - border, p - border, size_t(w + 2 * border));
    std::memcpy(p + (h - 1 + r) * stride - border, p + (h - 1) * stride - border,
                size_t(w + 2 * border));
  }
}

}  // namespace

// Must run on a finished picture before it serves as reference, or vectors pointing outside would
// read stale samples. The chroma border is half as wide, matching its resolution.
void ExtendReferenceBorders(VideoEncoder* e, uint8_t* y, uint8_t* cb, uint8_t* cr) {
  ExtendPlane(y, e->refStride, e->paddedWidth, e->paddedHeight, 16);
  ExtendPlane(cb, e->refStride / 2, e->paddedWidth / 2, e->paddedHeight / 2, 8);
  ExtendPlane(cr, e->refStride / 2, e->paddedWidth / 2, e->paddedHeight / 2, 8);
}
