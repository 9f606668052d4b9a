// Routing node records read from the routing database's big-endian byte
// stream, the node words kept in a record's extra bytes, and the writer of
// a segment record's packed attribute bytes by the map's attribute layout.
//
// Node record stream (big-endian):
//   u8 F; then u16 A (F bit 7), B (bit 6), C (bit 5), D (bit 4);
//   F bit 3: a missing A or C copies the other; bit 2 likewise B and D;
//   u16 w: count bits 0-14, list bit 15, then count u16 values of that list;
//   the other list: F bit 0 a copy of the first; bit 1 the same count (its
//   values taken from list 0); else u16 w' with its count and u16 values;
//   then per connection of list 0 (and of list 1 unless F bit 1) u16 v:
//   flag bits 0/1 = v bits 15/14, value = v bits 0-12 signed, and with v
//   bit 13 a further u16 u: value = (value << 16) | u.
#pragma once

#include <cstdint>

#include "kx/routing/maprouting.h"

// A byte stream of the path manager.
struct kxPathStream {
  const uint8_t* data;
  uint32_t size;
};

// One byte, or a 16-bit value stored high byte first, at *position (which
// advances); false at the stream's end.
bool kxPathStreamReadByte(const kxPathStream& s, uint32_t* position, uint8_t* out);
bool kxPathStreamReadWord(const kxPathStream& s, uint32_t* position, uint16_t* out);

struct kxNodeConnection {
  int32_t value;
  uint16_t word;
  uint8_t flags;  // bits 0 and 1
  uint8_t unused;
};
static_assert(sizeof(kxNodeConnection) == 8);

struct kxNodeList {
  uint32_t count;
  kxNodeConnection* items;  // engine pool memory
};

struct kxNodeRecord {
  uint16_t a, b, c, d;
  kxNodeList lists[2];

  static void Init(kxNodeRecord* node);
  static void Free(kxNodeRecord* node);  // the two arrays
};

// False as soon as a read fails; the stream's end stops every read and a
// list count above the bytes left is refused. A node decoded before is
// freed first; on failure what was read is kept (free it with Free).
bool kxDecodeNode(kxNodeRecord* node, const kxPathStream& stream, uint32_t* position);

// The extra bytes of a decoded routing record.
struct kxNodeExtra {
  const uint8_t* bytes;
  uint16_t count;
};

// The first extra byte when the count is odd.
bool kxReadNodeLeadByte(const kxNodeExtra& extra, uint8_t* out);
// Not for the super-arc map (superArcMap, -1 while none): the extra bytes
// without an odd lead byte, d of them (1 .. 4 * capacity), right-aligned
// into `words` as big-endian 32-bit words, a leading pair as a 16-bit value
// in the slot before them; d in *byteCount.
bool kxReadNodeWords(const kxNodeExtra& extra, int32_t mapIndex, int32_t superArcMap,
                     uint32_t* words, uint32_t capacity, uint16_t* byteCount);
// Only for the super-arc map with at least 8 extra bytes: the last 8 read
// little-endian as a 32-bit value and two 16-bit values.
bool kxReadNodeTail(const kxNodeExtra& extra, int32_t mapIndex, int32_t superArcMap,
                    uint32_t* value, uint16_t* second, uint16_t* third);

// The attribute bytes of a segment record, each with its present flag.
struct kxSegmentAttrBytes {
  uint8_t bytes[3];
  int32_t present[3];
};

// Writes x into the attribute's bits (main table of the layout). Bytes up
// to the attribute's that are not present take their defaults first. False
// for an absent attribute, a field beyond the byte or a value wider than
// the field.
bool kxSetSegmentAttribute(kxSegmentAttrBytes* bytes, const kxArcAttrLayout_t& layout,
                           int32_t attribute, uint32_t value);
inline bool kxSetSegmentSpeedClass(kxSegmentAttrBytes* bytes, const kxArcAttrLayout_t& layout,
                                   uint32_t value) {
  return kxSetSegmentAttribute(bytes, layout, kxAttrSpeedCat, value);
}
