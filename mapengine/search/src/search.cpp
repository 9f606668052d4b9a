// The place search of one map database and its result object, the scan
// near a position, and the multi-database front end.
#include "kx/search/search.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "kx/core/mapcoords.h"
#include "kx/ossvc.h"
#include "kx/search/mediastream.h"
#include "kx/view/map_axes.h"
#include "searchgeometry.h"

namespace kxsearch {

// Finds places of a category by name prefix or by nearness, in one database or across several.
// Selecting a category comes first, as it sets the table, the collation and the row range. A name
// search then walks a range of rows, while a near search scans map layers into a bounded hit list
// and sorts it. Hits hold references only; GetResult steps to one and loads its row into the
// search's single result object. The multi-database front end merges the sorted lists of its
// databases, widening over these radii in kilometres when given none.
const float kxWideningRadii[4] = {2.0f, 6.0f, 15.0f, 60.0f};

namespace {

constexpr double kKmPerDegree = 111.12;
constexpr double kDegreesPerKm = 0.008999280057595392;  // 1 / 111.12

// Radius steps of a search that widens by itself (degrees, shift).
struct RadiusStep {
  double degrees;
  int32_t shift;
};
// In kilometres these are 2, 6, 15 and 60, the same as kxWideningRadii. The shifts are the table's
// own: 15 km has 0 here, where kxRadiusShift would give 1.
constexpr RadiusStep kRadiusSteps[4] = {{0.017998560115190784, 0},
                                        {0.05399568034557235, 0},
                                        {0.13498920086393087, 0},
                                        {0.5399568034557235, 2}};

}  // namespace

// Directions are 0 current, 1 next, 2 previous, 3 first and 4 last. The caller raises steps after
// a successful step, and *index is only meaningful to read when the status is kxSearchOk.
uint32_t kxStepResultIndex(int32_t direction, int32_t* index, int32_t count, int32_t steps) {
  switch (direction) {
    case 0:
      if (*index < 0) return kxSearchNoCurrent;
      break;
    case 1:
      // The first "next" after a search must deliver index 0, so it does not advance. Stepping
      // once past the last entry leaves *index at count, and "previous" then lands on the last
      // entry again.
      if (steps > 0) ++*index;
      if (*index >= count) return kxSearchEnd;
      if (*index < 0) return kxSearchNoCurrent;
      break;
    case 2:
      if (*index <= 0) return kxSearchEnd;
      --*index;
      break;
    case 3: *index = 0; break;
    case 4:
      *index = count - 1;
      if (*index < 0) return kxSearchNoCurrent;
      break;
    default: return kxSearchNotReady;
  }
  // This also catches "first" on an empty list, where index 0 is already outside.
  if (*index >= count) return kxSearchNoCurrent;
  return kxSearchOk;
}

// ---- result object ----

uint32_t kxCDbSearchResult::GetRecordKey(uint32_t* key) {
  if (key) *key = m_entry.recordKey;
  return m_entry.recordKey;
}

bool kxCDbSearchResult::Load(kxISearchTable* table, int32_t row, const uint32_t object[3],
                             int32_t givenRow) {
  // Reading into a local entry keeps the former contents whole when the row cannot be read. On
  // success the old strings are replaced, so pointers handed out by the attribute getters end with
  // the next load.
  kxSearchRow_t entry;
  if (!table || !table->ReadRow(row, &entry)) return false;
  m_entry = std::move(entry);
  m_row = row;
  m_givenRow = givenRow;
  // All ones stand for an object that is not known, as with results found by name rather than on
  // the map.
  for (int i = 0; i < 3; ++i) m_object[i] = object ? object[i] : 0xFFFFFFFFu;
  return true;
}

// *count is the number that fits, not the total: with 5 occurrences and capacity 3 it becomes 3
// and the status is kxSearchNoRoom. A null out still yields count and status.
uint32_t kxCDbSearchResult::GetOccurrences(kxOccurrence_t* out, int32_t capacity, int32_t* count) {
  const int32_t n = static_cast<int32_t>(m_entry.occurrences.size());
  const int32_t copy = std::max(0, std::min(n, capacity));
  for (int32_t i = 0; i < copy && out; ++i) out[i] = m_entry.occurrences[static_cast<size_t>(i)];
  if (count) *count = copy;
  return n > capacity ? kxSearchNoRoom : kxSearchOk;
}

// A negative occurrence binds the object the hit was found by, any other the entry of that index
// in the row's occurrence list. *transform is written only on success and points to the layer's
// own transform, which is not copied.
bool kxCDbSearchResult::Bind(int32_t occurrence, kxSearchObject_t* object,
                             const kxUnitTransform_t** transform) {
  kxISearchDatabase* db = m_owner ? m_owner->Database() : nullptr;
  if (!db) return false;
  kxISearchLayer* layer = nullptr;
  bool ok;
  if (occurrence < 0) {
    ok = db->LocateObject(m_object, object, &layer);
  } else {
    if (occurrence >= static_cast<int32_t>(m_entry.occurrences.size())) return false;
    ok = db->LocateOccurrence(m_entry.occurrences[static_cast<size_t>(occurrence)], object, &layer);
  }
  if (!ok || !layer || !layer->Transform()) return false;
  *transform = layer->Transform();
  return true;
}

// After a near search the distance runs from the search centre and the given position is ignored;
// otherwise the position is needed. An occurrence of -1 asks for the nearest of all, and *nearest
// is set only when something was measured, in the view frame and not as a latitude.
float kxCDbSearchResult::GetDistance(const kxDblPoint_t* position, int32_t occurrence,
                                     kxDblPoint_t* nearest) {
  const bool near = m_owner && m_owner->State() == 2;
  kxDblPoint_t ref;
  if (near) {
    // m_centre already has its y in the view frame, so only a position from the caller is
    // converted. Converting the centre again would shift it.
    ref = m_owner->Centre();
  } else if (position) {
    ref = {position->x, kxViewYFromLatitude(position->y)};
  } else {
    return kxNoDistance;
  }
  const int32_t n = static_cast<int32_t>(m_entry.occurrences.size());
  kxSearchObject_t object;
  const kxUnitTransform_t* t = nullptr;
  // Here one object is enough, either the one the near search hit or the sole occurrence. It is
  // measured with centreKinds set, so some record types count from the middle of their bounds.
  if ((ObjectKnown() && near) || (occurrence == -1 && n == 1)) {
    if (!Bind(ObjectKnown() && near ? -1 : 0, &object, &t)) return kxNoDistance;
    kxDblPoint_t at;
    if (!kxMeasureObject(object, t, ref, true, &at)) return kxNoDistance;
    if (nearest) *nearest = at;
    return kxDistanceKm(ref, at);
  }
  float best = kxNoDistance;
  kxDblPoint_t bestAt{0, 0};
  bool found = false;
  for (int32_t i = std::max(occurrence, 0); i < n; ++i) {
    if (Bind(i, &object, &t)) {
      kxDblPoint_t at;
      if (kxMeasureObject(object, t, ref, false, &at)) {
        const float d = kxDistanceKm(ref, at);
        if (!found || d < best) {
          best = d;
          bestAt = at;
          found = true;
        }
        // Distance 0 to an area means the reference lies in it or on its edge. No later occurrence
        // can be nearer, so the remaining lookups are saved.
        if (d == 0.0f && object.recordType == kxRecordArea) break;
      }
    }
    // A specific occurrence is measured alone, so the loop ends after its first pass.
    if (occurrence >= 0) break;
  }
  if (found && nearest) *nearest = bestAt;
  return best;
}

// The status is kxSearchOk even if nothing could be bound, and *out may then keep its old value,
// so callers should set it beforehand.
uint32_t kxCDbSearchResult::GetPosition(kxDblPoint_t* out, int32_t occurrence) {
  if (!out) return kxSearchOk;
  kxSearchObject_t object;
  const kxUnitTransform_t* t = nullptr;
  const bool near = m_owner && m_owner->State() == 2;
  const int32_t n = static_cast<int32_t>(m_entry.occurrences.size());
  if ((!ObjectKnown() || !near) && occurrence == -1) {
    if (n > 1) {
      // The box starts inside out so that the first bounds replace all four sides. If no
      // occurrence binds, the middle of 360 and -360 gives 0, 0.
      kxDblBox_t all{360, -360, 360, -360};
      for (int32_t i = 0; i < n; ++i) {
        if (!Bind(i, &object, &t)) continue;
        const kxDblBox_t b = kxObjectBounds(object, t);
        all.xmin = std::min(all.xmin, b.xmin);
        all.xmax = std::max(all.xmax, b.xmax);
        all.ymin = std::min(all.ymin, b.ymin);
        all.ymax = std::max(all.ymax, b.ymax);
      }
      *out = {(all.xmin + all.xmax) / 2, (all.ymin + all.ymax) / 2};
      return kxSearchOk;
    }
    if (n == 1 && Bind(0, &object, &t)) *out = kxBoxCentre(kxObjectBounds(object, t));
    return kxSearchOk;
  }
  // -1 gets this far only when the near search's object is known, and Bind then goes by its ids.
  // Other negative values mean the first occurrence.
  if (Bind(occurrence == -1 ? -1 : std::max(occurrence, 0), &object, &t)) {
    *out = kxBoxCentre(kxObjectBounds(object, t));
  }
  return kxSearchOk;
}

const char* kxCDbSearchResult::FindAttribute(const char* name) {
  if (!name) return nullptr;
  for (const auto& a : m_entry.attributes) {
    if (a.first == name) return a.second.c_str();
  }
  return nullptr;
}

const char* kxCDbSearchResult::GetAttributeName(int32_t i) {
  if (i < 0 || i >= GetAttributeCount()) return nullptr;
  return m_entry.attributes[static_cast<size_t>(i)].first.c_str();
}

const char* kxCDbSearchResult::GetAttributeValue(int32_t i) {
  if (i < 0 || i >= GetAttributeCount()) return nullptr;
  return m_entry.attributes[static_cast<size_t>(i)].second.c_str();
}

// An empty attribute counts as no media, so GetMedia does not ask the database for an item without
// a name.
bool kxCDbSearchResult::HasMedia() {
  const char* media = FindAttribute("MEDIA");
  return media && *media;
}

kxCMediaList* kxCDbSearchResult::GetMedia() {
  if (!HasMedia() || !m_owner || !m_owner->Database()) return nullptr;
  kxCMultimediaReader* reader = m_owner->Database()->GetMediaItem(FindAttribute("MEDIA"));
  return reader ? kxCMediaList::Wrap(reader) : nullptr;
}

const kxCNameComparer* kxCDbSearchResult::GetNameComparer() {
  return m_owner ? &m_owner->NameComparer() : nullptr;
}

// ---- search implementation ----

kxCDbSearchImpl::kxCDbSearchImpl(kxISearchDatabase* database) : m_database(database) {
  m_collation = kxCCollation::GetDefault();
  // The comparer gets the address of m_collation, so later changes are made by assigning to that
  // member, and it must live as long as the comparer.
  m_comparer.SetCollation(&m_collation);
  m_range.Reset();
  // Without a search list m_ready stays false, and the methods that check it return before
  // touching m_database, which may be null.
  if (!database || !database->HasSearchList()) return;
  m_ready = true;
}

int16_t kxCDbSearchImpl::GetCategoryCount() const {
  return m_ready ? static_cast<int16_t>(m_database->CategoryCount()) : 0;
}

const char* kxCDbSearchImpl::GetCategoryName(int32_t index) const {
  const kxSearchCategory_t* c = m_ready ? m_database->Category(index) : nullptr;
  return c ? c->name.c_str() : nullptr;
}

bool kxCDbSearchImpl::IsStreetCategory(int32_t index) const {
  if (!m_ready) return false;
  const int32_t street = m_database->StreetEntry();
  const kxSearchCategory_t* c = m_database->Category(index);
  // Without a street entry in the search list no category is the street one.
  if (street < 0) return false;
  return index == street || (c && c->street);
}

bool kxCDbSearchImpl::IsGroupCategory(int32_t index) const {
  const kxSearchCategory_t* c = m_ready ? m_database->Category(index) : nullptr;
  return c && c->table && c->table->HasCategories();
}

uint32_t kxCDbSearchImpl::SelectCategory(int32_t index) {
  // Cleared before the checks, so a failed call leaves no category selected rather than the
  // previous one.
  m_selected = false;
  m_groupReady = false;
  if (!m_ready || index < 0 || index >= m_database->CategoryCount()) return kxSearchNotReady;
  const kxSearchCategory_t* c = m_database->Category(index);
  if (!c) return kxSearchNotReady;
  m_categoryRecord = c;
  m_table = c->table;
  // A category without a table can still be selected, for instance to use its layers, but both
  // searches answer kxSearchNotReady until a table is there.
  m_collation = m_table ? m_table->Collation() : kxCCollation::GetDefault();
  m_comparer.SetCollation(&m_collation);
  m_range.Reset();
  m_range.table = m_table;
  m_activeRange = &m_range;
  m_selected = true;
  return kxSearchOk;
}

int32_t kxCDbSearchImpl::GetRowCount() const {
  return m_ready && m_selected && m_table ? m_table->RowCount() : 0;
}

uint32_t kxCDbSearchImpl::SearchByName(const char* name, uint32_t flags) {
  if (!m_ready || !m_selected || !m_table) return kxSearchNotReady;
  m_flags = flags;
  m_state = 1;
  m_current = nullptr;
  m_steps = 0;
  // The name is cut to kxSearchTextChars bytes, and null becomes an empty name.
  m_name.assign(name ? name : "", name ? std::min(std::strlen(name), kxSearchTextChars) : 0);
  m_nameLength = static_cast<int32_t>(m_name.size());
  // Rows are numbered from 1, which leaves row 0 free to mean "not resolved yet" in place
  // references.
  if (!m_range.SelectPrefix(1, m_table->RowCount(), m_name.c_str(), m_collation)) {
    return kxSearchNotReady;
  }
  m_row = m_range.first;
  return kxSearchOk;
}

uint32_t kxCDbSearchImpl::SearchNear(kxDblPoint_t position, int32_t maximum, float radius,
                                     uint32_t flags, const char* name) {
  if (!m_ready || !m_selected || !m_table) return kxSearchNotReady;
  // No category number and no callback make this a plain scan: RunNear skips the rings, and names
  // are compared one by one in ScanObjects.
  m_category = m_subcategory = -1;
  m_flags = flags;
  m_callback = nullptr;
  m_centre = {position.x, kxViewYFromLatitude(position.y)};
  m_radiusKm = radius;
  m_spatial = false;
  // The state stays 0 until the scan has succeeded, so GetResult refuses to step through a failed
  // or empty search.
  m_state = 0;
  m_index = 0;
  m_resultCount = 0;
  m_collation = m_table->Collation();
  m_name.assign(name ? name : "", name ? std::min(std::strlen(name), kxSearchTextChars) : 0);
  m_nameLength = static_cast<int32_t>(m_name.size());
  // A prefix range cannot find text inside a name, so it is not built for kxSearchAnywhere.
  if (!m_name.empty() && !(flags & kxSearchAnywhere)) {
    if (!m_activeRange->SelectPrefix(1, m_table->RowCount(), m_name.c_str(), m_collation)) {
      return kxSearchNotReady;
    }
  }
  m_spatial = true;
  m_list.Init(maximum);
  // Hits are collected unsorted, which makes each insertion cheap while the list fills; RunNear
  // sorts once at the end.
  m_list.SetSorted(false);
  if (!RunNear()) return kxSearchNotReady;
  m_state = 2;
  return kxSearchOk;
}

uint32_t kxCDbSearchImpl::LoadResult(const kxPlaceRef_t& ref, kxCSearchResult** out) {
  return LoadHit(ref, out);
}

// A row of 0 is looked up through the record id and object ids. All results share m_result, so
// each load changes what an earlier returned pointer shows.
uint32_t kxCDbSearchImpl::LoadHit(const kxPlaceRef_t& ref, kxCSearchResult** out) {
  if (!m_table) return kxSearchNotReady;
  int32_t row = static_cast<int32_t>(ref.row);
  if (row == 0 && !m_table->FindRow(ref.recordId, ref.object, 255, 255, &row)) {
    return kxSearchNotReady;
  }
  if (!m_result.Load(m_table, row, ref.object, static_cast<int32_t>(ref.row))) {
    return kxSearchNotReady;
  }
  if (out) *out = &m_result;
  return kxSearchOk;
}

uint32_t kxCDbSearchImpl::StepList(int32_t direction, kxCSearchResult** out) {
  uint32_t status = kxStepResultIndex(direction, &m_index, m_resultCount, m_steps);
  if (status) return status;
  ++m_steps;
  m_hit = m_list.At(m_index).ref;
  return LoadHit(m_hit, out);
}

uint32_t kxCDbSearchImpl::GetResult(int32_t direction, kxCSearchResult** out) {
  if (!m_ready || !m_selected) return kxSearchNotReady;
  kxCSearchResult* result = nullptr;
  uint32_t status;
  // The current row of a name search is still loaded and is returned as it is. In a near search
  // "current" goes through StepList and loads the row again.
  if (direction == 0 && m_state == 1) {
    if (!m_current) return kxSearchNotReady;
    if (out) *out = m_current;
    return kxSearchOk;
  }
  if (m_state == 2) {
    status = StepList(direction, &result);
  } else if (m_state == 1) {
    if (!m_range.IsSet()) return kxSearchEnd;
    switch (direction) {
      case 1:
        // With rows 10 to 12, the first "next" gives 10, later ones 11 and 12, and then
        // kxSearchEnd with the row held at 12, so that "previous" returns 11.
        if (m_steps > 0) {
          if (m_row >= m_range.last) {
            m_row = m_range.last;
            return kxSearchEnd;
          }
          ++m_row;
        }
        break;
      case 2:
        if (m_row <= m_range.first) return kxSearchEnd;
        --m_row;
        break;
      case 3: m_row = m_range.first; break;
      case 4: m_row = m_range.last; break;
      default: return kxSearchNotReady;
    }
    if (!m_range.ContainsRow(m_row)) return kxSearchEnd;
    ++m_steps;
    const uint32_t unknown[3] = {0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu};
    if (!m_result.Load(m_table, m_row, unknown, m_row)) return kxSearchNotReady;
    result = &m_result;
    status = kxSearchOk;
  } else {
    return kxSearchNotReady;
  }
  if (status == kxSearchOk) {
    m_current = result;
    if (out) *out = result;
  }
  return status;
}

// The step position does not move, but the row goes into the same m_result that GetResult returns,
// so a pointer from there now shows this row.
uint32_t kxCDbSearchImpl::GetResultById(int32_t row, kxCSearchResult** out) {
  if (!m_ready || !m_selected) return kxSearchNotReady;
  const uint32_t unknown[3] = {0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu};
  if (!m_result.Load(m_table, row, unknown, row)) return kxSearchNotReady;
  if (out) *out = &m_result;
  return kxSearchOk;
}

int32_t kxCDbSearchImpl::GetLayerCount() {
  return m_categoryRecord ? static_cast<int32_t>(m_categoryRecord->layers.size()) : 0;
}

kxISearchLayer* kxCDbSearchImpl::MakeLayer(int32_t index) {
  if (!m_categoryRecord || index < 0 ||
      index >= static_cast<int32_t>(m_categoryRecord->layers.size())) {
    return nullptr;
  }
  return m_categoryRecord->layers[static_cast<size_t>(index)];
}

bool kxCDbSearchImpl::AcceptObject(const kxSearchObject_t&) { return true; }

kxDblPoint_t kxCDbSearchImpl::ToFrame(const kxUnitTransform_t* t, kxIntPoint_t p) const {
  return kxUnitToFrame(t, p);
}

bool kxCDbSearchImpl::RunNear() {
  ResetStepping();
  m_cosine = kxFrameCosine(m_centre.y);
  // The cosine is kept as a whole number of 1/1024 parts for the integer arithmetic of kxGridKey;
  // 0.5 becomes 512.
  m_grid.cos1024 = static_cast<uint32_t>(m_cosine * 1024.0);
  if (m_callback && m_groupReady) {
    m_resultCount = RunRings();
    return m_resultCount > 0;
  }
  bool ok = true;
  // A radius of zero widens by itself. The test is made once before the loop, because ScanArea
  // overwrites m_radiusKm with the radius of each step.
  if (m_radiusKm < 1e-20) {
    for (int32_t e = m_spatial ? 0 : 3; e < 4; ++e) {
      const int32_t count = ScanArea(kRadiusSteps[e].degrees, kRadiusSteps[e].shift);
      if (count < 0) {
        ok = false;
        break;
      }
      const int32_t cap = m_list.Capacity();
      // A list of 10 is enough with 6 hits, or with all 10 under kxSearchFillList. Each step
      // rescans from the centre, so the last scan alone makes the result.
      if ((m_flags & kxSearchFillList) ? count == cap : count > cap / 2) break;
    }
  } else {
    ScanArea(m_radiusKm * kDegreesPerKm, kxRadiusShift(m_radiusKm));
  }
  if (!ok || m_list.Count() < 1) return false;
  m_resultCount = m_list.Count();
  // Stepping expects the nearest hit first, and merging several databases relies on ascending
  // order.
  m_list.Sort();
  return true;
}

// Takes the radius in degrees and stores it in kilometres for MetresWithin. The list is cleared on
// each call, since grid keys made with different shifts cannot be compared.
int32_t kxCDbSearchImpl::ScanArea(double rd, int32_t shift) {
  m_grid.shift = shift;
  m_radiusKm = rd * kKmPerDegree;
  // A degree of longitude shrinks with the cosine, so the box is widened to match: radius 0.5 at
  // cosine 0.5 reaches 1.0 to each side.
  const double half = rd / m_cosine;
  // The limit makes sure that a shifted difference fits 16 bits; shift 2 allows up to 0x3FFFC.
  m_grid.maxDelta = shift >= 32 ? 0 : static_cast<uint32_t>(0xFFFFull << shift);
  m_list.Clear();
  const kxDblBox_t box = kxLatitudeBoxFromViewBox(m_centre.x - half, m_centre.x + half,
                                                  m_centre.y - rd, m_centre.y + rd);
  // With no category chosen every layer of the category record is scanned.
  const int32_t layers = m_category == -1 && m_categoryRecord
                             ? static_cast<int32_t>(m_categoryRecord->layers.size())
                             : GetLayerCount();
  for (int32_t i = 0; i < layers; ++i) {
    kxISearchLayer* layer = MakeLayer(i);
    // PrepareLayer must come before the objects are read, as it sets the transform and the grid
    // centre in this layer's units.
    if (!layer || !PrepareLayer(layer)) continue;
    std::unique_ptr<kxISearchCursor> cursor = layer->QueryBox(box);
    if (!cursor) continue;
    ScanObjects(cursor.get());
  }
  return m_list.Count();
}

int32_t kxCDbSearchImpl::RunRings() {
  // Every ring rescans the disc it covers into the sorted list; rings are
  // an eighth of the radius wide, at least 500 m.
  const double radiusKm = m_radiusKm < 1e-20 ? 100.0 : m_radiusKm;
  const double total = radiusKm * 1000.0;
  const double width = std::max(total / 8.0, 500.0);
  m_spatial = true;
  m_list.SetSorted(true);
  m_list.Clear();
  for (double covered = width;; covered += width) {
    const double h = std::min(covered, total);
    ScanArea(h * 0.001 * kDegreesPerKm, kxRadiusShift(h * 0.001));
    if (ReportRing(h) || covered >= total) break;
  }
  return m_list.Count();
}

// True ends the rings. That happens when the callback declines to go on, or, without calling it,
// when the list is full and its farthest hit lies within h, as wider rings could only add farther
// places.
bool kxCDbSearchImpl::ReportRing(double h) {
  if (!m_callback || h < 1.0) return false;
  const uint32_t c = static_cast<uint32_t>(h);
  m_resultCount = m_list.Count();
  if (m_list.Count() == m_list.Capacity() && m_resultCount > 0 &&
      HitTrueDistance(m_list.At(m_resultCount - 1)) < h) {
    return true;
  }
  while (m_resultCount > 0 && HitTrueDistance(m_list.At(m_resultCount - 1)) > c) --m_resultCount;
  const bool goOn = m_callback(m_resultCount, h * 0.001, m_user);
  ResetStepping();
  return !goOn;
}

// List keys may be squared grid units, so the hit is loaded and measured again in metres. No
// position is passed, so GetDistance depends on state 2 to use m_centre. A hit that cannot be
// loaded counts as farthest.
uint32_t kxCDbSearchImpl::HitTrueDistance(const kxSearchHit_t& hit) {
  kxCSearchResult* r = nullptr;
  if (LoadHit(hit.ref, &r) != kxSearchOk || !r) return 0xFFFFFFFFu;
  return static_cast<uint32_t>(r->GetDistance(nullptr, -1, nullptr) * 1000.0);
}

bool kxCDbSearchImpl::PrepareLayer(kxISearchLayer* layer) {
  const kxUnitTransform_t* t = layer->Transform();
  // The scale ratio below divides by yScale, so a layer with 0 there is skipped.
  if (!t || t->yScale == 0.0) return false;
  m_layerTransform = t;
  m_grid.centre = kxDegreesToMapPoint(*t, {m_centre.x, kxLatitudeFromViewY(m_centre.y)});
  m_grid.aspect = static_cast<uint32_t>(std::fabs(t->xScale / t->yScale) * 1024.0);
  return true;
}

// The query box has corners outside the circle; points there get the reject value. Others give
// metres with the fraction cut off.
uint32_t kxCDbSearchImpl::MetresWithin(kxDblPoint_t p) const {
  const double d = kxDistanceKm(m_centre, p);
  if (m_radiusKm < d) return 0xFFFFFFFFu;
  return static_cast<uint32_t>(d * 1000.0);
}

void kxCDbSearchImpl::ScanObjects(kxISearchCursor* cursor) {
  kxSearchObject_t object;
  while (cursor->Next(&object)) {
    if (!AcceptObject(object)) continue;
    const uint32_t recordId = object.decoded ? object.recordId : kxNoRecordId;
    const bool hasName = !m_name.empty();
    // With a category number and a usable name index, membership in the prefix range replaces
    // reading the name.
    if (hasName && m_category != -1 && !(m_flags & (kxSearchWordStarts | kxSearchAnywhere)) &&
        !m_categoryRecord->noNameIndex) {
      // A top byte of 0xF8 marks a row number in the low 24 bits, so 0xF8000123 is row 291. Other
      // ids are record keys.
      const bool in = (recordId >> 24) == 0xF8 ? m_activeRange->ContainsRow(recordId & 0xFFFFFF)
                                               : m_activeRange->ContainsKey(recordId);
      if (!in) continue;
    }
    uint32_t key = 0xFFFFFFFFu;
    kxDblPoint_t at;
    switch (object.recordType) {
      case kxRecordPointA:
      case kxRecordPointB:
        key = MetresWithin(kxBoxCentre(kxObjectBounds(object, m_layerTransform)));
        break;
      case kxRecordArea:
      case kxRecordLine:
      case kxRecordLineB:
      case kxRecordLineC:
      case kxRecordLineD:
        if (kxMeasureObject(object, m_layerTransform, m_centre, false, &at)) key = MetresWithin(at);
        break;
      case kxRecordPoi:
        // Only a decoded single point has a grid key; otherwise the key keeps the reject value and
        // the object is dropped below.
        if (object.decoded && recordId != kxNoRecordId && object.shape.size() == 1) {
          key = kxGridKey(m_grid, object.shape[0]);
        }
        break;
      default: break;
    }
    if (recordId == kxNoRecordId || key == 0xFFFFFFFFu) continue;
    // The place reference of the object.
    m_hit = kxPlaceRef_t{};
    for (int k = 0; k < 3; ++k) m_hit.object[k] = object.ref[k];
    m_hit.category = m_category;
    m_hit.subcategory = m_subcategory;
    // Exactly one of row and recordId is filled in, and 0 in row makes LoadHit look it up later.
    if ((recordId >> 24) == 0xF8) {
      m_hit.row = recordId & 0xFFFFFF;
      m_hit.recordId = 0;
    } else {
      m_hit.recordId = recordId;
      m_hit.row = 0;
    }
    // Testing a name may read the table, so it is done last and only for keys the list would take.
    if (hasName &&
        (m_category == -1 || (m_flags & (kxSearchWordStarts | kxSearchAnywhere)) ||
         m_categoryRecord->noNameIndex) &&
        m_list.Accepts(key) && !NameTest(object, recordId, true)) {
      continue;
    }
    AddHit(key);
  }
}

bool kxCDbSearchImpl::NameTest(const kxSearchObject_t& object, uint32_t recordId, bool force) {
  std::string name;
  // A decoded POI that carries its name needs no table read.
  if (object.decoded && object.recordType == kxRecordPoi && !object.name.empty()) {
    name = object.name;
  } else if ((recordId >> 24) != 0xF8) {
    if (!m_table || !m_table->ReadName(recordId, &name)) return false;
  } else {
    kxSearchRow_t row;
    if (!m_table || !m_table->ReadRow(static_cast<int32_t>(recordId & 0xFFFFFF), &row)) {
      kxTrace("kxCDbGroupSearchImpl::GetPoisInNeighborhood  INVALID DB REF - db_ref %u",
              recordId & 0xFFFFFF);
      return false;
    }
    name = row.name;
  }
  return kxMatchName(m_collation, m_flags, m_name.c_str(), m_nameLength, name.c_str(),
                     m_category == -1 || force);
}

void kxCDbSearchImpl::AddHit(uint32_t key) {
  if (m_flags & kxSearchMergeRows) {
    // Duplicates are recognised by row, so the row must be resolved first. A hit whose row cannot
    // be found is dropped.
    if (m_hit.row == 0 || m_hit.row == 0xFFFFFFFFu) {
      int32_t row = 0;
      if (!m_table || !m_table->FindRow(m_hit.recordId, m_hit.object, 255, 255, &row)) return;
      m_hit.row = static_cast<uint32_t>(row);
    }
    if (m_list.MergeDuplicate(key, m_hit)) return;
  }
  const int32_t i = m_list.Insert(key);
  if (i < 0) return;
  // Insert has emptied the slot, so the reference must be written here before the list is used.
  m_list.At(i).ref = m_hit;
}

// ---- front ends ----

kxCDbSearch::kxCDbSearch(kxISearchDatabase* database)
    : m_impl(new (std::nothrow) kxCDbSearchImpl(database)) {}
kxCDbSearch::~kxCDbSearch() = default;

// False covers both a failed allocation and a database without a search list. The forwarding
// methods test it first and answer 0, null, false or kxSearchNotReady.
bool kxCDbSearch::IsReady() const { return m_impl && m_impl->IsReady(); }
kxISearchDatabase* kxCDbSearch::GetMapDatabase() const {
  return IsReady() ? m_impl->Database() : nullptr;
}
int16_t kxCDbSearch::GetCategoryCount() const { return IsReady() ? m_impl->GetCategoryCount() : 0; }
const char* kxCDbSearch::GetCategoryName(int32_t i) const {
  return IsReady() ? m_impl->GetCategoryName(i) : nullptr;
}
bool kxCDbSearch::IsStreetCategory(int32_t i) const {
  return IsReady() && m_impl->IsStreetCategory(i);
}
bool kxCDbSearch::IsGroupCategory(int32_t i) const {
  return IsReady() && m_impl->IsGroupCategory(i);
}
uint32_t kxCDbSearch::SelectCategory(int32_t i) {
  return IsReady() ? m_impl->SelectCategory(i) : kxSearchNotReady;
}
uint32_t kxCDbSearch::SearchByName(const char* name, uint32_t flags) {
  return IsReady() ? m_impl->SearchByName(name, flags) : kxSearchNotReady;
}
uint32_t kxCDbSearch::SearchNear(kxDblPoint_t position, int32_t maximum, float radius,
                                 uint32_t flags, const char* name) {
  return IsReady() ? m_impl->SearchNear(position, maximum, radius, flags, name) : kxSearchNotReady;
}
int32_t kxCDbSearch::GetResultCount() const { return IsReady() ? m_impl->GetResultCount() : 0; }
uint32_t kxCDbSearch::GetResult(int32_t direction, kxCSearchResult** out) {
  return IsReady() ? m_impl->GetResult(direction, out) : kxSearchNotReady;
}
uint32_t kxCDbSearch::GetResultById(int32_t row, kxCSearchResult** out) {
  return IsReady() ? m_impl->GetResultById(row, out) : kxSearchNotReady;
}
int32_t kxCDbSearch::GetRowCount() const { return IsReady() ? m_impl->GetRowCount() : 0; }

kxCDbMultiSearch::kxCDbMultiSearch(kxISearchMap* map) : m_map(map) {
  m_count = map ? map->DatabaseCount() : 0;
  for (int32_t i = 0; i < m_count; ++i) {
    // A failed allocation still takes its place in the vector, so the index of a search remains
    // its database number.
    m_searches.emplace_back(new (std::nothrow) kxCDbSearch(map->Database(i)));
  }
  if (m_count > 0) m_first = m_searches[0].get();
}

// *cell is overwritten without being freed, so it must not hold a live object. It becomes null if
// allocation fails.
kxCDbMultiSearch** kxCDbMultiSearch::Create(kxCDbMultiSearch** cell, kxISearchMap* map) {
  if (!cell) return cell;
  *cell = new (std::nothrow) kxCDbMultiSearch(map);
  return cell;
}

void kxCDbMultiSearch::Destroy(kxCDbMultiSearch** cell) {
  if (!cell) return;
  delete *cell;
  *cell = nullptr;
}

bool kxCDbMultiSearch::IsReady(kxCDbMultiSearch** cell) {
  return cell && *cell && (*cell)->m_count > 0;
}

// Category questions go to the first database alone, so an index is expected to mean the same
// category in every one.
int16_t kxCDbMultiSearch::GetCategoryCount(kxCDbMultiSearch** cell) {
  return IsReady(cell) && (*cell)->m_first ? (*cell)->m_first->GetCategoryCount() : 0;
}
const char* kxCDbMultiSearch::GetCategoryName(kxCDbMultiSearch** cell, int32_t i) {
  return IsReady(cell) && (*cell)->m_first ? (*cell)->m_first->GetCategoryName(i) : nullptr;
}
bool kxCDbMultiSearch::IsStreetCategory(kxCDbMultiSearch** cell, int32_t i) {
  return IsReady(cell) && (*cell)->m_first && (*cell)->m_first->IsStreetCategory(i);
}
bool kxCDbMultiSearch::IsGroupCategory(kxCDbMultiSearch** cell, int32_t i) {
  return IsReady(cell) && (*cell)->m_first && (*cell)->m_first->IsGroupCategory(i);
}

// The first failure ends the loop; databases before it already have the new category, those after
// it keep the old one.
uint32_t kxCDbMultiSearch::SelectCategory(kxCDbMultiSearch** cell, int32_t i) {
  if (!IsReady(cell)) return kxSearchNotReady;
  for (auto& s : (*cell)->m_searches) {
    if (!s) continue;
    const uint32_t status = s->SelectCategory(i);
    if (status) return status;
  }
  return kxSearchOk;
}

int32_t kxCDbMultiSearch::GetRowCount(kxCDbMultiSearch** cell) {
  if (!IsReady(cell)) return 0;
  int32_t sum = 0;
  for (auto& s : (*cell)->m_searches) sum += s ? s->GetRowCount() : 0;
  return sum;
}

kxCDbSearch* kxCDbMultiSearch::GetSearch(kxCDbMultiSearch** cell, int32_t i) {
  if (!cell || !*cell || i < 0 || i >= (*cell)->m_count) return nullptr;
  return (*cell)->m_searches[static_cast<size_t>(i)].get();
}

uint32_t kxCDbMultiSearch::SearchNear(kxCDbMultiSearch** cell, kxDblPoint_t position,
                                      int32_t maximum, float radius, uint32_t flags,
                                      const char* name) {
  if (!IsReady(cell)) return kxSearchNotReady;
  kxCDbMultiSearch& m = **cell;
  m.m_index = m.m_mergedCount = m.m_steps = 0;
  m.m_merged.Init(maximum);
  // Widening is done here rather than in each search so that all databases are scanned with the
  // same radius before their hits are compared.
  const int32_t steps = radius == 0.0f ? 4 : 1;
  for (int32_t s = 0; s < steps; ++s) {
    const float r = radius == 0.0f ? kxWideningRadii[s] : radius;
    for (int32_t d = 0; d < m.m_count; ++d) {
      kxCDbSearch* search = m.m_searches[static_cast<size_t>(d)].get();
      // A database that fails or finds nothing is passed over, so the call can return kxSearchOk
      // with no results.
      if (!search || search->SearchNear(position, maximum, r, flags, name) != kxSearchOk ||
          search->GetResultCount() == 0) {
        continue;
      }
      m.m_merged.Merge(search->Impl()->ResultList(), d);
    }
    m.m_mergedCount = m.m_merged.Count();
    // The last radius keeps what it found, however little. Earlier ones are cleared, since the
    // next scan covers the same ground again.
    if (s == steps - 1) break;
    const int32_t cap = m.m_merged.Capacity();
    // Widening stops once enough were merged (at least half, or a full list).
    if ((flags & kxSearchFillList) ? m.m_mergedCount == cap : m.m_mergedCount >= cap / 2) break;
    m.m_merged.Clear();
  }
  return kxSearchOk;
}

int32_t kxCDbMultiSearch::GetResultCount(kxCDbMultiSearch** cell) {
  return IsReady(cell) ? (*cell)->m_mergedCount : 0;
}

uint32_t kxCDbMultiSearch::GetResult(kxCDbMultiSearch** cell, int32_t direction,
                                     kxCDbSearch** search, kxCSearchResult** out,
                                     int32_t* database) {
  if (!IsReady(cell)) return kxSearchNotReady;
  kxCDbMultiSearch& m = **cell;
  const uint32_t status = kxStepResultIndex(direction, &m.m_index, m.m_mergedCount, m.m_steps);
  if (status) return status;
  ++m.m_steps;
  const kxSearchHit_t& hit = m.m_merged.At(m.m_index);
  // The number stamped by Merge leads back to the search whose table holds the row.
  const int32_t d = hit.database & 0xFFFF;
  kxCDbSearch* s = d < m.m_count ? m.m_searches[static_cast<size_t>(d)].get() : nullptr;
  if (!s) return kxSearchNotReady;
  if (search) *search = s;
  m.m_ref = hit.ref;
  if (database) *database = d;
  // The row is read now, from the table of the selected category, so the category must not change
  // between search and stepping.
  return s->Impl()->LoadResult(m.m_ref, out);
}

}  // namespace kxsearch
