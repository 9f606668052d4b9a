// Freeway exits ahead: the finder walks the freeway from the current road
// segment (along the active route when there is one), records up to five
// exits with their names and positions, picks four service categories among
// the map's point-of-interest categories by keyword (restaurants, fuel,
// vehicle service, lodging) and fetches the points of interest of one
// category around one exit on demand. Positions are degrees, north positive.
// Read with cursor codes: 0 current, 1 next, 2 previous, 3 first, 4 last.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "geocoding/placeattributes.h"
#include "kx/pathmgr.h"
#include "kxdb/placesearch.h"

#define OVN_EXIT_MAX 5
#define OVN_EXIT_SERVICE_COUNT 4
#define OVN_EXIT_NO_CURSOR 0xFFFFu

struct ovnExitPOI_t {
  char m_szName[KX_SEG_TEXT_SIZE] = {};
  double m_dLon = 0, m_dLat = 0;
  uint16_t m_nCode1 = 0, m_nCode2 = 0;
  int32_t m_nId = -1;
  int32_t m_nSearchNumber = 0;
};

struct ovnExit_t {
  char m_szName[KX_SEG_TEXT_SIZE] = {};
  double m_dLon = 0, m_dLat = 0;
  uint16_t m_nIndex = 0;
  // One list per service category position, filled when selected.
  ovnCOwnedList<ovnExitPOI_t> m_POIs[OVN_EXIT_SERVICE_COUNT];
};

struct ovnExitCategory_t {
  char m_szName[KX_SEG_TEXT_SIZE] = {};  // upper case
  int16_t m_nId = -1;                    // index among the map's top-level categories
};

class ovnCExitFinder {
 public:
  ovnCExitFinder(kxCDbHandle* handle, kxCDbMapSet* set);
  ~ovnCExitFinder();
  ovnCExitFinder(const ovnCExitFinder&) = delete;
  ovnCExitFinder& operator=(const ovnCExitFinder&) = delete;

  // The route the walk must follow; null: any road ahead.
  void SetRoute(const kxCDbPathMgr* route) { m_pRoute = route; }
  // 0 exits found; 2 off the route, none found or a segment service failed
  // on the way; 0x80040007 not a freeway; 0x80040003 the start can be used
  // in neither direction or the map has no category; or the service's own
  // failure when the start cannot be read.
  uint32_t FindExits(const kxSegID_t& start);

  uint16_t GetCount() const { return m_nExitCount; }
  // Copies name, position and index.
  uint32_t GetExit(int32_t direction, ovnExit_t* out);
  uint32_t SelectExit(uint16_t index);
  uint16_t GetCategoryCount() const { return m_nCategoryCount; }
  uint32_t GetCategory(int32_t direction, ovnExitCategory_t* out);
  // Needs a selected exit; loads that exit's points of interest of the
  // category once.
  uint32_t SelectCategory(const ovnExitCategory_t& category);
  uint16_t GetPOICount() const;
  uint32_t GetPOI(int32_t direction, ovnExitPOI_t* out);

 private:
  uint32_t ChooseServiceCategories();
  bool OnRoute(const ovnSegEndPoints_t& attr, int32_t* element) const;
  // false when a segment service failed.
  bool RecordExitAt(const kxSegID_t& seg);
  void LoadPOIs();

  kxCDbHandle* m_pHandle;
  kxCDbMapSet* m_pSet;
  std::unique_ptr<kxCDbMultiGroupSearch> m_pSearch;
  ovnExit_t m_Exits[OVN_EXIT_MAX];
  uint16_t m_nExitCount = 0;
  uint16_t m_nExitCursor = OVN_EXIT_NO_CURSOR;
  ovnExitCategory_t m_Categories[OVN_EXIT_SERVICE_COUNT];
  uint16_t m_nCategoryCount = 0;
  uint16_t m_nCategoryCursor = OVN_EXIT_NO_CURSOR;
  uint16_t m_nSelectedExit = OVN_EXIT_NO_CURSOR;
  uint16_t m_nSelectedCategory = OVN_EXIT_NO_CURSOR;
  uint16_t m_nPOICursor = OVN_EXIT_NO_CURSOR;
  std::vector<ovnExitCategory_t> m_AllCategories;
  kxCDbSession m_Session;
  const kxCDbPathMgr* m_pRoute = nullptr;
};

// The cursor rule of the finder's lists: the index to read, or -1 (the
// answer is then 0x80040000). Moves `cursor` as the direction says.
int32_t ovnExitCursorMove(uint16_t* cursor, uint16_t count, int32_t direction);
