// The place reference facet (see placereffacet.h).
#include "kx/core/placereffacet.h"

#include <atomic>
#include <cstdint>
#include <cstring>

#include "kx/core/allocseam.h"
#include "kx/core/objrecord.h"
#include "kx/decoders/pointdecoders.h"
#include "kx/layers/layertable.h"

namespace {

// Resolves a place reference record to the name, value and layer flag of the entry it points at.
// Load decodes the owner's record, has the installed reader extract the raw values, finds the
// layer and passes both to LoadFrom, which asks the registry for the entry. Reader and registry
// are shared by all facets and must be set beforehand, or loading returns 0.
kxPlaceRefRecordReader g_reader = nullptr;
std::atomic<kxIPlaceEntryRegistry*> g_registry{nullptr};

kxCFacet* MakePlaceRef() { return kxCoreNew<kxCPlaceRefFacet>(g_registry.load()); }

}  // namespace

void kxSetPlaceRefRecordReader(kxPlaceRefRecordReader reader) { g_reader = reader; }

// Reads from the decoder's current contents, so the record must be decoded first, as Load ensures.
bool kxReadPlaceRefRecord(const kxCObjectRecord* record, kxPlaceRefRecord_t* out) {
  if (record == nullptr || out == nullptr || !kxCBoxDecoder::Is(record->Decoder())) return false;
  const auto* d = static_cast<const kxCBoxDecoder*>(record->Decoder());
  out->reference = d->kindByte;
  out->mapIndex = record->Reference().mapSlot;
  out->layerId = static_cast<int16_t>(d->value2);
  out->row = d->value;
  std::memcpy(out->labelPoint, d->box, sizeof(out->labelPoint));
  return true;
}

void kxInstallPlaceRefFacetMaker(kxIPlaceEntryRegistry* registry) {
  // Stored before the maker is installed, because the maker reads it for each new facet.
  g_registry.store(registry);
  kxCFeature::InstallFacetMaker(kxCFeature::kPlaceRef, &MakePlaceRef);
}

void kxCPlaceRefFacet::Clear() {
  m_nReference = 0;
  m_nLayerIndex = -1;
  std::memset(m_LabelPoint, 0, sizeof(m_LabelPoint));
  // Swapping with a temporary also gives up the old name's storage.
  std::string().swap(m_Name);
  m_nEntryValue = 0;
  m_nLayerFlag = 255;
  m_bLoaded = 0;
}

int32_t kxCPlaceRefFacet::Load() {
  Clear();
  if (m_pOwner == nullptr) return 0;
  kxCNameFacet* name = m_pOwner->GetNameFacet();
  if (name == nullptr || name->m_nRecordType != 15) return 0;
  kxCRecordFacet* rf = m_pOwner->GetRecordFacet();
  if (rf == nullptr) return 0;
  kxCObjectRecord* record = rf->Record();
  if (record->State() < kxObjDecoded && !record->Decode()) return 0;
  kxPlaceRefRecord_t values;
  if (g_reader == nullptr || !g_reader(record, &values)) return 0;
  kxCLayerTable* layers = m_pOwner->Layers();
  const kxCLayerCursor* layer =
      layers != nullptr ? layers->FindLayerById(values.mapIndex, values.layerId) : nullptr;
  // An unknown layer becomes -1, which LoadFrom rejects.
  return LoadFrom(values, layer != nullptr ? static_cast<int32_t>(layer->layerNumber) : -1);
}

// If the entry lookup fails, the reference, layer index and label point stay set while m_bLoaded
// remains 0.
int32_t kxCPlaceRefFacet::LoadFrom(const kxPlaceRefRecord_t& r, int32_t layerIndex) {
  Clear();
  if (layerIndex < 0) return 0;
  m_nReference = r.reference;
  m_nLayerIndex = static_cast<int16_t>(layerIndex);
  std::memcpy(m_LabelPoint, r.labelPoint, sizeof(m_LabelPoint));
  // Entries are 1-based; row -1 names none (and row + 1 must not wrap).
  if (r.row < 0 || r.row == INT32_MAX || m_pRegistry == nullptr) return 0;
  char text[kNameMax + 1] = {};
  int32_t entryLayer = -1;
  uint16_t value = 0;
  if (!m_pRegistry->ReadEntry(m_pOwner, layerIndex, r.row + 1, text, sizeof(text), &entryLayer,
                              &value))
    return 0;
  // An entry found under another layer does not count.
  if (entryLayer != layerIndex) return 0;
  // Guarantees a terminator whatever the registry wrote.
  text[kNameMax] = 0;
  m_nEntryValue = value;
  m_nLayerFlag = static_cast<uint32_t>(layerIndex) < m_pRegistry->LayerCount(m_pOwner)
                     ? m_pRegistry->LayerFlag(m_pOwner, layerIndex)
                     : 255;
  m_Name.assign(text, strnlen(text, kNameMax));
  m_bLoaded = 1;
  return 1;
}
