// Map record operations, map context entries and the place registries.
#include "kx/places/maprecord.h"

#include <algorithm>
#include <mutex>
#include <new>

#include "kx/catalog/catalog.h"
#include "kx/layers/nametree.h"
#include "kx/maps/layerareas.h"
#include "kx/maps/mapset.h"
#include "kx/names/affixes.h"
#include "kx/places/placelayer.h"

// Holds per-map data for place search: outline, scale limits and place layer descriptors in
// kxCMapRecord, and entry tables in kxCMapContextEntries. The registries part keeps four string
// pools for the whole process behind one mutex. A single listener, moved from map set to map set
// by ListenTo, empties those pools on teardown. The constructor's allocations may fail without
// throwing, so m_classifier has to be checked before use.
kxCMapRecord::kxCMapRecord()
    : m_classifier(new (std::nothrow) kxCFeatureClassifier),
      m_list(new (std::nothrow) std::vector<uint32_t>) {}

kxCMapRecord::~kxCMapRecord() = default;

void kxCMapRecord::Attach(const kxMapInfo_t& info) {
  firstLayer = static_cast<int16_t>(info.firstLayer);
  layerCount = info.layerCount;
}

void kxCMapRecord::SetOutline(double scale, const double rect[4], const kxDblPoint_t* points,
                              uint16_t count) {
  // One scale fills all slots, so IsWithinScale gives the same answer whichever slot the engine
  // option names.
  std::fill(std::begin(m_scales), std::end(m_scales), scale);
  if (rect) std::copy(rect, rect + 4, m_rect);
  if (points && count) {
    m_outline.assign(points, points + count);
    m_ownDefault = false;
  } else {
    // Without points the rectangle's corners serve as outline, walked in ring order: xmin 0, xmax
    // 10, ymin 0, ymax 5 gives (0,0), (10,0), (10,5), (0,5).
    m_outline = {{m_rect[0], m_rect[2]},
                 {m_rect[1], m_rect[2]},
                 {m_rect[1], m_rect[3]},
                 {m_rect[0], m_rect[3]}};
    m_ownDefault = true;
  }
  // The outline cannot be empty here, since it has either the given points or four corners;
  // reading its first point relies on that.
  m_box[0] = m_box[1] = m_outline[0].x;
  m_box[2] = m_box[3] = m_outline[0].y;
  for (const kxDblPoint_t& p : m_outline) {
    m_box[0] = std::min(m_box[0], p.x);
    m_box[1] = std::max(m_box[1], p.x);
    m_box[2] = std::min(m_box[2], p.y);
    m_box[3] = std::max(m_box[3], p.y);
  }
  const uint32_t n = static_cast<uint32_t>(m_outline.size());
  for (kxRingDescriptor_t& ring : m_rings) {
    // Offsets need one entry more than there are points, because entry i+1 closes piece i. Four
    // points give offsets 0 to 4 and four flags.
    ring.offsets.resize(n + 1);
    for (uint32_t i = 0; i <= n; ++i) ring.offsets[i] = i;
    ring.flags.assign(n, 1);
  }
}

bool kxCMapRecord::IsWithinScale(double value) const {
  if (mode != 2) return true;
  uint8_t slot = 0;
  kxGetEngineOption(0, &slot);
  // The slot comes from an engine option, so it is clamped to the last entry to keep the read
  // inside m_scales.
  return value <= m_scales[std::min<int32_t>(slot, kScaleSlots - 1)];
}

void kxCMapRecord::SetPlaceLayers(std::vector<const kxCPlaceLayerGroup*> descriptors) {
  m_layers = std::move(descriptors);
}

const kxCPlaceLayerGroup* kxCMapRecord::GetPlaceLayerInfo(uint16_t i) const {
  // Checked against both limits because the count comes from Attach and the list from
  // SetPlaceLayers, and the two may differ.
  return i < layerCount && i < m_layers.size() ? m_layers[i] : nullptr;
}

// The first layer with address information is noted in the classifier and returned in the upper 16
// bits, so layer 3 gives 0x30000. Once the classifier knows a layer, later calls return 0xFFFF
// without searching.
uint32_t kxCMapRecord::FindAddressLayer() {
  if (m_classifier && m_classifier->AddressLayer() != kxCFeatureClassifier::kNoLayer) {
    return 0xFFFF;
  }
  for (uint16_t i = 0; i < layerCount; ++i) {
    const kxCPlaceLayerGroup* d = GetPlaceLayerInfo(i);
    if (!d || !d->addressInfo) continue;
    if (m_classifier) m_classifier->SetAddressLayer(i);
    return static_cast<uint32_t>(i) << 16;
  }
  return 0;
}

kxMapContextEntry_t::kxMapContextEntry_t() {
  for (auto& table : bits)
    for (kxAttrBitDesc_t& d : table) d = {0, 1, 255, 0};
}

bool kxCMapContextEntries::AllocateEntries(uint32_t count) {
  FreeEntries();
  if (count) {
    m_entries.reset(new (std::nothrow) kxMapContextEntry_t[count]);
    if (!m_entries) return false;
  }
  // Set only after the allocation succeeded, so a failure leaves a count of 0 that agrees with the
  // missing array.
  m_count = count;
  list.clear();
  return true;
}

void kxCMapContextEntries::FreeEntries() {
  tables[0].reset();
  tables[1].reset();
  m_entries.reset();
  m_count = 0;
}

namespace {

// Copies from the general heap: the pools outlive any engine heap.
struct Registries {
  kxCStringPool pools[4] = {kxCStringPool(false), kxCStringPool(false), kxCStringPool(false),
                            kxCStringPool(false)};
  // The other registries are statics of their own, freed at exit with
  // them; the pools go with this one.
  std::mutex lock;
};

Registries& Get() {
  // Built on first use, which lets other static objects call in during start-up whatever their
  // order of construction.
  static Registries registries;
  return registries;
}

class TeardownListener : public kxCMapSetListener {
 public:
  void Notify(int32_t event) override {
    if (event != kxCMapSet::kEventTeardown) return;
    kxPlaceRegistries::EmptyPools();
    kxCMapSet* set = m_set;
    // Cleared before the set is told to let go, so the listener no longer refers to a set that is
    // being torn down.
    m_set = nullptr;
    if (set) set->TakeListener(this);
  }
  kxCMapSet* m_set = nullptr;
};

TeardownListener g_listener;

}  // namespace

kxCStringPool& kxPlaceRegistries::Pool(int32_t which) {
  // Numbers outside the range go to the nearest pool. No lock is taken here: Intern already holds
  // the mutex, which is not recursive, so a second lock would hang.
  return Get().pools[std::clamp<int32_t>(which, kGroupNames, kOtherNames)];
}

const char* kxPlaceRegistries::Intern(int32_t which, const char* text) {
  Registries& r = Get();
  std::lock_guard<std::mutex> hold(r.lock);
  return Pool(which).Intern(text);
}

void kxPlaceRegistries::EmptyPools() {
  Registries& r = Get();
  std::lock_guard<std::mutex> hold(r.lock);
  for (kxCStringPool& p : r.pools) p.Clear();
}

void kxPlaceRegistries::ReleaseAll() {
  EmptyPools();
  kxCAffixListCache::Clear();
  kxPlaceFieldNames::Clear();
  kxLayerSymbolTables::Clear();
}

void kxPlaceRegistries::ListenTo(kxCMapSet* set) {
  // Null leaves the current registration alone, and naming the same set again must not add the
  // listener twice.
  if (!set || g_listener.m_set == set) return;
  if (g_listener.m_set) g_listener.m_set->TakeListener(&g_listener);
  g_listener.m_set = set;
  set->AddListener(&g_listener);
}
