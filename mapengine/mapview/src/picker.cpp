// The object picker and its two visitors.
#include "kx/mapview/picker.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>

namespace {

// Collects map objects near a point, or finds a single one by its index, in both cases by handing
// a visitor to the engine's WalkObjects. Collecting turns objects into items stored in the
// picker's growing array, while Counting counts up to a target and lends the walker one feature.
// The picker owns the stored items together with their features, and Clear frees both.
constexpr double kMetresPerDegree = 111319.49079327357;  // of latitude, on the WGS 84 sphere
constexpr double kDegreesToRadians = 0.0174532925199433;

class Collecting : public kxIObjectVisitor {
 public:
  Collecting(kxCObjectPicker* picker, int16_t skip) : m_pPicker(picker), m_nSkip(skip) {}
  int32_t OnObject(const kxObjectRef& ref) override {
    const int32_t before = m_nVisited++;
    // The first m_nSkip objects are passed over: with a skip of 2, visits 0 and 1 return here and
    // the third object is stored.
    if (before < m_nSkip) return 1;
    kxCFeature* f = m_pPicker->Engine()->NewFeature();
    if (f == nullptr) return 1;
    f->SetObject(ref, nullptr);
    auto* item = new (std::nothrow) kxCMapObjectItem();
    if (item == nullptr) {
      delete f;
      return 1;
    }
    item->Bind(f);
    // Append takes ownership only when it succeeds; after a failure the feature and the item still
    // have to be freed here.
    if (!m_pPicker->Append(item)) {
      delete f;
      delete item;
    }
    return 1;
  }
  bool IsDone() override { return m_pPicker->Count() >= 1; }
  void Reset() override { m_pPicker->Clear(); }

 private:
  kxCObjectPicker* m_pPicker;
  int16_t m_nSkip;
  int32_t m_nVisited = 0;
};

class Counting : public kxIObjectVisitor {
 public:
  Counting(int16_t target, kxCFeature* feature) : m_nTarget(target), m_pFeature(feature) {}
  int32_t OnObject(const kxObjectRef& ref) override {
    const int32_t before = m_nVisited++;
    if (before < m_nTarget) return 1;
    if (before == m_nTarget) m_Found = ref;
    return 0;
  }
  bool IsDone() override { return m_nVisited >= m_nTarget + 1; }
  void Reset() override {
    m_nVisited = 0;
    m_Found = {0xFFFF, -1, 0, 0};
  }
  kxCFeature* GetFeature() override { return m_pFeature; }

 private:
  int16_t m_nTarget;
  int32_t m_nVisited = 0;
  kxObjectRef m_Found{0xFFFF, -1, 0, 0};
  kxCFeature* m_pFeature;
};

}  // namespace

kxCObjectPicker::~kxCObjectPicker() {
  // Clear reads the array, so it has to run before the array is freed.
  Clear();
  std::free(m_pItems);
  delete m_pSearch;
}

bool kxCObjectPicker::Append(kxCMapObjectItem* item) {
  // m_nLast is the last used index, -1 when empty. With capacity 10, growth 0 and ten items, 9 + 1
  // >= 10 makes room for 15. A failed growth leaves the old array in place.
  if (m_nLast + 1 >= m_nCapacity || m_pItems == nullptr) {
    const int16_t step = m_nGrowth != 0 ? m_nGrowth : 5;
    const int32_t capacity = m_pItems == nullptr ? m_nCapacity : m_nCapacity + step;
    if (capacity > INT16_MAX) return false;
    auto* grown = static_cast<kxCMapObjectItem**>(std::malloc(sizeof(void*) * capacity));
    if (grown == nullptr) return false;
    if (m_pItems != nullptr && m_nLast >= 0)
      std::memcpy(grown, m_pItems, sizeof(void*) * (m_nLast + 1));
    std::free(m_pItems);
    m_pItems = grown;
    m_nCapacity = static_cast<int16_t>(capacity);
  }
  m_pItems[++m_nLast] = item;
  return true;
}

kxCMapObjectItem* kxCObjectPicker::GetItem(int32_t i) const {
  return i >= 0 && i <= m_nLast ? m_pItems[i] : nullptr;
}

void kxCObjectPicker::Clear() {
  for (int32_t i = 0; i <= m_nLast; ++i) {
    delete m_pItems[i]->Feature();
    delete m_pItems[i];
  }
  m_nLast = -1;
}

int32_t kxCObjectPicker::Collect(const int32_t point[2], int32_t mode, int16_t skip, int16_t radius,
                                 const int32_t* rect) {
  if (m_pEngine == nullptr) return 0;
  int32_t area[4];
  if (rect != nullptr) {
    std::memcpy(area, rect, sizeof(area));
  } else {
    area[0] = point[0] - radius, area[1] = point[1] - radius;
    area[2] = point[0] + radius, area[3] = point[1] + radius;
  }
  Collecting visitor(this, skip);
  m_pEngine->WalkObjects(point, &visitor, static_cast<uint8_t>(mode), area);
  return Count();
}

const char* kxCObjectPicker::FindNearest(const double position[2], kxCMapObjectItem* item,
                                         double radius, int32_t mode, int16_t index) {
  if (m_pEngine == nullptr || item == nullptr) return nullptr;
  int32_t point[2];
  m_pEngine->DegreesToMap(position[0], position[1], point);
  if (m_pSearch == nullptr) m_pSearch = m_pEngine->NewFeature();
  if (m_pSearch == nullptr) return nullptr;
  const double dlat = std::fabs(radius / kMetresPerDegree);
  const double c = std::cos(position[1] * kDegreesToRadians);
  // A degree of longitude shrinks with latitude: at 60 degrees, where the cosine is 0.5, a radius
  // worth 1 degree of latitude spans 2 of longitude. The floor of 1e-9 avoids a division by zero
  // at the poles.
  const double dlon = std::fabs(radius / (kMetresPerDegree * (c > 1e-9 ? c : 1e-9)));
  int32_t a[2], b[2];
  m_pEngine->DegreesToMap(position[0] - dlon, position[1] - dlat, a);
  m_pEngine->DegreesToMap(position[0] + dlon, position[1] + dlat, b);
  const int32_t rect[4] = {a[0] < b[0] ? a[0] : b[0], a[1] < b[1] ? a[1] : b[1],
                           a[0] < b[0] ? b[0] : a[0], a[1] < b[1] ? b[1] : a[1]};
  Counting visitor(index, m_pSearch);
  if (!m_pEngine->WalkObjects(point, &visitor, static_cast<uint8_t>(mode), rect)) return nullptr;
  // The item borrows a feature that the picker reuses on the next call and deletes in its
  // destructor. Such an item must not go to Append, because Clear would delete that feature as
  // well.
  item->Bind(m_pSearch);
  kxCChartView* chart = item->GetChartView();
  if (chart != nullptr && chart->HasProviderText()) return chart->GetProviderText();
  return item->GetName();
}
