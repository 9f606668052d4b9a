// Packed record blocks: a canonical Huffman code over the 256 byte values,
// an end symbol (256) and multi-byte phrases (257 ...), described by an
// unpack table file (little-endian):
//
//   0    int32  not used             4   int32  symbol count S
//   8    int32  short-length bytes   12  int32  first class K for value 254
//   16   int32  phrase text bytes    20  int32  class offset b (class k = length k+b)
//   24   int32  class count n        28  256    first-level table
//   284  [8]    short-code lengths, then n u32 class limits, n int16 class
//        offsets, S int16 symbols, (S-256) int16 phrase starts, [16] phrase text
//
// A table is loaded once and shared by every layer that names its file.
#pragma once

#include "blocks/blockfile.h"

#include <cstdint>
#include <vector>

constexpr int32_t kxUnpackHeaderSize = 28;

struct kxCUnpackTable {
  int32_t unused = 0;
  int32_t symbolCount = 0;
  int32_t shortLengthBytes = 0;
  int32_t firstLongClass = 0;
  int32_t phraseBytes = 0;
  int32_t classOffset = 0;
  int32_t classCount = 0;
  uint8_t firstLevel[256] = {};
  std::vector<uint8_t> shortLengths;
  std::vector<uint32_t> limits;
  std::vector<int16_t> offsets;
  std::vector<int16_t> symbols;
  std::vector<int16_t> phraseStarts;
  std::vector<uint8_t> phraseText;

  // 1 loaded; -1 no table object; -2 the file cannot be opened; -3 a part
  // cannot be read or is inconsistent. The file is closed in every case.
  static int32_t Load(kxIBlockFile* file, kxCUnpackTable* table);
  static void Free(kxCUnpackTable* table);
  bool Loaded() const { return !symbols.empty(); }
};

// Decodes `input` (inputLength bytes) into `output` until the end symbol or
// until the output is full. Returns the bytes written when the end symbol
// was reached; when the output filled first, -1 with `exact` set, else the
// bytes written. Input that runs out before the end symbol gives -1; so does
// a code the table does not hold.
int32_t kxUnpackBlock(const uint8_t* input, uint32_t inputLength, uint8_t* output,
                      uint32_t capacity, const kxCUnpackTable* table, bool exact);

// Packed record box inside a data block: a flags byte whose bit pairs give
// the form of x min (bits 0-1), y min (2-3), x max (4-5), y max (6-7), then
// the values in that order:
//   form  minimum                 maximum
//   0     int32 (4 bytes)         int32 (4 bytes)
//   1     u16 (2 bytes)           minimum + u16 (2 bytes)
//   2     byte (1 byte)           minimum + byte (1 byte)
//   3     0 (no bytes)            equal to the minimum (no bytes)
// Writes x min, y min, x max, y max into `box` and returns the bytes used
// (1 to 17); -1 when the box would reach past `available` bytes (then `box`
// is left unchanged).
int32_t kxUnpackBox(const uint8_t* packed, uint32_t available, int32_t box[4]);
