// Constant tables of the JPEG cores: ITU-T T.81 Annex K quantisation and
// Huffman tables, the zigzag order, the AAN scale factors and the derived
// reciprocal, range-limit and extension tables.
#include <array>

#include "media/jpeg_core.h"

// Maps a zigzag position to its row-major index: position 2 gives 8, the first coefficient of row
// 1. The 16 extra entries repeat 63, so a corrupt run that carries the position past the block, up
// to 79, still lands on its last coefficient.
const uint8_t JpegNaturalOrder[80] = {
    0,  1,  8,  16, 9,  2,  3,  10, 17, 24, 32, 25, 18, 11, 4,  5,  12, 19, 26, 33,
    40, 48, 41, 34, 27, 20, 13, 6,  7,  14, 21, 28, 35, 42, 49, 56, 57, 50, 43, 36,
    29, 22, 15, 23, 30, 37, 44, 51, 58, 59, 52, 45, 38, 31, 39, 46, 53, 60, 61, 54,
    47, 55, 62, 63, 63, 63, 63, 63, 63, 63, 63, 63, 63, 63, 63, 63, 63, 63, 63, 63};

// Row-major, like the values in JpegQuantTable; JpegWriteDqt reorders them when it writes. At
// quality 50 the scale in FillQuant is 100 and these steps pass unchanged.
const int32_t JpegStdLumaQuant[64] = {16,  11,  10,  16,  24, 40, 51,  61,  12,  12,  14,  19,  26,
                                      58,  60,  55,  14,  13, 16, 24,  40,  57,  69,  56,  14,  17,
                                      22,  29,  51,  87,  80, 62, 18,  22,  37,  56,  68,  109, 103,
                                      77,  24,  35,  55,  64, 81, 104, 113, 92,  49,  64,  78,  87,
                                      103, 121, 120, 101, 72, 92, 95,  98,  112, 100, 103, 99};

const int32_t JpegStdChromaQuant[64] = {
    17, 18, 24, 47, 99, 99, 99, 99, 18, 21, 26, 66, 99, 99, 99, 99, 24, 26, 56, 99, 99, 99,
    99, 99, 47, 66, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99,
    99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99};

// Entry l counts the codes of length l; entry 0 is unused. The counts must add up to the length of
// the symbol list, here 1 + 5 + 6 = 12, because the code that copies symbols trusts the sum.
const uint8_t JpegStdDcLumaBits[17] = {0, 0, 1, 5, 1, 1, 1, 1, 1, 1, 0, 0, 0, 0, 0, 0, 0};
const uint8_t JpegStdDcLumaSymbols[12] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11};
const uint8_t JpegStdDcChromaBits[17] = {0, 0, 3, 1, 1, 1, 1, 1, 1, 1, 1, 1, 0, 0, 0, 0, 0};
const uint8_t JpegStdDcChromaSymbols[12] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11};

// Sums to 162: ten value sizes for each of 16 run lengths, plus 0x00 for end of block and 0xF0 for
// sixteen zeros. Symbols hold the run in the high nibble and the size in the low one.
const uint8_t JpegStdAcLumaBits[17] = {0, 0, 2, 1, 3, 3, 2, 4, 3, 5, 5, 4, 4, 0, 0, 1, 0x7d};
const uint8_t JpegStdAcLumaSymbols[162] = {
    0x01, 0x02, 0x03, 0x00, 0x04, 0x11, 0x05, 0x12, 0x21, 0x31, 0x41, 0x06, 0x13, 0x51, 0x61,
    0x07, 0x22, 0x71, 0x14, 0x32, 0x81, 0x91, 0xa1, 0x08, 0x23, 0x42, 0xb1, 0xc1, 0x15, 0x52,
    0xd1, 0xf0, 0x24, 0x33, 0x62, 0x72, 0x82, 0x09, 0x0a, 0x16, 0x17, 0x18, 0x19, 0x1a, 0x25,
    0x26, 0x27, 0x28, 0x29, 0x2a, 0x34, 0x35, 0x36, 0x37, 0x38, 0x39, 0x3a, 0x43, 0x44, 0x45,
    0x46, 0x47, 0x48, 0x49, 0x4a, 0x53, 0x54, 0x55, 0x56, 0x57, 0x58, 0x59, 0x5a, 0x63, 0x64,
    0x65, 0x66, 0x67, 0x68, 0x69, 0x6a, 0x73, 0x74, 0x75, 0x76, 0x77, 0x78, 0x79, 0x7a, 0x83,
    0x84, 0x85, 0x86, 0x87, 0x88, 0x89, 0x8a, 0x92, 0x93, 0x94, 0x95, 0x96, 0x97, 0x98, 0x99,
    0x9a, 0xa2, 0xa3, 0xa4, 0xa5, 0xa6, 0xa7, 0xa8, 0xa9, 0xaa, 0xb2, 0xb3, 0xb4, 0xb5, 0xb6,
    0xb7, 0xb8, 0xb9, 0xba, 0xc2, 0xc3, 0xc4, 0xc5, 0xc6, 0xc7, 0xc8, 0xc9, 0xca, 0xd2, 0xd3,
    0xd4, 0xd5, 0xd6, 0xd7, 0xd8, 0xd9, 0xda, 0xe1, 0xe2, 0xe3, 0xe4, 0xe5, 0xe6, 0xe7, 0xe8,
    0xe9, 0xea, 0xf1, 0xf2, 0xf3, 0xf4, 0xf5, 0xf6, 0xf7, 0xf8, 0xf9, 0xfa};

const uint8_t JpegStdAcChromaBits[17] = {0, 0, 2, 1, 2, 4, 4, 3, 4, 7, 5, 4, 4, 0, 1, 2, 0x77};
const uint8_t JpegStdAcChromaSymbols[162] = {
    0x00, 0x01, 0x02, 0x03, 0x11, 0x04, 0x05, 0x21, 0x31, 0x06, 0x12, 0x41, 0x51, 0x07, 0x61,
    0x71, 0x13, 0x22, 0x32, 0x81, 0x08, 0x14, 0x42, 0x91, 0xa1, 0xb1, 0xc1, 0x09, 0x23, 0x33,
    0x52, 0xf0, 0x15, 0x62, 0x72, 0xd1, 0x0a, 0x16, 0x24, 0x34, 0xe1, 0x25, 0xf1, 0x17, 0x18,
    0x19, 0x1a, 0x26, 0x27, 0x28, 0x29, 0x2a, 0x35, 0x36, 0x37, 0x38, 0x39, 0x3a, 0x43, 0x44,
    0x45, 0x46, 0x47, 0x48, 0x49, 0x4a, 0x53, 0x54, 0x55, 0x56, 0x57, 0x58, 0x59, 0x5a, 0x63,
    0x64, 0x65, 0x66, 0x67, 0x68, 0x69, 0x6a, 0x73, 0x74, 0x75, 0x76, 0x77, 0x78, 0x79, 0x7a,
    0x82, 0x83, 0x84, 0x85, 0x86, 0x87, 0x88, 0x89, 0x8a, 0x92, 0x93, 0x94, 0x95, 0x96, 0x97,
    0x98, 0x99, 0x9a, 0xa2, 0xa3, 0xa4, 0xa5, 0xa6, 0xa7, 0xa8, 0xa9, 0xaa, 0xb2, 0xb3, 0xb4,
    0xb5, 0xb6, 0xb7, 0xb8, 0xb9, 0xba, 0xc2, 0xc3, 0xc4, 0xc5, 0xc6, 0xc7, 0xc8, 0xc9, 0xca,
    0xd2, 0xd3, 0xd4, 0xd5, 0xd6, 0xd7, 0xd8, 0xd9, 0xda, 0xe2, 0xe3, 0xe4, 0xe5, 0xe6, 0xe7,
    0xe8, 0xe9, 0xea, 0xf2, 0xf3, 0xf4, 0xf5, 0xf6, 0xf7, 0xf8, 0xf9, 0xfa};

// Entry 8 * r + c is a row factor times a column factor with 14 fraction bits: 16384 is 1.0 and
// 31521 about 1.924, or 1.387 squared. FillQuant and JpegDriverSetScale fold these into the
// quantiser steps.
const int32_t JpegAanScales[64] = {
    16384, 22725, 21407, 19266, 16384, 12873, 8867,  4520,  22725, 31521, 29692, 26722, 22725,
    17855, 12299, 6270,  21407, 29692, 27969, 25172, 21407, 16819, 11585, 5906,  19266, 26722,
    25172, 22654, 19266, 15137, 10426, 5315,  16384, 22725, 21407, 19266, 16384, 12873, 8867,
    4520,  12873, 17855, 16819, 15137, 12873, 10114, 6967,  3552,  8867,  12299, 11585, 10426,
    8867,  6967,  4799,  2446,  4520,  6270,  5906,  5315,  4520,  3552,  2446,  1247};

namespace {

constexpr std::array<uint32_t, kJpegReciprocalEntries> MakeReciprocals() {
  std::array<uint32_t, kJpegReciprocalEntries> t{};
  // Entry 1 would need 2^32, one more than 32 bits can hold, and entry 0 has no quotient, so both
  // saturate. The others round down: entry 3 is 1431655765.
  t[0] = t[1] = 0xFFFFFFFFu;
  for (uint32_t d = 2; d < kJpegReciprocalEntries; ++d)
    t[d] = static_cast<uint32_t>((uint64_t{1} << 32) / d);
  return t;
}

constexpr std::array<uint8_t, 1024> MakeRangeLimit() {
  std::array<uint8_t, 1024> t{};
  for (int i = 0; i < 1024; ++i) {
    // The index is a 10-bit two's complement number, so the upper half stands for -512 to -1.
    // Adding 128 undoes the level shift before the clamp: 0 gives 128, 200 gives 255, 1023 (-1)
    // gives 127 and 800 (-224) gives 0.
    const int v = (i < 512 ? i : i - 1024) + 128;
    t[i] = static_cast<uint8_t>(v < 0 ? 0 : v > 255 ? 255 : v);
  }
  return t;
}

constexpr auto kReciprocals = MakeReciprocals();
constexpr auto kRangeLimit = MakeRangeLimit();

}  // namespace

// The macros spell out entries 0 to 4095 and must keep step with kJpegReciprocalEntries: a larger
// count would leave zeros at the tail, a smaller one would not compile.
const uint32_t JpegReciprocalTable[kJpegReciprocalEntries] = {
#define R(i) kReciprocals[i]
#define R8(i) R(i), R(i + 1), R(i + 2), R(i + 3), R(i + 4), R(i + 5), R(i + 6), R(i + 7)
#define R64(i) \
  R8(i), R8(i + 8), R8(i + 16), R8(i + 24), R8(i + 32), R8(i + 40), R8(i + 48), R8(i + 56)
#define R512(i)                                                                              \
  R64(i), R64(i + 64), R64(i + 128), R64(i + 192), R64(i + 256), R64(i + 320), R64(i + 384), \
      R64(i + 448)
    R512(0), R512(512), R512(1024), R512(1536), R512(2048), R512(2560), R512(3072), R512(3584)};

const uint8_t JpegRangeLimit[1024] = {
#define L(i) kRangeLimit[i]
#define L8(i) L(i), L(i + 1), L(i + 2), L(i + 3), L(i + 4), L(i + 5), L(i + 6), L(i + 7)
#define L64(i) \
  L8(i), L8(i + 8), L8(i + 16), L8(i + 24), L8(i + 32), L8(i + 40), L8(i + 48), L8(i + 56)
#define L512(i)                                                                              \
  L64(i), L64(i + 64), L64(i + 128), L64(i + 192), L64(i + 256), L64(i + 320), L64(i + 384), \
      L64(i + 448)
    L512(0), L512(512)};

// Entry n is the smallest positive value with n bits; received bits below it mean a negative
// number, and JpegExtendOffset[n], which is 1 - 2^n, restores it. For n = 3 the bits 010 are 2,
// less than 4, so the value is 2 - 7 = -5.
const int32_t JpegExtendTest[16] = {0,   1,   2,   4,    8,    16,   32,   64,
                                    128, 256, 512, 1024, 2048, 4096, 8192, 16384};
const int32_t JpegExtendOffset[16] = {0,    -1,   -3,    -7,    -15,   -31,   -63,    -127,
                                      -255, -511, -1023, -2047, -4095, -8191, -16383, -32767};

void JpegQuantTableSetInit(JpegQuantTableSet* set) {
  // The slots point into the set's own storage, so a set copied byte for byte would still refer to
  // the tables of the original. The count field is not touched here.
  set->capacity = 4;
  for (int i = 0; i < 4; ++i) set->tables[i] = &set->storage[i];
}

void JpegHuffTableSetInit(JpegHuffTableSet* set) {
  set->capacity = 2;
  for (int i = 0; i < 2; ++i) set->tables[i] = &set->storage[i];
}
