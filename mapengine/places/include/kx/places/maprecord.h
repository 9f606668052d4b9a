// The per-map record operations the place search reads (outline, scale
// slots, place layer descriptors, the address layer), the map context's
// entries, and the process-wide registries of the place databases: string
// pools of group names, field labels and category names, the field name
// list, the symbol tables and the affix list cache. The map catalogue's
// kxMapInfo_t keeps the map's own configuration; kxCMapRecord keeps the
// place side's part of the same map beside it.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "kx/geometry/geometry.h"

struct kxGroupInfo_t;
using kxCPlaceLayerGroup = kxGroupInfo_t;
class kxCStringPool;
class kxCMapSet;
struct kxMapInfo_t;

// The default feature classifier of a map. It records the map's address
// layer once FindAddressLayer found it.
class kxCFeatureClassifier {
 public:
  static constexpr uint16_t kNoLayer = 0xFFFF;
  virtual ~kxCFeatureClassifier() = default;
  virtual int32_t FirstOffset(int32_t value) const { return value + 12; }
  virtual uint16_t AddressLayer() const { return m_addressLayer; }
  virtual int32_t SecondOffset(int32_t value) const { return value + 252; }
  virtual int32_t Word() const { return m_word; }
  virtual int32_t ThirdOffset(int32_t value) const { return value + 264; }
  virtual int32_t Kind() const { return 6; }
  void SetAddressLayer(uint16_t layer) { m_addressLayer = layer; }

 private:
  uint16_t m_addressLayer = kNoLayer;
  int32_t m_word = 0;
};

// One ring over the outline: offsets 0..count (the closing point the first
// again) and one flag per point.
struct kxRingDescriptor_t {
  std::vector<uint32_t> offsets;
  std::vector<uint8_t> flags;
};

struct kxMapScalePair_t {
  int16_t value = -1;
  uint16_t count = 0;
};

class kxCMapRecord {
 public:
  static constexpr int32_t kScaleSlots = 5;

  kxCMapRecord();
  ~kxCMapRecord();
  kxCMapRecord(const kxCMapRecord&) = delete;
  kxCMapRecord& operator=(const kxCMapRecord&) = delete;

  // The map's layers as the catalogue numbers them.
  void Attach(const kxMapInfo_t& info);
  // rect: x min, x max, y min, y max in degrees. Without points the outline
  // is the rectangle's four corners.
  void SetOutline(double scale, const double rect[4], const kxDblPoint_t* points, uint16_t count);
  // In mode 2, whether the value is at most the scale slot engine option 0
  // selects (clamped to the five slots); true in every other mode.
  bool IsWithinScale(double value) const;
  // One descriptor per layer of the map (null where the layer has none).
  void SetPlaceLayers(std::vector<const kxCPlaceLayerGroup*> descriptors);
  // Layer i's descriptor; null for i at or past the layer count.
  const kxCPlaceLayerGroup* GetPlaceLayerInfo(uint16_t i) const;
  // 0xFFFF when the classifier already names an address layer; else the
  // first layer whose descriptor has address information, recorded in the
  // classifier and answered as index << 16; 0 when none has.
  uint32_t FindAddressLayer();

  const std::vector<kxDblPoint_t>& Outline() const { return m_outline; }
  bool OutlineIsDefault() const { return m_ownDefault; }
  // x min, x max, y min, y max.
  const double* OutlineBox() const { return m_box; }
  const double* Rectangle() const { return m_rect; }
  const kxRingDescriptor_t& Ring(int32_t which) const { return m_rings[which & 1]; }
  const double* Scales() const { return m_scales; }
  kxCFeatureClassifier* Classifier() const { return m_classifier.get(); }
  std::vector<uint32_t>* List() const { return m_list.get(); }

  int16_t firstLayer = -1;
  uint16_t layerCount = 0;
  int16_t word = -1;
  uint16_t mode = 2;
  kxMapScalePair_t pairs[4];
  uint8_t block[22] = {};
  uint32_t flags = 0;

 private:
  double m_scales[kScaleSlots] = {};
  std::vector<kxDblPoint_t> m_outline;
  bool m_ownDefault = false;
  double m_box[4] = {};
  double m_rect[4] = {};
  kxRingDescriptor_t m_rings[2];
  std::unique_ptr<kxCFeatureClassifier> m_classifier;
  std::unique_ptr<std::vector<uint32_t>> m_list;
  std::vector<const kxCPlaceLayerGroup*> m_layers;
};

// Four bytes of an attribute bit descriptor: 0, 1, 255, 0 when made.
using kxAttrBitDesc_t = std::array<uint8_t, 4>;
constexpr int32_t kxAttrBitDescCount = 23;

struct kxMapContextEntry_t {
  int16_t first = -1, second = -1;
  uint16_t state = 1;
  uint16_t words[3] = {};
  std::unique_ptr<uint8_t[]> owned;
  int16_t link = -1;
  uint16_t linkCount = 0;
  kxAttrBitDesc_t bits[2][kxAttrBitDescCount];
  kxMapContextEntry_t();
};

// The entries of a map context and the two tables it owns beside them.
class kxCMapContextEntries {
 public:
  ~kxCMapContextEntries() { FreeEntries(); }
  // Frees what was there, then makes count fresh entries and empties the
  // list; false (no entries) when out of memory.
  bool AllocateEntries(uint32_t count);
  void FreeEntries();
  uint32_t Count() const { return m_count; }
  kxMapContextEntry_t* Entry(uint32_t i) { return i < m_count ? &m_entries[i] : nullptr; }

  std::unique_ptr<std::vector<uint8_t>> tables[2];
  std::vector<uint16_t> list;

 private:
  std::unique_ptr<kxMapContextEntry_t[]> m_entries;
  uint32_t m_count = 0;
};

// Process-wide registries of the place databases. Made empty on first use
// and freed at program exit; the pools are emptied at map-set teardown.
namespace kxPlaceRegistries {
enum : int32_t { kGroupNames = 0, kFieldLabels = 1, kCategoryNames = 2, kOtherNames = 3 };
kxCStringPool& Pool(int32_t which);
// The pool's copy of the text under the registries' lock (readers on
// several handles' threads share the pools); null when no copy can be made.
const char* Intern(int32_t which, const char* text);
// Empties the four string pools.
void EmptyPools();
// The pools, the affix list cache, the field name list and the symbol tables.
void ReleaseAll();
// Empties the pools when the map set is torn down.
void ListenTo(kxCMapSet* set);
}  // namespace kxPlaceRegistries
