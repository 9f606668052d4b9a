// Place search over the place tables of map databases. kxCDbSearch searches
// one database: pick a category of its search list (a place table), then
// search it by name (rows in name order) or near a position (the map
// objects of the category's layers, nearest first, optionally filtered by
// name). kxCDbMultiSearch runs the search near a position over every
// database of a map and merges the hits by distance.
//
// Positions handed in and out are (longitude, latitude) degrees as the
// callers hold them, except where a result says "frame": the searches
// compute in (longitude, -latitude) (kx/view/map_axes.h).
//
// Status codes: 0 success, 0x80040000 end of results, 0x80040003 not
// ready / nothing selected / not found, 0x80040004 no current result,
// 0x80040008 more data than the caller's room. Result stepping takes a
// direction: 0 current, 1 next, 2 previous, 3 first, 4 last.
//
// A search and the results it hands out belong to the thread that built it;
// a result stays valid until the next step or the next search.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "kx/names/namecomparer.h"
#include "kx/search/namematch.h"
#include "kx/search/resultlist.h"
#include "kx/search/searchsource.h"

namespace kxsearch {

enum : uint32_t {
  kxSearchOk = 0,
  kxSearchEnd = 0x80040000u,
  kxSearchNotReady = 0x80040003u,
  kxSearchNoCurrent = 0x80040004u,
  kxSearchNoRoom = 0x80040008u,
  kxSearchNoAddress = 0x80040009u,
};

constexpr float kxNoDistance = 9999.99f;

class kxCMediaList;
class kxCDbSearchImpl;

// One found place.
class kxCSearchResult {
 public:
  virtual ~kxCSearchResult() = default;
  virtual int32_t GetRow() = 0;
  virtual uint32_t GetRecordKey(uint32_t* key) = 0;
  virtual const char* GetName() = 0;
  virtual uint16_t GetOccurrenceCount() = 0;
  virtual uint32_t GetOccurrences(kxOccurrence_t* out, int32_t capacity, int32_t* count) = 0;
  // Km from a (longitude, latitude) position, or from the search centre after
  // a search near a position; occurrence -1 measures all. The nearest point
  // is written in the frame.
  virtual float GetDistance(const kxDblPoint_t* position, int32_t occurrence,
                            kxDblPoint_t* nearest) = 0;
  // Frame; always 0.
  virtual uint32_t GetPosition(kxDblPoint_t* out, int32_t occurrence) = 0;
  virtual bool HasMedia() = 0;
  // A new list the caller owns, or null.
  virtual kxCMediaList* GetMedia() = 0;
  virtual const kxCNameComparer* GetNameComparer() = 0;
  virtual int32_t GetAttributeCount() = 0;
  virtual const char* GetAttributeName(int32_t i) = 0;
  virtual const char* GetAttributeValue(int32_t i) = 0;
  // Exact, case-sensitive name; null when none.
  virtual const char* FindAttribute(const char* name) = 0;
};

// The result object a search reloads for every result it hands out.
class kxCDbSearchResult : public virtual kxCSearchResult {
 public:
  explicit kxCDbSearchResult(kxCDbSearchImpl* owner) : m_owner(owner) {}

  int32_t GetRow() override { return m_row; }
  uint32_t GetRecordKey(uint32_t* key) override;
  const char* GetName() override { return m_entry.name.c_str(); }
  uint16_t GetOccurrenceCount() override {
    return static_cast<uint16_t>(m_entry.occurrences.size());
  }
  uint32_t GetOccurrences(kxOccurrence_t* out, int32_t capacity, int32_t* count) override;
  float GetDistance(const kxDblPoint_t* position, int32_t occurrence,
                    kxDblPoint_t* nearest) override;
  uint32_t GetPosition(kxDblPoint_t* out, int32_t occurrence) override;
  bool HasMedia() override;
  kxCMediaList* GetMedia() override;
  const kxCNameComparer* GetNameComparer() override;
  int32_t GetAttributeCount() override { return static_cast<int32_t>(m_entry.attributes.size()); }
  const char* GetAttributeName(int32_t i) override;
  const char* GetAttributeValue(int32_t i) override;
  const char* FindAttribute(const char* name) override;

  // Loads a row; false when it cannot be read.
  bool Load(kxISearchTable* table, int32_t row, const uint32_t object[3], int32_t givenRow);
  const kxSearchRow_t& Entry() const { return m_entry; }
  bool ObjectKnown() const { return (m_object[0] >> 16) != 0xFFFF; }
  const uint32_t* Object() const { return m_object; }

 protected:
  // Binds a map object: the known one (occurrence -1) or an occurrence.
  bool Bind(int32_t occurrence, kxSearchObject_t* object, const kxUnitTransform_t** transform);

  kxCDbSearchImpl* m_owner;
  kxSearchRow_t m_entry;
  int32_t m_row = -1;
  int32_t m_givenRow = 0;
  uint32_t m_object[3] = {0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu};
};

// The search behind kxCDbSearch, over one map database.
class kxCDbSearchImpl {
 public:
  explicit kxCDbSearchImpl(kxISearchDatabase* database);
  virtual ~kxCDbSearchImpl() = default;
  kxCDbSearchImpl(const kxCDbSearchImpl&) = delete;
  kxCDbSearchImpl& operator=(const kxCDbSearchImpl&) = delete;

  bool IsReady() const { return m_ready; }
  kxISearchDatabase* Database() const { return m_database; }
  int16_t GetCategoryCount() const;
  const char* GetCategoryName(int32_t index) const;
  bool IsStreetCategory(int32_t index) const;
  bool IsGroupCategory(int32_t index) const;
  uint32_t SelectCategory(int32_t index);
  int32_t GetRowCount() const;
  uint32_t SearchByName(const char* name, uint32_t flags);
  // position: (longitude, latitude) degrees; radius km, 0 widens by itself.
  uint32_t SearchNear(kxDblPoint_t position, int32_t maximum, float radius, uint32_t flags,
                      const char* name);
  uint32_t LoadResult(const kxPlaceRef_t& ref, kxCSearchResult** out);
  uint32_t GetResult(int32_t direction, kxCSearchResult** out);
  uint32_t GetResultById(int32_t row, kxCSearchResult** out);
  int32_t GetResultCount() const { return m_state == 2 ? m_resultCount : 0; }
  kxCSearchResultList& ResultList() { return m_list; }

  // The frame centre of the last search near a position; its state.
  kxDblPoint_t Centre() const { return m_centre; }
  int32_t State() const { return m_state; }
  const kxCNameComparer& NameComparer() const { return m_comparer; }

 protected:
  virtual int32_t GetLayerCount();
  virtual kxISearchLayer* MakeLayer(int32_t index);
  virtual bool AcceptObject(const kxSearchObject_t& object);
  virtual uint32_t LoadHit(const kxPlaceRef_t& ref, kxCSearchResult** out);

  // Scan of the category's layers (Run* answer whether anything was kept).
  bool RunNear();
  int32_t ScanArea(double radiusDegrees, int32_t shift);
  bool PrepareLayer(kxISearchLayer* layer);
  void ScanObjects(kxISearchCursor* cursor);
  bool NameTest(const kxSearchObject_t& object, uint32_t recordId, bool force);
  uint32_t MetresWithin(kxDblPoint_t point) const;
  void AddHit(uint32_t key);
  // Stepping over the result list; the hit's reference is loaded.
  uint32_t StepList(int32_t direction, kxCSearchResult** out);
  void ResetStepping() {
    m_index = 0;
    m_current = nullptr;
    m_steps = 0;
  }
  kxDblPoint_t ToFrame(const kxUnitTransform_t* t, kxIntPoint_t p) const;

  kxISearchDatabase* m_database;
  bool m_ready = false;
  bool m_selected = false;
  bool m_groupReady = false;
  const kxSearchCategory_t* m_categoryRecord = nullptr;
  kxISearchTable* m_table = nullptr;
  kxCCollation m_collation;
  kxCNameComparer m_comparer;
  int16_t m_category = -1, m_subcategory = -1;
  int32_t m_state = 0;
  uint32_t m_flags = 0;
  std::string m_name;
  int32_t m_nameLength = 0;
  kxCSearchResult* m_current = nullptr;
  int32_t m_steps = 0;
  kxCDbSearchResult m_result{this};
  int32_t m_row = 0;
  kxCSearchNameRange m_range;
  kxCSearchNameRange* m_activeRange = &m_range;

  // Scan state.
  kxDblPoint_t m_centre{0, 0};
  float m_cosine = 1.0f;
  double m_radiusKm = 0.0;
  kxCSearchResultList m_list;
  bool m_spatial = false;
  int32_t m_index = 0;
  int32_t m_resultCount = 0;
  kxGridState_t m_grid;
  const kxUnitTransform_t* m_layerTransform = nullptr;
  kxPlaceRef_t m_hit;
};

class kxCDbSearch {
 public:
  explicit kxCDbSearch(kxISearchDatabase* database);
  ~kxCDbSearch();
  kxCDbSearch(const kxCDbSearch&) = delete;
  kxCDbSearch& operator=(const kxCDbSearch&) = delete;

  bool IsReady() const;
  kxISearchDatabase* GetMapDatabase() const;
  int16_t GetCategoryCount() const;
  const char* GetCategoryName(int32_t index) const;
  bool IsStreetCategory(int32_t index) const;
  bool IsGroupCategory(int32_t index) const;
  uint32_t SelectCategory(int32_t index);
  uint32_t SearchByName(const char* name, uint32_t flags);
  uint32_t SearchNear(kxDblPoint_t position, int32_t maximum, float radius, uint32_t flags,
                      const char* name);
  int32_t GetResultCount() const;
  uint32_t GetResult(int32_t direction, kxCSearchResult** out);
  uint32_t GetResultById(int32_t row, kxCSearchResult** out);
  int32_t GetRowCount() const;
  kxCDbSearchImpl* Impl() const { return m_impl.get(); }

 private:
  std::unique_ptr<kxCDbSearchImpl> m_impl;
};

// Steps an index over a list of `count` hits as every search does; 0 or a
// status.
uint32_t kxStepResultIndex(int32_t direction, int32_t* index, int32_t count, int32_t steps);

// The search over every database of a map, held in the caller's cell.
class kxCDbMultiSearch {
 public:
  static kxCDbMultiSearch** Create(kxCDbMultiSearch** cell, kxISearchMap* map);
  static void Destroy(kxCDbMultiSearch** cell);
  static bool IsReady(kxCDbMultiSearch** cell);
  static int16_t GetCategoryCount(kxCDbMultiSearch** cell);
  static const char* GetCategoryName(kxCDbMultiSearch** cell, int32_t index);
  static bool IsStreetCategory(kxCDbMultiSearch** cell, int32_t index);
  static bool IsGroupCategory(kxCDbMultiSearch** cell, int32_t index);
  static uint32_t SelectCategory(kxCDbMultiSearch** cell, int32_t index);
  static int32_t GetRowCount(kxCDbMultiSearch** cell);
  static kxCDbSearch* GetSearch(kxCDbMultiSearch** cell, int32_t index);
  static uint32_t SearchNear(kxCDbMultiSearch** cell, kxDblPoint_t position, int32_t maximum,
                             float radius, uint32_t flags, const char* name);
  static int32_t GetResultCount(kxCDbMultiSearch** cell);
  static uint32_t GetResult(kxCDbMultiSearch** cell, int32_t direction, kxCDbSearch** search,
                            kxCSearchResult** out, int32_t* database);

 private:
  explicit kxCDbMultiSearch(kxISearchMap* map);
  kxISearchMap* m_map;
  int32_t m_count = 0;
  std::vector<std::unique_ptr<kxCDbSearch>> m_searches;
  kxCDbSearch* m_first = nullptr;
  kxPlaceRef_t m_ref;
  kxCSearchResultList m_merged;
  int32_t m_index = 0, m_mergedCount = 0, m_steps = 0;
};

// The radii (km) of a widening search: 2, 6, 15 and 60.
extern const float kxWideningRadii[4];

}  // namespace kxsearch
