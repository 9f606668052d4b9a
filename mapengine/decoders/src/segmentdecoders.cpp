// Segment record decoders (see segmentdecoders.h).
#include "kx/decoders/segmentdecoders.h"

#include <cstring>

#include "bodyread.h"
#include "kx/decoders/linedecoders.h"
#include "kx/decoders/pointdecoders.h"
#include "kx/heap.h"
#include "kx/layers/layerdata.h"
#include "kx/layers/layertable.h"

using namespace kxbody;

namespace {

// Decodes record types 17 and 18, each a segment running between opposite corners of its box, and
// answers area and distance queries on it. A Create function builds the decoder and pushes its
// functions onto chains; decoding then reads the header, the type's own fields and the extents in
// that order, since each step moves payloadOffset for the next. The segment hook runs once the
// fields are read, and traffic costs come after the hook. Failures travel in the error field,
// which the hook and traffic steps test before they act.
kxCLayerData* Data(const kxCRecordDecoder* d) { return static_cast<kxCLayerData*>(d->layerData); }

kxDblPoint_t Degrees(const kxCRecordDecoder* d, kxIntPoint_t p) {
  return kxUnitToDegrees(&d->transform, p);
}

// ---- type 18 ----

void ListFree(kxCRecordDecoder* base) {
  auto* d = static_cast<kxCSegmentListDecoder*>(base);
  // Runs from both the reset and the destroy chain, so the pointers are nulled to keep a second
  // run from freeing them again. Either array may be absent: a single vertex has no links, and an
  // allocation can fail.
  if (d->vertices) kxMemFreeEx(d->vertices);
  if (d->links) kxMemFreeEx(d->links);
  d->vertices = nullptr;
  d->links = nullptr;
  d->vertexCount = 0;
}

void ListDecode(kxCRecordDecoder* base) {
  auto* d = static_cast<kxCSegmentListDecoder*>(base);
  kxCSegmentDecoder::DecodeHeader(d);
  // A record too short for its header has nothing after it.
  const uint32_t r = d->payloadOffset <= d->length ? d->length - d->payloadOffset : 0;
  uint32_t n = 0;
  if (d->payloadOffset <= d->length) {
    // No count is stored, so it is solved from the bytes left: n vertices of 12 bytes, n - 1 links
    // of 8 and extents of 5 or 18 make 20n - 3 or 20n + 10. Both r = 37 (short extents) and r = 50
    // (long extents) give n = 2.
    if ((r + 3) % 20 == 0)
      n = (r + 3) / 20;
    else if (r >= 10 && (r - 10) % 20 == 0)
      n = (r - 10) / 20;
  }
  // No vertex count fits (or it would be 0: a segment without vertices).
  if (n == 0) {
    d->error = 1;
    kxCSegmentDecoder::RunHook(d);
    return;
  }
  d->vertices = static_cast<kxSegmentVertex*>(kxMemAllocAlt(n * sizeof(kxSegmentVertex), 1));
  d->links = n > 1 ? static_cast<kxSegmentLink*>(kxMemAllocAlt((n - 1) * sizeof(kxSegmentLink), 1))
                   : nullptr;
  // If just one allocation succeeded, its array stays attached for ListFree to release.
  if (!d->vertices || (n > 1 && !d->links)) {
    d->error = 1;
    return;
  }
  d->vertexCount = static_cast<uint16_t>(n);
  for (uint32_t i = 0; i < n; ++i) {
    d->vertices[i].value = I32(d);
    for (uint16_t& w : d->vertices[i].words) w = U16(d);
  }
  for (uint32_t i = 0; i + 1 < n; ++i) {
    d->links[i].a = I32(d);
    d->links[i].b = I32(d);
  }
  kxCSegmentDecoder::DecodeExtents(d, true);
  kxCSegmentDecoder::RunHook(d);
  kxCSegmentDecoder::RunTraffic(d, d->vertices[0].value, 0, 0);
}

// ---- type 17 ----

void RecordDecode(kxCRecordDecoder* base) {
  auto* d = static_cast<kxCSegmentRecordDecoder*>(base);
  kxCSegmentDecoder::DecodeHeader(d);
  // The fixed fields take 10 bytes and the extents must follow, hence >=. This also catches a
  // record too short for its header, because DecodeHeader moves on 4 bytes whether or not it read
  // them.
  if (d->payloadOffset + 10u >= d->length) {
    d->error = 1;
  } else {
    // From the low end the word holds 13, 13, 2, 3 and 1 bits: 0x84006005 gives nodeP 5, nodeQ 3,
    // travel 1, setCode 0 and hasExtra 1.
    const uint32_t packed = U32(d);
    d->nodeP = packed & 0x1FFF;
    d->nodeQ = (packed >> 13) & 0x1FFF;
    d->travel = (packed >> 26) & 3;
    d->setCode = (packed >> 28) & 7;
    d->hasExtra = packed >> 31;
    d->number = I32(d);
    d->subNumber = U16(d);
    kxCSegmentDecoder::DecodeExtents(d, false);
  }
  if (!d->error) {
    // A decoder is reused between records, so attributes[i] belongs to this record only where
    // attributePresent[i] is 1.
    std::memset(d->attributePresent, 0, sizeof d->attributePresent);
    if (Left(d) == 0) {
      // Bit 31 can be set with nothing left after the extents; clearing it keeps hasExtra meaning
      // that extra was read.
      d->hasExtra = 0;
    } else {
      if (d->hasExtra) {
        d->extra = At(d)[0];
        Skip(d, 1);
      }
      const uint32_t n = Left(d);
      if (n > 3) {
        d->error = 1;
      } else {
        for (uint32_t i = 0; i < n; ++i) {
          d->attributes[i] = At(d)[0];
          d->attributePresent[i] = 1;
          Skip(d, 1);
        }
      }
    }
  }
  kxCSegmentDecoder::RunHook(d);
  kxCSegmentDecoder::RunTraffic(d, d->number, d->nodeP, d->nodeQ);
  kxCLayerData* data = Data(d);
  // The filter comes last so that it can judge the hook's and traffic results too. A zero return
  // rejects the record through the same flag as malformed data.
  if (!d->error && data && data->filter && !data->filter(d)) d->error = 1;
}

template <class T>
T* Make() {
  auto* d = static_cast<T*>(kxCRecordDecoder::Allocate(sizeof(T)));
  if (!d) return nullptr;
  if (!kxCRecordDecoder::Init(d, 2)) {
    kxCRecordDecoder::Destroy(d);
    return nullptr;
  }
  d->extendedHeader = 0;
  kxCSegmentDecoder::Init(d);
  return d;
}

}  // namespace

void kxCSegmentDecoder::Init(kxCRecordDecoder* d) {
  kxCRecordDecoder::Push(d, kxChainArea, Fn(&kxCSegmentDecoder::HitsBox));
  kxCRecordDecoder::Push(d, kxChainDistance, Fn(&kxCSegmentDecoder::DistanceSq));
}

int32_t kxCSegmentDecoder::HitsBox(kxCRecordDecoder* base, const kxDblBox_t& q, int32_t* inside) {
  auto* d = static_cast<kxCSegmentDecoder*>(base);
  const kxDblPoint_t a = Degrees(d, d->end1), b = Degrees(d, d->end2);
  const bool hit = kxSegmentHitsBox(a, b, q);
  // The caller may pass null for inside. Both ends must lie strictly within q, so an end exactly
  // on q's border leaves it 0.
  if (inside) {
    auto strict = [&](kxDblPoint_t p) {
      return p.x > q.xmin && p.x < q.xmax && p.y > q.ymin && p.y < q.ymax;
    };
    *inside = hit && strict(a) && strict(b);
  }
  return hit;
}

double kxCSegmentDecoder::DistanceSq(kxCRecordDecoder* base, kxDblPoint_t p) {
  auto* d = static_cast<kxCSegmentDecoder*>(base);
  return kxSegmentDistSq(d->geo, p, Degrees(d, d->end1), Degrees(d, d->end2));
}

void kxCSegmentDecoder::DecodeHeader(kxCRecordDecoder* base) {
  auto* d = static_cast<kxCSegmentDecoder*>(base);
  // A short record leaves the ends and values untouched; both callers then find too few bytes left
  // and set error themselves.
  if (d->payloadOffset + 4u < d->length) {
    const uint32_t w = ce::get_le32(At(d));
    d->headerValue = d->costValue = w & 0x3FFFFFFF;
    d->ruleApplied = 0;
    d->trafficValue = 0;
    const int32_t* b = d->box;
    // The top two bits choose the diagonal and its direction: bit 30 swaps the x values of the two
    // ends, bit 31 the y values. For box (100, 200) - (140, 260), value 1 gives end1 (140, 200)
    // and end2 (100, 260).
    switch (w >> 30) {
      case 0: d->end1 = {b[0], b[1]}, d->end2 = {b[2], b[3]}; break;
      case 1: d->end1 = {b[2], b[1]}, d->end2 = {b[0], b[3]}; break;
      case 2: d->end1 = {b[0], b[3]}, d->end2 = {b[2], b[1]}; break;
      default: d->end1 = {b[2], b[3]}, d->end2 = {b[0], b[1]}; break;
    }
  }
  Skip(d, 4);
}

void kxCSegmentDecoder::DecodeExtents(kxCRecordDecoder* base, bool valuesFirst) {
  auto* d = static_cast<kxCSegmentDecoder*>(base);
  const uint32_t left = Left(d);
  // The short form is 5 bytes and the long one 18. Each range allows 4 more for what may follow in
  // type 17: one extra byte and three attributes. A remainder such as 14 fits neither form and is
  // an error.
  const bool isShort = left >= 5 && left <= 9;
  if (!isShort && !(left >= 18 && left <= 22)) {
    d->error = 1;
    return;
  }
  d->extentShort = isShort;
  if (isShort) {
    const uint8_t* p = At(d);
    for (int i = 0; i < 4; ++i) d->extents[i] = p[i];
    d->extentFirst = p[4] & 7;
    d->extentSecond = (p[4] >> 3) & 7;
    d->extentCode = p[4] >> 6;
    Skip(d, 5);
    return;
  }
  uint16_t w = 0;
  // Type 17 stores the packed word before the four values, type 18 after them.
  if (!valuesFirst) w = U16(d);
  for (int32_t& v : d->extents) v = I32(d);
  if (valuesFirst) w = U16(d);
  d->extentFirst = w & 0x1F;
  d->extentSecond = (w >> 5) & 0x1F;
  d->extentCode = (w >> 10) & 3;
}

void kxCSegmentDecoder::RunHook(kxCRecordDecoder* d) {
  kxCLayerData* data = Data(d);
  if (!d->error && data && data->segmentHook && data->segmentUser)
    data->segmentHook(d, data->segmentUser);
}

void kxCSegmentDecoder::RunTraffic(kxCRecordDecoder* base, int32_t value, int32_t a, int32_t b) {
  kxCLayerData* data = Data(base);
  kxCLayerTable* table = base->map;
  if (base->error || !data || !data->trafficMode || !table) return;
  auto* d = static_cast<kxCSegmentDecoder*>(base);
  // ref[0] carries the map in its low half and a signed layer in its high half: 0xFFFF0002 is map
  // 2, layer -1.
  const uint16_t map = static_cast<uint16_t>(d->ref[0]);
  const int16_t layer = static_cast<int16_t>(d->ref[0] >> 16);
  // Slot 1 serves timed records and slot 0 live ones. Only the live cost is stored here, in
  // trafficValue; the timed function is handed the decoder itself.
  if ((data->trafficMode & kxTrafficModeTimed) && table->trafficRecord[1] &&
      table->trafficCostTimed) {
    if (const void* record = table->trafficRecord[1](table, map, layer, value))
      table->trafficCostTimed(d, record);
  }
  if ((data->trafficMode & kxTrafficModeLive) && table->trafficRecord[0] &&
      table->trafficCostLive) {
    if (const void* record = table->trafficRecord[0](table, map, layer, value))
      d->trafficValue = table->trafficCostLive(d, record, a, b);
  }
}

kxCRecordDecoder* kxCSegmentRecordDecoder::Create() {
  auto* d = Make<kxCSegmentRecordDecoder>();
  if (!d) return nullptr;
  d->recordType = 17;
  kxCRecordDecoder::Push(d, kxChainDecode, Fn(&RecordDecode));
  return d;
}

bool kxCSegmentRecordDecoder::Is(const kxCRecordDecoder* d) {
  if (d == nullptr || d->recordType != 17) return false;
  const kxDecoderChain& c = d->chains[kxChainDecode];
  // The type number alone is not enough: a decoder with another decode function pushed on top is
  // refused.
  return c.entries != nullptr && c.count > 0 && c.entries[c.count - 1] == Fn(&RecordDecode);
}

kxCRecordDecoder* kxCSegmentListDecoder::Create() {
  auto* d = Make<kxCSegmentListDecoder>();
  if (!d) return nullptr;
  d->recordType = 18;
  kxCRecordDecoder::Push(d, kxChainReset, Fn(&ListFree));
  kxCRecordDecoder::Push(d, kxChainDestroy, Fn(&ListFree));
  kxCRecordDecoder::Push(d, kxChainDecode, Fn(&ListDecode));
  return d;
}

bool kxCSegmentListDecoder::Is(const kxCRecordDecoder* d) {
  if (d == nullptr || d->recordType != 18) return false;
  const kxDecoderChain& c = d->chains[kxChainDecode];
  return c.entries != nullptr && c.count > 0 && c.entries[c.count - 1] == Fn(&ListDecode);
}

void kxRegisterAllRecordDecoders() {
  kxRegisterMapRecordDecoders();
  kxRegisterDecoderType(12, &kxCAreaDecoder::Create);
  kxRegisterDecoderType(13, &kxCLineDecoder::Create);
  kxRegisterDecoderType(17, &kxCSegmentRecordDecoder::Create);
  kxRegisterDecoderType(18, &kxCSegmentListDecoder::Create);
}
