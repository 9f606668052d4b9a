/*
 * Unpacks big-endian, bit-packed node records from a byte stream into two connection lists, and
 * reads or edits the small byte fields kept beside them. A cursor owned by the caller advances
 * with each successful read, so kxDecodeNode can chain its steps and stop at the first one that
 * fails. List memory comes from the pool and belongs to the record: Init must come first, decoding
 * frees the previous lists, and Free ends the cycle.
 */
#include "kx/routing/nodes.h"

#include <cstring>

#include "ce/bytes.h"
#include "kx/pool.h"

bool kxPathStreamReadByte(const kxPathStream& s, uint32_t* position, uint8_t* out) {
  if (!s.data || *position >= s.size) return false;
  *out = s.data[(*position)++];
  return true;
}

bool kxPathStreamReadWord(const kxPathStream& s, uint32_t* position, uint16_t* out) {
  // The position is tested first because the unsigned subtraction would wrap to a huge number past
  // the end. A failed read leaves the position unchanged.
  if (!s.data || *position >= s.size || s.size - *position < 2) return false;
  *out = ce::get_be16(s.data + *position);
  *position += 2;
  return true;
}

void kxNodeRecord::Init(kxNodeRecord* n) { std::memset(n, 0, sizeof *n); }

void kxNodeRecord::Free(kxNodeRecord* n) {
  for (kxNodeList& l : n->lists) {
    kxPoolFree(l.items);
    l.items = nullptr;
    l.count = 0;
  }
}

namespace {

// A list of n connections: each needs at least its u16 and one value word.
bool Allocate(kxNodeList* list, uint32_t n, const kxPathStream& s, uint32_t position) {
  kxPoolFree(list->items);
  list->items = nullptr;
  list->count = 0;
  if (n == 0) return true;
  // Bounds the count by the bytes left before memory is taken: with 10 bytes left, a count of 6 is
  // refused.
  if (n > (s.size - position) / 2) return false;
  list->items = static_cast<kxNodeConnection*>(kxPoolAlloc(n * sizeof(kxNodeConnection)));
  if (!list->items) return false;
  // When kxDecodeNode reads no words for a list, its words stay at these zeros.
  std::memset(list->items, 0, n * sizeof(kxNodeConnection));
  list->count = n;
  return true;
}

bool ReadWords(kxNodeList* list, const kxPathStream& s, uint32_t* pos) {
  for (uint32_t i = 0; i < list->count; ++i)
    if (!kxPathStreamReadWord(s, pos, &list->items[i].word)) return false;
  return true;
}

bool ReadValues(kxNodeList* list, const kxPathStream& s, uint32_t* pos) {
  for (uint32_t i = 0; i < list->count; ++i) {
    uint16_t v;
    if (!kxPathStreamReadWord(s, pos, &v)) return false;
    kxNodeConnection& c = list->items[i];
    c.flags = static_cast<uint8_t>((v >> 15 & 1) | (v >> 13 & 2));
    // Sign-extends the low 13 bits, so 0x1FFF gives -1 and 0x1000 gives -4096.
    int32_t value = static_cast<int32_t>(static_cast<uint32_t>(v & 0x1FFF) << 19) >> 19;
    // Bit 13 announces a second word holding the low 16 bits: 0x2001 followed by 0x0005 gives
    // 65541.
    if (v & 0x2000) {
      uint16_t u;
      if (!kxPathStreamReadWord(s, pos, &u)) return false;
      value = static_cast<int32_t>(static_cast<uint32_t>(value) << 16 | u);
    }
    c.value = value;
  }
  return true;
}

}  // namespace

// A failure can leave the record partly filled, but it still owns its lists and the next Free or
// decode releases them.
bool kxDecodeNode(kxNodeRecord* n, const kxPathStream& s, uint32_t* pos) {
  kxNodeRecord::Free(n);
  n->a = n->b = n->c = n->d = 0;
  uint8_t f;
  if (!kxPathStreamReadByte(s, pos, &f)) return false;
  bool readA = f & 0x80, readB = f & 0x40, readC = f & 0x20, readD = f & 0x10;
  if ((readA && !kxPathStreamReadWord(s, pos, &n->a)) ||
      (readB && !kxPathStreamReadWord(s, pos, &n->b)) ||
      (readC && !kxPathStreamReadWord(s, pos, &n->c)) ||
      (readD && !kxPathStreamReadWord(s, pos, &n->d)))
    return false;
  // If just one of a and c was read, it also fills the other; the next block does the same for b
  // and d.
  if (f & 0x08) {
    if (readA && !readC) n->c = n->a;
    if (readC && !readA) n->a = n->c;
  }
  if (f & 0x04) {
    if (readB && !readD) n->d = n->b;
    if (readD && !readB) n->b = n->d;
  }
  uint16_t w;
  if (!kxPathStreamReadWord(s, pos, &w)) return false;
  // The top bit picks the list whose words come first: 0x8003 puts three connections in lists[1].
  uint32_t side = w >> 15;
  kxNodeList& first = n->lists[side];
  kxNodeList& other = n->lists[1 - side];
  if (!Allocate(&first, w & 0x7FFFu, s, *pos) || !ReadWords(&first, s, pos)) return false;
  if (f & 0x01) {
    if (!Allocate(&other, first.count, s, *pos)) return false;
    // Values are not read yet, so this carries over the words alone. The count test keeps null
    // pointers away from memcpy.
    if (first.count) std::memcpy(other.items, first.items, first.count * sizeof(kxNodeConnection));
  } else if (f & 0x02) {
    if (!Allocate(&other, first.count, s, *pos)) return false;
  } else {
    // The second count names the other list.
    uint16_t w2;
    if (!kxPathStreamReadWord(s, pos, &w2) || !Allocate(&other, w2 & 0x7FFFu, s, *pos) ||
        !ReadWords(&other, s, pos))
      return false;
  }
  // Values come in the order list 0, list 1, whichever list got its words first.
  if (!ReadValues(&n->lists[0], s, pos)) return false;
  if (f & 0x02) {
    uint32_t both = n->lists[0].count < n->lists[1].count ? n->lists[0].count : n->lists[1].count;
    for (uint32_t i = both; i-- > 0;) {
      n->lists[1].items[i].value = n->lists[0].items[i].value;
      n->lists[1].items[i].flags = n->lists[0].items[i].flags;
    }
    return true;
  }
  return ReadValues(&n->lists[1], s, pos);
}

bool kxReadNodeLeadByte(const kxNodeExtra& e, uint8_t* out) {
  if (!e.bytes || e.count == 0 || (e.count & 1) == 0) return false;
  *out = e.bytes[0];
  return true;
}

bool kxReadNodeWords(const kxNodeExtra& e, int32_t mapIndex, int32_t superArcMap, uint32_t* words,
                     uint32_t capacity, uint16_t* byteCount) {
  if (mapIndex == superArcMap || !e.bytes || e.count == 0) return false;
  uint32_t d = e.count - (e.count & 1u);
  if (d == 0 || d > 4 * capacity) return false;
  *byteCount = static_cast<uint16_t>(d);
  const uint8_t* end = e.bytes + e.count;
  uint32_t whole = d / 4;
  // Fills words from the back. With capacity 4 and 11 bytes, the last 8 go to words[2] and
  // words[3], bytes 1 and 2 go to words[1], and byte 0 is left for kxReadNodeLeadByte.
  for (uint32_t i = 0; i < whole; ++i)
    words[capacity - whole + i] = ce::get_be32(end - 4 * (whole - i));
  if (d % 4) words[capacity - whole - 1] = ce::get_be16(end - 4 * whole - 2);
  return true;
}

bool kxReadNodeTail(const kxNodeExtra& e, int32_t mapIndex, int32_t superArcMap, uint32_t* value,
                    uint16_t* second, uint16_t* third) {
  if (mapIndex != superArcMap || superArcMap < 0 || !e.bytes || e.count < 8) return false;
  const uint8_t* t = e.bytes + e.count - 8;
  *value = ce::get_le32(t);
  *second = ce::get_le16(t + 4);
  *third = ce::get_le16(t + 6);
  return true;
}

bool kxSetSegmentAttribute(kxSegmentAttrBytes* b, const kxArcAttrLayout_t& layout,
                           int32_t attribute, uint32_t x) {
  if (attribute < 0 || attribute >= kxArcAttrCount) return false;
  const kxArcAttrField_t& e = layout.main[attribute];
  if (e.offset == kxArcAttrAbsent || e.byte > 2) return false;
  // Bytes below the target also get their defaults, so the present bytes have no gap before it.
  for (uint32_t i = 0; i <= e.byte; ++i) {
    if (!b->present[i]) {
      b->bytes[i] = layout.defaults[i];
      b->present[i] = 1;
    }
  }
  // The value must fit its field, and the field its byte. With offset 2 and width 3 the mask is
  // 0x1C: 5 is stored as 0x14 and 8 is refused.
  if (e.offset + e.width > 8 || (e.width < 32 && (x >> e.width) != 0)) return false;
  uint32_t mask = ((1u << e.width) - 1u) << e.offset;
  b->bytes[e.byte] = static_cast<uint8_t>((b->bytes[e.byte] & ~mask) | ((x << e.offset) & mask));
  return true;
}
