// Decoders of the road segment records of routing layers: type 17 (packed
// identification fields and attribute bytes) and type 18 (vertices and
// links). Both draw the segment as one diagonal of the record's box, chosen
// by the top two bits of the segment header word, whose low 30 bits are the
// segment's base cost; both end with an extents block whose form the bytes
// left decide. After decoding, the layer's segment hook may rewrite the cost
// copy; in a layer's traffic mode the layer table's traffic callbacks then
// apply the segment's traffic record (found by the segment value: T for
// type 17, the first vertex's value for type 18); type 17 records also pass
// the layer's record filter.
//
// Body (from record offset 20), type 17:
//   0 u32 header: 0-29 value, 30-31 diagonal   4 u32 packed: 0-12 P, 13-25 Q,
//   26-27 R, 28-30 S, 31 extra-byte flag   8 i32 T   12 u16 U
//   14 extents (5 or 18, type 17 order)   extra byte   0..3 attribute bytes
// Type 18, n vertices:
//   0 u32 header   4 n x (i32, 4 x u16)   4+12n (n-1) x (i32, i32)
//   20n-4 extents (5 or 18, type 18 order)
// Extents: short 5 bytes = four u8 values, then bits 0-2 first number, 3-5
// second, 6-7 code; long 18 bytes = u16 w (bits 0-4, 5-9, 10-11) and four
// i32 values, w first for type 17 and last for type 18.
#pragma once

#include <cstdint>

#include "kx/layers/decoder.h"

struct kxCSegmentDecoder : kxCRecordDecoder {
  uint32_t headerValue;  // low 30 bits of the header word
  uint32_t costValue;    // copy the segment hook may rewrite
  int32_t ruleApplied;   // cleared at every decode
  int32_t trafficValue;  // what live traffic data gave; cleared at every decode
  kxIntPoint_t end1, end2;
  int32_t extents[4];
  uint8_t extentFirst, extentSecond, extentCode;
  int32_t extentShort;  // 1 short form, 0 long

  static void Init(kxCRecordDecoder* d);
  static int32_t HitsBox(kxCRecordDecoder* d, const kxDblBox_t& box, int32_t* inside);
  static double DistanceSq(kxCRecordDecoder* d, kxDblPoint_t p);
  static void DecodeHeader(kxCRecordDecoder* d);
  static void DecodeExtents(kxCRecordDecoder* d, bool valuesFirst);
  static void RunHook(kxCRecordDecoder* d);
  // The traffic callbacks of the layer's traffic mode for the segment value;
  // a and b go to the live cost function (type 17: the two node numbers).
  static void RunTraffic(kxCRecordDecoder* d, int32_t value, int32_t a, int32_t b);
};

// Type 17.
struct kxCSegmentRecordDecoder : kxCSegmentDecoder {
  uint16_t nodeP, nodeQ;  // 13 bits each
  int32_t travel;         // 0 both ways, 1 from end 1, 2 from end 2, 3 none
  uint16_t setCode;       // 3 bits
  int32_t number;         // T
  uint16_t subNumber;     // U
  int32_t hasExtra;
  uint8_t extra;
  uint8_t attributes[3];
  int32_t attributePresent[3];

  static kxCRecordDecoder* Create();
  static bool Is(const kxCRecordDecoder* d);  // made by Create
};

struct kxSegmentVertex {
  int32_t value;
  uint16_t words[4];  // bits 10-12 of words[1] of the first vertex: speed class
};
struct kxSegmentLink {
  int32_t a, b;
};

// Type 18.
struct kxCSegmentListDecoder : kxCSegmentDecoder {
  uint16_t vertexCount;
  kxSegmentVertex* vertices;
  kxSegmentLink* links;  // vertexCount - 1

  static kxCRecordDecoder* Create();
  static bool Is(const kxCRecordDecoder* d);  // made by Create
};

// Registers the line, area and segment decoders with the point decoders.
void kxRegisterAllRecordDecoders();
