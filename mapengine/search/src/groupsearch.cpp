// Point-of-interest search over a database's group table, its result
// object, the search along the route and the multi-database front end.
#include "kx/search/groupsearch.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "kx/view/map_axes.h"
#include "searchgeometry.h"

namespace kxsearch {

namespace {

kxRouteCorridorWalker g_walker = nullptr;

}  // namespace

// Hands back the walker it replaces, so a caller can put that one back later. With null installed,
// kxCollectRouteCorridor returns false and a route search answers kxSearchNotReady.
kxRouteCorridorWalker kxInstallRouteCorridorWalker(kxRouteCorridorWalker walker) {
  kxRouteCorridorWalker previous = g_walker;
  g_walker = walker;
  return previous;
}

bool kxCollectRouteCorridor(const void* path, int32_t startElement, kxDblPoint_t position,
                            double aheadMetres, std::vector<kxRoutePiece_t>* pieces) {
  return g_walker && pieces && g_walker(path, startElement, position, aheadMetres, pieces);
}

// ---- result ----

kxCDbGroupSearchResult::kxCDbGroupSearchResult(kxCDbGroupSearchImpl* owner)
    : kxCDbSearchResult(owner), m_group(owner) {}

kxCDbGroupSearchResult::~kxCDbGroupSearchResult() = default;

// Turns the entry's one-based code into an index from 0. The eight-bit cast makes code 0 wrap to
// 255 instead of -1, so the single upper-bound test rejects it too. With 20 categories, code 3
// gives 2, while codes 0 and 21 both give -1.
int32_t kxCDbGroupSearchResult::GetCategory() {
  const int32_t c = static_cast<uint8_t>(m_entry.category - 1);
  return c < m_group->CategoryCount() ? c : -1;
}

int32_t kxCDbGroupSearchResult::GetSubcategory() {
  const int32_t c = GetCategory();
  if (c < 0) return -1;
  const int32_t s = static_cast<uint8_t>(m_entry.subcategory - 1);
  return s < m_group->GetSubcategoryCount(c) ? s : -1;
}

// The position is the centre of the object's bounding box. The status is kxSearchOk even when
// nothing could be bound; out then keeps its old value, so a caller must set it beforehand, as
// GetAddress does with 0, 0.
uint32_t kxCDbGroupSearchResult::GetPosition(kxDblPoint_t* out) {
  kxSearchObject_t object;
  const kxUnitTransform_t* t = nullptr;
  if (out && Bind(0, &object, &t)) *out = kxBoxCentre(kxObjectBounds(object, t));
  return kxSearchOk;
}

uint32_t kxCDbGroupSearchResult::GetAddress(kxAddress_t* out, uint32_t flags) {
  kxAddress_t scratch;
  kxAddress_t* a = out ? out : &scratch;
  kxDblPoint_t position{0, 0};
  GetPosition(&position);
  return m_lookup.Fill(*this, position, a, flags, m_group->Maps(), m_group->Readers());
}

uint32_t kxCDbGroupSearchResult::GetAddressText(char* out, uint32_t flags) {
  if (!out) return kxSearchNoAddress;
  out[0] = 0;
  kxAddress_t a;
  const uint32_t status = GetAddress(&a, flags);
  if (status != kxSearchOk) return status;
  return kxCAddressLookup::Compose(a, out);
}

// ---- implementation ----

kxCDbGroupSearchImpl::kxCDbGroupSearchImpl(kxISearchDatabase* database,
                                           kxISearchMapCollection* maps,
                                           kxIStreetReaderFactory* readers)
    : kxCDbSearchImpl(database), m_maps(maps), m_readers(readers) {
  m_groupRange.Reset();
  if (!m_ready) return;
  const int32_t n = m_database->CategoryCount();
  // Only the first group category is tried: if it cannot be selected, the constructor leaves
  // without setting m_groupReady. On success m_activeRange points at a member of this same object,
  // so the object has to stay where it is.
  for (int32_t i = 0; i < n; ++i) {
    if (!IsGroupCategory(i)) continue;
    if (SelectCategory(i) != kxSearchOk) return;
    m_categoryCount = m_table->CategoryCount();
    m_groupReady = true;
    m_groupRange.table = m_table;
    m_activeRange = &m_groupRange;
    return;
  }
}

int32_t kxCDbGroupSearchImpl::GetSubcategoryCount(int32_t category) {
  if (!m_groupReady) return 0;
  return category == -1 ? m_categoryCount : m_table->SubcategoryCount(category);
}

// Whole-table and whole-category counts come from row numbers alone, both ends included: rows 11
// to 20 give 20 - 11 + 1 = 10. A subcategory count has to read each row of the category's run, and
// a row that cannot be read adds nothing. With category -1 the subcategory is ignored.
int32_t kxCDbGroupSearchImpl::GetPoiCount(int32_t category, int32_t subcategory) {
  if (!m_groupReady) return 0;
  if (category == -1) return m_table->RowCount();
  int32_t first = 0, last = -1;
  if (!m_table->CategoryRows(category, &first, &last)) return 0;
  if (subcategory == -1) return last - first + 1;
  const uint8_t code = m_table->SubcategoryCode(category, subcategory);
  int32_t n = 0;
  kxSearchRow_t row;
  for (int32_t r = first; r <= last; ++r) n += m_table->ReadRow(r, &row) && row.subcategory == code;
  return n;
}

// An answer of -1 means there is no name index to count with, unlike 0 for no match; force skips
// that test. The range is a local one, so a name search being stepped through in m_groupRange is
// left alone.
int32_t kxCDbGroupSearchImpl::CountNameMatches(int32_t category, const char* name, bool force) {
  if (!force && m_categoryRecord && m_categoryRecord->noNameIndex) return -1;
  if (!m_groupReady) return 0;
  kxCSearchNameRange range;
  range.table = m_table;
  if (!range.SelectForCategory(category, name)) return 0;
  return range.last - range.first + 1;
}

uint32_t kxCDbGroupSearchImpl::GetCategoryName(char* out, int32_t category, int32_t subcategory) {
  if (!m_groupReady) return kxSearchNotReady;
  const std::string name = m_table->CategoryName(category, subcategory);
  // Category names are cut at 44 characters.
  const size_t n = std::min<size_t>(name.size(), 44);
  // out needs room for 45 bytes: up to 44 from the name and the closing zero, which memcpy does
  // not add.
  std::memcpy(out, name.data(), n);
  out[n] = 0;
  return kxSearchOk;
}

uint16_t kxCDbGroupSearchImpl::GetSymbol(int32_t category, int32_t subcategory) {
  if (!m_groupReady) return 0;
  const uint16_t s = m_table->Symbol(category, subcategory);
  // Both 0 and 0xFFFF stand for no symbol, and a subcategory without one falls back to its
  // category. Subcategory value 0xFFFF with category value 120 gives 120; if the category holds
  // 0xFFFF as well, the result is 0.
  if (subcategory == -1 || (s >= 1 && s <= 0xFFFE)) return s == 0xFFFF ? 0 : s;
  const uint16_t c = m_table->Symbol(category, -1);
  return c == 0xFFFF ? 0 : c;
}

kxISearchLayer* kxCDbGroupSearchImpl::MakeLayer(int32_t index) {
  if (!m_categoryRecord) return nullptr;
  if (m_category == -1) return kxCDbSearchImpl::MakeLayer(index);
  for (kxISearchLayer* layer : m_categoryRecord->layers) {
    if (layer && layer->HoldsCategoryCode(static_cast<uint8_t>(m_categoryCode))) return layer;
  }
  return nullptr;
}

// Even a search over all categories accepts only points of interest. An object that was not
// decoded counts as code 255 in both fields. The -1 for any subcategory has to be tested before
// the cast, which would turn it into 255.
bool kxCDbGroupSearchImpl::AcceptObject(const kxSearchObject_t& object) {
  if (object.recordType != kxRecordPoi) return false;
  if (m_category == -1) return true;
  const uint8_t category = object.decoded ? object.category : 255;
  const uint8_t subcategory = object.decoded ? object.subcategory : 255;
  if (category != static_cast<uint8_t>(m_categoryCode)) return false;
  return m_subcategoryCode == -1 || subcategory == static_cast<uint8_t>(m_subcategoryCode);
}

// Prepares the search without testing a row: it selects the run of rows for the name and puts
// m_row on the first. State 1 makes GetResult walk that run and test rows as it goes. m_steps must
// restart at 0, which GetResult takes to mean that the first row is still untested.
uint32_t kxCDbGroupSearchImpl::SearchByName(int32_t category, int32_t subcategory, const char* name,
                                            uint32_t flags) {
  if (!m_groupReady || category < -1 || category >= m_categoryCount) return kxSearchNotReady;
  m_flags = flags;
  m_subcategory = static_cast<int16_t>(subcategory);
  m_category = static_cast<int16_t>(category);
  m_steps = 0;
  m_groupCurrent = nullptr;
  m_collation = m_table->Collation();
  m_categoryCode = category == -1 ? 255 : m_table->CategoryCode(category);
  m_subcategoryCode =
      subcategory == -1 || category == -1 ? -1 : m_table->SubcategoryCode(category, subcategory);
  m_state = 1;
  m_group.hit = kxPlaceRef_t{};
  m_group.hit.row = 0xFFFFFFFFu;
  if (!m_groupRange.SelectForCategory(category, name)) return kxSearchNotReady;
  m_row = m_groupRange.first;
  return kxSearchOk;
}

// Runs the whole spatial search at once and leaves the hits in m_list, which GetResult steps
// through in state 2. Once the category has passed its range check the state drops to 0, so a
// search that fails later on leaves nothing to step.
uint32_t kxCDbGroupSearchImpl::SearchNear(kxDblPoint_t position, int32_t category,
                                          int32_t subcategory, int32_t maximum, float radius,
                                          uint32_t flags, const char* name) {
  if (!m_groupReady || category < -1 || category >= m_categoryCount) return kxSearchNotReady;
  m_flags = flags;
  m_category = static_cast<int16_t>(category);
  m_subcategory = static_cast<int16_t>(subcategory);
  m_categoryCode = category == -1 ? 255 : m_table->CategoryCode(category);
  m_subcategoryCode =
      subcategory == -1 || category == -1 ? -1 : m_table->SubcategoryCode(category, subcategory);
  m_centre = {position.x, kxViewYFromLatitude(position.y)};
  m_radiusKm = radius;
  m_spatial = false;
  m_state = 0;
  m_resultCount = 0;
  m_collation = category == -1 ? m_table->Collation() : m_table->CategoryCollation(category);
  m_name.assign(name ? name : "", name ? std::min(std::strlen(name), kxSearchTextChars) : 0);
  m_nameLength = static_cast<int32_t>(m_name.size());
  // A quick way out: for a plain name search in a category with a name index, an empty index range
  // shows that there is no hit, and the spatial search is not run. The word-start and anywhere
  // flags allow matches inside a name, so they bypass this test.
  if (!m_name.empty() && category != -1 && !(flags & (kxSearchWordStarts | kxSearchAnywhere)) &&
      !m_categoryRecord->noNameIndex && !m_groupRange.SelectForCategory(category, m_name.c_str())) {
    return kxSearchNotReady;
  }
  m_spatial = true;
  m_list.Init(maximum);
  m_list.SetSorted(false);
  m_state = 2;
  m_group.hit = kxPlaceRef_t{};
  if (!RunNear()) {
    m_state = 0;
    return kxSearchNotReady;
  }
  return kxSearchOk;
}

// Collects hits along the route into m_list, to be stepped like those of SearchNear. m_category is
// -1 for the whole run, so AcceptObject tests only the record type; the category codes go to the
// layers inside the query. Distances come in kilometres: ahead 2.5 becomes 2500 metres and width
// 0.25 becomes 250.
uint32_t kxCDbGroupSearchImpl::SearchAlongRoute(const kxRouteSearch_t* p) {
  if (!m_groupReady || !p || p->filterCount <= 0 || !p->filters) return kxSearchNotReady;
  m_centre = {p->position.x, kxViewYFromLatitude(p->position.y)};
  m_category = m_subcategory = -1;
  m_categoryCode = 255;
  m_subcategoryCode = -1;
  m_list.Init(p->maximum);
  m_list.SetSorted(false);
  m_state = 2;
  m_group.hit = kxPlaceRef_t{};
  m_resultCount = 0;
  m_spatial = true;
  ResetStepping();
  std::vector<kxRoutePiece_t> pieces;
  pieces.reserve(10);
  if (!kxCollectRouteCorridor(p->path, p->startElement, p->position, p->ahead * 1000.0, &pieces)) {
    return kxSearchNotReady;
  }
  std::vector<std::pair<uint8_t, uint8_t>> codes;
  bool all = false;
  for (int32_t i = 0; i < p->filterCount; ++i) {
    const kxRouteFilter_t& f = p->filters[i];
    // A single filter for all categories empties the code list, and the query then carries a null
    // pointer, meaning no restriction by code. Otherwise each filter adds one pair, where 255 in
    // second place stands for any subcategory.
    if (f.category == -1) {
      codes.clear();
      all = true;
      break;
    }
    codes.emplace_back(
        m_table->CategoryCode(f.category),
        f.subcategory == -1 ? 255 : m_table->SubcategoryCode(f.category, f.subcategory));
  }
  kxCorridorQuery_t query;
  query.pieces = pieces.data();
  query.pieceCount = static_cast<int32_t>(pieces.size());
  query.widthMetres = static_cast<int32_t>(p->width * 1000.0);
  query.codes = codes.empty() ? nullptr : codes.data();
  query.codeCount = static_cast<int32_t>(codes.size());
  for (kxISearchLayer* layer : m_categoryRecord->layers) {
    if (!layer) continue;
    bool wanted = all;
    for (int32_t i = 0; i < p->filterCount && !wanted; ++i) {
      wanted = layer->HoldsCategoryCode(m_table->CategoryCode(p->filters[i].category));
    }
    if (!wanted) continue;
    std::unique_ptr<kxISearchCursor> cursor = layer->QueryCorridor(query);
    if (!cursor) continue;
    kxSearchObject_t object;
    while (cursor->Next(&object)) {
      const uint32_t recordId = object.decoded ? object.recordId : kxNoRecordId;
      bool accepted = false;
      for (int32_t i = 0; i < p->filterCount && !accepted; ++i) {
        const kxRouteFilter_t& f = p->filters[i];
        if (!AcceptObject(object)) break;
        if (f.name[0]) {
          // NameTest is not passed the name, so the name, its length and the collation are set for
          // each named filter just before the call.
          m_name.assign(f.name, std::min(std::strlen(f.name), kxSearchTextChars));
          m_nameLength = static_cast<int32_t>(m_name.size());
          m_collation =
              f.category == -1 ? m_table->Collation() : m_table->CategoryCollation(f.category);
          accepted = NameTest(object, recordId, false);
        } else {
          accepted = true;
        }
      }
      if (!accepted || recordId == kxNoRecordId) continue;
      m_hit = kxPlaceRef_t{};
      for (int k = 0; k < 3; ++k) m_hit.object[k] = object.ref[k];
      // An id with 0xF8 in the top byte holds a row number in its lower 24 bits: 0xF8000012 gives
      // row 18. Any other id is stored as it is and the row is left unset, so LoadGroupHit looks
      // the row up when the hit is opened.
      if ((recordId >> 24) == 0xF8) {
        m_hit.row = recordId & 0xFFFFFF;
      } else {
        m_hit.recordId = recordId;
      }
      AddHit(object.along);
    }
  }
  m_resultCount = m_list.Count();
  m_list.Sort();
  return kxSearchOk;
}

// Counts every row it is asked about in m_steps, rejected and unreadable ones included. GetResult
// uses the count to tell the first step forward from later ones.
bool kxCDbGroupSearchImpl::RowMatches(int32_t row) {
  ++m_steps;
  kxSearchRow_t r;
  if (!m_table->ReadRow(row, &r)) return false;
  if (m_category != -1 && r.category != static_cast<uint8_t>(m_categoryCode)) return false;
  return m_subcategoryCode == -1 || r.subcategory == static_cast<uint8_t>(m_subcategoryCode);
}

// Every successful call hands out the same object, m_group, so a caller must take what it needs
// before stepping again. Direction 0 is the current result, 1 forward, 2 back, 3 first and 4 last.
// The row walk below serves only the name search; a hit list is stepped by StepList.
uint32_t kxCDbGroupSearchImpl::GetResult(int32_t direction, kxCGroupSearchResult** out) {
  if (!m_groupReady) return kxSearchNotReady;
  if (direction == 0 && m_state == 1) {
    if (!m_groupCurrent) return kxSearchNotReady;
    if (out) *out = m_groupCurrent;
    return kxSearchOk;
  }
  if (m_state == 2) {
    kxCSearchResult* r = nullptr;
    const uint32_t status = StepList(direction, &r);
    if (status) return status;
    m_groupCurrent = &m_group;
    if (out) *out = &m_group;
    return kxSearchOk;
  }
  if (m_state != 1) return kxSearchNotReady;
  const kxCSearchNameRange& range = m_groupRange;
  if (!range.IsSet()) return kxSearchEnd;
  int32_t row = m_row;
  switch (direction) {
    case 1: {
      // The first step forward tests the starting row itself, later ones begin one row further on.
      // In a run of rows 40 to 60 the first call tests 40 and may stop at 42; the next starts at
      // 43. When no row is left, m_row goes to the last row, so another step forward ends again.
      if (m_steps > 0) ++row;
      while (row <= range.last && !RowMatches(row)) ++row;
      if (row > range.last) {
        m_row = range.last;
        return kxSearchEnd;
      }
      break;
    }
    case 2:
      do {
        if (row <= range.first) return kxSearchEnd;
        --row;
      } while (!RowMatches(row));
      break;
    case 3:
      row = range.first;
      while (row <= range.last && !RowMatches(row)) ++row;
      if (row > range.last) return kxSearchEnd;
      break;
    case 4:
      row = range.last;
      while (row >= range.first && !RowMatches(row)) --row;
      if (row < range.first) return kxSearchEnd;
      break;
    default: return kxSearchNotReady;
  }
  if (!range.ContainsRow(row)) return kxSearchEnd;
  m_row = row;
  m_group.hit = kxPlaceRef_t{};
  const uint32_t unknown[3] = {0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu};
  if (!m_group.Load(m_table, row, unknown, row)) return kxSearchNotReady;
  m_group.hit.row = static_cast<uint32_t>(row);
  m_group.hit.category = m_group.Entry().category;
  m_group.hit.subcategory = m_group.Entry().subcategory;
  m_groupCurrent = &m_group;
  if (out) *out = &m_group;
  return kxSearchOk;
}

uint32_t kxCDbGroupSearchImpl::LoadHit(const kxPlaceRef_t& ref, kxCSearchResult** out) {
  kxCGroupSearchResult* g = nullptr;
  const uint32_t status = LoadGroupHit(ref, &g);
  if (status == kxSearchOk && out) *out = &m_group;
  return status;
}

// Row 0 means the hit does not know its row, and FindRow then looks for it by record id and
// object, limited by the codes of the latest search; a subcategory code of -1 becomes 255 in the
// cast. The hit is stored as a copy of ref, so its row stays 0 in that case, and callers get the
// row that was found from GetRow.
uint32_t kxCDbGroupSearchImpl::LoadGroupHit(const kxPlaceRef_t& ref, kxCGroupSearchResult** out) {
  int32_t row = static_cast<int32_t>(ref.row);
  if (row == 0 && !m_table->FindRow(ref.recordId, ref.object, static_cast<uint8_t>(m_categoryCode),
                                    static_cast<uint8_t>(m_subcategoryCode), &row)) {
    return kxSearchNotReady;
  }
  if (!m_group.Load(m_table, row, ref.object, static_cast<int32_t>(ref.row))) {
    return kxSearchNotReady;
  }
  m_group.hit = ref;
  m_group.hit.category = m_group.Entry().category;
  m_group.hit.subcategory = m_group.Entry().subcategory;
  if (out) *out = &m_group;
  return kxSearchOk;
}

// Works without a search and leaves the state, the range and m_row alone. It does load into the
// shared m_group, so if a name search has a current result, direction 0 shows this row afterwards.
uint32_t kxCDbGroupSearchImpl::GetResultById(int32_t row, kxCGroupSearchResult** out) {
  if (!m_groupReady) return kxSearchNotReady;
  const uint32_t unknown[3] = {0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu};
  if (!m_group.Load(m_table, row, unknown, row)) return kxSearchNotReady;
  m_group.hit = kxPlaceRef_t{};
  m_group.hit.row = static_cast<uint32_t>(row);
  m_group.hit.category = m_group.Entry().category;
  m_group.hit.subcategory = m_group.Entry().subcategory;
  if (out) *out = &m_group;
  return kxSearchOk;
}

// ---- front end ----

kxCDbGroupSearch::kxCDbGroupSearch(kxISearchDatabase* database, kxISearchMapCollection* maps,
                                   kxIStreetReaderFactory* readers)
    : m_impl(new (std::nothrow) kxCDbGroupSearchImpl(database, maps, readers)) {}
kxCDbGroupSearch::~kxCDbGroupSearch() = default;

bool kxCDbGroupSearch::IsReady() const { return m_impl && m_impl->IsGroupReady(); }
kxISearchDatabase* kxCDbGroupSearch::GetMapDatabase() const {
  return IsReady() ? m_impl->Database() : nullptr;
}
int32_t kxCDbGroupSearch::GetSubcategoryCount(int32_t c) {
  return IsReady() ? m_impl->GetSubcategoryCount(c) : 0;
}
int32_t kxCDbGroupSearch::GetPoiCount(int32_t c, int32_t s) {
  return IsReady() ? m_impl->GetPoiCount(c, s) : 0;
}
int32_t kxCDbGroupSearch::CountNameMatches(int32_t c, const char* name, bool force) {
  return m_impl ? m_impl->CountNameMatches(c, name, force) : 0;
}
uint32_t kxCDbGroupSearch::GetCategoryName(char* out, int32_t c, int32_t s) {
  return IsReady() && out ? m_impl->GetCategoryName(out, c, s) : kxSearchNotReady;
}
uint16_t kxCDbGroupSearch::GetSymbol(int32_t c, int32_t s) {
  return IsReady() ? m_impl->GetSymbol(c, s) : 0;
}
uint32_t kxCDbGroupSearch::SearchByName(int32_t c, int32_t s, const char* name, uint32_t flags) {
  return IsReady() ? m_impl->SearchByName(c, s, name, flags) : kxSearchNotReady;
}
uint32_t kxCDbGroupSearch::SearchNear(kxDblPoint_t position, int32_t c, int32_t s, int32_t maximum,
                                      float radius, uint32_t flags, const char* name) {
  return IsReady() ? m_impl->SearchNear(position, c, s, maximum, radius, flags, name)
                   : kxSearchNotReady;
}
uint32_t kxCDbGroupSearch::SearchAlongRoute(const kxRouteSearch_t* params) {
  return IsReady() ? m_impl->SearchAlongRoute(params) : kxSearchNotReady;
}
int32_t kxCDbGroupSearch::GetResultCount() const {
  return IsReady() ? m_impl->GetResultCount() : 0;
}
uint32_t kxCDbGroupSearch::GetResult(int32_t direction, kxCGroupSearchResult** out) {
  return IsReady() ? m_impl->GetResult(direction, out) : kxSearchNotReady;
}
uint32_t kxCDbGroupSearch::GetResultById(int32_t row, kxCGroupSearchResult** out) {
  return IsReady() ? m_impl->GetResultById(row, out) : kxSearchNotReady;
}

// Keeps one search per database in database order, with a null entry where allocation failed, so
// that a position in m_searches is also the database number put on merged hits. m_searches owns
// the searches; m_first merely points at entry 0.
kxCDbMultiGroupSearch::kxCDbMultiGroupSearch(kxISearchMap* map, kxISearchMapCollection* maps,
                                             kxIStreetReaderFactory* readers)
    : m_map(map) {
  m_count = map ? map->DatabaseCount() : 0;
  for (int32_t i = 0; i < m_count; ++i) {
    m_searches.emplace_back(new (std::nothrow) kxCDbGroupSearch(map->Database(i), maps, readers));
  }
  if (m_count > 0) m_first = m_searches[0].get();
}

kxCDbMultiGroupSearch** kxCDbMultiGroupSearch::Create(kxCDbMultiGroupSearch** cell,
                                                      kxISearchMap* map,
                                                      kxISearchMapCollection* maps,
                                                      kxIStreetReaderFactory* readers) {
  if (cell) *cell = new (std::nothrow) kxCDbMultiGroupSearch(map, maps, readers);
  return cell;
}

void kxCDbMultiGroupSearch::Destroy(kxCDbMultiGroupSearch** cell) {
  if (!cell) return;
  delete *cell;
  *cell = nullptr;
}

// The first database speaks for all. Names, symbols and subcategory counts come from it too, so a
// category number is used as if it meant the same in each database.
bool kxCDbMultiGroupSearch::IsReady(kxCDbMultiGroupSearch** cell) {
  return cell && *cell && (*cell)->m_first && (*cell)->m_first->IsReady();
}

int32_t kxCDbMultiGroupSearch::GetSubcategoryCount(kxCDbMultiGroupSearch** cell, int32_t c) {
  return IsReady(cell) ? (*cell)->m_first->GetSubcategoryCount(c) : 0;
}
uint16_t kxCDbMultiGroupSearch::GetSymbol(kxCDbMultiGroupSearch** cell, int32_t c, int32_t s) {
  return IsReady(cell) ? (*cell)->m_first->GetSymbol(c, s) : 0;
}
uint32_t kxCDbMultiGroupSearch::GetCategoryName(kxCDbMultiGroupSearch** cell, char* out, int32_t c,
                                                int32_t s) {
  return IsReady(cell) ? (*cell)->m_first->GetCategoryName(out, c, s) : kxSearchNotReady;
}
int32_t kxCDbMultiGroupSearch::GetPoiCount(kxCDbMultiGroupSearch** cell, int32_t c, int32_t s) {
  if (!IsReady(cell)) return 0;
  int32_t sum = 0;
  for (auto& search : (*cell)->m_searches) sum += search ? search->GetPoiCount(c, s) : 0;
  return sum;
}
kxCDbGroupSearch* kxCDbMultiGroupSearch::GetSearch(kxCDbMultiGroupSearch** cell, int32_t i) {
  if (!cell || !*cell || i < 0 || i >= (*cell)->m_count) return nullptr;
  return (*cell)->m_searches[static_cast<size_t>(i)].get();
}

// Merges the hits of all databases into one list. A radius of exactly 0 asks for up to four
// attempts with the radii of kxWideningRadii, any other value for a single one. Databases that
// fail or find nothing are passed over, and the status is kxSearchOk even if the list stays empty.
uint32_t kxCDbMultiGroupSearch::SearchNear(kxCDbMultiGroupSearch** cell, kxDblPoint_t position,
                                           int32_t category, int32_t subcategory, int32_t maximum,
                                           float radius, uint32_t flags, const char* name) {
  if (!IsReady(cell)) return kxSearchNotReady;
  kxCDbMultiGroupSearch& m = **cell;
  m.m_index = m.m_mergedCount = m.m_steps = 0;
  m.m_merged.Init(maximum);
  const int32_t steps = radius == 0.0f ? 4 : 1;
  for (int32_t s = 0; s < steps; ++s) {
    const float r = radius == 0.0f ? kxWideningRadii[s] : radius;
    for (int32_t d = 0; d < m.m_count; ++d) {
      kxCDbGroupSearch* search = m.m_searches[static_cast<size_t>(d)].get();
      if (!search ||
          search->SearchNear(position, category, subcategory, maximum, r, flags, name) != 0 ||
          search->GetResultCount() == 0) {
        continue;
      }
      m.m_merged.Merge(search->Impl()->ResultList(), d);
    }
    m.m_mergedCount = m.m_merged.Count();
    // The last attempt leaves here, before Clear, so its hits stay however few they are. An
    // earlier one stands only with enough hits: for a capacity of 20 that is 10, or all 20 with
    // kxSearchFillList. Otherwise the list is cleared, because the next attempt searches every
    // database afresh and could add the same hits again.
    if (s == steps - 1) break;
    const int32_t cap = m.m_merged.Capacity();
    if ((flags & kxSearchFillList) ? m.m_mergedCount == cap : m.m_mergedCount >= cap / 2) break;
    m.m_merged.Clear();
  }
  return kxSearchOk;
}

int32_t kxCDbMultiGroupSearch::GetResultCount(kxCDbMultiGroupSearch** cell) {
  return IsReady(cell) ? (*cell)->m_mergedCount : 0;
}

uint32_t kxCDbMultiGroupSearch::GetResult(kxCDbMultiGroupSearch** cell, int32_t direction,
                                          kxCDbGroupSearch** search, int32_t* row,
                                          int32_t* database) {
  if (!IsReady(cell)) return kxSearchNotReady;
  kxCDbMultiGroupSearch& m = **cell;
  const uint32_t status = kxStepResultIndex(direction, &m.m_index, m.m_mergedCount, m.m_steps);
  if (status) return status;
  ++m.m_steps;
  const kxSearchHit_t& hit = m.m_merged.At(m.m_index);
  const int32_t d = hit.database & 0xFFFF;
  kxCDbGroupSearch* s = d < m.m_count ? m.m_searches[static_cast<size_t>(d)].get() : nullptr;
  if (!s) return kxSearchNotReady;
  if (database) *database = d;
  if (search) *search = s;
  int32_t r = static_cast<int32_t>(hit.ref.row);
  // This hit does not know its row, so it is opened in the search that found it. The look-up uses
  // the codes left by that search's latest run, so starting another one through GetSearch in
  // between can change the outcome. The database and search outputs are already set if it fails.
  if (r == 0) {
    kxCGroupSearchResult* loaded = nullptr;
    if (s->Impl()->LoadGroupHit(hit.ref, &loaded) != kxSearchOk) return kxSearchNotReady;
    r = loaded->GetRow();
  }
  if (row) *row = r;
  return kxSearchOk;
}

}  // namespace kxsearch
