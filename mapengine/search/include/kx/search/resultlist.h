// Hits of a place search and the bounded list that keeps the nearest of
// them, with the small distance routines of the searches. Positions here
// are in the searches' frame: longitude and negated latitude, degrees.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "kx/geometry/geometry.h"

namespace kxsearch {

// Reference of one hit.
struct kxPlaceRef_t {
  int16_t category = -1;
  int16_t subcategory = -1;
  uint32_t object[3] = {0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu};
  uint32_t recordId = 0;  // name reference, or 0 when `row` holds the row
  uint32_t row = 0;       // 0: not yet known
};
static_assert(sizeof(kxPlaceRef_t) == 24);

struct kxSearchHit_t {
  int32_t database = 0;   // low 16 bits: index of the map database in its map
  uint32_t distance = 0;  // key: ascending is nearer
  kxPlaceRef_t ref;
};
static_assert(sizeof(kxSearchHit_t) == 32);

class kxCSearchResultList {
 public:
  // Values below 1 become 1; clears.
  void Init(int32_t capacity);
  void Clear() {
    m_count = 0;
    m_worst = 0;
  }
  void SetSorted(bool sorted) { m_sorted = sorted; }
  // Index where the hit went, or -1. The caller stores the reference.
  int32_t Insert(uint32_t key);
  bool Accepts(uint32_t key) const { return m_count < m_capacity || key < m_worst; }
  // The same row and record id already listed: keeps the nearer one. True
  // when the hit was handled (or refused because the list is full).
  bool MergeDuplicate(uint32_t key, const kxPlaceRef_t& ref);
  void Sort();
  // Merges a sorted list into this sorted one; equal keys keep this list's
  // hits first.
  void Merge(kxCSearchResultList& source, int32_t database);

  int32_t Count() const { return m_count; }
  int32_t Capacity() const { return m_capacity; }
  uint32_t Worst() const { return m_worst; }
  kxSearchHit_t& At(int32_t i) { return m_items[static_cast<size_t>(i)]; }
  const kxSearchHit_t& At(int32_t i) const { return m_items[static_cast<size_t>(i)]; }

 private:
  int32_t m_capacity = -1;
  std::vector<kxSearchHit_t> m_items;
  int32_t m_count = 0;
  uint32_t m_worst = 0;
  bool m_sorted = false;
};

// Distance in km of two points of the same frame on the search's cosine
// table (the latitude of a, clamped to +-90, rounded to a whole degree).
float kxDistanceKm(kxDblPoint_t a, kxDblPoint_t b);
// Grid shift of a radius in km: 0 up to 10 km, then log10(r) scaled.
int32_t kxRadiusShift(double radiusKm);

// Layer-local state of the fast point key.
struct kxGridState_t {
  int32_t shift = 0;
  uint32_t maxDelta = 0xFFFF;  // 0xFFFF << shift
  kxIntPoint_t centre{0, 0};   // map units of the layer
  uint32_t cos1024 = 1024;     // cosine of the centre latitude x 1024
  uint32_t aspect = 1024;      // scale x / scale y x 1024
};
// Squared, cosine-corrected grid distance of a point of interest; -1 (as
// 0xFFFFFFFF) when it lies beyond the grid. Never above 0xFFFFFFFE.
uint32_t kxGridKey(const kxGridState_t& state, kxIntPoint_t p);

}  // namespace kxsearch
