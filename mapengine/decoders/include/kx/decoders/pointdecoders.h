// Decoders of the point record types: 15 (a rectangle object), 19 (a point
// with values), 20 (a point with entry lists) and 21 (a point with codes).
// The point is the box's minimum corner. Bodies start at record offset 20
// (21 for type 15) and are read only inside the record's length: a body
// whose stored counts would run past it sets the error flag.
#pragma once

#include <cstdint>

#include "kx/layers/decoder.h"

struct kxCPointDecoder : kxCRecordDecoder {
  int32_t pointX, pointY;

  static void DecodePoint(kxCRecordDecoder* d);
  static kxDblPoint_t GetPoint(const kxCRecordDecoder* d);
  static int32_t HitsBox(kxCRecordDecoder* d, const kxDblBox_t& box, int32_t* inside);
  static double DistanceSq(kxCRecordDecoder* d, kxDblPoint_t p);
};

struct kxCBoxDecoder : kxCPointDecoder {
  uint8_t kindByte;  // 10 at creation
  int32_t value;     // -1 at creation
  uint16_t value2;   // 0 at creation
  static kxCRecordDecoder* Create();
  // True for a decoder made by Create (a host may register its own).
  static bool Is(const kxCRecordDecoder* d);
};

struct kxCValuePointDecoder : kxCPointDecoder {
  float valueA, valueB;  // -1.0 at creation
  int32_t numberC;       // -1
  int16_t numberD;       // -1
  int32_t numberE;       // 13 bits, -1
  int32_t flagF;
  int32_t codeG;
  int32_t numberH;  // 14 bits
  int32_t codeI;
  int32_t presence;  // 0 first value only, 1 second only, 2 both
  int32_t form;      // 0 fixed, 1 compact
  static kxCRecordDecoder* Create();
  static bool Is(const kxCRecordDecoder* d);  // made by Create
};

struct kxEntryListSecond {
  uint8_t value;  // 7 bits
  uint8_t second;
  int32_t flag;
};
struct kxEntryListThird {
  int32_t number5;
  int32_t number3;
  uint8_t bytes[27];
};

struct kxCEntryListDecoder : kxCPointDecoder {
  uint16_t firstCount;
  uint8_t* first;  // 29 bytes each, as stored
  uint16_t secondCount;
  kxEntryListSecond* second;
  uint16_t thirdCount;
  kxEntryListThird* third;
  static kxCRecordDecoder* Create();
  static bool Is(const kxCRecordDecoder* d);  // made by Create
};

struct kxCCodeListDecoder : kxCPointDecoder {
  uint16_t codeCount;
  uint16_t* codes;
  static kxCRecordDecoder* Create();
  static bool Is(const kxCRecordDecoder* d);  // made by Create
};

// Registers the constructors of every record type decoded here and of the
// name-carrying point types 11 and 16 (namedecoders.h).
void kxRegisterMapRecordDecoders();
