/*
 * Packs road segment ids into five bytes and restores them. kxPackSegment writes the bits that
 * depend on direction as seen along the line's stored order, and kxUnpackSegmentBits turns them
 * back to the direction of the id it fills. A record holds only its end index, so
 * kxSegmentFromPacked takes the start from the record before it and the rest from the line's key
 * and points. Positions are doubled coordinates whose low bits carry the end type.
 */
#include "kx/network/packedseg.h"

#include "ce/bytes.h"

namespace {

uint32_t Bit(uint32_t word, int n) { return (word >> n) & 1u; }

}  // namespace

// Bit 1 of the end type goes to the low bit of x and bit 0 to that of y: point (5, -3) with end
// type 2 gives (11, -6). The unsigned arithmetic keeps the doubling of negative values well
// defined.
kxPosition_t kxDoublePosition(kxIntPoint_t p, uint32_t endType) {
  return kxPosition_t(static_cast<int32_t>(static_cast<uint32_t>(p.x) * 2u | ((endType >> 1) & 1u)),
                      static_cast<int32_t>(static_cast<uint32_t>(p.y) * 2u | (endType & 1u)));
}

// The shift rounds down, so negative coordinates come back too: -5 gives -3, where dividing by 2
// would give -2.
kxIntPoint_t kxHalvePosition(const kxPosition_t& p) { return {p.x >> 1, p.y >> 1}; }

uint32_t kxEndTypeOf(const kxPosition_t& p) {
  return (static_cast<uint32_t>(p.x) & 1u) << 1 | (static_cast<uint32_t>(p.y) & 1u);
}

void kxSetEndType(kxPosition_t* p, uint32_t endType) {
  p->x = static_cast<int32_t>((static_cast<uint32_t>(p->x) & ~1u) | ((endType >> 1) & 1u));
  p->y = static_cast<int32_t>((static_cast<uint32_t>(p->y) & ~1u) | (endType & 1u));
}

kxSegID_t kxMakeSegment(uint16_t map, uint16_t level, int32_t lineId, int16_t part, uint16_t from,
                        uint16_t to) {
  kxSegID_t s;
  s.m_nFeature = static_cast<uint32_t>(lineId);
  s.m_nPart = part;
  // Map fills bits 0 to 6 and level bits 7 to 9: map 5 at level 2 gives 5 + 256 = 261. Bits 10 to
  // 15 stay clear until a record is unpacked.
  s.m_nClassWord = static_cast<uint16_t>((map & 0x7F) | (level & 7) << 7);
  s.m_nStartWord = from & KX_SEG_INDEX_MASK;
  s.m_nEndWord = to & KX_SEG_INDEX_MASK;
  s.m_StartPoint = kxPosition_t(0, 0);
  s.m_EndPoint = kxPosition_t(0, 0);
  s.m_nFlags = 0;
  return s;
}

void kxPackSegment(const kxSegID_t& id, kxPackedSegment* out) {
  const bool stored = kxSegRunsStored(id);
  const uint32_t c = id.m_nClassWord, f = id.m_nFlags;
  const uint16_t end = stored ? id.EndIndex() : id.StartIndex();
  ce::put_le16(out->bytes, end);
  const uint32_t oneWay = stored ? kxSegOneWay(id) : kxSwapOneWay(kxSegOneWay(id));
  // Against stored order bits 13 and 14 trade places: a reversed id with only bit 13 set writes
  // bit 6 of byte 2 instead of bit 5.
  const uint32_t a13 = stored ? Bit(c, 13) : Bit(c, 14), a14 = stored ? Bit(c, 14) : Bit(c, 13);
  out->bytes[2] =
      static_cast<uint8_t>(((c >> 10) & 7) | oneWay << 3 | a13 << 5 | a14 << 6 | Bit(c, 15) << 7);
  out->bytes[3] = static_cast<uint8_t>(kxSegSource(id) | ((id.m_nStartWord >> 13) & 7) << 2 |
                                       ((id.m_nEndWord >> 13) & 7) << 5);
  const uint32_t first = stored ? Bit(f, 7) : Bit(f, 8), last = stored ? Bit(f, 8) : Bit(f, 7);
  out->bytes[4] = static_cast<uint8_t>(Bit(f, 11) | first << 1 | last << 2 | ((f >> 19) & 15) << 3);
}

// The id's start and end indexes must be set beforehand, since they are kept and decide nothing
// here can be read from bytes 0 and 1. Map, level and the flag bits not held in the record are
// kept as well.
void kxUnpackSegmentBits(const kxPackedSegment& in, kxSegID_t* id) {
  const bool stored = kxSegRunsStored(*id);
  const uint32_t b2 = in.bytes[2], b3 = in.bytes[3], b4 = in.bytes[4];
  const uint32_t a13 = stored ? Bit(b2, 5) : Bit(b2, 6), a14 = stored ? Bit(b2, 6) : Bit(b2, 5);
  id->m_nClassWord = static_cast<uint16_t>((id->m_nClassWord & 0x3FF) | (b2 & 7) << 10 | a13 << 13 |
                                           a14 << 14 | Bit(b2, 7) << 15);
  id->m_nStartWord = static_cast<uint16_t>(id->StartIndex() | ((b3 >> 2) & 7) << 13);
  id->m_nEndWord = static_cast<uint16_t>(id->EndIndex() | ((b3 >> 5) & 7) << 13);
  const uint32_t oneWay = (b2 >> 3) & 3;
  kxSegSetOneWay(id, stored ? oneWay : kxSwapOneWay(oneWay));
  kxSegSetSource(id, b3 & 3);
  const uint32_t first = stored ? Bit(b4, 1) : Bit(b4, 2), last = stored ? Bit(b4, 2) : Bit(b4, 1);
  id->m_nFlags = (id->m_nFlags & ~(kxSegFlagFirst | kxSegFlagLast | 1u << 11 | 15u << 19)) |
                 first << 7 | last << 8 | Bit(b4, 0) << 11 | ((b4 >> 3) & 15) << 19;
}

void kxEmptyPackedSegment(kxPackedSegment* out) {
  kxSegID_t s;
  s.Reset();
  s.m_nStartWord = static_cast<uint16_t>(s.m_nStartWord & ~KX_SEG_INDEX_MASK);
  s.m_nEndWord = static_cast<uint16_t>((s.m_nEndWord & ~KX_SEG_INDEX_MASK) | 1u);
  kxSegSetOneWay(&s, 2);
  s.SetValid(true);
  kxPackSegment(s, out);
}

bool kxSegmentFromPacked(const kxLineKey& key, const kxIntPoint_t* points, uint16_t pointCount,
                         const kxPackedList& list, size_t i, uint16_t levelIndex, kxSegID_t* out) {
  if (i >= list.size() || !points) return false;
  const uint16_t to = kxPackedEnd(list[i]);
  // Ends 4 and 9 in records 0 and 1 make record 1 run from point 4 to point 9, so the list must
  // stay in line order.
  const uint16_t from = i == 0 ? 0 : kxPackedEnd(list[i - 1]);
  // A record that points past the line's points is not read.
  if (to >= pointCount || from >= pointCount || to > KX_SEG_INDEX_MASK) return false;
  kxSegID_t s = kxMakeSegment(key.map, key.level, key.id, key.part, from, to);
  *out = s;
  out->m_StartPoint = kxDoublePosition(points[from], 3);
  out->m_EndPoint = kxDoublePosition(points[to], 3);
  // This assigns the flags whole, so it has to precede the unpacking, which would otherwise lose
  // its first and last bits.
  out->m_nFlags = (levelIndex & 7u) | KX_SEG_FLAG_VALID;
  kxUnpackSegmentBits(list[i], out);
  return true;
}

// Compares line and direction only, not the indexes: two valid pieces of one line that run the
// same way give 1 even if they lie apart.
int32_t kxSegIDSameDirection(const kxSegID_t& a, const kxSegID_t& b) {
  if (!a.IsValid() || !b.IsValid()) return 0;
  if ((a.m_nClassWord & 0x3FF) != (b.m_nClassWord & 0x3FF) || a.m_nFeature != b.m_nFeature ||
      a.m_nPart != b.m_nPart)
    return 0;
  return kxSegRunsStored(a) == kxSegRunsStored(b);
}

// The end type is shifted out first, so (21, 41) and (20, 40) count as the same place.
int32_t kxPositionDiffers(const kxPosition_t& a, const kxPosition_t& b) {
  return (a.x >> 1) != (b.x >> 1) || (a.y >> 1) != (b.y >> 1);
}
