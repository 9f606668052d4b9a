// Encoder stages before the Huffman coding: the scaled forward DCT of
// Arai, Agui and Nakajima (Trans. IEICE E-71(11), 1988, as in the
// Independent JPEG Group's jfdctfst.c) with 8-bit constants, fused with
// quantisation by reciprocals, and the gathering of interleaved YCbCr rows
// into the MCU's sample blocks.
#include <cstring>

#include "media/jpeg_encoder.h"

namespace {

// (x * c) >> 8 with an arithmetic shift: truncation toward minus infinity.
inline int32_t Mul(int32_t x, int32_t c) { return (x * c) >> 8; }

// floor((|x| + floor(d/2)) / d) with the sign of x, by the reciprocal (exact
// for every d below kJpegReciprocalEntries and y below 65536).
inline int16_t Quantise(int32_t x, int32_t d) {
  const int32_t sign = x >> 31;
  const uint32_t y = static_cast<uint32_t>((x ^ sign) - sign) + static_cast<uint32_t>(d >> 1);
  uint32_t q;
  if (d < kJpegReciprocalEntries) {
    const uint64_t r = JpegReciprocalTable[d];
    q = static_cast<uint32_t>((y * r + (r >> 1)) >> 32);
  } else {
    q = y / static_cast<uint32_t>(d);
  }
  return static_cast<int16_t>((static_cast<int32_t>(q) ^ sign) - sign);
}

// One 8-point AAN pass in eight lanes: in[n][lane] -> out[n][lane].
inline void Pass(const int32_t (&in)[8][8], int32_t (&out)[8][8], int32_t shift) {
  for (int32_t c = 0; c < 8; ++c) {
    const int32_t t0 = in[0][c] + in[7][c], t7 = in[0][c] - in[7][c];
    const int32_t t1 = in[1][c] + in[6][c], t6 = in[1][c] - in[6][c];
    const int32_t t2 = in[2][c] + in[5][c], t5 = in[2][c] - in[5][c];
    const int32_t t3 = in[3][c] + in[4][c], t4 = in[3][c] - in[4][c];
    const int32_t e10 = t0 + t3, e13 = t0 - t3, e11 = t1 + t2, e12 = t1 - t2;
    const int32_t z1 = Mul(e12 + e13, 181);
    const int32_t o10 = t4 + t5, o11 = t5 + t6, o12 = t6 + t7;
    const int32_t z5 = Mul(o10 - o12, 98);
    const int32_t z2 = z5 + Mul(o10, 139);
    const int32_t z4 = z5 + o12 + Mul(o12, 78);
    const int32_t z3 = Mul(o11, 181);
    const int32_t z11 = t7 + z3, z13 = t7 - z3;
    out[0][c] = e10 + e11 - shift;
    out[4][c] = e10 - e11;
    out[2][c] = e13 + z1;
    out[6][c] = e13 - z1;
    out[5][c] = z13 + z2;
    out[3][c] = z13 - z2;
    out[1][c] = z11 + z4;
    out[7][c] = z11 - z4;
  }
}

}  // namespace

void JpegFdctQuantize(const int32_t* divisors, const uint8_t* samples, int16_t* block,
                      int32_t rowStep) {
  // Row pass with the rows in lanes (sample n of row r at in[n][r]); its
  // results are kept as 16-bit values, then turned so that the column
  // pass has the columns in lanes.
  int32_t in[8][8], rows[8][8], cols[8][8], out[8][8];
  for (int32_t r = 0; r < 8; ++r) {
    const uint8_t* s = samples + r * rowStep;
    for (int32_t n = 0; n < 8; ++n) in[n][r] = s[n];
  }
  Pass(in, rows, 1024);
  for (int32_t n = 0; n < 8; ++n)
    for (int32_t r = 0; r < 8; ++r) cols[r][n] = static_cast<int16_t>(rows[n][r]);
  Pass(cols, out, 0);
  // Quantisation by reciprocals in branch-free lanes. The reciprocals of
  // the last few divisor tables are kept (compared by content), as a core
  // would prepare them once per image. A divisor outside the table (never
  // from quantisers 1..255) takes the scalar path.
  struct Prepared {
    int32_t divisors[64];
    uint32_t reciprocal[64], half[64];
    bool valid;
  };
  static thread_local Prepared cache[4];
  static thread_local uint32_t nextSlot;
  const Prepared* prepared = nullptr;
  for (const Prepared& p : cache)
    if (p.valid && std::memcmp(p.divisors, divisors, sizeof p.divisors) == 0) prepared = &p;
  if (!prepared) {
    bool inTable = true;
    for (int32_t k = 0; k < 64; ++k)
      inTable &= divisors[k] >= 1 && divisors[k] < kJpegReciprocalEntries;
    if (!inTable) {
      for (int32_t k = 0; k < 64; ++k) {
        const int32_t d = divisors[k];
        block[k] = Quantise(out[k >> 3][k & 7], d < 1 ? 1 : d);
      }
      return;
    }
    Prepared& p = cache[nextSlot++ & 3];
    std::memcpy(p.divisors, divisors, sizeof p.divisors);
    for (int32_t k = 0; k < 64; ++k) {
      p.reciprocal[k] = JpegReciprocalTable[divisors[k]];
      p.half[k] = static_cast<uint32_t>(divisors[k]) >> 1;
    }
    p.valid = true;
    prepared = &p;
  }
  const uint32_t* reciprocal = prepared->reciprocal;
  const uint32_t* half = prepared->half;
  const int32_t* flat = &out[0][0];
  for (int32_t k = 0; k < 64; ++k) {
    const int32_t x = flat[k];
    const int32_t sign = x >> 31;
    const uint32_t y = static_cast<uint32_t>((x ^ sign) - sign) + half[k];
    const uint64_t r = reciprocal[k];
    const int32_t q = static_cast<int32_t>((y * r + (r >> 1)) >> 32);
    block[k] = static_cast<int16_t>((q ^ sign) - sign);
  }
}

int32_t JpegGatherMcuSamples(JpegEncContext* context, uint8_t* area, const uint8_t* const* rows,
                             int32_t rowCount, int32_t groupCount) {
  if (rowCount > 8) rowCount = 8;
  if (groupCount > 8) groupCount = 8;
  uint8_t* b0 = area;
  uint8_t* b1 = area + 64;
  uint8_t* b2 = area + 128;
  uint8_t* b3 = area + 192;
  uint8_t* b4 = area + 256;
  uint8_t* b5 = area + 320;
  if (context->colourType == kJpegColourGrey) {
    for (int32_t r = 0; r < rowCount; ++r)
      for (int32_t g = 0; g < groupCount; ++g) b0[8 * r + g] = rows[r][g];
    return 0;
  }
  const int32_t kind = context->inputKind;
  for (int32_t r = 0; r < rowCount; ++r) {
    const uint8_t* p = rows[r];
    for (int32_t g = 0; g < groupCount; ++g) {
      switch (kind) {
        case kJpegKindCbYCrY:
        case kJpegKindYCbYCr:
        case kJpegKindCrYCbY: {
          const uint8_t* q = p + 4 * g;
          uint8_t y0, y1, cb, cr;
          if (kind == kJpegKindCbYCrY) {
            cb = q[0], y0 = q[1], cr = q[2], y1 = q[3];
          } else if (kind == kJpegKindYCbYCr) {
            y0 = q[0], cb = q[1], y1 = q[2], cr = q[3];
          } else {
            // The bytes of Y0 Cb Y1 Cr in reverse.
            cr = q[0], y1 = q[1], cb = q[2], y0 = q[3];
          }
          uint8_t* y = (g < 4 ? b0 : b1) + 8 * r + 2 * (g & 3);
          y[0] = y0;
          y[1] = y1;
          b2[8 * r + g] = cb;
          b3[8 * r + g] = cr;
          break;
        }
        case kJpegKind420: {
          const uint8_t* q = p + 6 * g;
          uint8_t* y = (r < 4 ? (g < 4 ? b0 : b1) : (g < 4 ? b2 : b3)) + 16 * (r & 3) + 2 * (g & 3);
          y[0] = q[0];
          y[1] = q[1];
          y[8] = q[2];
          y[9] = q[3];
          b4[8 * r + g] = q[4];
          b5[8 * r + g] = q[5];
          break;
        }
        case kJpegKind440: {
          // Blocks 0 and 1 form an 8 x 16 luminance area.
          const uint8_t* q = p + 4 * g;
          b0[16 * r + g] = q[0];
          b0[16 * r + 8 + g] = q[1];
          b2[8 * r + g] = q[2];
          b3[8 * r + g] = q[3];
          break;
        }
        case kJpegKind444: {
          const uint8_t* q = p + 3 * g;
          b0[8 * r + g] = q[0];
          b1[8 * r + g] = q[1];
          b2[8 * r + g] = q[2];
          break;
        }
        default:  // kind 2 is planar only: nothing to gather
          return 0;
      }
    }
  }
  return 0;
}

int32_t JpegEncKindOfFormat(uint32_t pixFmtId) {
  switch (pixFmtId) {
    case 29: return 0;
    case 15: return kJpegKind420;
    case 20: return kJpegKind422;
    case 19: return kJpegKind440;
    case 21: return kJpegKind444;
    case 9: return kJpegKindCbYCrY;
    case 8: return kJpegKindYCbYCr;
    case 10: return kJpegKindCrYCbY;
    default: return -1;
  }
}
