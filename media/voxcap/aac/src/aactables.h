// Constant tables of the AAC encoder (aactables.cpp): the Huffman
// codebooks, the short sine window, the MDCT and FFT twiddles, the log2 and
// exp2 tables of the block-floating routines and the 3/4-power table.
#pragma once

#include <cstdint>

namespace voxaac {

struct SpectrumBook {
  int32_t entries;
  const uint8_t* length;
  const uint16_t* code;
};

// Index 0 is the all-zero codebook (no code words).
extern const SpectrumBook kSpectrumBooks[12];
extern const uint8_t kScaleFactorLength[121];
extern const uint32_t kScaleFactorCode[121];

extern const int32_t kShortWindow[128];
extern const int32_t kMdctTwiddle[128];
extern const int32_t kFftTwiddle[64];
extern const int32_t kLog2Table[64];
extern const int32_t kExp2Table[192];
extern const uint16_t kPowerTable[4096];

}  // namespace voxaac
