// Freeway exits and their services; see geocoding/exitfinder.h.
#include "geocoding/exitfinder.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>
#include <string>

namespace {

constexpr uint32_t kEnd = KX_SEARCH_END;
// One entry for each service, holding keywords separated by commas. ChooseServiceCategories picks
// at most one category for each entry.
const char* const kServiceKeywords[OVN_EXIT_SERVICE_COUNT] = {"restaurant", "gas,station",
                                                              "vehicle,service", "hotel,motel"};

std::string Upper(std::string s) {
  // toupper is undefined for negative values, which a plain char can hold for letters outside
  // ASCII; hence the cast.
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

void CopyName(char* out, const std::string& text) {
  const size_t n = std::min<size_t>(text.size(), KX_SEG_TEXT_SIZE - 1);
  std::memcpy(out, text.data(), n);
  out[n] = 0;
}

// Controlled access or map level 0 or 1 makes a freeway, but a ramp is refused even with
// controlled access. RecordExitAt looks for those ramps separately.
bool IsFreeway(const ovnSegEndPoints_t& a) {
  return (a.m_Flags[OVN_SEG_CONTROLLED_ACCESS] || a.m_nMapLevel == 0 || a.m_nMapLevel == 1) &&
         !a.m_Flags[OVN_SEG_RAMP];
}

// End points in whole 1e-5 degree, truncated.
void EndUnits(const kxCDbSession* db, const ovnSegEndPoints_t& a, double* lon, double* lat) {
  // For example, 8.123456 degrees becomes 812345 units.
  double x = 0, y = 0;
  kxDbMapToDegrees(db, &a.m_EndPoint, &x, &y);
  *lon = static_cast<double>(static_cast<int64_t>(x * 100000.0));
  *lat = static_cast<double>(static_cast<int64_t>(y * 100000.0));
}

// Distance in metres between the end points of a and b, on a flat approximation that is good
// enough for short stretches. One unit of latitude is 1.1112 m, so 100 units north are 111.12 m.
// Longitude is scaled by the cosine of a's latitude, the small factor turning units into radians:
// at 60 degrees, 100 units east are about 55.56 m.
float SegmentDistance(const kxCDbSession* db, const ovnSegEndPoints_t& a,
                      const ovnSegEndPoints_t& b) {
  double ax, ay, bx, by;
  EndUnits(db, a, &ax, &ay);
  EndUnits(db, b, &bx, &by);
  const double dx = (bx - ax) * 1.1112 * std::cos(ay * 1.7453292519943297e-07);
  const double dy = (by - ay) * 1.1112;
  return static_cast<float>(std::sqrt(dx * dx + dy * dy));
}

// Compares attributes, not segment ids. Start and end must both agree, so the same piece driven
// the other way does not match.
bool SameRoadPiece(const ovnSegEndPoints_t& a, const ovnSegEndPoints_t& b) {
  return a.m_StartPoint == b.m_StartPoint && a.m_EndPoint == b.m_EndPoint &&
         a.m_nRoadClass == b.m_nRoadClass && a.m_nClassValue == b.m_nClassValue &&
         a.m_nFeature == b.m_nFeature && a.m_nPart == b.m_nPart;
}

}  // namespace

// Shared by the exit, category and POI lists: moves the cursor and returns the new index, or -1 if
// there is nothing there. With three items and a fresh cursor, direction 1 gives 0, 1, 2 and then
// -1 with the cursor at 3; direction 2 then returns to 2. Stepping back from 0 makes the cursor
// fresh again. An empty list leaves it untouched.
int32_t ovnExitCursorMove(uint16_t* cursor, uint16_t count, int32_t direction) {
  if (count == 0) return -1;
  uint16_t& c = *cursor;
  switch (direction) {
    case 0: return c == OVN_EXIT_NO_CURSOR || c >= count ? -1 : c;
    case 1:
      if (c == OVN_EXIT_NO_CURSOR) {
        c = 0;
      } else if (c < count) {
        ++c;
      }
      return c < count ? c : -1;
    case 2:
      if (c == OVN_EXIT_NO_CURSOR || c == 0) {
        c = OVN_EXIT_NO_CURSOR;
        return -1;
      }
      // The minimum brings a cursor at or beyond the end back to the last item, also when the list
      // has become shorter since.
      c = static_cast<uint16_t>(std::min<int32_t>(c, count) - 1);
      return c;
    case 3: c = 0; return 0;
    case 4: c = static_cast<uint16_t>(count - 1); return c;
    default: return -1;
  }
}

ovnCExitFinder::ovnCExitFinder(kxCDbHandle* handle, kxCDbMapSet* set)
    : m_pHandle(handle),
      m_pSet(set),
      m_pSearch(kxNewMultiGroupSearch(handle, set)),
      m_Session(handle) {}

ovnCExitFinder::~ovnCExitFinder() = default;

// Finds the search categories that fit the services in kServiceKeywords. Each match of a keyword
// adds the category to candidates, so a category hit by more keywords wins: for "gas,station",
// "GAS STATION" counts twice and "POLICE STATION" once. A service without a match is left out, so
// there can be fewer categories than services.
uint32_t ovnCExitFinder::ChooseServiceCategories() {
  m_AllCategories.clear();
  m_nCategoryCount = 0;
  const int32_t n = m_pSearch ? m_pSearch->GetEntryCount(-1) : 0;
  if (n <= 0) return KX_SEARCH_NOT_READY;
  m_AllCategories.resize(static_cast<size_t>(n));
  for (int32_t i = 0; i < n; ++i) {
    char name[KX_SEG_TEXT_SIZE] = {};
    m_AllCategories[i].m_nId = static_cast<int16_t>(i);
    if (m_pSearch->GetEntryName(i, -1, name) == 0) {
      name[KX_SEG_TEXT_SIZE - 1] = 0;
      CopyName(m_AllCategories[i].m_szName, Upper(name));
    }
  }
  for (const char* list : kServiceKeywords) {
    std::vector<size_t> candidates;
    std::string keywords(list);
    size_t from = 0;
    while (from <= keywords.size()) {
      // For the last keyword there is no comma, so the minimum gives the end of the text; from
      // then passes the size and the loop ends.
      const size_t comma = std::min(keywords.find(',', from), keywords.size());
      const std::string kw = Upper(keywords.substr(from, comma - from));
      from = comma + 1;
      for (size_t c = 0; c < m_AllCategories.size(); ++c) {
        const std::string name = m_AllCategories[c].m_szName;
        if (name.find(kw) != std::string::npos || kw.find(name) != std::string::npos)
          candidates.push_back(c);
      }
    }
    if (candidates.empty()) continue;
    size_t chosen = candidates[0];
    size_t bestCount = 0;
    for (size_t c : candidates) {  // first occurrences come first, so ties keep the earliest
      const size_t k = static_cast<size_t>(std::count(candidates.begin(), candidates.end(), c));
      if (k > bestCount) {
        bestCount = k;
        chosen = c;
      }
    }
    const ovnExitCategory_t& cat = m_AllCategories[chosen];
    bool present = false;
    for (uint16_t i = 0; i < m_nCategoryCount; ++i)
      present = present || m_Categories[i].m_nId == cat.m_nId;
    // Two services can choose the same category, which is then listed once.
    if (!present) m_Categories[m_nCategoryCount++] = cat;
  }
  return 0;
}

// Tells whether a segment lies on the route. Without a route, or with an element count of 0 or -1,
// every segment passes. The search starts at *element, so matches move forward along the route; on
// a match *element is set to the index found, otherwise it keeps its value.
bool ovnCExitFinder::OnRoute(const ovnSegEndPoints_t& attr, int32_t* element) const {
  if (m_pRoute == nullptr) return true;
  const int32_t count = m_pRoute->GetElementCount();
  if (count == 0 || count == -1) return true;
  // The level-link service that expresses an element at the top level is
  // not there yet: each element is compared as it is stored.
  for (int32_t i = std::max(*element, 0); i < count; ++i) {
    const kxSegID_t* e = m_pRoute->GetElement(i);
    ovnSegEndPoints_t ea;
    if (e == nullptr || kxDbGetSegmentAttributes(&m_Session, e, &ea) != KX_DB_OK) continue;
    if (SameRoadPiece(ea, attr)) {
      *element = i;
      return true;
    }
  }
  return false;
}

// Looks at the segments that follow seg and records the first ramp without controlled access as an
// exit, at most one in a call. False means that the database could not be read; finding no exit is
// still true. The caller must make sure that m_Exits has a free place.
bool ovnCExitFinder::RecordExitAt(const kxSegID_t& seg) {
  kxCSegIDList list;
  kxISegIDList* handle = &list;
  const uint16_t top = static_cast<uint16_t>(kxGetMaxLevelCount(&m_Session) - 1);
  if (kxDbGetSuccessorSegments(&m_Session, &seg, 0, 0, top, 1, &handle) != KX_DB_OK) return false;
  for (uint16_t i = 0; i < list.GetCount(); ++i) {
    const kxSegID_t* s = list.GetAt(i);
    ovnSegEndPoints_t a;
    if (kxDbGetSegmentAttributes(&m_Session, s, &a) != KX_DB_OK) return false;
    if (!a.m_Flags[OVN_SEG_RAMP] || a.m_Flags[OVN_SEG_CONTROLLED_ACCESS]) continue;
    kxSegNames_t names;
    kxDbGetSegmentNames(&m_Session, s, &names);
    if (names.m_nCount == 0) return true;  // a ramp without names is no exit
    // All names of the ramp go into one text, such as "12A;Main St", which CopyName cuts if it is
    // too long.
    std::string joined;
    for (uint16_t k = 0; k < names.m_nCount; ++k) {
      if (k > 0) joined += ";";
      joined += names.m_Names[k];
    }
    ovnExit_t& exit = m_Exits[m_nExitCount];
    CopyName(exit.m_szName, joined);
    kxDbMapToDegrees(&m_Session, &a.m_EndPoint, &exit.m_dLon, &exit.m_dLat);
    exit.m_nIndex = m_nExitCount;
    ++m_nExitCount;
    return true;
  }
  return true;
}

// Follows the freeway from start and records the exits along it, up to OVN_EXIT_MAX. The result is
// 2 if start is off the route, no exit was found or a read failed on the way; KX_SEARCH_WRONG_MODE
// means that start is not a freeway.
uint32_t ovnCExitFinder::FindExits(const kxSegID_t& start) {
  kxSegID_t s = start;
  ovnSegEndPoints_t attr;
  int32_t rc = kxDbGetSegmentAttributes(&m_Session, &s, &attr);
  if (rc != KX_DB_OK) return static_cast<uint32_t>(rc);
  // With direction code 1 the walk has to run the other way along the segment. The attributes are
  // read again below, because reversing changes the end point that the distance check uses.
  if (attr.m_nDirectionCode == 1) {
    s.Reverse();
  } else if (attr.m_nDirectionCode == 2 || attr.m_nDirectionCode == 3) {
    return KX_SEARCH_NOT_READY;
  }
  rc = kxDbGetSegmentAttributes(&m_Session, &s, &attr);
  if (rc != KX_DB_OK) return static_cast<uint32_t>(rc);
  if (!IsFreeway(attr)) {
    m_nExitCursor = OVN_EXIT_NO_CURSOR;
    return KX_SEARCH_WRONG_MODE;
  }
  const uint32_t chosen = ChooseServiceCategories();
  if (chosen != 0) return chosen;
  int32_t element = -1;
  if (!OnRoute(attr, &element)) return 2;

  m_nExitCount = 0;
  bool ok = RecordExitAt(s);
  kxSegID_t current = s;
  ovnSegEndPoints_t reference = attr;
  // Segments already taken are not taken again, so a ring of freeways cannot keep the walk going
  // forever.
  std::vector<kxSegID_t> visited{s};
  const uint16_t top = static_cast<uint16_t>(kxGetMaxLevelCount(&m_Session) - 1);
  while (ok && m_nExitCount < OVN_EXIT_MAX) {
    kxCSegIDList list;
    kxISegIDList* handle = &list;
    if (kxDbGetSuccessorSegments(&m_Session, &current, 0, 0, top, 1, &handle) != KX_DB_OK) {
      ok = false;
      break;
    }
    const kxSegID_t* taken = nullptr;
    ovnSegEndPoints_t takenAttr;
    for (uint16_t i = 0; i < list.GetCount() && taken == nullptr; ++i) {
      const kxSegID_t* next = list.GetAt(i);
      ovnSegEndPoints_t a;
      if (kxDbGetSegmentAttributes(&m_Session, next, &a) != KX_DB_OK) {
        ok = false;
        break;
      }
      if (!IsFreeway(a)) continue;
      // A copy, so that a candidate refused further down does not move the position on the route.
      int32_t e = element;
      if (!OnRoute(a, &e)) continue;
      const bool seen = std::any_of(visited.begin(), visited.end(),
                                    [&](const kxSegID_t& v) { return v.IsSameSegment(*next); });
      if (seen) continue;
      element = e;
      taken = next;
      takenAttr = a;
    }
    if (!ok || taken == nullptr) break;
    const kxSegID_t next = *taken;
    // Exits are looked for after more than 200 m between end points, measured from the last place
    // checked. On a straight road with 80 m segments, the ends at 80 and 160 m are passed over,
    // and the one at 240 m is checked and becomes the new reference.
    if (SegmentDistance(&m_Session, reference, takenAttr) > 200.0f) {
      reference = takenAttr;
      ok = RecordExitAt(next);
    }
    current = next;
    visited.push_back(next);
  }
  m_nExitCursor = OVN_EXIT_NO_CURSOR;
  return m_nExitCount == 0 || !ok ? 2u : 0u;
}

// Copies the fields one by one and leaves out the POI lists, which stay in m_Exits and are read
// through GetPOI after a selection.
uint32_t ovnCExitFinder::GetExit(int32_t direction, ovnExit_t* out) {
  const int32_t i = ovnExitCursorMove(&m_nExitCursor, m_nExitCount, direction);
  if (i < 0) return kEnd;
  std::memcpy(out->m_szName, m_Exits[i].m_szName, sizeof out->m_szName);
  out->m_dLon = m_Exits[i].m_dLon;
  out->m_dLat = m_Exits[i].m_dLat;
  out->m_nIndex = m_Exits[i].m_nIndex;
  return 0;
}

// Both selections are dropped before the index is checked, so after a bad index nothing is
// selected. The order of use is SelectExit, SelectCategory, then GetPOI.
uint32_t ovnCExitFinder::SelectExit(uint16_t index) {
  m_nSelectedExit = m_nSelectedCategory = OVN_EXIT_NO_CURSOR;
  if (m_nExitCount == 0 || index >= m_nExitCount) return kEnd;
  m_nSelectedExit = index;
  m_nCategoryCursor = OVN_EXIT_NO_CURSOR;
  return 0;
}

uint32_t ovnCExitFinder::GetCategory(int32_t direction, ovnExitCategory_t* out) {
  const int32_t i = ovnExitCursorMove(&m_nCategoryCursor, m_nCategoryCount, direction);
  if (i < 0) return kEnd;
  *out = m_Categories[i];
  return 0;
}

// Needs a selected exit. The category is matched by id alone, and its index in m_Categories also
// picks the POI list of the exit. The result is 0 even if no POI was found nearby, so check
// GetPOICount.
uint32_t ovnCExitFinder::SelectCategory(const ovnExitCategory_t& category) {
  if (m_nSelectedExit == OVN_EXIT_NO_CURSOR) return kEnd;
  m_nSelectedCategory = m_nPOICursor = OVN_EXIT_NO_CURSOR;
  for (uint16_t i = 0; i < m_nCategoryCount; ++i) {
    if (m_Categories[i].m_nId == category.m_nId) {
      m_nSelectedCategory = i;
      LoadPOIs();
      return 0;
    }
  }
  return kEnd;
}

// Fills the list for the selected exit and category by a search around the exit's position. Both
// selections must be valid. A list that already holds POIs is kept, so choosing the category again
// causes no second search.
void ovnCExitFinder::LoadPOIs() {
  ovnExit_t& exit = m_Exits[m_nSelectedExit];
  ovnCOwnedList<ovnExitPOI_t>& list = exit.m_POIs[m_nSelectedCategory];
  if (list.GetCount() > 0 || !m_pSearch) return;
  if (m_pSearch->BeginNear(exit.m_dLon, exit.m_dLat, m_Categories[m_nSelectedCategory].m_nId, -1,
                           20, 2.0f, 0, nullptr) != 0)
    return;
  kxCDbGroupSearch* search = nullptr;
  int32_t id = -1, database = 0;
  while (m_pSearch->Next(1, &search, &id, &database) == 0 && search != nullptr) {
    kxSearchResult_t r;
    // A result that cannot be read is skipped and the search goes on.
    if (search->GetResultById(id, &r) != 0) continue;
    auto* poi = new ovnExitPOI_t;
    // Closes the text before CopyName turns it into a std::string, which would otherwise read on
    // past a full field.
    r.m_szName[KX_SEG_TEXT_SIZE - 1] = 0;
    CopyName(poi->m_szName, r.m_szName);
    poi->m_dLon = r.m_dLon;
    poi->m_dLat = r.m_dLat;
    poi->m_nCode1 = r.m_nCode1;
    poi->m_nCode2 = r.m_nCode2;
    poi->m_nId = r.m_nId;
    poi->m_nSearchNumber = search->GetSearchNumber();
    list.Add(poi);
  }
}

uint16_t ovnCExitFinder::GetPOICount() const {
  if (m_nSelectedExit == OVN_EXIT_NO_CURSOR || m_nSelectedCategory == OVN_EXIT_NO_CURSOR) return 0;
  return static_cast<uint16_t>(m_Exits[m_nSelectedExit].m_POIs[m_nSelectedCategory].GetCount());
}

uint32_t ovnCExitFinder::GetPOI(int32_t direction, ovnExitPOI_t* out) {
  // GetPOICount is 0 while an exit or category is missing, which makes the move return -1. The
  // selections are therefore valid when they are used as indexes below.
  const int32_t i = ovnExitCursorMove(&m_nPOICursor, GetPOICount(), direction);
  if (i < 0) return kEnd;
  *out = *m_Exits[m_nSelectedExit].m_POIs[m_nSelectedCategory].Item(i);
  return 0;
}
