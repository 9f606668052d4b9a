// Encoder stages before the Huffman coding: the scaled forward DCT of
// Arai, Agui and Nakajima (Trans. IEICE E-71(11), 1988, as in the
// Independent JPEG Group's jfdctfst.c) with 8-bit constants, fused with
// quantisation by reciprocals, and the gathering of interleaved YCbCr rows
// into the MCU's sample blocks. With SSE2 the transform runs on eight
// 16-bit lanes (a row or column each) and gives the scalar code's values.
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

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

namespace {

// The quantiser of one divisor table, prepared once per image: either the
// reciprocals of the scalar path, or the 16-bit factors of the vector path:
// q = (((y + corr) * recip) >> 16) * scale >> 16, exact for every divisor
// 3..4095 and y up to 32768 (checked exhaustively by the tests); divisors 1
// and 2 take recip 65535 / 32768 with no second step (scale 0, pass 0xFFFF).
struct Prepared {
  int32_t divisors[64];
  uint32_t reciprocal[64], half[64];
  alignas(16) uint16_t recip[64], corr[64], scale[64], pass[64];
  bool valid;
};

void Prepare(Prepared* p, const int32_t* divisors) {
  std::memcpy(p->divisors, divisors, sizeof p->divisors);
  for (int32_t k = 0; k < 64; ++k) {
    const uint32_t d = static_cast<uint32_t>(divisors[k]);
    p->reciprocal[k] = JpegReciprocalTable[d];
    p->half[k] = d >> 1;
    if (d <= 2) {
      p->recip[k] = d == 1 ? 65535 : 32768;
      p->corr[k] = 1;
      p->scale[k] = 0;
      p->pass[k] = 0xFFFF;
      continue;
    }
    int32_t r = 16 + (31 - __builtin_clz(d));
    uint64_t fq = (uint64_t{1} << r) / d;
    const uint64_t fr = (uint64_t{1} << r) % d;
    uint32_t c = d >> 1;
    if (fr == 0) {
      fq >>= 1;
      --r;
    } else if (fr <= (d >> 1)) {
      ++c;
    } else {
      ++fq;
    }
    p->recip[k] = static_cast<uint16_t>(fq);
    p->corr[k] = static_cast<uint16_t>(c);
    p->scale[k] = static_cast<uint16_t>(1u << (32 - r));
    p->pass[k] = 0;
  }
  p->valid = true;
}

inline bool SameDivisors(const int32_t* a, const int32_t* b) {
#if defined(__SSE2__)
  __m128i same = _mm_set1_epi32(-1);
  for (int32_t i = 0; i < 64; i += 4)
    same = _mm_and_si128(same,
                         _mm_cmpeq_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(a + i)),
                                         _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + i))));
  return _mm_movemask_epi8(same) == 0xFFFF;
#else
  return std::memcmp(a, b, 64 * sizeof(int32_t)) == 0;
#endif
}

// The prepared tables of the last few divisor tables (compared by content,
// as a caller may rewrite its divisors in place), per thread.
const Prepared* PreparedFor(const int32_t* divisors) {
  static thread_local Prepared cache[4];
  static thread_local uint32_t lastHit;
  Prepared* slots = cache;
  uint32_t& last = lastHit;
  for (uint32_t i = 0; i < 4; ++i) {
    Prepared& p = slots[(last + i) & 3];
    if (p.valid && SameDivisors(p.divisors, divisors)) {
      last = (last + i) & 3;
      return &p;
    }
  }
  for (int32_t k = 0; k < 64; ++k)
    if (divisors[k] < 1 || divisors[k] >= kJpegReciprocalEntries) return nullptr;
  // The slot after the last hit: with two tables in turn both stay.
  last = (last + 1) & 3;
  Prepare(&slots[last], divisors);
  return &slots[last];
}

#if defined(__SSE2__)

// (x * c) >> 8 of the constants 98 and 78, and with c - 256 of 139 and 181
// (x + (x * (c - 256)) >> 8), as 16-bit lanes: the same truncation as Mul.
inline __m128i MulLow(__m128i x, int16_t c) { return _mm_mulhi_epi16(x, _mm_set1_epi16(c)); }
inline __m128i MulHigh(__m128i x, int16_t cLess256) {
  return _mm_add_epi16(x, _mm_mulhi_epi16(x, _mm_set1_epi16(cLess256)));
}

// Pass in eight 16-bit lanes, v[n] -> v[n]. Every intermediate fits 16 bits
// for 8-bit samples, so the lanes give the 32-bit results.
inline void PassLanes(__m128i (&v)[8], __m128i dcShift) {
  const __m128i t0 = _mm_add_epi16(v[0], v[7]), t7 = _mm_sub_epi16(v[0], v[7]);
  const __m128i t1 = _mm_add_epi16(v[1], v[6]), t6 = _mm_sub_epi16(v[1], v[6]);
  const __m128i t2 = _mm_add_epi16(v[2], v[5]), t5 = _mm_sub_epi16(v[2], v[5]);
  const __m128i t3 = _mm_add_epi16(v[3], v[4]), t4 = _mm_sub_epi16(v[3], v[4]);
  const __m128i e10 = _mm_add_epi16(t0, t3), e13 = _mm_sub_epi16(t0, t3);
  const __m128i e11 = _mm_add_epi16(t1, t2), e12 = _mm_sub_epi16(t1, t2);
  const __m128i z1 = MulHigh(_mm_add_epi16(e12, e13), (181 - 256) << 8);
  const __m128i o10 = _mm_add_epi16(t4, t5), o11 = _mm_add_epi16(t5, t6);
  const __m128i o12 = _mm_add_epi16(t6, t7);
  const __m128i z5 = MulLow(_mm_sub_epi16(o10, o12), 98 << 8);
  const __m128i z2 = _mm_add_epi16(z5, MulHigh(o10, (139 - 256) << 8));
  const __m128i z4 = _mm_add_epi16(_mm_add_epi16(z5, o12), MulLow(o12, 78 << 8));
  const __m128i z3 = MulHigh(o11, (181 - 256) << 8);
  const __m128i z11 = _mm_add_epi16(t7, z3), z13 = _mm_sub_epi16(t7, z3);
  v[0] = _mm_sub_epi16(_mm_add_epi16(e10, e11), dcShift);
  v[4] = _mm_sub_epi16(e10, e11);
  v[2] = _mm_add_epi16(e13, z1);
  v[6] = _mm_sub_epi16(e13, z1);
  v[5] = _mm_add_epi16(z13, z2);
  v[3] = _mm_sub_epi16(z13, z2);
  v[1] = _mm_add_epi16(z11, z4);
  v[7] = _mm_sub_epi16(z11, z4);
}

inline void Transpose(__m128i (&v)[8]) {
  const __m128i a0 = _mm_unpacklo_epi16(v[0], v[1]), a1 = _mm_unpackhi_epi16(v[0], v[1]);
  const __m128i a2 = _mm_unpacklo_epi16(v[2], v[3]), a3 = _mm_unpackhi_epi16(v[2], v[3]);
  const __m128i a4 = _mm_unpacklo_epi16(v[4], v[5]), a5 = _mm_unpackhi_epi16(v[4], v[5]);
  const __m128i a6 = _mm_unpacklo_epi16(v[6], v[7]), a7 = _mm_unpackhi_epi16(v[6], v[7]);
  const __m128i b0 = _mm_unpacklo_epi32(a0, a2), b1 = _mm_unpackhi_epi32(a0, a2);
  const __m128i b2 = _mm_unpacklo_epi32(a1, a3), b3 = _mm_unpackhi_epi32(a1, a3);
  const __m128i b4 = _mm_unpacklo_epi32(a4, a6), b5 = _mm_unpackhi_epi32(a4, a6);
  const __m128i b6 = _mm_unpacklo_epi32(a5, a7), b7 = _mm_unpackhi_epi32(a5, a7);
  v[0] = _mm_unpacklo_epi64(b0, b4);
  v[1] = _mm_unpackhi_epi64(b0, b4);
  v[2] = _mm_unpacklo_epi64(b1, b5);
  v[3] = _mm_unpackhi_epi64(b1, b5);
  v[4] = _mm_unpacklo_epi64(b2, b6);
  v[5] = _mm_unpackhi_epi64(b2, b6);
  v[6] = _mm_unpacklo_epi64(b3, b7);
  v[7] = _mm_unpackhi_epi64(b3, b7);
}

void FdctQuantizeLanes(const Prepared* p, const uint8_t* samples, int16_t* block, int32_t rowStep) {
  const __m128i zero = _mm_setzero_si128();
  __m128i v[8];
  for (int32_t r = 0; r < 8; ++r) {
    const __m128i row =
        _mm_loadl_epi64(reinterpret_cast<const __m128i*>(samples + ptrdiff_t{r} * rowStep));
    v[r] = _mm_unpacklo_epi8(row, zero);
  }
  // Rows in lanes for the row pass, then columns in lanes for the column
  // pass, whose results are the block's rows in natural order.
  Transpose(v);
  PassLanes(v, _mm_set1_epi16(1024));
  Transpose(v);
  PassLanes(v, zero);
  for (int32_t u = 0; u < 8; ++u) {
    const __m128i x = v[u];
    const __m128i sign = _mm_srai_epi16(x, 15);
    const __m128i y = _mm_sub_epi16(_mm_xor_si128(x, sign), sign);
    const __m128i* recip = reinterpret_cast<const __m128i*>(p->recip) + u;
    const __m128i* corr = reinterpret_cast<const __m128i*>(p->corr) + u;
    const __m128i* scale = reinterpret_cast<const __m128i*>(p->scale) + u;
    const __m128i* pass = reinterpret_cast<const __m128i*>(p->pass) + u;
    const __m128i t =
        _mm_mulhi_epu16(_mm_add_epi16(y, _mm_load_si128(corr)), _mm_load_si128(recip));
    const __m128i q = _mm_add_epi16(_mm_mulhi_epu16(t, _mm_load_si128(scale)),
                                    _mm_and_si128(t, _mm_load_si128(pass)));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(block + 8 * u),
                     _mm_sub_epi16(_mm_xor_si128(q, sign), sign));
  }
}

#endif

}  // namespace

void JpegFdctQuantize(const int32_t* divisors, const uint8_t* samples, int16_t* block,
                      int32_t rowStep) {
  const Prepared* prepared = PreparedFor(divisors);
#if defined(__SSE2__)
  if (prepared) {
    FdctQuantizeLanes(prepared, samples, block, rowStep);
    return;
  }
#endif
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
  const int32_t* flat = &out[0][0];
  if (!prepared) {
    // A divisor outside the reciprocal table (never from quantisers 1..255).
    for (int32_t k = 0; k < 64; ++k) {
      const int32_t d = divisors[k];
      block[k] = Quantise(flat[k], d < 1 ? 1 : d);
    }
    return;
  }
  for (int32_t k = 0; k < 64; ++k) {
    const int32_t x = flat[k];
    const int32_t sign = x >> 31;
    const uint32_t y = static_cast<uint32_t>((x ^ sign) - sign) + prepared->half[k];
    const uint64_t r = prepared->reciprocal[k];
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
