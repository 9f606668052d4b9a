// Inverse DCTs of the JPEG decoder: fast (AAN, 8-bit constants) and
// accurate (Loeffler-Ligtenberg-Moschytz, 13-bit constants) 8x8, and the
// reduced 4x4, 2x2 and 1x1 outputs of 1/2, 1/4 and 1/8 scale decoding.
//
// Each takes the component's multipliers (fast: (q x JpegAanScales + 2048)
// >> 12; the others: q itself), a block of 64 coefficients in natural
// order that it uses as its work area (its contents are lost), and writes
// unsigned samples rows `stride` bytes apart, level-shifted by 128 and
// clamped through JpegRangeLimit. Each answers 1.
#pragma once

#include <cstdint>

#include "media/jpeg_core.h"

int32_t JpegIdctFast(const int32_t* multipliers, int16_t* block, uint8_t* destination,
                     int32_t stride);
// The fast transform runs in AVX2 lanes where the processor has them (the
// same samples as its scalar form); 0 keeps it scalar, for tests. Returns
// the previous setting (0 also where there is no vector form).
int32_t JpegIdctSetVector(int32_t on);
int32_t JpegIdctAccurate(const int32_t* multipliers, int16_t* block, uint8_t* destination,
                         int32_t stride);
// All coefficients but row 4 and column 4.
int32_t JpegIdct4x4(const int32_t* multipliers, int16_t* block, uint8_t* destination,
                    int32_t stride);
// Rows and columns 0..3 only (the decoder stores zigzag 0..24 at 1/2).
int32_t JpegIdct4x4Low(const int32_t* multipliers, int16_t* block, uint8_t* destination,
                       int32_t stride);
// (0,0), (0,1), (1,0), (1,1).
int32_t JpegIdct2x2(const int32_t* multipliers, int16_t* block, uint8_t* destination,
                    int32_t stride);
// The same samples inline, for loops over every block of a scan; the
// block is only read.
inline void JpegIdct2x2Inline(const int32_t* m, const int16_t* block, uint8_t* destination,
                              int32_t stride) {
  int16_t w[4];  // the column pass: w[r * 2 + c]
  for (int32_t c = 0; c < 2; ++c) {
    const int64_t a = int64_t{block[c]} * m[c] * 32768;
    const int64_t b = int64_t{block[8 + c]} * m[8 + c] * 29692;
    w[c] = static_cast<int16_t>((a + b) >> 13);
    w[2 + c] = static_cast<int16_t>((a - b) >> 13);
  }
  for (int32_t r = 0; r < 2; ++r) {
    const int64_t a = int64_t{w[2 * r + 1]} * 29692, b = int64_t{w[2 * r]} * 32768;
    destination[r * stride] = JpegRangeLimit[((b + a) >> 20) & 1023];
    destination[r * stride + 1] = JpegRangeLimit[((b - a) >> 20) & 1023];
  }
}
// The 2x2 outputs of `count` blocks side by side, each given by two words:
// `top` holds coefficients (0,0) and (0,1), `bottom` (1,0) and (1,1), the
// first in the low 16 bits. Writes 2 x count samples to each of the two
// rows, the same as JpegIdct2x2 block by block (in AVX2 lanes where the
// processor has them and the vector form is allowed).
void JpegIdct2x2Pairs(const int32_t* multipliers, const uint32_t* top, const uint32_t* bottom,
                      int32_t count, uint8_t* row0, uint8_t* row1);
// The DC; the stride is not used.
int32_t JpegIdct1x1(const int32_t* multipliers, int16_t* block, uint8_t* destination,
                    int32_t stride);
