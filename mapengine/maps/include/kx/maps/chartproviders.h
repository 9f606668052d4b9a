// The chart attribute providers of a map set: the six marine attribute
// decoders of its layer registry, registered in the chart provider
// registry with the decoders' code table, per-layer kinds and the
// catalogue's group records.
#pragma once

#include <cstdint>
#include <memory>

#include "kx/core/chartfacet.h"
#include "kx/mapconfig/marine_decoders.h"

class kxCMapCatalog;

// A provider over one decoder kind. Stateless: each call decodes the
// record's attribute code again, so handles on other threads may share it.
class kxCMarineChartProvider : public kxIChartProvider {
 public:
  kxCMarineChartProvider(const kxCMarineDecoderTable* table, uint8_t kind)
      : m_table(table), m_kind(kind) {}
  const char* Name() const override { return kxCMarineDecoder::Name(m_kind); }
  bool Enabled() const override { return m_table && m_table->Decoder(m_kind); }
  bool Accept(const kxCObjectRecord* record) override;
  bool Text(const kxCObjectRecord* record, char* buffer, uint32_t size) override;

 private:
  bool Decode(const kxCObjectRecord* record, kxMarineValues_t* values) const;
  const kxCMarineDecoderTable* m_table;
  uint8_t m_kind;
};

class kxCMarineChartProviders {
 public:
  // Fills the registry from the bound table; layers beyond the table's
  // count or without a kind get no default provider. Without a table the
  // registry keeps no providers.
  void Register(kxCChartProviderRegistry* registry, const kxCMarineDecoderTable* table,
                kxCMapCatalog* catalog, uint16_t layerCount);
  // Empties the registry's providers (the map set unloads).
  void Unregister(kxCChartProviderRegistry* registry);

 private:
  std::unique_ptr<kxCMarineChartProvider> m_providers[kxMarineKindCount];
};
