// Feature query services (see featurequery.h).
#include "kx/maps/featurequery.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "kx/decoders/linedecoders.h"
#include "kx/decoders/namedecoders.h"
#include "kx/layers/layertable.h"
#include "kx/records/inline_name.h"

kxCSortOrder::kxCSortOrder(const kxCSortOrder& s) : value(s.value), value32(s.value32) {
  name.Assign(s.name);
  std::memcpy(tables, s.tables, sizeof tables);
  std::memcpy(table512, s.table512, sizeof table512);
  std::memcpy(table1024, s.table1024, sizeof table1024);
}

// ---- filters ----

namespace {

constexpr uint8_t kLineLayer = 13;

// The cast has no run-time check, so the record type test is what makes it valid. The state test
// turns away a decoder whose points are not ready yet, and callers take null as "not a usable
// line".
const kxCLineDecoder* AsLine(const kxCRecordDecoder* d) {
  return d && d->recordType == 13 && d->state == kxDecodeDone
             ? static_cast<const kxCLineDecoder*>(d)
             : nullptr;
}

bool Same(kxIntPoint_t a, kxIntPoint_t b) { return a.x == b.x && a.y == b.y; }

// Accepts lines that have both query ends among their points. The area search looks only at endA,
// and AcceptLocation then tests endB against the record's box. A line through both points has a
// box that holds both, so nothing is lost by searching at one of them.
class BothEndsFilter : public kxCSegmentFilter {
 public:
  int32_t SearchRect(kxIntRect_t* out) override {
    if (!ResolveEndpoints(false)) return 0;
    *out = {m_query.endA.x, m_query.endA.y, m_query.endA.x, m_query.endA.y};
    return 1;
  }
  int32_t AcceptLocation(const int32_t box[4]) override {
    if (!m_valid || !m_table) return 0;
    // The record's box is relative to the table origin while endB is absolute: with origin 1000, a
    // box edge of 10 stands for 1010. Edges count as inside, because an end point often lies on
    // the box border.
    const int32_t ox = m_table->origin[0], oy = m_table->origin[1];
    const kxIntPoint_t b = m_query.endB;
    return b.x >= box[0] + ox && b.x <= box[2] + ox && b.y >= box[1] + oy && b.y <= box[3] + oy;
  }
  int32_t AcceptObject(kxCRecordDecoder* object) override {
    const kxCLineDecoder* l = AsLine(object);
    if (!l || !l->pointCount) return 0;
    // Order and distance along the line do not matter, so a line running from endB to endA passes
    // too. If both ends are equal, one point satisfies both flags.
    bool a = false, b = false;
    for (uint16_t i = 0; i < l->pointCount; ++i) {
      a |= Same(l->points[i], m_query.endA);
      b |= Same(l->points[i], m_query.endB);
    }
    return a && b;
  }
};

class StretchFilter : public kxCSegmentFilter {
 public:
  // The reference line is needed here even when the query brings its end points, because the
  // points between them count as well. ResolveEndpoints has checked both indexes against
  // pointCount, which the reads below and in AcceptObject rely on.
  int32_t SearchRect(kxIntRect_t* out) override {
    if (!ResolveEndpoints(true)) return 0;
    const kxCLineDecoder* l = AsLine(m_reference);
    if (!l) return 0;
    const uint16_t lo = std::min(m_query.pointA, m_query.pointB);
    const uint16_t hi = std::max(m_query.pointA, m_query.pointB);
    *out = {l->points[lo].x, l->points[lo].y, l->points[lo].x, l->points[lo].y};
    for (uint16_t i = lo; i <= hi; ++i) {
      out->xmin = std::min(out->xmin, l->points[i].x);
      out->xmax = std::max(out->xmax, l->points[i].x);
      out->ymin = std::min(out->ymin, l->points[i].y);
      out->ymax = std::max(out->ymax, l->points[i].y);
    }
    return 1;
  }
  int32_t AcceptLocation(const int32_t*) override { return 1; }
  int32_t AcceptObject(kxCRecordDecoder* object) override {
    const kxCLineDecoder* ref = AsLine(m_reference);
    const kxCLineDecoder* l = AsLine(object);
    if (!ref || !l) return 0;
    const uint16_t lo = std::min(m_query.pointA, m_query.pointB);
    const uint16_t hi = std::max(m_query.pointA, m_query.pointB);
    // The run includes both ends: pointA 5 and pointB 2 give lo 2, hi 5 and 4 points starting at
    // points[2].
    return kxSharesRun(ref->points + lo, hi - lo + 1u, l->points, l->pointCount) ? 1 : 0;
  }
};

}  // namespace

// The caller owns the result. An unknown kind gives null, which kxCSegmentQuery::Start treats as a
// failed start.
kxCSegmentFilter* kxCSegmentFilter::Create(int32_t kind) {
  if (kind == 0) return new BothEndsFilter();
  if (kind == 1) return new StretchFilter();
  return nullptr;
}

kxCSegmentFilter::~kxCSegmentFilter() { kxCRecordDecoder::Destroy(m_reference); }

// The query is copied because ResolveEndpoints writes the end points it finds into m_query; the
// caller's query stays as it was.
void kxCSegmentFilter::Bind(kxCLayerTable* table, const kxSegmentQuery_t& query) {
  m_table = table;
  m_query = query;
}

// Makes the end points available, and on request the decoded reference line. Given end points are
// enough for BothEndsFilter, so nothing is decoded then. Otherwise the reference must be on a line
// layer, must decode, and must hold both point indexes.
bool kxCSegmentFilter::ResolveEndpoints(bool needReference) {
  if (m_query.hasEndpoints && !needReference) return true;
  if (!m_table) return false;
  kxCLayerCursor* layer = m_table->GetLayer(m_query.refLayer);
  if (!layer || !layer->info || layer->info->recordType != kLineLayer) return false;
  // A reference left from an earlier call is released first, as the pointer is overwritten next.
  kxCRecordDecoder::Destroy(m_reference);
  m_reference = kxCRecordDecoder::Create(13);
  if (!m_reference) return false;
  kxCRecordDecoder::SetMap(m_reference, m_table);
  m_reference->layerData = layer->data;
  m_table->BindLayer(*layer->info);
  // Layer id in the high half, map slot in the low half: id 5 and slot 2 give 0x00050002. The cast
  // to uint16_t keeps the sign bits of a negative id from spreading. kxObjectInlineText unpacks
  // the same layout.
  const uint32_t word0 =
      static_cast<uint32_t>(static_cast<uint16_t>(layer->info->layerId)) << 16 | layer->mapSlot;
  if (!kxCRecordDecoder::Decode(m_reference, nullptr, word0, m_query.refPart, m_query.refPart2))
    return false;
  const kxCLineDecoder* l = AsLine(m_reference);
  if (!l || m_query.pointA >= l->pointCount || m_query.pointB >= l->pointCount) return false;
  // End points given by the caller win over the indexed points. Setting the flag lets a later call
  // without a reference return at once.
  if (!m_query.hasEndpoints) {
    m_query.endA = l->points[m_query.pointA];
    m_query.endB = l->points[m_query.pointB];
    m_query.hasEndpoints = 1;
  }
  return true;
}

// ---- the query ----

void kxCSegmentQuery::Reset() {
  if (m_layer) m_layer->Reset();
  m_active = false;
  delete m_filter;
  m_filter = nullptr;
  m_current = nullptr;
}

// Begins a search and tells whether Next has anything to walk. Failures end in Reset, so Next then
// returns null without touching a filter or layer.
bool kxCSegmentQuery::Start(const kxSegmentQuery_t& query, int32_t filterKind) {
  Reset();
  m_filter = kxCSegmentFilter::Create(filterKind);
  m_layer = m_table ? m_table->GetLayer(query.searchLayer) : nullptr;
  if (!m_filter || !m_layer || !m_layer->info || m_layer->info->recordType != kLineLayer) {
    Reset();
    return false;
  }
  m_filter->Bind(m_table, query);
  kxIntRect_t r{};
  const bool valid = m_filter->SearchRect(&r) != 0;
  // The result is stored in the filter because AcceptLocation and Next consult it later.
  m_filter->SetValid(valid);
  if (valid) {
    // Layer-table integers to the layer's map coordinates.
    const kxLayerInfo& i = *m_layer->info;
    // The order is xmin, xmax, ymin, ymax. With xmin 200, scaleX 0.5 and originX 10, the first
    // value is 110.
    const double area[4] = {r.xmin * i.scaleX + i.originX, r.xmax * i.scaleX + i.originX,
                            r.ymin * i.scaleY + i.originY, r.ymax * i.scaleY + i.originY};
    // A rectangle off the layer selects nothing: the cursor stays idle.
    m_active = m_layer->SelectArea(area, 3, nullptr) && m_layer->IsActive();
  }
  if (!m_active) Reset();
  return m_active;
}

// Returns the next accepted object, or null at the end. The box test comes before GetDecoder so
// that records which cannot match are not decoded. When the loop runs out, Reset has cleared
// m_current, so a rejected object is not returned by mistake.
kxCRecordDecoder* kxCSegmentQuery::Next() {
  bool accepted = false;
  while (m_active && !accepted) {
    kxObjectRef ref{};
    const uint8_t* record = nullptr;
    if (!m_layer->Next(&ref, &record, nullptr)) {
      Reset();
      break;
    }
    int32_t box[4];
    std::memcpy(box, record + 4, sizeof box);
    if (!m_filter->AcceptLocation(box)) continue;
    kxCRecordDecoder* d = m_layer->GetDecoder(ref, record);
    // A decoding error ends the whole query, whereas a rejected record is merely passed over.
    if (!d || d->error) {
      Reset();
      break;
    }
    m_current = d;
    accepted = m_filter->Valid() && m_filter->AcceptObject(d) == 1;
  }
  return m_current;
}

// ---- names ----

int32_t kxNameIdClassify(int32_t id, int32_t* primary, int32_t* index) {
  // Ids 0xF8000000 to 0xF8FFFFFF are secondary names, compared unsigned because they are negative
  // as int32_t. Their index is the low 24 bits plus one: 0xF8000000 gives index 1 and returns
  // 0xF8000001. Other ids are primary and serve as their own index.
  const uint32_t u = static_cast<uint32_t>(id);
  if (u >= 0xF8000000u && u <= 0xF8FFFFFFu) {
    if (primary) *primary = 0;
    if (index) *index = static_cast<int32_t>((u & 0xFFFFFF) + 1);
    return static_cast<int32_t>(u + 1);
  }
  if (primary) *primary = 1;
  if (index) *index = id;
  return id;
}

int32_t kxObjectNameId(const kxCRecordDecoder* d, int32_t* has, int32_t* primary, int32_t* index) {
  int32_t id = -1;
  if (d && d->recordType == 13)
    id = static_cast<const kxCLineDecoder*>(d)->labelRef;
  else if (d && d->recordType == 12)
    id = static_cast<const kxCAreaDecoder*>(d)->labelRef;
  else if (kxCItemDecoder::Is(d) || kxCPoiRecordDecoder::Is(d))
    id = kxCNameRecordDecoder::NameIdOf(d);
  else {
    // An object type without names leaves *primary unwritten, so callers must preset it or check
    // *has.
    if (has) *has = 0;
    if (index) *index = -1;
    return -1;
  }
  if (has) *has = 1;
  return kxNameIdClassify(id, primary, index);
}

int32_t kxObjectName(const kxCRecordDecoder* object, const kxCInlineNameDecoder* inlineName,
                     kxINameSource* names, char* buffer, int32_t length, bool postProcess,
                     bool inlineOnly) {
  if (!buffer || length <= 0) return 0;
  const char* text =
      inlineName ? inlineName->InlineName() : kxCPoiRecordDecoder::InlineNameOf(object);
  // Text stored in the record wins over a lookup by id. snprintf cuts it to length - 1 characters
  // and terminates it.
  if (text) {
    std::snprintf(buffer, static_cast<size_t>(length), "%s", text);
    if (postProcess && names) names->PostProcess(buffer);
    return 1;
  }
  int32_t id = inlineName ? inlineName->NameId() : -1, primary = 1, index = -1;
  if (inlineName)
    kxNameIdClassify(id, &primary, &index);
  else
    id = kxObjectNameId(object, nullptr, &primary, &index);
  if (inlineOnly || !names || id == -1) return 0;
  const bool ok = primary ? names->GetPrimaryName(index, buffer, length, postProcess)
                          : names->GetSecondaryName(index, buffer, length, postProcess);
  return ok ? 1 : 0;
}

int32_t kxObjectInlineText(kxCLayerTable* table, uint32_t word0, uint32_t block, uint32_t record,
                           char* buffer, int32_t length) {
  if (!table || !buffer || length <= 0) return 0;
  // The low half is the map slot and the high half the signed layer id.
  kxCLayerCursor* layer = table->FindLayerById(static_cast<uint16_t>(word0 & 0xFFFF),
                                               static_cast<int16_t>(word0 >> 16));
  if (!layer || !layer->info) return 0;
  kxCRecordDecoder* d = kxCRecordDecoder::Create(layer->info->recordType);
  if (!d) return 0;
  kxCRecordDecoder::SetMap(d, table);
  d->layerData = layer->data;
  table->BindLayer(*layer->info);
  int32_t result = 0;
  // Without a name source and with inlineOnly set, only text held in the record can be returned.
  // It is copied into the buffer, so the decoder can be destroyed afterwards.
  if (kxCRecordDecoder::Decode(d, nullptr, word0, block, record) && !d->error)
    result = kxObjectName(d, nullptr, nullptr, buffer, length, false, true);
  kxCRecordDecoder::Destroy(d);
  return result;
}
