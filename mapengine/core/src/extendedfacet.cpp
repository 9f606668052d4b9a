// The extended attribute facet and its sub-facets.
#include "kx/core/extendedfacet.h"

#include <algorithm>
#include <cstring>

#include "kx/core/objrecord.h"
#include "kx/decoders/pointdecoders.h"
#include "kx/decoders/segmentdecoders.h"

namespace {

kxIAttributeHook* g_hook = nullptr;
kxExtendedRecordReader g_reader = nullptr;

// The owner's state, also for a facet kept beside the feature.
bool OwnerBound(const kxCFacet& f) {
  if (f.m_pOwner == nullptr) return false;
  const uint8_t state = f.m_pOwnerState != nullptr ? *f.m_pOwnerState : f.m_pOwner->State();
  return (state & 1) != 0;
}

}  // namespace

void kxSetAttributeHook(kxIAttributeHook* hook) { g_hook = hook; }
kxIAttributeHook* kxGetAttributeHook() { return g_hook; }
void kxSetExtendedRecordReader(kxExtendedRecordReader reader) { g_reader = reader; }

bool kxReadExtendedRecord(const kxCObjectRecord* record, kxExtendedRecord_t* out) {
  const kxCRecordDecoder* d = record != nullptr ? record->Decoder() : nullptr;
  if (out == nullptr) return false;
  if (kxCSegmentListDecoder::Is(d)) {
    const auto* s = static_cast<const kxCSegmentListDecoder*>(d);
    static_assert(sizeof(kxSegmentLink) == 8, "segment entries are 8 bytes");
    out->raw = static_cast<int32_t>(s->headerValue);
    out->segmentCount = s->vertexCount;
    out->segments = s->vertexCount > 1 ? reinterpret_cast<const uint8_t*>(s->links) : nullptr;
    return s->vertexCount <= 1 || s->links != nullptr;
  }
  if (kxCCodeListDecoder::Is(d)) {
    const auto* c = static_cast<const kxCCodeListDecoder*>(d);
    out->values21[0] = c->pointX;
    out->values21[1] = c->pointY;
    out->count21 = static_cast<uint8_t>(std::min<uint16_t>(c->codeCount, 255));
    out->list21 = c->codes;
    return c->codeCount == 0 || c->codes != nullptr;
  }
  return false;
}

int32_t kxCExtendedSubFacet::Load() {
  Clear();
  if (!OwnerBound(*this)) return 0;
  kxCNameFacet* name = m_pOwner->GetNameFacet();
  if (name == nullptr || name->m_nRecordType != m_nType) return 0;
  kxCRecordFacet* rf = m_pOwner->GetRecordFacet();
  if (rf == nullptr) return 0;
  kxCObjectRecord* record = rf->Record();
  if (record->State() < kxObjDecoded && !record->Decode()) return 0;
  kxExtendedRecord_t values;
  if (g_reader == nullptr || !g_reader(record, &values)) return 0;
  values.recordType = m_nType;
  return LoadFrom(values);
}

void kxCCommonSubFacet::Clear() {
  m_nRaw = 0;
  std::memset(m_Block, 0, sizeof(m_Block));
  m_Pair[0] = m_Pair[1] = 0;
  m_Bytes[0] = m_Bytes[1] = 0;
  m_fKilometres = -1.0;
  m_bLoaded = 0;
}

int32_t kxCCommonSubFacet::LoadFrom(const kxExtendedRecord_t& r) {
  Clear();
  if (r.recordType != 17 && r.recordType != 18) return 0;
  m_nRaw = r.raw;
  std::memcpy(m_Block, r.block32, sizeof(m_Block));
  m_Pair[0] = r.pair[0], m_Pair[1] = r.pair[1];
  m_Bytes[0] = r.bytes[0], m_Bytes[1] = r.bytes[1];
  m_bLoaded = 1;
  // Without a hook the value stays -1.0.
  return g_hook != nullptr ? g_hook->ConvertValue(this) : 1;
}

void kxCRoadSubFacet::Clear() {
  m_Position[0] = m_Position[1] = 0;
  std::memset(m_Words, 0, sizeof(m_Words));
  std::memset(m_Block16, 0, sizeof(m_Block16));
  std::memset(m_Block8, 0, sizeof(m_Block8));
  m_nValue = 0;
  m_Common.Clear();
  m_bLoaded = 0;
}

int32_t kxCRoadSubFacet::LoadFrom(const kxExtendedRecord_t& r) {
  Clear();
  if (r.recordType != 17) return 0;
  m_Position[0] = r.position17[0], m_Position[1] = r.position17[1];
  std::memcpy(m_Words, r.words17, sizeof(m_Words));
  std::memcpy(m_Block16, r.block16, sizeof(m_Block16));
  std::memcpy(m_Block8, r.block8, sizeof(m_Block8));
  m_nValue = r.value17;
  m_Common.LoadFrom(r);
  m_bLoaded = 1;
  return 1;
}

void kxCSegmentSubFacet::Clear() {
  m_nCount = 0;
  m_Entries.clear();
  m_Output.clear();
  m_Common.Clear();
  m_bLoaded = 0;
}

int32_t kxCSegmentSubFacet::LoadFrom(const kxExtendedRecord_t& r) {
  Clear();
  if (r.recordType != 18) return 0;
  m_nCount = r.segmentCount;
  const size_t copied = m_nCount > 0 ? (m_nCount - 1u) * 8u : 0;
  if (copied != 0) {
    if (r.segments == nullptr) return 0;
    m_Entries.assign(r.segments, r.segments + copied);
  }
  m_Common.LoadFrom(r);
  if (g_hook != nullptr) {
    m_Output.assign(static_cast<size_t>(m_nCount) * 64u, 0);
    if (!g_hook->ConvertSegments(this)) {
      std::vector<uint8_t>().swap(m_Output);
      return 0;
    }
  }
  m_bLoaded = 1;
  return 1;
}

void kxCLineValueSubFacet::Clear() {
  m_pCode = nullptr;
  m_nCodeLength = 0;
  m_Values.clear();
  m_bLoaded = 0;
}

int32_t kxCLineValueSubFacet::LoadFrom(const kxExtendedRecord_t& r) {
  Clear();
  if (r.recordType != 13) return 0;
  m_pCode = r.code;
  m_nCodeLength = r.codeLength;
  // Without a hook: success, but not loaded.
  if (g_hook == nullptr) return 1;
  if (!g_hook->ParseLineValues(this)) return 0;
  m_bLoaded = 1;
  return 1;
}

void kxCLinePointSubFacet::Clear() {
  if (m_bLoaded) m_Points.clear();
  m_nCount = 0;
  m_pSource = nullptr;
  m_nSourceCount = 0;
  m_bLoaded = 0;
}

int32_t kxCLinePointSubFacet::LoadFrom(const kxExtendedRecord_t& r) {
  Clear();
  m_Points.clear();
  if (r.recordType != 13) return 0;
  m_pSource = r.points;
  m_nSourceCount = r.pointCount;
  if (g_hook == nullptr) return 1;
  if (!g_hook->ConvertLinePoints(this)) return 0;
  if (m_Points.size() < static_cast<size_t>(m_nCount) * 12u) m_nCount = 0;
  m_bLoaded = 1;
  return 1;
}

int32_t kxCValues19SubFacet::LoadFrom(const kxExtendedRecord_t& r) {
  Clear();
  if (r.recordType != 19) return 0;
  std::memcpy(m_Values, r.values19, sizeof(m_Values));
  m_bLoaded = 1;
  return 1;
}

void kxTextItemFlags(const char* text, uint32_t length, uint8_t flags[2]) {
  flags[0] = text != nullptr && length > 1 && text[1] == 'Y';
  flags[1] = text != nullptr && length > 2 && text[2] == 'Y';
}

namespace {

// A record text is read only up to its terminator or 27 characters.
uint8_t TextLength(const char* text) {
  if (text == nullptr) return 0;
  uint8_t n = 0;
  while (n < kxCTextListSubFacet::kTextMax && text[n] != 0) ++n;
  return n;
}

}  // namespace

void kxCTextListSubFacet::Clear() {
  m_Values[0] = m_Values[1] = 0;
  m_ItemsA.clear();
  m_ItemsB.clear();
  m_Pairs.clear();
  m_bLoaded = 0;
}

int32_t kxCTextListSubFacet::LoadFrom(const kxExtendedRecord_t& r) {
  Clear();
  if (r.recordType != 20) return 0;
  if ((r.counts20[0] != 0 && r.itemsA == nullptr) || (r.counts20[1] != 0 && r.itemsB == nullptr) ||
      (r.counts20[2] != 0 && r.pairs20 == nullptr))
    return 0;
  m_Values[0] = r.values20[0], m_Values[1] = r.values20[1];
  for (uint8_t i = 0; i < r.counts20[0]; ++i) {
    const kxTextItemInA_t& in = r.itemsA[i];
    m_ItemsA.push_back({{in.bytes[0], in.bytes[1]}, {0, 0}, in.text, TextLength(in.text), {}});
  }
  for (uint8_t i = 0; i < r.counts20[1]; ++i) {
    const kxTextItemInB_t& in = r.itemsB[i];
    m_ItemsB.push_back({{in.values[0], in.values[1]}, {0, 0}, in.text, TextLength(in.text), {}});
  }
  m_Pairs.assign(r.pairs20, r.pairs20 + 2u * r.counts20[2]);
  if (g_hook != nullptr && !g_hook->ParseTextFlags(this)) {
    Clear();
    return 0;
  }
  m_bLoaded = 1;
  return 1;
}

void kxCValues21SubFacet::Clear() {
  m_Values[0] = m_Values[1] = 0;
  m_List.clear();
  m_bLoaded = 0;
}

int32_t kxCValues21SubFacet::LoadFrom(const kxExtendedRecord_t& r) {
  Clear();
  if (r.recordType != 21) return 0;
  if (r.count21 != 0 && r.list21 == nullptr) return 0;
  m_Values[0] = r.values21[0], m_Values[1] = r.values21[1];
  m_List.assign(r.list21, r.list21 + r.count21);
  m_bLoaded = 1;
  return 1;
}

bool kxCExtendedFacet::ServesType(int32_t t) { return t == 13 || (t >= 17 && t <= 21); }

void kxCExtendedFacet::Clear() {
  m_Values19.Clear();
  m_Road.Clear();
  m_Segments.Clear();
  m_LineValues.Clear();
  m_LinePoints.Clear();
  m_Texts.Clear();
  m_Values21.Clear();
  m_bLoaded = 0;
}

int32_t kxCExtendedFacet::Load() {
  Clear();
  if (!OwnerBound(*this)) return 0;
  kxCRecordFacet* rf = m_pOwner->GetRecordFacet();
  kxCNameFacet* name = m_pOwner->GetNameFacet();
  if (rf == nullptr || name == nullptr || !ServesType(name->m_nRecordType)) return 0;
  m_bLoaded = 1;
  return 1;
}

void kxCExtendedFacet::Attach(kxCFeature* owner, const uint8_t* state) {
  kxCFacet::Attach(owner, state);
  m_Values19.Attach(owner, state);
  m_Road.Attach(owner, state);
  m_Segments.Attach(owner, state);
  m_LineValues.Attach(owner, state);
  m_LinePoints.Attach(owner, state);
  m_Texts.Attach(owner, state);
  m_Values21.Attach(owner, state);
}
