// The extended attribute facet and its sub-facets.
#include "kx/core/extendedfacet.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "kx/core/objrecord.h"
#include "kx/decoders/pointdecoders.h"
#include "kx/decoders/segmentdecoders.h"

namespace {

// Turns decoded records of types 13 and 17 to 21 into typed sub-facets of one extended facet. A
// sub-facet's Load checks the owner and the record type, lets the installed reader fill a flat
// value record, and passes that to its own LoadFrom, which copies or borrows the values. An
// optional hook then converts or parses them further; what happens without a hook differs by
// sub-facet. The reader and the hook are shared by all facets.
kxIAttributeHook* g_hook = nullptr;
kxExtendedRecordReader g_reader = nullptr;

// The owner's state, also for a facet kept beside the feature.
bool OwnerBound(const kxCFacet& f) {
  if (f.m_pOwner == nullptr) return false;
  const uint8_t state = f.m_pOwnerState != nullptr ? *f.m_pOwnerState : f.m_pOwner->State();
  // Only bit 0 counts; the bit that marks a feature set from a place entry is ignored.
  return (state & 1) != 0;
}

// Values as little-endian 32-bit words.
void PutWords(uint8_t* out, const int32_t* values, int n) {
  // Shifting gives the same bytes on any host: 258 becomes 02 01 00 00. The unsigned cast keeps
  // the shift plain for negative values, so -1 becomes four FF bytes.
  for (int i = 0; i < n; ++i)
    for (int k = 0; k < 4; ++k)
      out[4 * i + k] = static_cast<uint8_t>(static_cast<uint32_t>(values[i]) >> (8 * k));
}

}  // namespace

void kxSetAttributeHook(kxIAttributeHook* hook) { g_hook = hook; }
kxIAttributeHook* kxGetAttributeHook() { return g_hook; }
// There is no built-in fallback: while no reader is installed, Load of a sub-facet returns 0.
void kxSetExtendedRecordReader(kxExtendedRecordReader reader) { g_reader = reader; }

// Fills only the fields that belong to the decoder found and does not set the record type, which
// the caller adds. Several pointers lead into the decoder's own data, so the record must stay
// decoded while the result is used.
bool kxReadExtendedRecord(const kxCObjectRecord* record, kxExtendedRecord_t* out) {
  const kxCRecordDecoder* d = record != nullptr ? record->Decoder() : nullptr;
  if (out == nullptr) return false;
  if (kxCSegmentListDecoder::Is(d)) {
    const auto* s = static_cast<const kxCSegmentListDecoder*>(d);
    static_assert(sizeof(kxSegmentLink) == 8, "segment entries are 8 bytes");
    out->raw = static_cast<int32_t>(s->headerValue);
    out->segmentCount = s->vertexCount;
    // A list of n vertices has n - 1 links, so with 0 or 1 vertices there is nothing to point to
    // and a null link array is accepted.
    out->segments = s->vertexCount > 1 ? reinterpret_cast<const uint8_t*>(s->links) : nullptr;
    return s->vertexCount <= 1 || s->links != nullptr;
  }
  if (kxCSegmentRecordDecoder::Is(d)) {
    const auto* r = static_cast<const kxCSegmentRecordDecoder*>(d);
    out->raw = static_cast<int32_t>(r->headerValue);
    out->pair[0] = r->travel;
    out->pair[1] = r->subNumber;
    out->bytes[0] = r->attributes[0];
    // Zero when the flag is off, whereas the block below keeps the raw extra byte with its flag
    // beside it.
    out->bytes[1] = r->hasExtra ? r->extra : 0;
    // The three attribute bytes with their presence, then the extra byte
    // with its flag, as four 8-byte values.
    for (int i = 0; i < 3; ++i) {
      // Value i sits at byte 8 * i and its presence 4 bytes later, so the third attribute uses
      // bytes 16 and 20 and the extra byte follows at 24 and 28.
      out->block32[8 * i] = r->attributes[i];
      out->block32[8 * i + 4] = r->attributePresent[i] != 0;
    }
    out->block32[24] = r->extra;
    out->block32[28] = r->hasExtra != 0;
    out->position17[0] = r->end1.x;
    out->position17[1] = r->end1.y;
    out->words17[0] = r->nodeP;
    out->words17[1] = r->nodeQ;
    out->words17[2] = r->setCode;
    PutWords(out->block16, r->extents, 4);
    const int32_t end2[2] = {r->end2.x, r->end2.y};
    PutWords(out->block8, end2, 2);
    out->value17 = r->number;
    return true;
  }
  if (kxCValuePointDecoder::Is(d)) {
    const auto* v = static_cast<const kxCValuePointDecoder*>(d);
    int32_t a = 0, b = 0;
    // The bits are copied as they are, without a numeric conversion.
    std::memcpy(&a, &v->valueA, sizeof a);
    std::memcpy(&b, &v->valueB, sizeof b);
    // Eight 32-bit values, the 16-bit number, four 32-bit values.
    const int32_t values[13] = {v->pointX,  v->pointY,   a,        b,          v->numberC,
                                v->numberE, v->flagF,    v->codeG, v->numberD, v->numberH,
                                v->codeI,   v->presence, v->form};
    std::memcpy(out->values19, values, sizeof values);
    return true;
  }
  if (kxCEntryListDecoder::Is(d)) {
    const auto* e = static_cast<const kxCEntryListDecoder*>(d);
    // Checked before anything is written: a count without its array is refused.
    if ((e->firstCount != 0 && e->first == nullptr) ||
        (e->secondCount != 0 && e->second == nullptr) ||
        (e->thirdCount != 0 && e->third == nullptr))
      return false;
    // Items A are the 29-byte entries (two bytes and a 27-byte text),
    // items B the entries of two numbers and a text, the pairs the
    // value entries (the 7-bit value with its second byte above it, and
    // the flag). At most 255 of each.
    thread_local std::vector<kxTextItemInA_t> itemsA;
    // These vectors outlive the call because the result points into them. The next entry list read
    // on the same thread overwrites them, so the values must be copied before that, as the text
    // list sub-facet does.
    thread_local std::vector<kxTextItemInB_t> itemsB;
    thread_local std::vector<int32_t> pairs;
    itemsA.clear(), itemsB.clear(), pairs.clear();
    out->values20[0] = e->pointX;
    out->values20[1] = e->pointY;
    // Limited before narrowing: 300 entries become 255, where a plain cast would give 44.
    out->counts20[0] = static_cast<uint8_t>(std::min<uint16_t>(e->firstCount, 255));
    // The order is crossed here: count 1 belongs to the third array and count 2 to the second.
    out->counts20[1] = static_cast<uint8_t>(std::min<uint16_t>(e->thirdCount, 255));
    out->counts20[2] = static_cast<uint8_t>(std::min<uint16_t>(e->secondCount, 255));
    for (uint8_t i = 0; i < out->counts20[0]; ++i) {
      // Entry 2 starts at byte 58, with its text at byte 60.
      const uint8_t* entry = e->first + 29u * i;
      itemsA.push_back({{entry[0], entry[1]}, reinterpret_cast<const char*>(entry + 2)});
    }
    for (uint8_t i = 0; i < out->counts20[1]; ++i)
      itemsB.push_back({{e->third[i].number5, e->third[i].number3},
                        reinterpret_cast<const char*>(e->third[i].bytes)});
    for (uint8_t i = 0; i < out->counts20[2]; ++i) {
      // Value 5 with second byte 2 gives 5 + 512 = 517. Each entry adds two numbers, so the vector
      // is twice as long as its count.
      pairs.push_back(e->second[i].value | e->second[i].second << 8);
      pairs.push_back(e->second[i].flag);
    }
    // Taken only after the last push, since growing a vector moves its data.
    out->itemsA = itemsA.empty() ? nullptr : itemsA.data();
    out->itemsB = itemsB.empty() ? nullptr : itemsB.data();
    out->pairs20 = pairs.empty() ? nullptr : pairs.data();
    return true;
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

// Shared by the sub-facets; each one supplies its record type and its LoadFrom.
int32_t kxCExtendedSubFacet::Load() {
  Clear();
  if (!OwnerBound(*this)) return 0;
  kxCNameFacet* name = m_pOwner->GetNameFacet();
  // Only the sub-facet whose type matches the record may load; the others return 0 and stay empty.
  if (name == nullptr || name->m_nRecordType != m_nType) return 0;
  kxCRecordFacet* rf = m_pOwner->GetRecordFacet();
  if (rf == nullptr) return 0;
  kxCObjectRecord* record = rf->Record();
  if (record->State() < kxObjDecoded && !record->Decode()) return 0;
  kxExtendedRecord_t values;
  if (g_reader == nullptr || !g_reader(record, &values)) return 0;
  // LoadFrom refuses a record of a foreign type, so the type must be set before the call.
  values.recordType = m_nType;
  return LoadFrom(values);
}

void kxCCommonSubFacet::Clear() {
  m_nRaw = 0;
  std::memset(m_Block, 0, sizeof(m_Block));
  m_Pair[0] = m_Pair[1] = 0;
  m_Bytes[0] = m_Bytes[1] = 0;
  // Marks that no conversion has taken place, as 0 would be a valid distance.
  m_fKilometres = -1.0;
  m_bLoaded = 0;
}

// Accepts both 17 and 18 because the road and the segment sub-facets each hold one of these. They
// ignore the result, so a failed conversion does not fail them.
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
  // The words and blocks are copied, so nothing here depends on the record afterwards.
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
  // Eight bytes for each link between neighbours: a count of 5 copies 32 bytes. The test for zero
  // keeps the subtraction from wrapping round.
  const size_t copied = m_nCount > 0 ? (m_nCount - 1u) * 8u : 0;
  if (copied != 0) {
    if (r.segments == nullptr) return 0;
    m_Entries.assign(r.segments, r.segments + copied);
  }
  m_Common.LoadFrom(r);
  if (g_hook != nullptr) {
    // The hook gets a zeroed buffer of 64 bytes for each vertex, 320 for a count of 5.
    m_Output.assign(static_cast<size_t>(m_nCount) * 64u, 0);
    if (!g_hook->ConvertSegments(this)) {
      // The swap gives the memory back, which clear would not do. The entries and common values
      // stay, but the facet does not count as loaded.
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
  // The code is borrowed, not copied; the hook has to parse it while the record's data still
  // exists.
  m_pCode = r.code;
  m_nCodeLength = r.codeLength;
  // Without a hook: success, but not loaded.
  if (g_hook == nullptr) return 1;
  if (!g_hook->ParseLineValues(this)) return 0;
  m_bLoaded = 1;
  return 1;
}

void kxCLinePointSubFacet::Clear() {
  // Points left by a failed conversion are not dropped here, as the facet was never marked loaded;
  // LoadFrom empties the vector itself.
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
  // As with the line values, no hook means success without being loaded.
  if (g_hook == nullptr) return 1;
  if (!g_hook->ConvertLinePoints(this)) return 0;
  // A point takes 12 bytes, so a count of 3 needs 36. If the hook filled less, the count becomes 0
  // and readers cannot run past the buffer.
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

// The flags are the second and third characters: "AYN" with length 3 gives 1 and 0. The length is
// tested before each character is read.
void kxTextItemFlags(const char* text, uint32_t length, uint8_t flags[2]) {
  flags[0] = text != nullptr && length > 1 && text[1] == 'Y';
  flags[1] = text != nullptr && length > 2 && text[2] == 'Y';
}

namespace {

// A record text is read only up to its terminator or 27 characters.
uint8_t TextLength(const char* text) {
  // A text that fills its entry has no terminator, so the length stored with each item must be
  // used instead of searching for the end.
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
  // All three arrays are checked before the first item is stored, so a refusal leaves the facet
  // empty.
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
  // Two numbers for each pair: a count of 3 copies 6.
  m_Pairs.assign(r.pairs20, r.pairs20 + 2u * r.counts20[2]);
  if (g_hook != nullptr && !g_hook->ParseTextFlags(this)) {
    // A failed parse drops the items too, unlike the segment sub-facet, which keeps its entries.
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
  // The codes are copied, so the list remains valid after the record is released.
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
  // Says only that the record type is served. The sub-facets are not loaded here; each one has its
  // own Load.
  m_bLoaded = 1;
  return 1;
}

// Each sub-facet must know the owner and its state, or its Load would find no owner and return 0.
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
