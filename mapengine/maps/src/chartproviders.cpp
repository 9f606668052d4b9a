// Marine decoders as chart attribute providers: the attribute code of a
// record is the decoders' attribute bytes, its class code their feature
// code.
#include "kx/maps/chartproviders.h"

#include "kx/catalog/catalog.h"
#include "kx/core/objrecord.h"

bool kxCMarineChartProvider::Decode(const kxCObjectRecord* record, kxMarineValues_t* values) const {
  const kxCMarineDecoder* decoder = m_table ? m_table->Decoder(m_kind) : nullptr;
  kxChartAttributes_t a;
  if (!decoder || !record || !kxReadChartAttributes(record, &a) || !a.hasCode || !a.code) {
    return false;
  }
  kxMarineObject_t obj;
  obj.map = record->MapNumber();
  obj.recordType = record->RecordType();
  obj.featureCode = record->ClassCode();
  obj.attr = a.code;
  obj.attrLength = a.codeLength;
  return decoder->Decode(obj, *values) == 1;
}

bool kxCMarineChartProvider::Accept(const kxCObjectRecord* record) {
  kxMarineValues_t values;
  return Decode(record, &values);
}

bool kxCMarineChartProvider::Text(const kxCObjectRecord* record, char* buffer, uint32_t size) {
  kxMarineValues_t values;
  const kxCMarineDecoder* decoder = m_table ? m_table->Decoder(m_kind) : nullptr;
  if (!buffer || size == 0 || !Decode(record, &values)) return false;
  buffer[0] = 0;
  return decoder->FormatValueWithUnit(values, buffer, size) != 0;
}

void kxCMarineChartProviders::Register(kxCChartProviderRegistry* registry,
                                       const kxCMarineDecoderTable* table, kxCMapCatalog* catalog,
                                       uint16_t layerCount) {
  if (!registry) return;
  Unregister(registry);
  if (!table || !table->IsBound()) return;
  for (uint8_t k = 0; k < kxMarineKindCount; ++k) {
    m_providers[k] = std::make_unique<kxCMarineChartProvider>(table, k);
    registry->providers.push_back(m_providers[k].get());
  }
  for (int32_t t = 0; t < 3; ++t) {
    std::vector<uint8_t>& lookup = registry->lookup[t];
    lookup.assign(kxCMarineDecoderTable::kCodes, 255);
    for (int32_t c = 0; c < kxCMarineDecoderTable::kCodes; ++c)
      lookup[c] = table->CodeKind(11 + t, c);
  }
  registry->layerDefault.assign(layerCount, kxChartNoProvider);
  registry->layerDescriptor.assign(layerCount, -1);
  const uint16_t groups = catalog ? catalog->GroupCount() : 0;
  const kxLayerInfo_t* layers = catalog ? catalog->Layers() : nullptr;
  for (uint16_t l = 0; l < layerCount; ++l) {
    const uint16_t kind = table->LayerKind(l);
    if (kind < kxMarineKindCount) registry->layerDefault[l] = static_cast<uint8_t>(kind);
    if (layers && l < catalog->LayerCount() && layers[l].group < groups) {
      registry->layerDescriptor[l] = static_cast<int16_t>(layers[l].group);
    }
  }
  registry->descriptors.clear();
  for (uint16_t g = 0; g < groups; ++g) registry->descriptors.push_back(&catalog->Groups()[g]);
  registry->ForgetCache();
}

void kxCMarineChartProviders::Unregister(kxCChartProviderRegistry* registry) {
  if (registry) {
    registry->providers.clear();
    for (std::vector<uint8_t>& l : registry->lookup) l.clear();
    registry->descriptors.clear();
    registry->ForgetCache();
  }
  for (auto& p : m_providers) p.reset();
}
