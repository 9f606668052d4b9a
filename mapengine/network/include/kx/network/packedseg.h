// The fields that the road network services give a segment identifier
// (kx/segid.h) and the 5-byte packed segment record of a line's cut into
// segments.
//
// Class word: 0-6 map number, 7-9 level (the layer's position in the map's
// level list), 10-12 road class, 13/14 a pair of attributes in travel order,
// 15 an attribute. Flag word: 0-2 level (0 for successor-table pieces),
// 3-4 one-way code relative to travel (0 open this way only, 1 against
// only, 2 both, 3 closed), 5-6 source (1 road network record, 2 packed
// road record), 7 first piece of its line, 8 last piece, 9 valid, 10 split
// piece, 11 and 19-22 attributes, 12-14 / 15-17 per-end values.
// Positions are doubled; bit 0 of X and of Y hold a 2-bit end type (X's
// bit the high one).
//
// Packed record: 0-1 the piece's end point index (u16 LE, the larger
// index); 2: 0-2 road class, 3-4 one-way code in stored order, 5/6 class
// bits 13/14 in stored order, 7 class bit 15; 3: 0-1 source, 2-4 start word
// bits 13-15, 5-7 end word bits 13-15; 4: 0 flag bit 11, 1/2 flag bits 7/8
// in stored order, 3-6 flag bits 19-22. A piece starts at the previous
// record's index (0 for the first).
#pragma once

#include <cstdint>
#include <vector>

#include "ce/bytes.h"
#include "kx/geometry/geometry.h"
#include "kx/network/roaddata.h"
#include "kx/segid.h"

struct kxPackedSegment {
  uint8_t bytes[5];
};
static_assert(sizeof(kxPackedSegment) == 5);
typedef std::vector<kxPackedSegment> kxPackedList;

constexpr uint32_t kxSegSourceNetwork = 1;
constexpr uint32_t kxSegSourcePacked = 2;
constexpr uint32_t kxSegFlagFirst = 1u << 7;
constexpr uint32_t kxSegFlagLast = 1u << 8;
constexpr uint32_t kxSegFlagSplit = 1u << 10;

inline uint32_t kxSegOneWay(const kxSegID_t& s) { return (s.m_nFlags >> 3) & 3; }
inline uint32_t kxSegSource(const kxSegID_t& s) { return (s.m_nFlags >> 5) & 3; }
inline bool kxSegRunsStored(const kxSegID_t& s) { return s.StartIndex() < s.EndIndex(); }
inline void kxSegSetOneWay(kxSegID_t* s, uint32_t code) {
  s->m_nFlags = (s->m_nFlags & ~(3u << 3)) | (code & 3u) << 3;
}
inline void kxSegSetSource(kxSegID_t* s, uint32_t source) {
  s->m_nFlags = (s->m_nFlags & ~(3u << 5)) | (source & 3u) << 5;
}
// 0 and 1 exchanged, 2 and 3 kept.
inline uint32_t kxSwapOneWay(uint32_t code) { return code < 2 ? code ^ 1u : code; }

// 1 when both are valid, lie on the same line record (map number, level,
// id, part) and run the same way along its stored point order.
int32_t kxSegIDSameDirection(const kxSegID_t& a, const kxSegID_t& b);
// 1 unless X and Y agree once the flag bits are dropped (doubled form).
int32_t kxPositionDiffers(const kxPosition_t& a, const kxPosition_t& b);

// Doubled position with the end type in its flag bits, and back.
kxPosition_t kxDoublePosition(kxIntPoint_t p, uint32_t endType);
kxIntPoint_t kxHalvePosition(const kxPosition_t& p);
uint32_t kxEndTypeOf(const kxPosition_t& p);
void kxSetEndType(kxPosition_t* p, uint32_t endType);

// A fresh identifier: every field 0, the map number and level in the class
// word, the line and its two point indexes.
kxSegID_t kxMakeSegment(uint16_t map, uint16_t level, int32_t lineId, int16_t part, uint16_t from,
                        uint16_t to);

void kxPackSegment(const kxSegID_t& id, kxPackedSegment* out);
// The inverse of the bits of bytes 2 to 4; the identifier's point indexes
// tell the travel direction.
void kxUnpackSegmentBits(const kxPackedSegment& in, kxSegID_t* id);
void kxEmptyPackedSegment(kxPackedSegment* out);
inline uint16_t kxPackedEnd(const kxPackedSegment& p) { return ce::get_le16(p.bytes); }
// Segment i of the packed list of a line: false when i is outside the list
// or its indexes are not inside the line's points.
bool kxSegmentFromPacked(const kxLineKey& key, const kxIntPoint_t* points, uint16_t pointCount,
                         const kxPackedList& list, size_t i, uint16_t levelIndex, kxSegID_t* out);
