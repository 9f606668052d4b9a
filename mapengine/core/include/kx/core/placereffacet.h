// The place reference facet (slot 6 of a feature): objects of record type 15
// name an entry of a place table. The facet finds that entry in the handle's
// place table registry and keeps its name text, which the place link facet
// answers as the object's name.
#pragma once

#include <cstdint>
#include <string>

#include "kx/core/feature.h"

// What the facet reads of a decoded type 15 record.
struct kxPlaceRefRecord_t {
  uint8_t reference = 0;  // the record's reference byte
  uint16_t mapIndex = 0;
  int16_t layerId = -1;  // the referenced place layer
  int32_t row = -1;      // 0-based place row, -1 none
  int32_t labelPoint[4] = {};
};
// Reads those values of a decoded record (installed at map load; without
// one no type 15 object loads the facet).
typedef bool (*kxPlaceRefRecordReader)(const kxCObjectRecord* record, kxPlaceRefRecord_t* out);
void kxSetPlaceRefRecordReader(kxPlaceRefRecordReader reader);
// The reader over the engine's own type 15 decoder: the kind byte is the
// reference byte, the 32-bit value the place row (-1 when the record is too
// short for it), the second value the referenced layer's id in the
// object's own map, and the record's box its label point. False for any
// other decoder.
bool kxReadPlaceRefRecord(const kxCObjectRecord* record, kxPlaceRefRecord_t* out);

// What the facet reads of the place table registry of the handle whose
// layers `owner` (the facet's feature, null for none) reads.
class kxIPlaceEntryRegistry {
 public:
  virtual ~kxIPlaceEntryRegistry() = default;
  // Entry n (1-based) of the place table of a layer: its name text (at
  // most `size` bytes with the terminator), the layer index stored with
  // the entry and its 16-bit value. False without a table or when the read
  // fails.
  virtual bool ReadEntry(kxCFeature* owner, int32_t layerIndex, int32_t entry, char* name,
                         uint32_t size, int32_t* entryLayer, uint16_t* value) = 0;
  virtual uint32_t LayerCount(kxCFeature* owner) = 0;
  virtual uint8_t LayerFlag(kxCFeature* owner, int32_t layerIndex) = 0;
};

class kxCPlaceRefFacet : public kxCFacet {
 public:
  static constexpr uint32_t kNameMax = 42;

  explicit kxCPlaceRefFacet(kxIPlaceEntryRegistry* registry = nullptr) : m_pRegistry(registry) {}
  void Clear() override;
  int32_t Load() override;
  // What Load does once the record is decoded and the referenced layer is
  // found (its layer index, -1 when the directory has none).
  int32_t LoadFrom(const kxPlaceRefRecord_t& record, int32_t layerIndex);
  int32_t PlaceLayerNumber() const override { return m_bLoaded ? m_nLayerIndex : -1; }
  // Null unless loaded.
  const char* GetName() const { return m_bLoaded ? m_Name.c_str() : nullptr; }

  uint8_t m_nReference = 0;
  int16_t m_nLayerIndex = -1;
  int32_t m_LabelPoint[4] = {};
  std::string m_Name;
  uint16_t m_nEntryValue = 0;
  uint8_t m_nLayerFlag = 255;

 private:
  kxIPlaceEntryRegistry* m_pRegistry;
};

// Installs the maker of place reference facets over a registry (null: no
// entry is found). The registry outlives the features made after.
void kxInstallPlaceRefFacetMaker(kxIPlaceEntryRegistry* registry);
