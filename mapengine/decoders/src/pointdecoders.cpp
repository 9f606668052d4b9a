// Point record decoders (see pointdecoders.h).
#include "kx/decoders/pointdecoders.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "ce/bytes.h"
#include "kx/decoders/namedecoders.h"
#include "kx/heap.h"

namespace {

// Decodes the bodies of record types 15, 19, 20 and 21 and answers hit and distance queries in
// degrees. Make builds a decoder with the plain point steps, and Create pushes the type's own
// steps over them. A decode step first takes the point from the record box, then checks the bytes
// left before reading and moves the read position past what it used. The list types own heap
// arrays, so their free steps must run between two decodes; the decode steps overwrite the
// pointers without freeing them.
void* Fn(auto f) { return reinterpret_cast<void*>(f); }

// Gives 0 when the read position is at or past the end, where the subtraction would wrap to a huge
// count.
uint32_t Left(const kxCRecordDecoder* d) {
  return d->payloadOffset < d->length ? static_cast<uint32_t>(d->length - d->payloadOffset) : 0;
}
const uint8_t* At(const kxCRecordDecoder* d) { return d->record + d->payloadOffset; }

template <class T>
T* Make(uint16_t depth, bool extendedHeader) {
  auto* d = static_cast<T*>(kxCRecordDecoder::Allocate(sizeof(T)));
  if (!d) return nullptr;
  // A failed Init still goes through Destroy, so the allocation is not leaked.
  if (!kxCRecordDecoder::Init(d, depth)) {
    kxCRecordDecoder::Destroy(d);
    return nullptr;
  }
  d->extendedHeader = extendedHeader ? 1 : 0;
  kxCRecordDecoder::Push(d, kxChainDecode, Fn(&kxCPointDecoder::DecodePoint));
  kxCRecordDecoder::Push(d, kxChainArea, Fn(&kxCPointDecoder::HitsBox));
  kxCRecordDecoder::Push(d, kxChainDistance, Fn(&kxCPointDecoder::DistanceSq));
  return d;
}

// ---- type 15 ----

void BoxDecode(kxCRecordDecoder* base) {
  auto* d = static_cast<kxCBoxDecoder*>(base);
  kxCPointDecoder::DecodePoint(d);
  // A short body is no error for this type: the record keeps its box and gets placeholder values,
  // with kindByte 0 instead of the 10 set at creation.
  if (Left(d) < 5) {
    d->value = -1;
    d->kindByte = 0;
    d->value2 = 0;
    return;
  }
  const uint8_t* p = At(d);
  d->kindByte = p[0];
  const uint16_t a = ce::get_le16(p + 1);
  d->value = a;
  d->value2 = ce::get_le16(p + 3);
  d->payloadOffset += 5;
  // Two more bytes turn the first number into the high half of a 32-bit value. With a = 1 and a
  // further 5, value becomes 0x10005, or 65541; without them it stays 1. p still points at the
  // body's start, hence p + 5.
  if (Left(d) >= 2) {
    d->value = static_cast<int32_t>(static_cast<uint32_t>(a) << 16 | ce::get_le16(p + 5));
    d->payloadOffset += 2;
  }
}

void DegreeBox(const kxCRecordDecoder* d, double b[4]) { kxRecordBoxToDegrees(b, d); }

int32_t BoxArea(kxCRecordDecoder* d, const kxDblBox_t& q, int32_t* inside) {
  double b[4];
  DegreeBox(d, b);
  // Edges count as inside here, whereas the plain point test wants the point strictly within.
  if (inside) *inside = b[0] >= q.xmin && b[2] <= q.xmax && b[1] >= q.ymin && b[3] <= q.ymax;
  return b[0] <= q.xmax && b[2] >= q.xmin && b[1] <= q.ymax && b[3] >= q.ymin;
}

double BoxDistance(kxCRecordDecoder* d, kxDblPoint_t p) {
  double b[4];
  DegreeBox(d, b);
  // The corners go round the box in order, so neighbours form its edges and (i + 1) % 4 closes the
  // loop. A point within the box gets the distance to the nearest edge, not 0.
  const kxDblPoint_t c[4] = {{b[0], b[1]}, {b[2], b[1]}, {b[2], b[3]}, {b[0], b[3]}};
  double best = kxSegmentDistSq(d->geo, p, c[0], c[1]);
  for (int i = 1; i < 4; ++i)
    best = std::min(best, kxSegmentDistSq(d->geo, p, c[i], c[(i + 1) % 4]));
  return best;
}

int32_t BoxContains(kxCRecordDecoder* d, kxDblPoint_t p) {
  double b[4];
  DegreeBox(d, b);
  return p.x >= b[0] && p.x <= b[2] && p.y >= b[1] && p.y <= b[3];
}

// ---- type 19 ----

int32_t Value(const uint8_t* p, bool wide) {
  return wide ? static_cast<int32_t>(ce::get_le32(p)) : p[0];
}

void ValueDecode(kxCRecordDecoder* base) {
  auto* d = static_cast<kxCValuePointDecoder*>(base);
  kxCPointDecoder::DecodePoint(d);
  const uint32_t left = Left(d);
  const uint8_t* p = At(d);
  // Length alone selects the form. The compact one needs at most 9 bytes, and from 18 bytes on the
  // body is read as fixed.
  if (left >= 18) {
    d->valueA = std::bit_cast<float>(ce::get_le32(p));
    d->valueB = std::bit_cast<float>(ce::get_le32(p + 4));
    d->numberC = static_cast<int32_t>(ce::get_le32(p + 8));
    d->numberD = static_cast<int16_t>(ce::get_le16(p + 12));
    const uint16_t w1 = ce::get_le16(p + 14), w2 = ce::get_le16(p + 16);
    // A w1 of 0x6005 splits into numberE 5, flagF 1 and codeG 1.
    d->numberE = w1 & 0x1FFF;
    d->flagF = (w1 >> 13) & 1;
    d->codeG = w1 >> 14;
    d->numberH = w2 & 0x3FFF;
    d->codeI = w2 >> 14;
    // Code 3 marks a value as absent. The first is tested before the second, so two absent codes
    // still give 1.
    d->presence = d->codeG == 3 ? 1 : d->codeI == 3 ? 0 : 2;
    d->form = 0;
    d->payloadOffset += 18;
    return;
  }
  d->form = 1;
  if (left < 1) {
    d->error = 1;
    return;
  }
  const uint8_t flags = p[0];
  d->presence = flags & 3;
  // The width bits go by storage order. When only the second value is present it is stored first,
  // so bit 2 gives its width.
  const bool wide1 = flags & 4, wide2 = flags & 8;
  // Flags 0x06 mean both values, the first in four bytes and the second in one: six bytes with the
  // flags.
  const uint32_t need1 = wide1 ? 4 : 1, need2 = d->presence == 2 ? (wide2 ? 4 : 1) : 0;
  if (1 + need1 + need2 > left) {
    d->error = 1;  // the values would run past the record
    return;
  }
  // This form writes only codeG and codeI, so look at form and presence before using the other
  // fields.
  const int32_t first = Value(p + 1, wide1);
  if (d->presence == 2) {
    d->codeG = first;
    d->codeI = Value(p + 1 + need1, wide2);
  } else if (d->presence == 0) {
    d->codeG = first;
  } else {
    d->codeI = first;
  }
  d->payloadOffset = static_cast<uint16_t>(d->payloadOffset + 1 + need1 + need2);
}

// ---- type 20 ----

void EntryFree(kxCRecordDecoder* base) {
  auto* d = static_cast<kxCEntryListDecoder*>(base);
  if (d->first) kxMemFree(d->first);
  if (d->second) kxMemFree(d->second);
  if (d->third) kxMemFree(d->third);
  // Clearing pointers and counts lets the same function serve reset and destroy without freeing
  // twice.
  d->first = nullptr;
  d->second = nullptr;
  d->third = nullptr;
  d->firstCount = d->secondCount = d->thirdCount = 0;
}

void EntryDecode(kxCRecordDecoder* base) {
  auto* d = static_cast<kxCEntryListDecoder*>(base);
  kxCPointDecoder::DecodePoint(d);
  const uint8_t* p = At(d);
  uint32_t left = Left(d);
  if (left < 2) {
    d->error = 1;
    return;
  }
  uint16_t h = ce::get_le16(p);
  uint32_t used = 2;
  uint16_t n1 = h, n2 = 0;
  // The top bit says that a second count follows, which leaves 15 bits for the first and makes the
  // header four bytes long.
  if (h & 0x8000) {
    if (left < 4) {
      d->error = 1;
      return;
    }
    n1 = h & 0x7FFF;
    n2 = ce::get_le16(p + 2);
    used = 4;
  }
  // The sum is 32-bit and cannot wrap: the largest counts need little over a million bytes.
  if (used + 29u * n1 + 2u * n2 > left) {
    d->error = 1;  // stored counts past the record's end
    return;
  }
  if (n1) {
    d->first = static_cast<uint8_t*>(kxMemAlloc(29u * n1, 0));
    if (!d->first) {
      d->error = 1;
      return;
    }
    std::memcpy(d->first, p + used, 29u * n1);
    // A count is set only after its array is filled, so a failed allocation leaves that list at
    // its reset state.
    d->firstCount = n1;
  }
  used += 29u * n1;
  if (n2) {
    d->second = static_cast<kxEntryListSecond*>(kxMemAlloc(sizeof(kxEntryListSecond) * n2, 1));
    if (!d->second) {
      d->error = 1;
      return;
    }
    for (uint16_t i = 0; i < n2; ++i) {
      const uint8_t* e = p + used + 2u * i;
      // Byte 0x85 gives value 5 and flag 1.
      d->second[i] = {static_cast<uint8_t>(e[0] & 0x7F), e[1], e[0] >> 7};
    }
    d->secondCount = n2;
  }
  used += 2u * n2;
  // The third list has no stored count and takes whatever whole entries remain. With counts 2 and
  // 3 in a body of 100 bytes, 4 + 58 + 6 are used, the 32 left hold one entry, and 4 bytes stay
  // unread.
  const uint32_t n3 = (left - used) / 28;
  if (n3) {
    d->third = static_cast<kxEntryListThird*>(kxMemAlloc(sizeof(kxEntryListThird) * n3, 1));
    if (!d->third) {
      d->error = 1;
      return;
    }
    for (uint32_t i = 0; i < n3; ++i) {
      const uint8_t* e = p + used + 28u * i;
      d->third[i].number5 = e[0] & 0x1F;
      d->third[i].number3 = e[0] >> 5;
      std::memcpy(d->third[i].bytes, e + 1, 27);
    }
    d->thirdCount = static_cast<uint16_t>(n3);
  }
  used += 28u * n3;
  d->payloadOffset = static_cast<uint16_t>(d->payloadOffset + used);
}

// ---- type 21 ----

void CodeFree(kxCRecordDecoder* base) {
  auto* d = static_cast<kxCCodeListDecoder*>(base);
  if (d->codes) kxMemFree(d->codes);
  d->codes = nullptr;
  d->codeCount = 0;
}

void CodeDecode(kxCRecordDecoder* base) {
  auto* d = static_cast<kxCCodeListDecoder*>(base);
  kxCPointDecoder::DecodePoint(d);
  const uint32_t left = Left(d);
  // The rest of the record is nothing but 16-bit codes, so an odd byte count is an error. No bytes
  // at all is valid and leaves codes null.
  if (left & 1) {
    d->error = 1;
    return;
  }
  const uint32_t n = left / 2;
  if (n) {
    d->codes = static_cast<uint16_t*>(kxMemAlloc(2 * n, 0));
    if (!d->codes) {
      d->error = 1;
      return;
    }
    for (uint32_t i = 0; i < n; ++i) d->codes[i] = ce::get_le16(At(d) + 2 * i);
    d->codeCount = static_cast<uint16_t>(n);
  }
  d->payloadOffset = static_cast<uint16_t>(d->payloadOffset + 2 * n);
}

}  // namespace

void kxCPointDecoder::DecodePoint(kxCRecordDecoder* base) {
  auto* d = static_cast<kxCPointDecoder*>(base);
  d->pointX = d->box[0];
  d->pointY = d->box[1];
}

kxDblPoint_t kxCPointDecoder::GetPoint(const kxCRecordDecoder* base) {
  const auto* d = static_cast<const kxCPointDecoder*>(base);
  const kxUnitTransform_t& t = d->transform;
  // Converted from map units on each call, so the transform must still be the one that belongs to
  // the decoded record.
  return {d->pointX * t.xScale + t.xOrigin, d->pointY * t.yScale + t.yOrigin};
}

int32_t kxCPointDecoder::HitsBox(kxCRecordDecoder* d, const kxDblBox_t& q, int32_t* inside) {
  const kxDblPoint_t p = GetPoint(d);
  // A point exactly on the edge hits the box but is not reported as inside.
  if (inside) *inside = p.x > q.xmin && p.x < q.xmax && p.y > q.ymin && p.y < q.ymax;
  return p.x >= q.xmin && p.x <= q.xmax && p.y >= q.ymin && p.y <= q.ymax;
}

double kxCPointDecoder::DistanceSq(kxCRecordDecoder* d, kxDblPoint_t p) {
  const kxDblPoint_t q = GetPoint(d);
  const double dx = p.x - q.x, dy = p.y - q.y;
  // The result is squared and k weighs only the x part, so compare it with other squared
  // distances.
  return d->geo.k * dx * dx + dy * dy;
}

kxCRecordDecoder* kxCBoxDecoder::Create() {
  auto* d = Make<kxCBoxDecoder>(3, true);
  if (!d) return nullptr;
  d->recordType = 15;
  d->kindByte = 10;
  d->value = -1;
  // Pushed after Make's point steps, so these end up on top; Is relies on that for the decode
  // chain.
  kxCRecordDecoder::Push(d, kxChainDecode, Fn(&BoxDecode));
  kxCRecordDecoder::Push(d, kxChainArea, Fn(&BoxArea));
  kxCRecordDecoder::Push(d, kxChainDistance, Fn(&BoxDistance));
  kxCRecordDecoder::Push(d, kxChainPoint, Fn(&BoxContains));
  return d;
}

bool kxCBoxDecoder::Is(const kxCRecordDecoder* d) {
  if (d == nullptr || d->recordType != 15) return false;
  const kxDecoderChain& c = d->chains[kxChainDecode];
  // Another decode step pushed on top makes this answer false, even for a decoder that Create
  // made.
  return c.entries != nullptr && c.count > 0 && c.entries[c.count - 1] == Fn(&BoxDecode);
}

kxCRecordDecoder* kxCValuePointDecoder::Create() {
  auto* d = Make<kxCValuePointDecoder>(3, false);
  if (!d) return nullptr;
  d->recordType = 19;
  // Sets the starting values of fields that only the fixed form fills.
  d->valueA = d->valueB = -1.0f;
  d->numberC = -1;
  d->numberD = -1;
  d->numberE = -1;
  kxCRecordDecoder::Push(d, kxChainDecode, Fn(&ValueDecode));
  return d;
}

bool kxCValuePointDecoder::Is(const kxCRecordDecoder* d) {
  if (d == nullptr || d->recordType != 19) return false;
  const kxDecoderChain& c = d->chains[kxChainDecode];
  return c.entries != nullptr && c.count > 0 && c.entries[c.count - 1] == Fn(&ValueDecode);
}

kxCRecordDecoder* kxCEntryListDecoder::Create() {
  auto* d = Make<kxCEntryListDecoder>(3, false);
  if (!d) return nullptr;
  d->recordType = 20;
  kxCRecordDecoder::Push(d, kxChainReset, Fn(&EntryFree));
  kxCRecordDecoder::Push(d, kxChainDestroy, Fn(&EntryFree));
  kxCRecordDecoder::Push(d, kxChainDecode, Fn(&EntryDecode));
  return d;
}

bool kxCEntryListDecoder::Is(const kxCRecordDecoder* d) {
  if (d == nullptr || d->recordType != 20) return false;
  const kxDecoderChain& c = d->chains[kxChainDecode];
  return c.entries != nullptr && c.count > 0 && c.entries[c.count - 1] == Fn(&EntryDecode);
}

kxCRecordDecoder* kxCCodeListDecoder::Create() {
  auto* d = Make<kxCCodeListDecoder>(3, false);
  if (!d) return nullptr;
  d->recordType = 21;
  kxCRecordDecoder::Push(d, kxChainReset, Fn(&CodeFree));
  kxCRecordDecoder::Push(d, kxChainDestroy, Fn(&CodeFree));
  kxCRecordDecoder::Push(d, kxChainDecode, Fn(&CodeDecode));
  return d;
}

bool kxCCodeListDecoder::Is(const kxCRecordDecoder* d) {
  if (d == nullptr || d->recordType != 21) return false;
  const kxDecoderChain& c = d->chains[kxChainDecode];
  return c.entries != nullptr && c.count > 0 && c.entries[c.count - 1] == Fn(&CodeDecode);
}

void kxRegisterMapRecordDecoders() {
  kxRegisterDecoderType(15, &kxCBoxDecoder::Create);
  kxRegisterDecoderType(19, &kxCValuePointDecoder::Create);
  kxRegisterDecoderType(20, &kxCEntryListDecoder::Create);
  kxRegisterDecoderType(21, &kxCCodeListDecoder::Create);
  kxRegisterType11Decoder();
  kxRegisterType16Decoder();
}
