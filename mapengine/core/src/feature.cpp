// Map feature and its record and name facets: see kx/core/feature.h.
#include "kx/core/feature.h"

#include "kx/catalog/catalog.h"
#include "kx/core/allocseam.h"
#include "kx/layers/layercursor.h"

#include <atomic>

namespace {
// Binds a feature to one map object and builds its facets on demand, one per slot. Setting an
// object resets the feature, identifies the reference in the record facet and then raises the
// state that lets other facets load. The name facet combines the record with catalogue data, while
// further facets come from makers installed for all features. A feature set from a place entry
// also carries that entry's key and classes, which the name facet prefers to those of the record.
kxIFeatureClassifier* g_classifier = nullptr;
std::atomic<kxCFeature::FacetMaker> g_makers[kxCFeature::kSlotCount] = {};
std::atomic<kxCFeature::PlaceCollationLookup> g_collationLookup{nullptr};

// The record and name facets are left out because the feature builds them itself, giving them its
// catalogue and record.
bool madeByMaker(int32_t s) {
  return s != kxCFeature::kName && s != kxCFeature::kRecord && s >= 0 && s < kxCFeature::kSlotCount;
}
}  // namespace

void kxSetFeatureClassifier(kxIFeatureClassifier* classifier) { g_classifier = classifier; }

// A failed load is followed by a clear, so no half-filled facet is left behind.
int32_t kxLoadFacet(kxCFacet* facet) {
  const int32_t ok = facet->Load();
  if (!ok) {
    facet->Clear();
    facet->m_bLoaded = 0;
  }
  return ok;
}

// Record facet.

void kxCRecordFacet::Clear() {
  kxCFacet::Clear();
  // The binding is the feature's; only a failed decode is forgotten here.
}

int32_t kxCRecordFacet::Load() {
  if (!m_pOwnerState || *m_pOwnerState == 0) return 0;
  m_bLoaded = m_Record.Decode() ? 1 : 0;
  return m_bLoaded;
}

// Entry facet.

void kxCEntryFacet::Clear() {
  kxCFacet::Clear();
  // Here -1 and 255 mean that no value is known.
  m_nKeyOrRow = -1;
  m_bKeyedByRow = 0;
  m_nClassCode = 255;
  m_nKindClass = -1;
  m_nCategory = m_nSubcategory = 255;
}

// Name facet.

void kxCNameFacet::Clear() {
  kxCFacet::Clear();
  m_nMapLayerWord = 0xFFFF;
  m_nObjectId = m_nOffset = 0;
  // 21 is also a real record type, so an empty name facet must be recognised by its loaded flag
  // and not by the type.
  m_nRecordType = 21;
  m_bIsPoi = 0;
  m_nFeatureType = m_nStyleWord = m_nLayerIndex = m_nDescriptor = -1;
  m_nFirstLayer = m_nMapExtra = m_nMapIndex = -1;
  // Loading clears first, so the place entry must be filled in after the name facet has been
  // loaded.
  m_Entry.Clear();
}

void kxCNameFacet::Attach(kxCFeature* owner, const uint8_t* ownerState) {
  kxCFacet::Attach(owner, ownerState);
  m_Entry.Attach(owner, ownerState);
}

int32_t kxCNameFacet::Load() {
  Clear();
  if (!m_pOwner || !m_pOwnerState || *m_pOwnerState == 0) return 0;
  // A valid feature hands over its record facet as it stands in the slot; otherwise GetRecordFacet
  // builds it and requires a successful decode.
  kxCRecordFacet* rf = m_pOwner->IsValid()
                           ? static_cast<kxCRecordFacet*>(m_pOwner->Slot(kxCFeature::kRecord))
                           : m_pOwner->GetRecordFacet();
  if (!rf) return 0;
  kxCObjectRecord* r = rf->Record();
  m_pRecord = r;
  m_nMapLayerWord = r->Reference().Word0();
  m_nObjectId = r->Reference().block;
  m_nOffset = r->Reference().record;
  // The map index is the low half of the word: 0x00030005 gives 5.
  m_nMapIndex = static_cast<int16_t>(m_nMapLayerWord & 0xFFFF);
  // The map index and layer number come from map data: read the catalogue
  // only inside its tables.
  kxCMapCatalog* cat = m_pCatalog;
  // The cast undoes the signed storage: an index above 32767 is held as a negative number and is
  // compared here at its true value.
  if (cat && static_cast<uint16_t>(m_nMapIndex) < cat->MapCount()) {
    const kxMapInfo_t* map = cat->GetMapInfo(static_cast<uint16_t>(m_nMapIndex));
    m_nFirstLayer = static_cast<int16_t>(map->firstLayer);
    m_nMapExtra = static_cast<int16_t>(map->flaggedLayer);
  }
  m_nRecordType = r->RecordType();
  m_bIsPoi = m_nRecordType == 16;
  m_nLayerIndex = r->LayerIndex();
  uint8_t layerClass = 0;
  if (cat && m_nLayerIndex >= 0 && m_nLayerIndex < cat->LayerCount()) {
    const kxLayerInfo_t& layer = cat->Layers()[m_nLayerIndex];
    m_nDescriptor = static_cast<int16_t>(layer.group);
    m_nStyleWord = static_cast<int16_t>(layer.styleId);
    layerClass = layer.layerClass;
  }
  // The layer data must be read before this, because the classifier receives the style word by
  // address and may replace it.
  if (m_bIsPoi && g_classifier) {
    uint16_t code = static_cast<uint16_t>(KindClass());
    // Category 3 with subcategory 7 gives 775. The entry was cleared above, so both come from the
    // record; if it cannot be decoded they are 255 and the code is 65535.
    if (m_nRecordType == 16) code = static_cast<uint16_t>(Category() << 8 | Subcategory());
    m_nFeatureType = static_cast<int16_t>(g_classifier->Classify(
        static_cast<uint16_t>(m_nMapIndex), code, m_nRecordType, 0, &m_nStyleWord));
  } else {
    // Stays 0 when the catalogue has no such layer.
    m_nFeatureType = layerClass;
  }
  m_bLoaded = 1;
  return 1;
}

kxCObjectRecord* kxCNameFacet::decoded() {
  return m_pRecord && m_pRecord->Decode() ? m_pRecord : nullptr;
}

int16_t kxCNameFacet::KindClass() {
  // A loaded place entry wins over the record here and in the getters below, even where it holds
  // the value for unknown.
  if (m_Entry.IsLoaded()) return m_Entry.m_nKindClass;
  kxCObjectRecord* r = decoded();
  return r ? r->KindClass() : -1;
}

uint8_t kxCNameFacet::Category() {
  if (m_Entry.IsLoaded()) return m_Entry.m_nCategory;
  kxCObjectRecord* r = decoded();
  return r && r->RecordType() == 16 ? r->Category() : 255;
}

uint8_t kxCNameFacet::Subcategory() {
  if (m_Entry.IsLoaded()) return m_Entry.m_nSubcategory;
  kxCObjectRecord* r = decoded();
  return r && r->RecordType() == 16 ? r->Subcategory() : 255;
}

int32_t kxCNameFacet::PlaceKey() {
  if (m_Entry.IsLoaded()) return m_Entry.m_nKeyOrRow;
  kxCObjectRecord* r = decoded();
  return r ? r->PlaceKey() : -1;
}

int32_t kxCNameFacet::KeyedByRow() {
  if (m_Entry.IsLoaded()) return m_Entry.m_bKeyedByRow;
  kxCObjectRecord* r = decoded();
  // A record that cannot be decoded counts as keyed by row, while PlaceKey gives -1 for it.
  return r && r->KeyIsDirect() ? 0 : 1;
}

// Feature.

kxCFeature::kxCFeature(kxCLayerTable* layers, kxCMapCatalog* catalog)
    : m_pLayers(layers), m_pCatalog(catalog) {}

kxCFeature::~kxCFeature() {
  for (kxCFacet*& f : m_pSlots) {
    // The slots own their facets, which were made with kxCoreNew and must be deleted by its
    // counterpart.
    kxCoreDelete(f);
    f = nullptr;
  }
}

// Facets are emptied but kept in their slots, so a feature can be moved from object to object
// without allocating them again.
void kxCFeature::Reset() {
  m_nState = 0;
  for (kxCFacet* f : m_pSlots)
    if (f) f->Clear();
  m_bValid = 0;
}

// The binding to the object survives, and the facets load again on the next request. The place
// entry inside the name facet is lost.
void kxCFeature::ClearAttributes() {
  for (int32_t s = 0; s < kSlotCount; ++s)
    if (s != kRecord && m_pSlots[s]) m_pSlots[s]->Clear();
}

kxCRecordFacet* kxCFeature::EnsureRecordFacet() {
  if (!m_pSlots[kRecord]) {
    kxCRecordFacet* f = kxCoreNew<kxCRecordFacet>(m_pLayers, m_pCatalog);
    if (!f) return nullptr;
    // Facets watch the feature's own state byte, so the feature must stay at its address while
    // they exist.
    f->Attach(this, &m_nState);
    m_pSlots[kRecord] = f;
  }
  return static_cast<kxCRecordFacet*>(m_pSlots[kRecord]);
}

void kxCFeature::SetObject(const kxObjectRef& ref, const uint8_t* location) {
  Reset();
  kxCRecordFacet* f = EnsureRecordFacet();
  if (!f) return;
  f->Record()->SetReference(ref, location);
  // An unidentified reference leaves the state at 0, and with that the other facets refuse to
  // load.
  if (f->Record()->State() < kxObjIdentified) return;
  m_nState = 1;
  m_bValid = 1;
}

void kxCFeature::SetObjectByIndex(uint16_t layerIndex, uint32_t objectId, uint32_t offset) {
  Reset();
  kxCRecordFacet* f = EnsureRecordFacet();
  if (!f) return;
  f->Record()->SetByIndex(layerIndex, objectId, offset, nullptr);
  if (f->Record()->State() < kxObjIdentified) return;
  m_nState = 1;
  m_bValid = 1;
}

kxCRecordFacet* kxCFeature::GetRecordFacet() {
  kxCRecordFacet* f = EnsureRecordFacet();
  if (!f) return nullptr;
  // A failed decode makes the feature invalid, but the next call tries again and a success makes
  // it valid once more.
  if (!f->IsLoaded() && !kxLoadFacet(f)) m_bValid = 0;
  if (!f->IsLoaded()) return nullptr;
  m_bValid = 1;
  return f;
}

kxCNameFacet* kxCFeature::LoadNameFacet() {
  if (!m_pSlots[kName]) {
    kxCNameFacet* f = kxCoreNew<kxCNameFacet>();
    if (!f) return nullptr;
    f->Attach(this, &m_nState);
    f->m_pCatalog = m_pCatalog;
    m_pSlots[kName] = f;
  }
  auto* f = static_cast<kxCNameFacet*>(m_pSlots[kName]);
  // Refreshed at each call, since the record facet may have been created after the name facet.
  if (m_pSlots[kRecord]) f->m_pRecord = static_cast<kxCRecordFacet*>(m_pSlots[kRecord])->Record();
  if (!f->IsLoaded()) kxLoadFacet(f);
  return f->IsLoaded() ? f : nullptr;
}

kxCNameFacet* kxCFeature::GetNameFacet() {
  auto* f = static_cast<kxCNameFacet*>(m_pSlots[kName]);
  return f && f->IsLoaded() ? f : LoadNameFacet();
}

kxCFeature::FacetMaker kxCFeature::InstallFacetMaker(enum Slot slot, FacetMaker make) {
  // Returns the former maker, or null for a slot that takes none. Facets already made are not
  // replaced.
  return madeByMaker(slot) ? g_makers[slot].exchange(make) : nullptr;
}

kxCFacet* kxCFeature::LoadFacet(enum Slot s) {
  if (!madeByMaker(s)) return nullptr;
  if (!m_pSlots[s]) {
    FacetMaker make = g_makers[s].load();
    // Without a maker the slot stays empty, so a maker installed later still takes effect.
    kxCFacet* f = make ? make() : nullptr;
    if (!f) return nullptr;
    f->Attach(this, &m_nState);
    m_pSlots[s] = f;
  }
  kxCFacet* f = m_pSlots[s];
  if (!f->IsLoaded()) kxLoadFacet(f);
  return f->IsLoaded() ? f : nullptr;
}

kxCFacet* kxCFeature::GetFacet(enum Slot s) {
  if (!madeByMaker(s)) return nullptr;
  kxCFacet* f = m_pSlots[s];
  return f && f->IsLoaded() ? f : LoadFacet(s);
}

void kxCFeature::SetFromPlaceEntry(const kxPlaceEntryBinding_t& entry, uint32_t occurrence) {
  Reset();
  // An entry that is not valid or an occurrence out of range leaves the feature reset.
  if (!entry.valid || !entry.occurrences || occurrence >= entry.occurrenceCount) return;
  kxCRecordFacet* rf = EnsureRecordFacet();
  if (!rf) return;
  rf->Record()->SetReference(entry.occurrences[occurrence], nullptr);
  if (rf->Record()->State() < kxObjIdentified) return;
  m_nState = 1;
  m_bValid = 1;
  if (!m_pSlots[kPlaceLink]) {
    FacetMaker make = g_makers[kPlaceLink].load();
    kxCFacet* link = make ? make() : nullptr;
    if (!link) {
      Reset();
      return;
    }
    link->Attach(this, &m_nState);
    m_pSlots[kPlaceLink] = link;
  }
  // A link that cannot be preset undoes the binding, so the feature is not left bound with a wrong
  // link.
  if (entry.presetLink && !entry.presetLink(m_pSlots[kPlaceLink], entry)) {
    Reset();
    return;
  }
  // If this fails, the feature stays bound to the object but without the entry's values.
  kxCNameFacet* name = GetNameFacet();
  if (!name) return;
  kxCEntryFacet& e = name->m_Entry;
  e.m_nKeyOrRow = entry.keyedByRow ? entry.row : entry.key;
  e.m_bKeyedByRow = entry.keyedByRow ? 1 : 0;
  // Only one group is filled. With categories, the class code stays 255 and the kind class -1;
  // otherwise the categories stay 255.
  if (entry.hasCategories) {
    e.m_nCategory = entry.category;
    e.m_nSubcategory = entry.subcategory;
  } else {
    e.m_nClassCode = entry.classCode;
    const kxGroupInfo_t* d = entry.descriptor;
    // Without a descriptor the class code itself serves as the kind class, so 12 stays 12.
    e.m_nKindClass = d ? static_cast<int16_t>(d->KindClassOfCode(entry.classCode))
                       : static_cast<int16_t>(entry.classCode);
  }
  // Set after the values, because from here on the name facet's getters answer from the entry.
  e.m_bLoaded = 1;
  // Bit 1 records that the entry was applied; together with bit 0 the state is now 3.
  m_nState |= 2;
}

kxCFeature::PlaceCollationLookup kxCFeature::InstallPlaceCollationLookup(
    PlaceCollationLookup lookup) {
  return g_collationLookup.exchange(lookup);
}

const kxCCollation* kxCFeature::GetPlaceCollation() {
  // Read once, so the function tested is also the one called, even if another is installed
  // meanwhile.
  PlaceCollationLookup lookup = g_collationLookup.load();
  kxCNameFacet* name = lookup ? GetNameFacet() : nullptr;
  if (!name) return nullptr;
  int32_t layer = name->m_nLayerIndex;
  // Records of type 15 take the layer from their place reference and not from their own layer
  // index. Without that reference there is no collation.
  if (name->m_nRecordType == 15) {
    kxCFacet* ref = GetPlaceRefFacet();
    layer = ref ? ref->PlaceLayerNumber() : -1;
  }
  return layer >= 0 ? lookup(this, layer) : nullptr;
}
