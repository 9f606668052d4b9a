// The bounded hit list and the distance routines of the place searches.
#include "kx/search/resultlist.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "kx/core/metric.h"

namespace kxsearch {

// Keeps the nearest hits of a search in a fixed buffer and computes the keys that order them. The
// buffer has at least one slot; Insert hands back a slot with its distance set, for the caller to
// add the place reference, or -1 when the key is too far. m_worst follows the largest kept
// distance, so a full list can refuse a key without a scan. A list collected unsorted must go
// through Sort before Merge can join it to another.
void kxCSearchResultList::Init(int32_t capacity) {
  if (capacity < 1) capacity = 1;
  if (capacity != m_capacity) {
    m_capacity = capacity;
    m_items.assign(static_cast<size_t>(capacity), kxSearchHit_t{});
  }
  Clear();
}

int32_t kxCSearchResultList::Insert(uint32_t key) {
  if (m_capacity < 1) return -1;
  if (m_sorted) {
    // Equal keys go behind those already kept. With capacity 3 and distances 10, 20, 30, key 15
    // takes index 1, 20 moves to index 2 and 30 drops out, which leaves m_worst at 20.
    if (m_count > 0 && key < m_worst) {
      int32_t pos = m_count;
      while (pos > 0 && At(pos - 1).distance > key) --pos;
      const int32_t last = std::min(m_count, m_capacity - 1);
      for (int32_t i = last; i > pos; --i) At(i) = At(i - 1);
      At(pos) = kxSearchHit_t{};
      At(pos).distance = key;
      m_count = last + 1;
      m_worst = At(m_count - 1).distance;
      return pos;
    }
    if (m_count < m_capacity) {
      At(m_count) = kxSearchHit_t{};
      At(m_count).distance = key;
      m_worst = key;
      return m_count++;
    }
    return -1;
  }
  if (m_count < m_capacity) {
    At(m_count) = kxSearchHit_t{};
    At(m_count).distance = key;
    m_worst = std::max(m_worst, key);
    return m_count++;
  }
  if (key >= m_worst) return -1;
  int32_t slot = -1;
  for (int32_t i = 0; i < m_count; ++i) {
    if (At(i).distance >= m_worst) {
      slot = i;
      break;
    }
  }
  if (slot < 0) return -1;
  At(slot) = kxSearchHit_t{};
  At(slot).distance = key;
  m_worst = 0;
  for (int32_t i = 0; i < m_count; ++i) m_worst = std::max(m_worst, At(i).distance);
  return slot;
}

// True means the key is settled and must not be inserted: either the full list holds nothing
// farther, or the place is already kept, with the smaller of both distances. Object ids are not
// compared, so several objects of one place share a hit.
bool kxCSearchResultList::MergeDuplicate(uint32_t key, const kxPlaceRef_t& ref) {
  if (m_count >= m_capacity && key >= m_worst) return true;
  for (int32_t i = 0; i < m_count; ++i) {
    kxSearchHit_t& h = At(i);
    if (h.ref.row != ref.row || h.ref.recordId != ref.recordId) continue;
    if (h.distance <= key) return true;
    h.distance = key;
    h.ref = ref;
    m_worst = 0;
    for (int32_t j = 0; j < m_count; ++j) m_worst = std::max(m_worst, At(j).distance);
    return true;
  }
  return false;
}

void kxCSearchResultList::Sort() {
  std::sort(m_items.begin(), m_items.begin() + m_count,
            [](const kxSearchHit_t& a, const kxSearchHit_t& b) { return a.distance < b.distance; });
}

// Both lists must be ascending, because pos never moves back. 5, 20 merged with 5, 12 gives 5, 5,
// 12, 20 if four fit.
void kxCSearchResultList::Merge(kxCSearchResultList& source, int32_t database) {
  if (m_capacity < 1) return;
  if (m_count == 0) {
    const int32_t n = std::min(source.m_count, m_capacity);
    for (int32_t i = 0; i < n; ++i) {
      At(i) = source.At(i);
      At(i).database = database & 0xFFFF;
    }
    m_count = n;
    m_worst = n ? At(n - 1).distance : 0;
    return;
  }
  int32_t pos = 0;
  for (int32_t s = 0; s < source.m_count; ++s) {
    kxSearchHit_t& item = source.At(s);
    item.database = database & 0xFFFF;
    while (pos < m_count && At(pos).distance <= item.distance) ++pos;
    if (pos < m_count) {
      const int32_t last = std::min(m_count, m_capacity - 1);
      for (int32_t i = last; i > pos; --i) At(i) = At(i - 1);
    }
    if (pos < m_capacity) {
      At(pos) = item;
      ++pos;
      m_count = std::min(m_count + 1, m_capacity);
    }
  }
  m_worst = m_count ? At(m_count - 1).distance : 0;
}

float kxDistanceKm(kxDblPoint_t a, kxDblPoint_t b) {
  // Latitudes beyond the poles would index past the table.
  const double lat = std::min(std::fabs(a.y), 90.0);
  const int32_t d = static_cast<int32_t>(lat + 0.5);
  // The sine of 90 - d is the cosine of d, in whole degrees: 59.6 rounds to 60 and reads entry 30.
  const float cosine = static_cast<float>(kxSineTable[90 - std::min(d, 90)]);
  const float dLat = static_cast<float>(a.y - b.y);
  const float dLon = static_cast<float>(b.x - a.x);
  float length = 0.0f;
  kxVectorLengthBearingF(dLon, dLat, cosine, &length, nullptr);
  return static_cast<float>(static_cast<double>(length) * 111.12);
}

int32_t kxRadiusShift(double r) {
  if (r <= 10.0) return 0;
  const double factor = r <= 100.0 ? 1.5 : r <= 1000.0 ? 2.0 : 2.5;
  return static_cast<int32_t>(std::log10(r) * factor);
}

uint32_t kxGridKey(const kxGridState_t& s, kxIntPoint_t p) {
  const uint32_t dx =
      static_cast<uint32_t>(std::llabs(static_cast<int64_t>(p.x) - s.centre.x) & 0xFFFFFFFFu);
  const uint32_t dy =
      static_cast<uint32_t>(std::llabs(static_cast<int64_t>(p.y) - s.centre.y) & 0xFFFFFFFFu);
  if (dx > s.maxDelta || dy > s.maxDelta) return 0xFFFFFFFFu;
  const uint32_t shift = static_cast<uint32_t>(s.shift);
  const uint32_t sx = shift >= 32 ? 0 : dx >> shift;
  const uint32_t sy = shift >= 32 ? 0 : dy >> shift;
  if (sx > 0x1FFFE0u) return 0xFFFFFFFFu;
  // cos1024 and aspect are factors times 1024. An sx of 100 with 512 and 1024 becomes 50; with sy
  // 120 the key is 14400 + 2500 = 16900, a squared length that orders points but is not in metres.
  const uint64_t g = ((static_cast<uint64_t>(sx) * s.cos1024) / 1024 * s.aspect) / 1024;
  if (g > 0xFFFF || sy > 0xFFFF) return 0xFFFFFFFFu;
  // Both squares together overflow 32 bits near the grid's edge.
  const uint64_t sum = static_cast<uint64_t>(sy) * sy + g * g;
  // The cap stays one below the top value, which marks rejected points.
  return sum > 0xFFFFFFFEull ? 0xFFFFFFFEu : static_cast<uint32_t>(sum);
}

}  // namespace kxsearch
