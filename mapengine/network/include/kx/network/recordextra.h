// The extra data at the end of a decoded road record: a length byte and a
// presence flag give an area of bytes. Records of the map context's place
// layer keep their place link in it; records of other layers keep a
// big-endian successor mask (one bit per link end or shape point).
#pragma once

#include <cstdint>

// Where a record of the place layer continues: a point of a line record.
struct kxRecordPlaceLink {
  int32_t id = 0;
  int16_t part = 0;
  int16_t point = 0;
};

// The last 8 bytes of the area (little-endian id, part, point index); false
// for a record of another layer, a missing area or one shorter than 8.
bool kxReadRecordPlaceLink(const uint8_t* area, uint32_t length, bool placeLayer,
                           kxRecordPlaceLink* out);
// The mask right-aligned into `words` (words[0] holds bits 0-31); a leading
// odd byte of the area is not part of it. False for a record of the place
// layer, or when the mask does not fit the buffer (the buffer is then
// cleared).
bool kxReadRecordSuccessorMask(const uint8_t* area, uint32_t length, bool placeLayer,
                               uint32_t* words, uint32_t wordCount);
// Bit n of a 4-word mask; false for n of 128 and above.
bool kxSuccessorMaskBit(const uint32_t mask[4], uint32_t n);
constexpr uint32_t kxSwapBytes32(uint32_t v) {
  return (v >> 24) | ((v >> 8) & 0xFF00u) | ((v << 8) & 0xFF0000u) | (v << 24);
}
