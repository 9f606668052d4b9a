// In-memory map database; see ovntest/fakemapdb.h.
#include "ovntest/fakemapdb.h"

#include "coords/intgeom.h"
#include "fakeplacenames.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <strings.h>

namespace ovntest {

// Serves a whole map database out of plain vectors and maps that a test fills in. FakeMapDb owns
// the data and the service objects, and its handle makes an interface object that leads callers to
// the road network and the search factory. The services keep a pointer back to FakeMapDb and read
// its data when called, so a test can change the data or set a failure switch between two calls.
// Road queries start from Find and turn the stored shape round for a reversed identifier. Place
// searches first collect indices with a Begin call, and GetResult then walks them with a cursor.
uint32_t MeasureShape(const std::vector<kxPosition_t>& shape) {
  uint32_t sum = 0;
  for (size_t i = 1; i < shape.size(); ++i)
    sum += static_cast<uint32_t>(ovnPositionDistance(shape[i - 1], shape[i]));
  return sum;
}

namespace {

// Relies on the indices AddSegment gives out: a shape of three points runs from 0 to 2 as stored,
// so an identifier running from 2 to 0 is the reversed one.
bool IsReversed(const kxSegID_t& id) { return id.StartIndex() > id.EndIndex(); }

// The target must hold KX_SEG_TEXT_SIZE bytes. Longer text is cut to leave room for the
// terminator, which is written in either case.
void CopyText(char* out, const std::string& text) {
  const size_t n = std::min<size_t>(text.size(), KX_SEG_TEXT_SIZE - 1);
  std::memcpy(out, text.data(), n);
  out[n] = 0;
}

// True when the segment a-b meets the rectangle (lon min, lon max, lat min, lat max).
bool EdgeMeetsRect(const kxPosition_t& a, const kxPosition_t& b, const double r[4]) {
  // Shapes count in 1e-5 degree while the rectangle is in degrees, so the end points are scaled
  // first.
  double x0 = a.x * 1e-5, y0 = a.y * 1e-5, x1 = b.x * 1e-5, y1 = b.y * 1e-5;
  // t0 to t1 is the share of the edge still inside the sides tested so far. An edge from longitude
  // 0 to 4 against the range 1 to 3 gives 1/4 from the west side and 3/4 from the east side, so
  // 0.25 to 0.75 remains.
  double t0 = 0, t1 = 1;
  const double dx = x1 - x0, dy = y1 - y0;
  const double p[4] = {-dx, dx, -dy, dy};
  const double q[4] = {x0 - r[0], r[1] - x0, y0 - r[2], r[3] - y0};
  for (int i = 0; i < 4; ++i) {
    // The edge runs parallel to this side, so dividing by p would fail. It is either wholly
    // outside, with q negative, or not limited by this side. An edge of zero length passes here
    // four times and is tested as a point.
    if (p[i] == 0) {
      if (q[i] < 0) return false;
    } else {
      const double t = q[i] / p[i];
      // A negative p means that the edge enters across this side and raises the lower bound; a
      // positive one means that it leaves and lowers the upper bound.
      if (p[i] < 0) {
        t0 = std::max(t0, t);
      } else {
        t1 = std::min(t1, t);
      }
      // Equal bounds still count as a meeting, so an edge that merely touches the rectangle is
      // found.
      if (t0 > t1) return false;
    }
  }
  return true;
}

class FakeHandle;

// Holds borrowed pointers: the services belong to FakeMapDb and must outlive this object.
class FakeInterface : public kxCDbInterface {
 public:
  FakeInterface(kxCDbHandle* handle, kxIRoadNetwork* net, kxIPlaceSearchFactory* factory)
      : kxCDbInterface(handle), m_net(net), m_factory(factory) {}
  kxIRoadNetwork* GetRoadNetwork() override { return m_net; }
  kxIPlaceSearchFactory* GetPlaceSearchFactory() override { return m_factory; }

 private:
  kxIRoadNetwork* m_net;
  kxIPlaceSearchFactory* m_factory;
};

// Replaces just the making of the interface object, so that callers get to the fake services by
// way of an ordinary handle.
class FakeHandle : public kxCDbHandle {
 public:
  FakeHandle(kxIRoadNetwork* net, kxIPlaceSearchFactory* factory)
      : m_net(net), m_factory(factory) {}

 protected:
  kxCDbInterface* MakeInterface() override { return new FakeInterface(this, m_net, m_factory); }

 private:
  kxIRoadNetwork* m_net;
  kxIPlaceSearchFactory* m_factory;
};

}  // namespace

// Queries about a segment answer KX_DB_FAILED when Find does not know the identifier, and most
// also when the segment's own failure switch is set.
class FakeMapDb::Network : public kxIRoadNetwork {
 public:
  explicit Network(FakeMapDb* db) : m_db(db) {}

  int32_t GetAttributes(const kxSegID_t& id, ovnSegmentAttr_t* attr) override {
    FakeSegment* s = m_db->Find(id);
    if (s == nullptr || s->failAttributes) return KX_DB_FAILED;
    const SegmentDesc& sp = s->desc;
    // Clears the record so that fields not assigned below read as 0 and not as what the caller's
    // memory held.
    std::memset(static_cast<void*>(attr), 0, sizeof(*attr));
    attr->m_Flags[OVN_SEG_CONTROLLED_ACCESS] = sp.controlledAccess;
    attr->m_Flags[OVN_SEG_RAMP] = sp.ramp;
    attr->m_Flags[OVN_SEG_FREEWAY] = sp.freeway;
    attr->m_Flags[OVN_SEG_ROUNDABOUT] = sp.roundabout;
    attr->m_Flags[OVN_SEG_MANEUVER] = sp.maneuver;
    attr->m_Flags[OVN_SEG_TOLL] = sp.toll;
    attr->m_Flags[OVN_SEG_FERRY] = sp.ferry;
    attr->m_nSpeedCategory = static_cast<int16_t>(sp.speedCategory);
    // -1 stands for no heading, in line with the KX_SEG_FLAG_NO_HEADINGS flag that AddSegment
    // sets.
    attr->m_nStartHeading = attr->m_nEndHeading = -1;
    // Derived from the category for distinct values: category 0 gives 10 and the default 3 gives
    // 40.
    attr->m_nCategorySpeed = static_cast<int16_t>(10 * (sp.speedCategory + 1));
    const bool rev = IsReversed(id);
    // The end points follow the direction of the identifier asked for, as the start and end
    // indices below do. They are in shape units, not in the doubled units of the identifier's own
    // points.
    attr->m_StartPoint = rev ? s->shape.back() : s->shape.front();
    attr->m_EndPoint = rev ? s->shape.front() : s->shape.back();
    attr->m_nFeature = static_cast<int32_t>(s->id.m_nFeature);
    attr->m_nPart = s->id.m_nPart;
    attr->m_nStartIndex = id.StartIndex();
    attr->m_nEndIndex = id.EndIndex();
    attr->m_nMapLevel = static_cast<int16_t>(sp.level);
    attr->m_nNetworkLevel = static_cast<int16_t>(sp.routingLevel);
    attr->m_nDirectionCode = static_cast<int32_t>(id.DirectionCode());
    attr->m_bNonRoadClass = sp.notDetailed;
    return KX_DB_OK;
  }

  int32_t GetNameData(const kxSegID_t&, int32_t nameId, uint8_t* buffer, uint32_t capacity,
                      uint32_t* length) override {
    auto it = m_db->m_NameData.find(nameId);
    if (it == m_db->m_NameData.end()) return KX_DB_FAILED;
    *length = static_cast<uint32_t>(it->second.size());
    // The copy stops at the capacity, while the length reports the full size: a record of 100
    // bytes and a capacity of 64 give 64 bytes and a length of 100.
    std::memcpy(buffer, it->second.data(), std::min<size_t>(capacity, it->second.size()));
    return KX_DB_OK;
  }

  int32_t GetTrafficEvents(const kxSegID_t& id, kxSegTrafficEvents_t* events) override {
    FakeSegment* s = m_db->Find(id);
    if (s == nullptr) return KX_DB_FAILED;
    events->m_nCount = 0;
    for (const auto& [eventId, code] : s->trafficEvents) {
      // Events past the record's limit are dropped and the call still succeeds.
      if (events->m_nCount == KX_SEG_MAX_TRAFFIC_EVENTS) break;
      events->m_nIds[events->m_nCount] = eventId;
      // The count moves on after the code is stored, so that identifier and code share one index.
      events->m_nCodes[events->m_nCount++] = code;
    }
    return KX_DB_OK;
  }

  int32_t GetLength(const kxSegID_t& id, uint32_t* metres) override {
    FakeSegment* s = m_db->Find(id);
    if (s == nullptr || s->failLength) return KX_DB_FAILED;
    *metres = s->desc.length != 0 ? s->desc.length : MeasureShape(s->shape);
    return KX_DB_OK;
  }

  int32_t GetShape(const kxSegID_t& id, kxSegShape_t* shape) override {
    FakeSegment* s = m_db->Find(id);
    if (s == nullptr || s->failShape) return KX_DB_FAILED;
    // A longer shape is cut without an error. For a reversed identifier the copy starts at the
    // stored end, so the points lost are those at the stored start.
    const size_t n = std::min<size_t>(s->shape.size(), KX_SEG_MAX_POINTS);
    for (size_t i = 0; i < n; ++i)
      shape->m_Points[i] = IsReversed(id) ? s->shape[s->shape.size() - 1 - i] : s->shape[i];
    shape->m_nCount = static_cast<uint16_t>(n);
    return KX_DB_OK;
  }

  int32_t GetNames(const kxSegID_t& id, kxSegNames_t* names) override {
    FakeSegment* s = m_db->Find(id);
    if (s == nullptr) return KX_DB_FAILED;
    // A failing query can still deliver some names first, which lets a test see what a caller does
    // with a partly filled list.
    const size_t n =
        s->failNames ? std::min(s->namesBeforeFailure, s->desc.names.size()) : s->desc.names.size();
    for (size_t i = 0; i < n; ++i) {
      // Name identifiers are spaced 16 apart per feature: the names of feature 3 get 48, 49 and so
      // on. GetSegmentNameId uses the same rule for the first name.
      if (names->Add(static_cast<int32_t>(s->id.m_nFeature * 16 + i), s->desc.names[i].c_str()) ==
          0)
        return KX_DB_FAILED;  // an eleventh name
    }
    return s->failNames ? KX_DB_FAILED : KX_DB_OK;
  }

  int32_t GetAddress(const kxSegID_t& id, kxSegAddress_t* address) override {
    FakeSegment* s = m_db->Find(id);
    if (s == nullptr || s->failAddress) return KX_DB_FAILED;
    address->m_nFlag = 0;
    // The two sides lie one after the other in a flat list, so side 1, slot 3 goes to text 9.
    for (int side = 0; side < 2; ++side)
      for (int slot = 0; slot < 6; ++slot)
        CopyText(address->m_Texts[side * 6 + slot], s->desc.address[side][slot]);
    return KX_DB_OK;
  }

  const kxCCollation* ClassCollation(uint16_t) override { return m_db->m_pClassCollation; }

  int32_t GetAccessFlags(const kxSegID_t& id, uint8_t* bytes) override {
    FakeSegment* s = m_db->Find(id);
    if (s == nullptr || s->failAccess) return KX_DB_FAILED;
    std::memcpy(bytes, s->desc.access.data(), KX_SEG_ACCESS_SIZE);
    return KX_DB_OK;
  }

  // Finds neighbours by comparing end points exactly, over all segments. Travel direction and
  // levels play no part, so one-way segments are returned both ways.
  int32_t GetSuccessors(const kxSegID_t& id, int32_t directionFlag, int32_t, uint16_t, int32_t,
                        kxISegIDList* out) override {
    FakeSegment* s = m_db->Find(id);
    if (s == nullptr || m_db->m_bFailSuccessors) return KX_DB_FAILED;
    const bool rev = IsReversed(id);
    const kxPosition_t end = rev ? s->shape.front() : s->shape.back();
    const kxPosition_t start = rev ? s->shape.back() : s->shape.front();
    // Flag 0 asks at the end where travel leaves the segment; other values ask at the end where it
    // starts.
    const kxPosition_t node = directionFlag == 0 ? end : start;
    for (auto& o : m_db->m_segments) {
      // Without this a segment whose two ends coincide would be its own successor.
      if (o.get() == s) continue;
      // Results are turned to lead away from the node: a segment that starts there is added as
      // stored, one that ends there is added reversed. A loop with both ends on the node matches
      // here first and is added once.
      if (o->shape.front() == node) {
        out->Add(o->id);
      } else if (o->shape.back() == node) {
        kxSegID_t r = o->id;
        r.Reverse();
        out->Add(r);
      }
    }
    return KX_DB_OK;
  }

  int32_t SearchSegments(const double rect[4], int32_t, kxISegIDList* out, uint16_t) override {
    // Recorded before the script is looked at, so searches with a scripted answer or failure are
    // logged too.
    m_db->m_Searches.push_back({rect[0], rect[1], rect[2], rect[3]});
    if (!m_db->m_SearchScript.empty()) {
      // Taken as a copy, because pop_front destroys the entry in the queue.
      auto next = m_db->m_SearchScript.front();
      m_db->m_SearchScript.pop_front();
      if (!next) return KX_DB_FAILED;
      for (const kxSegID_t& id : *next) out->Add(id);
      return KX_DB_OK;
    }
    for (auto& s : m_db->m_segments) {
      for (size_t i = 1; i < s->shape.size(); ++i) {
        if (EdgeMeetsRect(s->shape[i - 1], s->shape[i], rect)) {
          out->Add(s->id);
          // One edge inside the rectangle is enough; going on would add the segment again for
          // further edges.
          break;
        }
      }
    }
    return KX_DB_OK;
  }

  void MapToDegrees(const kxPosition_t& p, double* lon, double* lat) override {
    *lon = p.x * 1e-5;
    *lat = p.y * 1e-5;
  }
  // Rounds to the nearest unit. The product of a decimal degree value can fall just below a whole
  // number, and cutting it off would then be one unit out.
  void DegreesToMap(double lon, double lat, kxPosition_t* p) override {
    *p = kxPosition_t(static_cast<int32_t>(std::lround(lon * 1e5)),
                      static_cast<int32_t>(std::lround(lat * 1e5)));
  }

  int32_t TranslateToDetailed(const kxSegID_t& id, kxISegIDList* out) override {
    FakeSegment* s = m_db->Find(id);
    if (s == nullptr || s->failTranslate) return KX_DB_FAILED;
    // A segment with no translation adds nothing and still succeeds; failTranslate is the way to
    // get an error.
    for (const kxSegID_t& d : s->detailed) out->Add(d);
    return KX_DB_OK;
  }

  int32_t GetFeatureText(const kxSegID_t& id, char* text, int32_t size, int32_t* code) override {
    FakeSegment* s = m_db->Find(id);
    if (s == nullptr || s->desc.names.empty()) return KX_DB_FAILED;
    std::strncpy(text, s->desc.names[0].c_str(), static_cast<size_t>(size - 1));
    *code = 0x55;
    return KX_DB_OK;
  }

  uint16_t GetMaxLevelCount() override { return m_db->m_nMaxLevelCount; }

 private:
  FakeMapDb* m_db;
};

namespace {

// Results are kept as indices into m_Pois, which also serve as result identifiers. A cursor of -1
// stands before the first result.
class FakeGroupSearch : public kxCDbGroupSearch {
 public:
  FakeGroupSearch(FakeMapDb* db, int32_t number) : m_db(db), m_number(number) {}
  bool IsReady() const override { return m_db->m_bGroupSearchReady; }
  int32_t GetEntryCount(int32_t category) override {
    if (!IsReady()) return 0;
    // A negative category asks for the number of categories, others for the number of
    // subcategories within that one.
    if (category < 0) return static_cast<int32_t>(m_db->m_Categories.size());
    if (static_cast<size_t>(category) >= m_db->m_Categories.size()) return 0;
    return static_cast<int32_t>(m_db->m_Categories[category].subcategories.size());
  }
  int32_t GetEntryCode(int32_t category, int32_t sub, uint16_t* code) override {
    if (!IsReady() || category < 0 || static_cast<size_t>(category) >= m_db->m_Categories.size())
      return static_cast<int32_t>(KX_SEARCH_NOT_READY);
    const FakeCategory& c = m_db->m_Categories[category];
    *code = c.code;
    // A subcategory's own code wins unless it is 0. With category code 5, a subcategory code of 7
    // gives 7 and one of 0 gives 5; a subcategory out of range also gives 5.
    if (sub >= 0 && static_cast<size_t>(sub) < c.subcategories.size() &&
        c.subcategories[sub].second != 0)
      *code = c.subcategories[sub].second;
    return 0;
  }
  int32_t GetEntryName(int32_t category, int32_t sub, char* name) override {
    // Emptied first, so the failing returns below leave an empty text.
    name[0] = 0;
    if (!IsReady() || category < 0 || static_cast<size_t>(category) >= m_db->m_Categories.size())
      return static_cast<int32_t>(KX_SEARCH_NOT_READY);
    const FakeCategory& c = m_db->m_Categories[category];
    if (c.nameFails) return static_cast<int32_t>(KX_SEARCH_NOT_READY);
    // The subcategory index must exist: at() throws for one past the end.
    CopyText(name, sub < 0 ? c.name : c.subcategories.at(sub).first);
    return 0;
  }
  // Matches come in the order of m_Pois, not by distance, and the subcategory, options and text
  // are not applied.
  int32_t BeginNear(double lon, double lat, int32_t category, int32_t, int32_t maximum,
                    float radius, uint32_t, const char*) override {
    ++m_db->m_nPoiSearches;
    m_results.clear();
    m_cursor = -1;
    for (size_t i = 0; i < m_db->m_Pois.size(); ++i) {
      const FakePoi& p = m_db->m_Pois[i];
      if (p.category != category) continue;
      // The radius counts in kilometres here.
      const double dx = (p.lon - lon) * 111.12 * std::cos(lat * M_PI / 180.0);
      // A degree of latitude is taken as 111.12 km. Longitude above is also scaled by the cosine
      // of the latitude: at 60 degrees north, 0.01 degree counts as about 0.556 km.
      const double dy = (p.lat - lat) * 111.12;
      if (std::sqrt(dx * dx + dy * dy) > radius) continue;
      // Tested after category and radius, so the maximum limits matches and not points looked at.
      // A negative maximum means no limit, and 0 yields nothing.
      if (maximum >= 0 && static_cast<int32_t>(m_results.size()) >= maximum) break;
      m_results.push_back(static_cast<int32_t>(i));
    }
    return 0;
  }
  int32_t BeginNearWithProgress(double lon, double lat, int32_t category, int32_t sub,
                                int32_t maximum, float radius, uint32_t options, const char* text,
                                Progress progress, void* context) override {
    const int32_t rc = BeginNear(lon, lat, category, sub, maximum, radius, options, text);
    // Without a callback the plain search has already left the complete result list.
    if (rc != 0 || progress == nullptr) return rc;
    // One report per result found; the search stops when told to.
    std::vector<int32_t> all;
    // Empties m_results so that it can grow again one by one, and a callback sees just the results
    // reported so far.
    all.swap(m_results);
    for (size_t i = 0; i < all.size(); ++i) {
      m_results.push_back(all[i]);
      m_cursor = -1;
      // The result is in the list before it is reported, so a stop keeps it. Of four results, the
      // second report says 2 and 0.5, and a 0 returned there leaves two.
      if (progress(static_cast<int32_t>(m_results.size()),
                   static_cast<double>(i + 1) / static_cast<double>(all.size()), context) == 0)
        break;
    }
    // The callback may have read results and moved the cursor; reading starts afresh after the
    // search.
    m_cursor = -1;
    return 0;
  }
  int32_t BeginByName(int32_t category, int32_t sub, const char* text, uint32_t) override {
    if (!IsReady()) return static_cast<int32_t>(KX_SEARCH_NOT_READY);
    ++m_db->m_nPoiSearches;
    m_results.clear();
    m_cursor = -1;
    // Null and empty text both give length 0, which turns the name test off.
    const size_t n = text != nullptr ? std::strlen(text) : 0;
    for (size_t i = 0; i < m_db->m_Pois.size(); ++i) {
      const FakePoi& p = m_db->m_Pois[i];
      if (p.category != category || (sub >= 0 && p.subcategory != sub)) continue;
      // The text must match the beginning of the name, ignoring case: "bath" finds "Bath Road" but
      // not "New Bath".
      if (n != 0 && strncasecmp(p.name.c_str(), text, n) != 0) continue;
      m_results.push_back(static_cast<int32_t>(i));
    }
    return 0;
  }
  int32_t GetEntryPOICount(int32_t category, int32_t sub) override {
    int32_t n = 0;
    // Counts straight from the points, so a search in progress keeps its results and cursor.
    for (const FakePoi& p : m_db->m_Pois)
      if (p.category == category && (sub < 0 || p.subcategory == sub)) ++n;
    return n;
  }
  int32_t BeginAlongRoute(const kxAlongRouteParams_t& params) override {
    // The parameters are stored before they are checked, so a test can also look at a refused
    // call.
    m_db->m_AlongRoute = params;
    m_db->m_AlongRouteFilters.clear();
    if (params.filterCount <= 0) return static_cast<int32_t>(KX_SEARCH_NOT_READY);
    // The filters are read as records of 56 bytes with a terminated name at byte 8: the name of
    // the third is at 2 x 56 + 8 = 120.
    const uint8_t* f = static_cast<const uint8_t*>(params.filters);
    for (int32_t i = 0; i < params.filterCount; ++i)
      m_db->m_AlongRouteFilters.push_back(reinterpret_cast<const char*>(f + 56 * i + 8));
    m_results.clear();
    m_cursor = -1;
    // The points are taken whatever the filters or route say, then cut to the maximum if that is
    // not negative.
    for (size_t i = 0; i < m_db->m_Pois.size(); ++i) m_results.push_back(static_cast<int32_t>(i));
    if (params.maximum >= 0 && static_cast<int32_t>(m_results.size()) > params.maximum)
      m_results.resize(static_cast<size_t>(params.maximum));
    return 0;
  }
  int32_t GetCountByName(int32_t category, int32_t sub, const char* text) override {
    int32_t n = 0;
    const size_t len = text != nullptr ? std::strlen(text) : 0;
    for (const FakePoi& p : m_db->m_Pois)
      if (p.category == category && (sub < 0 || p.subcategory == sub) &&
          (len == 0 || strncasecmp(p.name.c_str(), text, len) == 0))
        ++n;
    return n;
  }
  int32_t GetCount() override { return static_cast<int32_t>(m_results.size()); }
  int32_t GetResult(int32_t cursor, kxSearchResult_t* r) override {
    const int32_t n = static_cast<int32_t>(m_results.size());
    int32_t c = m_cursor;
    // Cursor codes: 0 stays, 1 goes forward, 2 back, 3 to the first and 4 to the last result.
    // After a Begin call, code 1 moves from -1 to 0, while code 0 answers KX_SEARCH_END.
    switch (cursor) {
      case 0: break;
      case 1: ++c; break;
      case 2: --c; break;
      case 3: c = 0; break;
      case 4: c = n - 1; break;
      default: return static_cast<int32_t>(KX_SEARCH_END);
    }
    // The new place is checked before it is stored, so stepping past the last result leaves the
    // cursor on it. An empty list ends here for codes 3 and 4 as well.
    if (c < 0 || c >= n) return static_cast<int32_t>(KX_SEARCH_END);
    m_cursor = c;
    return GetResultById(m_results[c], r);
  }
  int32_t GetResultById(int32_t id, kxSearchResult_t* r) override {
    // Checked against all points and not the current results, so an identifier stays usable after
    // another search.
    if (id < 0 || static_cast<size_t>(id) >= m_db->m_Pois.size())
      return static_cast<int32_t>(KX_SEARCH_NOT_READY);
    const FakePoi& p = m_db->m_Pois[id];
    *r = kxSearchResult_t();
    CopyText(r->m_szName, p.name);
    r->m_nId = id;
    r->m_nCategory = p.category;
    r->m_nSubcategory = p.subcategory;
    r->m_dLon = p.lon;
    r->m_dLat = p.lat;
    r->m_nCode1 = p.code1;
    r->m_nCode2 = p.code2;
    r->m_nFlag = p.flag;
    return 0;
  }
  int32_t GetSearchNumber() const override { return m_number; }

 private:
  FakeMapDb* m_db;
  int32_t m_number;
  std::vector<int32_t> m_results;
  int32_t m_cursor = -1;
};

class FakeCollation : public kxICollation {
 public:
  int32_t Compare(const char* a, const char* b) const override {
    const int r = strcasecmp(a, b);
    // strcasecmp promises no more than the sign, so the result is brought to -1, 0 or 1.
    return r < 0 ? -1 : (r > 0 ? 1 : 0);
  }
  int32_t CompareN(const char* a, const char* b, int32_t n) const override {
    const int r = strncasecmp(a, b, static_cast<size_t>(n));
    return r < 0 ? -1 : (r > 0 ? 1 : 0);
  }
};

class FakeNameSearch : public kxCDbNameSearch {
 public:
  explicit FakeNameSearch(FakeMapDb* db) : m_db(db) {}
  bool IsReady() const override { return true; }
  int32_t GetStreetRecords(const int32_t key[2], std::vector<int32_t>* records) override {
    // Looked up with find, since operator[] would add an empty entry and make an unknown key
    // succeed.
    auto it = m_db->m_StreetKeys.find({key[0], key[1]});
    if (it == m_db->m_StreetKeys.end()) return static_cast<int32_t>(KX_SEARCH_NOT_READY);
    *records = it->second;
    return 0;
  }
  int32_t GetRecordsAt(int32_t position, std::vector<int32_t>* records) override {
    auto it = m_db->m_RecordsAt.find(position);
    if (it == m_db->m_RecordsAt.end()) return static_cast<int32_t>(KX_SEARCH_NOT_READY);
    *records = it->second;
    return 0;
  }
  int32_t GetFeatureRefs(int32_t record, std::vector<kxFeatureRef_t>* refs) override {
    const FakeNameRecord* r = Record(record);
    if (r == nullptr) return static_cast<int32_t>(KX_SEARCH_NOT_READY);
    // Checked before the clear, so that a refused record leaves the caller's list as it was.
    if (r->features.size() > KX_MAX_FEATURE_REFS) return static_cast<int32_t>(KX_SEARCH_TOO_MANY);
    refs->clear();
    for (uint32_t f : r->features) refs->push_back(kxFeatureRef_t{0, f, 0});
    return 0;
  }
  int32_t GetRecordName(int32_t record, char* name, int32_t* nameId) override {
    const FakeNameRecord* r = Record(record);
    if (r == nullptr) return static_cast<int32_t>(KX_SEARCH_NOT_READY);
    CopyText(name, r->name);
    *nameId = r->nameId;
    return 0;
  }
  void SplitName(const char* name, char parts[KX_NAME_PARTS][KX_SEG_TEXT_SIZE]) override {
    std::vector<std::string> words;
    std::string w;
    for (const char* p = name;; ++p) {
      // A blank and the terminator both end a word, and empty words are dropped, so runs of blanks
      // do no harm.
      if (*p == ' ' || *p == 0) {
        if (!w.empty()) words.push_back(w);
        w.clear();
        if (*p == 0) break;
      } else {
        w += *p;
      }
    }
    std::string prefix, type;
    auto isIn = [](const std::vector<std::string>& list, const std::string& word) {
      for (const std::string& x : list)
        if (strcasecmp(x.c_str(), word.c_str()) == 0) return true;
      return false;
    };
    // At least one word must remain as the base name, so a name made of a prefix word alone stays
    // whole.
    if (words.size() > 1 && isIn(m_db->m_PrefixWords.words, words.front())) {
      prefix = words.front();
      words.erase(words.begin());
    }
    // Tested after the prefix is gone. With "N" and "Street" listed, "N High Street" splits into
    // "N", "Street" and base "High", but "N Street" keeps "Street" as its base.
    if (words.size() > 1 && isIn(m_db->m_TypeWords, words.back())) {
      type = words.back();
      words.pop_back();
    }
    std::string base;
    for (const std::string& x : words) base += (base.empty() ? "" : " ") + x;
    CopyText(parts[0], prefix);
    CopyText(parts[1], "");
    CopyText(parts[2], type);
    CopyText(parts[3], base);
  }
  const kxICollation* GetCollation() const override { return &m_collation; }
  const kxWordTable_t* GetPrefixWords() const override { return &m_db->m_PrefixWords; }
  int32_t GetFeatureSegments(const kxFeatureRef_t& ref, uint16_t, kxISegIDList* out) override {
    // References count from 1, as feature numbers do, so 0 names nothing and reference 1 is
    // segment index 0.
    if (ref.objectRef == 0 || ref.objectRef > m_db->SegmentCount())
      return static_cast<int32_t>(KX_SEARCH_NOT_READY);
    out->Add(m_db->At(ref.objectRef - 1).id);
    return 0;
  }
  int32_t GetSegmentNameId(const kxSegID_t& seg) override {
    FakeSegment* s = m_db->Find(seg);
    if (s == nullptr) return -1;
    // -1 means that the test set no identifier; a named segment then gets 16 times its feature
    // number, and one without names answers -1.
    if (s->desc.nameId != -1) return s->desc.nameId;
    return s->desc.names.empty() ? -1 : static_cast<int32_t>(s->id.m_nFeature * 16);
  }

 private:
  const FakeNameRecord* Record(int32_t record) const {
    if (record < 0 || static_cast<size_t>(record) >= m_db->m_NameRecords.size()) return nullptr;
    return &m_db->m_NameRecords[record];
  }
  FakeMapDb* m_db;
  FakeCollation m_collation;
};

// Presents a single group search as a search over several databases, with that one at index 0.
class FakeMultiGroupSearch : public kxCDbMultiGroupSearch {
 public:
  explicit FakeMultiGroupSearch(FakeMapDb* db) : m_search(db, 7) {}
  int32_t GetEntryCount(int32_t category) override { return m_search.GetEntryCount(category); }
  int32_t GetEntryName(int32_t category, int32_t sub, char* name) override {
    return m_search.GetEntryName(category, sub, name);
  }
  int32_t BeginNear(double lon, double lat, int32_t category, int32_t sub, int32_t maximum,
                    float radius, uint32_t options, const char* filter) override {
    return m_search.BeginNear(lon, lat, category, sub, maximum, radius, options, filter);
  }
  int32_t GetCount() override { return m_search.GetCount(); }
  int32_t GetEntryCode(int32_t category, int32_t sub, uint16_t* code) override {
    return m_search.GetEntryCode(category, sub, code);
  }
  int32_t GetEntryPOICount(int32_t category, int32_t sub) override {
    return m_search.GetEntryPOICount(category, sub);
  }
  kxCDbGroupSearch* GetDatabaseSearch(int32_t index) override {
    return index == 0 ? &m_search : nullptr;
  }
  int32_t Next(int32_t cursor, kxCDbGroupSearch** search, int32_t* id,
               int32_t* databaseIndex) override {
    kxSearchResult_t r;
    const int32_t rc = m_search.GetResult(cursor, &r);
    // The outputs are written on success alone; at the end of the results the caller's variables
    // keep their values.
    if (rc != 0) return rc;
    *search = &m_search;
    *id = r.m_nId;
    *databaseIndex = 0;
    return 0;
  }

 private:
  FakeGroupSearch m_search;
};

}  // namespace

// Counts the searches it makes, so a test can tell whether a caller reuses one or asks again.
class FakeMapDb::Factory : public kxIPlaceSearchFactory {
 public:
  explicit Factory(FakeMapDb* db) : m_db(db), m_names(NewFakePlaceNames(db)) {}
  kxIPlaceNameFactory* GetPlaceNameFactory() override {
    return m_db->m_bNoPlaceNames ? nullptr : m_names.get();
  }
  kxCDbGroupSearch* NewGroupSearch(kxCDbDatabase*) override {
    // Counted before the failure switch is looked at, so an attempt that yields null counts too.
    ++m_db->m_nGroupSearchesMade;
    return m_db->m_bFailGroupSearch ? nullptr : new FakeGroupSearch(m_db, 1);
  }
  kxCDbGroupSearch* NewSetGroupSearch(kxCDbMapSet*) override {
    ++m_db->m_nGroupSearchesMade;
    return m_db->m_bFailGroupSearch ? nullptr : new FakeGroupSearch(m_db, 1);
  }
  kxCDbNameSearch* NewNameSearch(kxCDbDatabase*) override {
    ++m_db->m_nNameSearchesMade;
    return new FakeNameSearch(m_db);
  }
  kxCDbMultiGroupSearch* NewMultiGroupSearch(kxCDbMapSet*) override {
    ++m_db->m_nMultiSearchesMade;
    return new FakeMultiGroupSearch(m_db);
  }

 private:
  FakeMapDb* m_db;
  std::unique_ptr<kxIPlaceNameFactory> m_names;
};

// Members are set up in the order of their declaration: the handle needs the network and the
// factory, and the session needs the handle.
FakeMapDb::FakeMapDb()
    : m_network(std::make_unique<Network>(this)),
      m_factory(std::make_unique<Factory>(this)),
      m_pHandle(new FakeHandle(m_network.get(), m_factory.get())),
      m_session(m_pHandle) {}

// The body runs before the members are destroyed, so the services still exist while the handle
// goes.
FakeMapDb::~FakeMapDb() { delete m_pHandle; }

kxSegID_t FakeMapDb::AddSegment(const std::vector<kxPosition_t>& shape, const SegmentDesc& desc) {
  auto s = std::make_unique<FakeSegment>();
  s->shape = shape;
  s->desc = desc;
  kxSegID_t& id = s->id;
  // Numbers start at 1, leaving 0 for no segment. Find turns a number back into an index by
  // subtracting 1, so segments must not be removed or reordered.
  id.m_nFeature = static_cast<uint32_t>(m_segments.size() + 1);
  id.m_nPart = 0;
  // Level and speed category have three bits each and larger values wrap: level 9 would be stored
  // as 1.
  id.m_nClassWord = static_cast<uint16_t>(1 | ((desc.level & 7u) << KX_SEG_MAPLEVEL_SHIFT) |
                                          ((desc.speedCategory & 7u) << KX_SEG_ROADCLASS_SHIFT));
  id.m_nStartWord = 0;
  id.m_nEndWord = static_cast<uint16_t>((shape.size() - 1) & KX_SEG_INDEX_MASK);
  // The identifier's points are in twice the shape's units: a shape starting at (100, 200) gives a
  // start point of (200, 400). Compare shapes with shapes, not with these.
  id.m_StartPoint = kxPosition_t(shape.front().x * 2, shape.front().y * 2);
  id.m_EndPoint = kxPosition_t(shape.back().x * 2, shape.back().y * 2);
  // The routing level takes the low three bits and the travel direction two bits further up.
  id.m_nFlags = KX_SEG_FLAG_VALID | KX_SEG_FLAG_NO_HEADINGS | (desc.routingLevel & 7u) |
                ((static_cast<uint32_t>(desc.travelDirection) & 3u) << KX_SEG_FLAG_DIR_SHIFT);
  const kxSegID_t out = id;
  // Segments are held by pointer, so what Find and At returned earlier stays valid as the vector
  // grows.
  m_segments.push_back(std::move(s));
  return out;
}

FakeSegment* FakeMapDb::Find(const kxSegID_t& id) {
  // Only validity and the feature number are looked at, which is why either direction finds the
  // segment.
  if (!id.IsValid() || id.m_nFeature == 0 || id.m_nFeature > m_segments.size()) return nullptr;
  return m_segments[id.m_nFeature - 1].get();
}

}  // namespace ovntest
