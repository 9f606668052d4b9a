// Point-of-interest search: the places of a database's group table (rows
// with category and subcategory codes), searched by category and name, near
// a position filtered by category, subcategory and name, or along the route
// ahead. kxCDbMultiGroupSearch runs it over every database of a map and
// merges the hits by distance. Statuses and directions as in search.h.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "kx/search/address.h"
#include "kx/search/search.h"

namespace kxsearch {

// A point of interest found by the group search.
class kxCGroupSearchResult : public virtual kxCSearchResult {
 public:
  using kxCSearchResult::GetPosition;
  // Index of the place's category (-1 unknown) and subcategory (-1 none).
  virtual int32_t GetCategory() = 0;
  virtual int32_t GetSubcategory() = 0;
  virtual uint32_t GetAddress(kxAddress_t* out, uint32_t flags) = 0;
  // At most 180 characters and NUL.
  virtual uint32_t GetAddressText(char* out, uint32_t flags) = 0;
  virtual int32_t GetExtra0() { return 0; }
  virtual int32_t GetExtra1() { return 0; }
  virtual int32_t GetExtra2() { return -1; }
  virtual int32_t GetExtra3() { return -1; }
  // The centre of the first occurrence's bounds (frame); always 0.
  virtual uint32_t GetPosition(kxDblPoint_t* out) = 0;
  virtual void GetExtraId(int32_t* out) {
    if (out) *out = -1;
  }
};

class kxCDbGroupSearchImpl;

class kxCDbGroupSearchResult : public kxCDbSearchResult, public kxCGroupSearchResult {
 public:
  explicit kxCDbGroupSearchResult(kxCDbGroupSearchImpl* owner);
  ~kxCDbGroupSearchResult() override;
  using kxCDbSearchResult::GetPosition;
  int32_t GetCategory() override;
  int32_t GetSubcategory() override;
  uint32_t GetAddress(kxAddress_t* out, uint32_t flags) override;
  uint32_t GetAddressText(char* out, uint32_t flags) override;
  uint32_t GetPosition(kxDblPoint_t* out) override;

  kxPlaceRef_t hit;

 private:
  kxCDbGroupSearchImpl* m_group;
  kxCAddressLookup m_lookup;
};

// A filter entry of a search along the route.
struct kxRouteFilter_t {
  int32_t unused = 0;
  int16_t category = -1;  // -1: every point of interest
  int16_t subcategory = -1;
  char name[48] = {};
};

struct kxRouteSearch_t {
  const void* path = nullptr;  // the active route's path object (not owned)
  int32_t startElement = 0;
  kxDblPoint_t position{0, 0};  // longitude, latitude
  int32_t filterCount = 0;
  const kxRouteFilter_t* filters = nullptr;
  int32_t maximum = 0;
  float ahead = 0;  // km along the route
  float width = 0;  // corridor width, km
};

// The corridor walker of the route glue: appends the pieces of the route
// ahead of the position, up to `aheadMetres`, to `pieces`.
using kxRouteCorridorWalker = bool (*)(const void* path, int32_t startElement,
                                       kxDblPoint_t position, double aheadMetres,
                                       std::vector<kxRoutePiece_t>* pieces);
// Installs the walker (null removes it); returns the previous one.
kxRouteCorridorWalker kxInstallRouteCorridorWalker(kxRouteCorridorWalker walker);
// False without a walker or when it fails.
bool kxCollectRouteCorridor(const void* path, int32_t startElement, kxDblPoint_t position,
                            double aheadMetres, std::vector<kxRoutePiece_t>* pieces);

class kxCDbGroupSearchImpl : public kxCDbSearchImpl {
 public:
  // `maps` (may be null) lets results look up their nearest street.
  kxCDbGroupSearchImpl(kxISearchDatabase* database, kxISearchMapCollection* maps,
                       kxIStreetReaderFactory* readers);

  bool IsGroupReady() const { return m_groupReady; }
  int32_t CategoryCount() const { return m_categoryCount; }
  int32_t GetSubcategoryCount(int32_t category);
  int32_t GetPoiCount(int32_t category, int32_t subcategory);
  int32_t CountNameMatches(int32_t category, const char* name, bool force);
  uint32_t GetCategoryName(char* out, int32_t category, int32_t subcategory);
  uint16_t GetSymbol(int32_t category, int32_t subcategory);
  uint32_t SearchByName(int32_t category, int32_t subcategory, const char* name, uint32_t flags);
  uint32_t SearchNear(kxDblPoint_t position, int32_t category, int32_t subcategory, int32_t maximum,
                      float radius, uint32_t flags, const char* name);
  uint32_t SearchAlongRoute(const kxRouteSearch_t* params);
  uint32_t GetResult(int32_t direction, kxCGroupSearchResult** out);
  uint32_t GetResultById(int32_t row, kxCGroupSearchResult** out);
  uint32_t LoadGroupHit(const kxPlaceRef_t& ref, kxCGroupSearchResult** out);

  kxISearchTable* Table() const { return m_table; }
  kxISearchMapCollection* Maps() const { return m_maps; }
  kxIStreetReaderFactory* Readers() const { return m_readers; }

 protected:
  int32_t GetLayerCount() override { return 1; }
  kxISearchLayer* MakeLayer(int32_t index) override;
  bool AcceptObject(const kxSearchObject_t& object) override;
  uint32_t LoadHit(const kxPlaceRef_t& ref, kxCSearchResult** out) override;

 private:
  bool RowMatches(int32_t row);

  kxISearchMapCollection* m_maps;
  kxIStreetReaderFactory* m_readers;
  int32_t m_categoryCount = 0;
  kxCGroupSearchResult* m_groupCurrent = nullptr;
  int16_t m_categoryCode = 255, m_subcategoryCode = -1;
  kxCDbGroupSearchResult m_group{this};
  kxCSearchNameRange m_groupRange;
};

class kxCDbGroupSearch {
 public:
  explicit kxCDbGroupSearch(kxISearchDatabase* database, kxISearchMapCollection* maps = nullptr,
                            kxIStreetReaderFactory* readers = nullptr);
  ~kxCDbGroupSearch();
  kxCDbGroupSearch(const kxCDbGroupSearch&) = delete;
  kxCDbGroupSearch& operator=(const kxCDbGroupSearch&) = delete;

  bool IsReady() const;
  kxISearchDatabase* GetMapDatabase() const;
  // -1: the number of categories; else that category's subcategories.
  int32_t GetSubcategoryCount(int32_t category);
  int32_t GetPoiCount(int32_t category, int32_t subcategory);
  int32_t CountNameMatches(int32_t category, const char* name, bool force);
  // At most 44 characters and NUL into `out`.
  uint32_t GetCategoryName(char* out, int32_t category, int32_t subcategory);
  uint16_t GetSymbol(int32_t category, int32_t subcategory);
  uint32_t SearchByName(int32_t category, int32_t subcategory, const char* name, uint32_t flags);
  uint32_t SearchNear(kxDblPoint_t position, int32_t category, int32_t subcategory, int32_t maximum,
                      float radius, uint32_t flags, const char* name);
  uint32_t SearchAlongRoute(const kxRouteSearch_t* params);
  int32_t GetResultCount() const;
  uint32_t GetResult(int32_t direction, kxCGroupSearchResult** out);
  uint32_t GetResultById(int32_t row, kxCGroupSearchResult** out);
  kxCDbGroupSearchImpl* Impl() const { return m_impl.get(); }

 private:
  std::unique_ptr<kxCDbGroupSearchImpl> m_impl;
};

class kxCDbMultiGroupSearch {
 public:
  static kxCDbMultiGroupSearch** Create(kxCDbMultiGroupSearch** cell, kxISearchMap* map,
                                        kxISearchMapCollection* maps = nullptr,
                                        kxIStreetReaderFactory* readers = nullptr);
  static void Destroy(kxCDbMultiGroupSearch** cell);
  static bool IsReady(kxCDbMultiGroupSearch** cell);
  static int32_t GetSubcategoryCount(kxCDbMultiGroupSearch** cell, int32_t category);
  static uint16_t GetSymbol(kxCDbMultiGroupSearch** cell, int32_t category, int32_t subcategory);
  static uint32_t GetCategoryName(kxCDbMultiGroupSearch** cell, char* out, int32_t category,
                                  int32_t subcategory);
  static int32_t GetPoiCount(kxCDbMultiGroupSearch** cell, int32_t category, int32_t subcategory);
  static kxCDbGroupSearch* GetSearch(kxCDbMultiGroupSearch** cell, int32_t index);
  static uint32_t SearchNear(kxCDbMultiGroupSearch** cell, kxDblPoint_t position, int32_t category,
                             int32_t subcategory, int32_t maximum, float radius, uint32_t flags,
                             const char* name);
  static int32_t GetResultCount(kxCDbMultiGroupSearch** cell);
  // The hit's database search and row; read it with GetResultById there.
  static uint32_t GetResult(kxCDbMultiGroupSearch** cell, int32_t direction,
                            kxCDbGroupSearch** search, int32_t* row, int32_t* database);

 private:
  kxCDbMultiGroupSearch(kxISearchMap* map, kxISearchMapCollection* maps,
                        kxIStreetReaderFactory* readers);
  kxISearchMap* m_map;
  int32_t m_count = 0;
  std::vector<std::unique_ptr<kxCDbGroupSearch>> m_searches;
  kxCDbGroupSearch* m_first = nullptr;
  kxCSearchResultList m_merged;
  int32_t m_index = 0, m_mergedCount = 0, m_steps = 0;
};

}  // namespace kxsearch
