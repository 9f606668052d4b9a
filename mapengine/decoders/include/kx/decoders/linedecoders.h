// Decoders of line (record type 13) and area (type 12) records. Vertices are
// a first point (absolute, or relative to the box's minimum corner, or the
// corner itself) followed by 8-bit deltas; on layers that allow wide deltas
// two zero bytes escape to 16-bit deltas or to absolute 32-bit points. A
// line's end points may be implied by two corners of its box. After the
// geometry a label tail gives the label reference and, in its extended
// forms, a byte pair and an inline text of up to 80 bytes.
//
// Body (from record offset 20), line:
//   0 u8 label code   1 u8 class   2 u16 bits 0-12 points, 13-14 first-point
//   mode, 15 implied ends   4 points   then the label tail
// Area:
//   0 u8 label code   1 u8 class   2 u16 stored points P   4 u16 bits 0-13
//   rings R, 14-15 ring 0's mode   6 (R - 1) u16 ring starts (bits 0-13) and
//   modes (14-15)   rings' points   u8 e, and when e is 0 one edge flag per
//   stored point   a pad byte to an even position   the label tail
//
// Every count, ring start, escape and tail is checked against the record's
// length: a record whose data would run past it sets the error flag and is
// never read outside its bytes.
#pragma once

#include <cstdint>

#include "kx/layers/decoder.h"

// The extended label tail (cleared before each tail is read).
struct kxLabelTail {
  char text[80];  // not terminated
  uint8_t textLength;
  int32_t textPresent;
  uint16_t objectNumber;  // the record block part of the object reference
  uint8_t pairFirst, pairSecond;
  int32_t pairOrdered;  // first <= second
  int32_t pairPresent;  // the tail carried the byte pair
};

// Reads the label tail at the decoder's read position for label code
// `code`; returns the label reference (-1 when none) and advances the read
// position past what was read.
int32_t kxDecodeLabelTail(kxCRecordDecoder* d, uint8_t code, kxLabelTail* tail);

// Type 13. The frame's line data holds the points and the byte pair.
struct kxCLineDecoder : kxCLineDecoderData {
  uint8_t classByte;     // 255 before the first decode
  int32_t labelRef;      // kxLabelRef, -1 when none
  int32_t hookWord;      // cleared when the decoded-line hook runs
  const void* hookItem;  // what the line hook found (routing: a detail set), else null
  kxLabelTail tail;
  int32_t borrowed;  // the points are the layer's line scratch

  static kxCRecordDecoder* Create();
  // A type-13 decoder made here (its decode entry, perhaps under a host's).
  static bool Is(const kxCRecordDecoder* d);
};

// Type 12. One data block: N + 1 points, R + 1 ring starts, N + 1 edge flags.
struct kxCAreaDecoder : kxCRecordDecoder {
  uint8_t classByte;
  int32_t labelRef;
  uint16_t ringCount;    // R
  uint16_t storedCount;  // P
  uint16_t pathCount;    // N = P + 2 (R - 1)
  kxIntPoint_t* points;
  uint16_t* ringStarts;
  uint8_t* edgeFlags;
  uint8_t* block;
  int32_t borrowed;
  kxLabelTail tail;

  static kxCRecordDecoder* Create();
  // A type-12 decoder made here (not a host's own).
  static bool Is(const kxCRecordDecoder* d);
};
