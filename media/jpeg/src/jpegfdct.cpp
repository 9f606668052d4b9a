// Encoder stages before the Huffman coding: the scaled forward DCT of
// Arai, Agui and Nakajima (Trans. IEICE E-71(11), 1988, as in the
// Independent JPEG Group's jfdctfst.c) with 8-bit constants, fused with
// quantisation by reciprocals, and the gathering of interleaved YCbCr rows
// into the MCU's sample blocks.
#include "media/jpeg_encoder.h"

namespace {

// (x * c) >> 8 with an arithmetic shift: truncation toward minus infinity.
inline int32_t Mul(int32_t x, int32_t c) { return (x * c) >> 8; }

template <class T>
inline void Butterflies(T& d0, T& d1, T& d2, T& d3, T& d4, T& d5, T& d6, T& d7, int32_t shift) {
  const int32_t t0 = d0 + d7, t7 = d0 - d7, t1 = d1 + d6, t6 = d1 - d6;
  const int32_t t2 = d2 + d5, t5 = d2 - d5, t3 = d3 + d4, t4 = d3 - d4;
  const int32_t e10 = t0 + t3, e13 = t0 - t3, e11 = t1 + t2, e12 = t1 - t2;
  const int32_t z1 = Mul(e12 + e13, 181);
  const int32_t o10 = t4 + t5, o11 = t5 + t6, o12 = t6 + t7;
  const int32_t z5 = Mul(o10 - o12, 98);
  const int32_t z2 = z5 + Mul(o10, 139);
  const int32_t z4 = z5 + o12 + Mul(o12, 78);
  const int32_t z3 = Mul(o11, 181);
  const int32_t z11 = t7 + z3, z13 = t7 - z3;
  d0 = static_cast<T>(e10 + e11 - shift);
  d4 = static_cast<T>(e10 - e11);
  d2 = static_cast<T>(e13 + z1);
  d6 = static_cast<T>(e13 - z1);
  d5 = static_cast<T>(z13 + z2);
  d3 = static_cast<T>(z13 - z2);
  d1 = static_cast<T>(z11 + z4);
  d7 = static_cast<T>(z11 - z4);
}

inline int16_t Quantise(int32_t x, int32_t d) {
  const uint32_t y = static_cast<uint32_t>(x < 0 ? -x : x) + static_cast<uint32_t>(d >> 1);
  if (y < static_cast<uint32_t>(d)) return 0;
  uint32_t q;
  if (d < kJpegReciprocalEntries) {
    const uint64_t r = JpegReciprocalTable[d];
    q = static_cast<uint32_t>((y * r + (r >> 1)) >> 32);
  } else {
    q = y / static_cast<uint32_t>(d);
  }
  return static_cast<int16_t>(x < 0 ? -static_cast<int32_t>(q) : static_cast<int32_t>(q));
}

}  // namespace

void JpegFdctQuantize(const int32_t* divisors, const uint8_t* samples, int16_t* block,
                      int32_t rowStep) {
  for (int32_t r = 0; r < 8; ++r) {
    const uint8_t* s = samples + r * rowStep;
    int16_t* o = block + 8 * r;
    int32_t d[8];
    for (int32_t i = 0; i < 8; ++i) d[i] = s[i];
    Butterflies(d[0], d[1], d[2], d[3], d[4], d[5], d[6], d[7], 1024);
    for (int32_t i = 0; i < 8; ++i) o[i] = static_cast<int16_t>(d[i]);
  }
  for (int32_t c = 0; c < 8; ++c) {
    int32_t d[8];
    for (int32_t i = 0; i < 8; ++i) d[i] = block[8 * i + c];
    Butterflies(d[0], d[1], d[2], d[3], d[4], d[5], d[6], d[7], 0);
    for (int32_t i = 0; i < 8; ++i) {
      const int32_t k = 8 * i + c;
      block[k] = Quantise(d[i], divisors[k] < 1 ? 1 : divisors[k]);
    }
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
            cr = q[0], y0 = q[1], cb = q[2], y1 = q[3];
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
