// Flat road network queries over a session; see kxdb/roadnetwork.h.
#include "kxdb/roadnetwork.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "kx/core/mapcoords.h"
#include "kxdb/engineroads.h"
#include "kxdb/placenames.h"

uint32_t kxEngineTraceMask = 0;

// Unfilled slots keep id -1 and an empty text. kxDbGetSegmentNameData relies on this when it tests
// slot 0 for -1.
kxSegNames_t::kxSegNames_t() {
  for (int32_t i = 0; i < KX_SEG_MAX_NAMES; ++i) {
    m_nIds[i] = -1;
    m_Names[i][0] = 0;
  }
}

// Appends at m_nCount and returns 1. A full list returns 0 and stays unchanged; equal ids or names
// are not merged.
int32_t kxSegNames_t::Add(int32_t id, const char* name) {
  if (m_nCount >= KX_SEG_MAX_NAMES) return 0;
  m_nIds[m_nCount] = id;
  // The scan stops at KX_SEG_TEXT_SIZE - 1 bytes, which leaves room for the terminator, so a
  // longer name is cut. A null name is stored as empty text but still takes a slot.
  const size_t n = name != nullptr ? strnlen(name, KX_SEG_TEXT_SIZE - 1) : 0;
  std::memcpy(m_Names[m_nCount], name != nullptr ? name : "", n);
  m_Names[m_nCount][n] = 0;
  ++m_nCount;
  return 1;
}

namespace {

// A null session and a session without Self() both end as a null network, so the queries below
// test one pointer for either case.
kxIRoadNetwork* Network(const kxCDbSession* db) {
  if (db == nullptr || db->Self() == nullptr) return nullptr;
  return kxGetRoadNetwork(db->Self());
}

// Folds every service code other than KX_DB_OK into KX_DB_FAILED; the caller learns that a query
// failed, not why.
int32_t Result(int32_t serviceResult) {
  return serviceResult == KX_DB_OK ? KX_DB_OK : static_cast<int32_t>(KX_DB_FAILED);
}

constexpr int32_t kFailed = static_cast<int32_t>(KX_DB_FAILED);

}  // namespace

int32_t kxDbGetSegmentAttributes(const kxCDbSession* db, const kxSegID_t* seg,
                                 ovnSegmentAttr_t* attr) {
  kxIRoadNetwork* net = Network(db);
  if (net == nullptr || seg == nullptr || attr == nullptr || !seg->IsValid()) return kFailed;
  return Result(net->GetAttributes(*seg, attr));
}

int32_t kxDbGetSegmentTrafficEvents(const kxCDbSession* db, const kxSegID_t* seg,
                                    kxSegTrafficEvents_t* events) {
  kxIRoadNetwork* net = Network(db);
  if (net == nullptr || seg == nullptr || events == nullptr) return kFailed;
  // Zeroed before the call so that a count left from an earlier query cannot be taken for this
  // segment's.
  events->m_nCount = 0;
  if (net->GetTrafficEvents(*seg, events) != KX_DB_OK) return kFailed;
  // No events is a success with count 0. A count above the array's capacity is refused, because a
  // caller looping up to m_nCount would read past the end.
  return events->m_nCount <= KX_SEG_MAX_TRAFFIC_EVENTS ? KX_DB_OK : kFailed;
}

int32_t kxDbGetSegmentLength(const kxCDbSession* db, const kxSegID_t* seg, uint32_t* metres) {
  kxIRoadNetwork* net = Network(db);
  if (net == nullptr || seg == nullptr || metres == nullptr) return kFailed;
  return Result(net->GetLength(*seg, metres));
}

int32_t kxDbGetSegmentShape(const kxCDbSession* db, const kxSegID_t* seg, kxSegShape_t* shape) {
  kxIRoadNetwork* net = Network(db);
  if (net == nullptr || seg == nullptr || shape == nullptr) return kFailed;
  // Cleared first so that an old shape in a reused buffer cannot pass the point count test below.
  shape->m_nCount = 0;
  if (net->GetShape(*seg, shape) != KX_DB_OK) return kFailed;
  // A shape of fewer than two points, or more than the buffer holds, is refused.
  return shape->m_nCount >= 2 && shape->m_nCount <= KX_SEG_MAX_POINTS ? KX_DB_OK : kFailed;
}

// The collation is set only after the names were read, and is looked up by the segment's map
// number, so names from different maps may need different comparers.
int32_t kxDbGetSegmentNames(const kxCDbSession* db, const kxSegID_t* seg, kxSegNames_t* names) {
  kxIRoadNetwork* net = Network(db);
  if (net == nullptr || seg == nullptr || names == nullptr) return kFailed;
  if (net->GetNames(*seg, names) != KX_DB_OK) return kFailed;
  // Callers compare the names they read under the class's own collation.
  names->m_Comparer.SetCollation(net->ClassCollation(seg->MapNumber()));
  return KX_DB_OK;
}

// The comparer is optional: with null, only the address is filled. Otherwise it receives the
// collation of the segment's map once the address was read.
int32_t kxDbGetSegmentAddress(const kxCDbSession* db, const kxSegID_t* seg, kxSegAddress_t* address,
                              kxCNameComparer* comparer) {
  kxIRoadNetwork* net = Network(db);
  if (net == nullptr || seg == nullptr || address == nullptr) return kFailed;
  if (net->GetAddress(*seg, address) != KX_DB_OK) return kFailed;
  if (comparer != nullptr) comparer->SetCollation(net->ClassCollation(seg->MapNumber()));
  return KX_DB_OK;
}

// Opens the feature's table on first request and hands out the cached one afterwards. The feature
// keeps ownership through m_pTable, so the caller must not delete the result.
kxIFeatureTable* kxGetLazyTable(kxCDbFeature* feature) {
  if (feature == nullptr) return nullptr;
  if (!feature->m_bOpened) {
    // Set before the attempt, so a failed open or a missing network counts as opened too, and
    // later calls do not try again.
    feature->m_bOpened = true;
    if (feature->m_pNetwork != nullptr)
      feature->m_pTable = feature->m_pNetwork->OpenFeatureTable(feature->m_nClass);
  }
  return feature->m_pTable.get();
}

// Delivers the data of the segment's first name only. The buffer must hold KX_SEG_NAME_DATA_SIZE
// bytes, and length stays 0 on any failure after the argument check.
int32_t kxDbGetSegmentNameData(const kxCDbSession* db, const kxSegID_t* seg, uint8_t* buffer,
                               uint32_t* length) {
  kxIRoadNetwork* net = Network(db);
  if (net == nullptr || seg == nullptr || buffer == nullptr || length == nullptr) return kFailed;
  *length = 0;
  // The attribute values are not used; reading them serves as a condition, so a segment without
  // readable attributes yields no name data.
  ovnSegmentAttr_t attr;
  kxSegNames_t names;
  if (net->GetAttributes(*seg, &attr) != KX_DB_OK || net->GetNames(*seg, &names) != KX_DB_OK)
    return kFailed;
  if (names.m_nCount == 0 || names.m_nIds[0] == -1) return kFailed;
  uint32_t whole = 0;
  // The size reported in whole may exceed the buffer, so length is capped at
  // KX_SEG_NAME_DATA_SIZE. A length of exactly that value can therefore mean either a full fit or
  // cut data.
  if (net->GetNameData(*seg, names.m_nIds[0], buffer, KX_SEG_NAME_DATA_SIZE, &whole) != KX_DB_OK)
    return kFailed;
  *length = whole < KX_SEG_NAME_DATA_SIZE ? whole : KX_SEG_NAME_DATA_SIZE;
  return KX_DB_OK;
}

int32_t kxDbGetSegmentAccessFlags(const kxCDbSession* db, const kxSegID_t* seg, uint8_t* bytes) {
  kxIRoadNetwork* net = Network(db);
  if (net == nullptr || seg == nullptr || bytes == nullptr) return kFailed;
  // The caller's buffer must have KX_SEG_ACCESS_SIZE bytes. Bytes the service leaves alone read as
  // 0.
  std::memset(bytes, 0, KX_SEG_ACCESS_SIZE);
  return Result(net->GetAccessFlags(*seg, bytes));
}

// The list is not cleared here, unlike in kxDbSearchSegments; a caller that wants only this
// segment's successors should pass an empty one.
int32_t kxDbGetSuccessorSegments(const kxCDbSession* db, const kxSegID_t* seg,
                                 int32_t directionFlag, int32_t searchValue, uint16_t level,
                                 int32_t mode, kxISegIDList** list) {
  kxIRoadNetwork* net = Network(db);
  if (net == nullptr || seg == nullptr || list == nullptr || *list == nullptr || !seg->IsValid())
    return kFailed;
  return Result(net->GetSuccessors(*seg, directionFlag, searchValue, level, mode, *list));
}

// The list is emptied only after the arguments pass, so a refused call leaves its earlier contents
// in place while a search that fails later does not.
int32_t kxDbSearchSegments(const kxCDbSession* db, const double rect[4], int32_t mode,
                           kxISegIDList** list, uint16_t level) {
  kxIRoadNetwork* net = Network(db);
  if (net == nullptr || rect == nullptr || list == nullptr || *list == nullptr) return kFailed;
  (*list)->Clear();
  return Result(net->SearchSegments(rect, mode, *list, level));
}

// The conversion itself reports nothing: KX_DB_OK means the arguments were present, not that the
// point lies on a map.
int32_t kxDbMapToDegrees(const kxCDbSession* db, const kxPosition_t* point, double* lon,
                         double* lat) {
  kxIRoadNetwork* net = Network(db);
  if (net == nullptr || point == nullptr || lon == nullptr || lat == nullptr) return kFailed;
  net->MapToDegrees(*point, lon, lat);
  return KX_DB_OK;
}

int32_t kxDbDegreesToMap(const kxCDbSession* db, double lon, double lat, kxPosition_t* point) {
  kxIRoadNetwork* net = Network(db);
  if (net == nullptr || point == nullptr) return kFailed;
  net->DegreesToMap(lon, lat, point);
  return KX_DB_OK;
}

int32_t kxDbTranslateSegmentToDetailed(const kxCDbSession* db, const kxSegID_t* seg,
                                       kxISegIDList** list) {
  kxIRoadNetwork* net = Network(db);
  if (net == nullptr || seg == nullptr || list == nullptr || *list == nullptr) return kFailed;
  (*list)->Clear();
  return Result(net->TranslateToDetailed(*seg, *list));
}

int32_t kxDbSegmentFeatureText(const kxCDbSession* db, const kxSegID_t* seg, char* text,
                               int32_t size, int32_t* code) {
  kxIRoadNetwork* net = Network(db);
  // A size of at least 1 is needed because both text[0] and text[size - 1] are written.
  if (net == nullptr || seg == nullptr || text == nullptr || code == nullptr || size <= 0)
    return kFailed;
  text[0] = 0;
  const int32_t r = net->GetFeatureText(*seg, text, size, code);
  // Terminates the buffer whatever the service wrote, so text is a valid string even after a
  // failure.
  text[size - 1] = 0;
  return Result(r);
}

// Without a network the answer is 1, not 0, so a loop over the levels below the count still visits
// level 0.
uint16_t kxGetMaxLevelCount(const kxCDbSession* db) {
  kxIRoadNetwork* net = Network(db);
  return net != nullptr ? net->GetMaxLevelCount() : 1;
}

#include "kxdb/engineplaces.h"
#include "kxdb/levellinks.h"
#include "kxdb/placesearch.h"

// The handle leads to the engine interface, that to the search factory, and the factory makes the
// search; without a factory the result is null. The other search makers follow the same path.
kxCDbGroupSearch* kxNewGroupSearch(kxCDbHandle* handle, kxCDbDatabase* database) {
  kxCDbInterface* itf = kxCDbHandle::GetEngineInterface(handle);
  kxIPlaceSearchFactory* f = kxGetPlaceSearchFactory(itf);
  return f != nullptr ? f->NewGroupSearch(database) : nullptr;
}

kxCDbGroupSearch* kxNewSetGroupSearch(kxCDbHandle* handle, kxCDbMapSet* set) {
  kxCDbInterface* itf = kxCDbHandle::GetEngineInterface(handle);
  kxIPlaceSearchFactory* f = kxGetPlaceSearchFactory(itf);
  return f != nullptr ? f->NewSetGroupSearch(set) : nullptr;
}

kxCDbMultiGroupSearch* kxNewMultiGroupSearch(kxCDbHandle* handle, kxCDbMapSet* set) {
  kxCDbInterface* itf = kxCDbHandle::GetEngineInterface(handle);
  kxIPlaceSearchFactory* f = kxGetPlaceSearchFactory(itf);
  return f != nullptr ? f->NewMultiGroupSearch(set) : nullptr;
}

// Projects the point onto each stretch of the shape and keeps the closest foot. Returns 1 or 0
// rather than a KX_DB code, and leaves nearest untouched on 0.
int32_t kxDbGetNearestPoint(const kxCDbSession* db, const kxSegID_t* seg, const kxPosition_t* point,
                            kxPosition_t* nearest) {
  if (point == nullptr || nearest == nullptr) return 0;
  kxSegShape_t* shape = new kxSegShape_t;
  if (kxDbGetSegmentShape(db, seg, shape) != KX_DB_OK) {
    delete shape;
    return 0;
  }
  // Squared distances are never negative, so -1 marks that no stretch has been measured yet.
  double best = -1;
  // Each pass handles the stretch from point i - 1 to point i. kxDbGetSegmentShape refuses fewer
  // than two points, so at least one pass runs.
  for (uint16_t i = 1; i < shape->m_nCount; ++i) {
    const double ax = shape->m_Points[i - 1].x, ay = shape->m_Points[i - 1].y;
    const double dx = shape->m_Points[i].x - ax, dy = shape->m_Points[i].y - ay;
    const double len2 = dx * dx + dy * dy;
    // Position of the foot along the stretch, 0 at its start and 1 at its end. From (0,0) to
    // (10,0) with the point (4,3), t is 40 / 100 = 0.4. Two equal points give t = 0 instead of a
    // division by zero.
    double t = len2 > 0 ? ((point->x - ax) * dx + (point->y - ay) * dy) / len2 : 0;
    // Keeps the foot on the stretch: for the point (14,3) in that example t is 1.4, cut to 1, so
    // the foot is the end (10,0).
    t = t < 0 ? 0 : (t > 1 ? 1 : t);
    const double px = ax + t * dx, py = ay + t * dy;
    const double d = (px - point->x) * (px - point->x) + (py - point->y) * (py - point->y);
    // On a tie the earlier stretch stays. Squared distances suffice because they are only
    // compared.
    if (best < 0 || d < best) {
      // The integer cast below drops the fraction, so half a unit is added away from zero first:
      // 2.6 becomes 3 and -2.6 becomes -3.
      best = d;
      *nearest = kxPosition_t(static_cast<int32_t>(px < 0 ? px - 0.5 : px + 0.5),
                              static_cast<int32_t>(py < 0 ? py - 0.5 : py + 0.5));
    }
  }
  delete shape;
  return 1;
}

kxCDbNameSearch* kxNewNameSearch(kxCDbHandle* handle, kxCDbDatabase* database) {
  kxCDbInterface* itf = kxCDbHandle::GetEngineInterface(handle);
  kxIPlaceSearchFactory* f = kxGetPlaceSearchFactory(itf);
  return f != nullptr ? f->NewNameSearch(database) : nullptr;
}

// An entry of -1 means the word is its own main word, and an index outside the table comes back
// unchanged. With mainIndex {-1, 0}, index 0 gives 0, 1 gives 0 and 5 gives 5. Only one step is
// followed.
int32_t kxWordTableMainIndex(const kxWordTable_t& table, int32_t i) {
  if (i < 0 || static_cast<size_t>(i) >= table.mainIndex.size()) return i;
  return table.mainIndex[i] == -1 ? i : table.mainIndex[i];
}

kxIPlaceNameFactory* kxPlaceNames(kxCDbHandle* handle) {
  kxCDbInterface* itf = handle != nullptr ? kxCDbHandle::GetEngineInterface(handle) : nullptr;
  kxIPlaceSearchFactory* f = kxGetPlaceSearchFactory(itf);
  return f != nullptr ? f->GetPlaceNameFactory() : nullptr;
}

namespace {

// Great-circle metres between two degree positions on the engine's sphere.
double Metres(double lon1, double lat1, double lon2, double lat2) {
  const double p1 = lat1 * kxDegToRad, p2 = lat2 * kxDegToRad;
  const double dp = p2 - p1, dl = (lon2 - lon1) * kxDegToRad;
  // Haversine form, which keeps its precision for the short distances measured here.
  const double a = std::sin(dp / 2) * std::sin(dp / 2) +
                   std::cos(p1) * std::cos(p2) * std::sin(dl / 2) * std::sin(dl / 2);
  // Rounding can push a slightly above 1, where asin would give NaN, hence the cap.
  return 2 * kxEarthRadiusKm() * 1000.0 * std::asin(std::sqrt(std::fmin(1.0, a)));
}

}  // namespace

// Collects the segments meeting a degree box around the position, then measures each in metres.
// The outputs are written only when a segment lies within the radius; otherwise the call fails.
int32_t kxDbFindNearestSegment(const kxCDbSession* db, double lon, double lat, double radiusMetres,
                               kxSegID_t* seg, kxPosition_t* nearest, double* metres) {
  kxIRoadNetwork* net = Network(db);
  // Written as a negated comparison so that a NaN radius is refused along with zero and negative
  // ones.
  if (net == nullptr || seg == nullptr || !(radiusMetres > 0) || std::isnan(lon) || std::isnan(lat))
    return kFailed;
  const double dLat = kxMetresToDegreesLat(radiusMetres);
  // A degree of longitude shrinks towards the poles, so the width depends on the latitude.
  const double dLon = kxMetresToDegreesLon(radiusMetres, lat);
  const double rect[4] = {lon - dLon, lon + dLon, lat - dLat, lat + dLat};
  kxISegIDList* list = nullptr;
  if (!kxCreateSegIDList(&list)) return kFailed;
  // A list that refused hits still holds the first ones; they are measured.
  net->SearchSegmentsMeeting(rect, list);
  kxPosition_t here;
  // The foot on each segment is found in map units, so the position is needed in them as well as
  // in degrees.
  kxDbDegreesToMap(db, lon, lat, &here);
  double best = -1;
  for (uint16_t i = 0; i < kxSegIDListGetCount(&list); ++i) {
    const kxSegID_t* s = kxSegIDListGetAt(&list, i);
    kxPosition_t p;
    double plon = 0, plat = 0;
    // The two calls report success in opposite ways: kxDbGetNearestPoint with nonzero,
    // kxDbMapToDegrees with 0.
    if (!kxDbGetNearestPoint(db, s, &here, &p) || kxDbMapToDegrees(db, &p, &plon, &plat) != 0)
      continue;
    const double d = Metres(lon, lat, plon, plat);
    // The box reaches past the circle at its corners, so hits beyond the radius are dropped here;
    // one exactly on it counts. Of equally near segments the first is kept.
    if (d > radiusMetres || (best >= 0 && d >= best)) continue;
    best = d;
    *seg = *s;
    if (nearest) *nearest = p;
  }
  kxSegIDListDelete(&list);
  if (best < 0) return kFailed;
  if (metres) *metres = best;
  return KX_DB_OK;
}

int32_t kxDbSearchSegmentsInRect(const kxCDbSession* db, const int32_t rect[4], int32_t mode,
                                 kxISegIDList** list, uint16_t level) {
  kxIRoadNetwork* net = Network(db);
  if (net == nullptr || rect == nullptr || list == nullptr || *list == nullptr) return kFailed;
  (*list)->Clear();
  return Result(net->SearchSegmentsInRect(rect, mode, *list, level));
}

int32_t kxDbGetSegmentProperties(const kxCDbSession* db, const kxSegID_t* seg,
                                 kxSegProperties_t* properties) {
  kxIRoadNetwork* net = Network(db);
  if (net == nullptr || seg == nullptr || properties == nullptr || !seg->IsValid()) return kFailed;
  // Fields the service does not set read as 0. The cast keeps compilers from warning about
  // clearing a class type bytewise.
  std::memset(static_cast<void*>(properties), 0, sizeof *properties);
  return Result(net->GetProperties(*seg, properties));
}

int32_t kxDbGetDistance(const kxCDbSession* db, const kxPosition_t* first,
                        const kxPosition_t* second, int16_t* bearing) {
  kxIRoadNetwork* net = Network(db);
  // -1 sets a refused call apart from a distance of 0.
  if (net == nullptr || first == nullptr || second == nullptr) return -1;
  return net->GetDistance(*first, *second, bearing);
}

// The order of the values changes: degrees are west, east, south, north, units are x, y, x, y.
// From {10, 11, 50, 51} the first corner is longitude 10, latitude 50 and the second 11, 51.
int32_t kxDbDegreeRectToMap(const kxCDbSession* db, const double degrees[4], int32_t units[4]) {
  kxIRoadNetwork* net = Network(db);
  if (net == nullptr || degrees == nullptr || units == nullptr) return kFailed;
  kxPosition_t lo, hi;
  net->DegreesToMap(degrees[0], degrees[2], &lo);
  net->DegreesToMap(degrees[1], degrees[3], &hi);
  units[0] = lo.x;
  units[1] = lo.y;
  units[2] = hi.x;
  units[3] = hi.y;
  return KX_DB_OK;
}

namespace {

// A road segment expressed at a network level: the maps' level links when
// they have an entry for it, else the road network's own rule.
int32_t AtLevel(kxIRoadNetwork* net, const kxSegID_t& seg, uint16_t level, kxISegIDList* out) {
  const kxCLevelLinkTable* links = kxLevelLinks();
  std::vector<kxSegID_t> linked;
  // Links are consulted only for a level other than the segment's own.
  if (links != nullptr && seg.NetworkLevel() != level && links->Links(seg, level, &linked)) {
    ovnSegmentAttr_t attr;
    // Once a link entry exists the network's rule is no longer tried: unreadable attributes or a
    // non-road class end with 0.
    if (net->GetAttributes(seg, &attr) != KX_DB_OK || attr.m_bNonRoadClass) return 0;
    int32_t added = 0;
    // Refused ids are skipped, and one accepted id is enough for success.
    for (const kxSegID_t& s : linked) added += out->Add(s) ? 1 : 0;
    return added > 0 ? 1 : 0;
  }
  return net->SegmentsAtLevel(seg, level, out);
}

}  // namespace

// Returns a truth value, not a KX_DB code: 0 means nothing was delivered. The list is not cleared
// here.
int32_t kxDbGetSegmentsAtLevel(const kxCDbSession* db, const kxSegID_t* seg, uint16_t level,
                               kxISegIDList** list) {
  kxIRoadNetwork* net = Network(db);
  if (net == nullptr || seg == nullptr || list == nullptr || *list == nullptr || !seg->IsValid())
    return 0;
  return AtLevel(net, *seg, level, *list);
}

int32_t kxDbCompareSegIDAcrossLevels(const kxCDbSession* db, const kxSegID_t* first,
                                     const kxSegID_t* second) {
  kxIRoadNetwork* net = Network(db);
  if (net == nullptr || first == nullptr || second == nullptr || !first->IsValid() ||
      !second->IsValid())
    return 0;
  const kxPosition_t a0 = first->StartPoint(), a1 = first->EndPoint();
  const kxPosition_t b0 = second->StartPoint(), b1 = second->EndPoint();
  // Both segments must share their end points, in either direction. This cheap test comes before
  // any list is made.
  if (!((a0 == b0 && a1 == b1) || (a0 == b1 && a1 == b0))) return 0;
  kxISegIDList* at = nullptr;
  if (!kxCreateSegIDList(&at)) return 0;
  int32_t result = 0;
  // Only a single counterpart at the second segment's level is compared; none or several give 0.
  if (AtLevel(net, *first, second->NetworkLevel(), at) && at->GetCount() == 1)
    result = kxDbCompareSegID(db, second, at->GetAt(0));
  kxSegIDListDelete(&at);
  return result;
}

namespace {
// The network and level links a link query reads, and its arguments checked.
bool LinkQuery(const kxCDbSession* db, const kxSegID_t* seg, kxISegIDList** list,
               kxIRoadNetwork** net, const kxCLevelLinkTable** links) {
  *net = Network(db);
  *links = kxLevelLinks();
  // The order matters: seg is tested for null before IsValid is called on it. Both outputs are set
  // even when the answer is false.
  return *net != nullptr && *links != nullptr && seg != nullptr && list != nullptr &&
         *list != nullptr && seg->IsValid();
}
}  // namespace

int32_t kxDbGetLinkedRoadSegments(const kxCDbSession* db, const kxSegID_t* seg, uint16_t level,
                                  kxISegIDList** list) {
  kxIRoadNetwork* net = nullptr;
  const kxCLevelLinkTable* links = nullptr;
  if (!LinkQuery(db, seg, list, &net, &links)) return 0;
  ovnSegmentAttr_t attr;
  // The mirror of AtLevel's test: only segments of a non-road class are accepted here.
  if (net->GetAttributes(*seg, &attr) != KX_DB_OK || !attr.m_bNonRoadClass) return 0;
  std::vector<kxSegID_t> linked;
  if (!links->Links(*seg, level, &linked) || linked.empty()) return 0;
  // The first refused id fails the call, though ids added before it stay in the list.
  for (const kxSegID_t& s : linked)
    if (!(*list)->Add(s)) return 0;
  return 1;
}

int32_t kxDbGetSegmentChain(const kxCDbSession* db, const kxSegID_t* seg, kxISegIDList** list) {
  kxIRoadNetwork* net = nullptr;
  const kxCLevelLinkTable* links = nullptr;
  if (!LinkQuery(db, seg, list, &net, &links)) return 0;
  ovnSegmentAttr_t attr;
  if (net->GetAttributes(*seg, &attr) != KX_DB_OK || attr.m_bNonRoadClass ||
      seg->MapLevel() >= net->GetMaxLevelCount())
    return 0;
  // Exactly one level-0 counterpart, whose chain the link data give.
  kxISegIDList* base = nullptr;
  if (!kxCreateSegIDList(&base)) return 0;
  std::vector<kxSegID_t> chain;
  // The counterpart is gathered in a list of its own, so the caller's list stays untouched until a
  // chain is found.
  const bool one = AtLevel(net, *seg, 0, base) && base->GetCount() == 1;
  const bool found = one && links->Chain(*base->GetAt(0), &chain);
  // Freed before the result is tested, so both outcomes release it; the chain is held in its own
  // vector.
  kxSegIDListDelete(&base);
  if (!found) return 0;
  (*list)->Clear();
  for (const kxSegID_t& s : chain)
    if (!(*list)->Add(s)) return 0;
  // A chain without segments counts as failure, with the list already emptied.
  return (*list)->GetCount() > 0 ? 1 : 0;
}

namespace {
std::atomic<kxITrafficLocationData*> g_trafficLocations{nullptr};
}  // namespace

// Returns the source installed before, so the caller can put it back or dispose of it; null
// switches the traffic locations off.
kxITrafficLocationData* kxInstallTrafficLocationData(kxITrafficLocationData* data) {
  return g_trafficLocations.exchange(data);
}

int32_t kxTrafficLocations(kxITrafficLocationData* data, const kxSegID_t& seg,
                           kxTrafficLocArray* list) {
  if (data == nullptr || list == nullptr || !seg.IsValid()) return 0;
  // Cleared before the entries are read, so a failure there leaves an empty list, not old
  // locations.
  kxTrafficLocArray::Clear(list);
  std::vector<kxTrafficLocationEntry_t> entries;
  if (!data->GetEntries(seg, &entries)) return 0;
  // A segment may run against the index order, so its two ends are sorted before comparing; the
  // entries are treated alike.
  const uint16_t lo = std::min(seg.StartIndex(), seg.EndIndex());
  const uint16_t hi = std::max(seg.StartIndex(), seg.EndIndex());
  for (const kxTrafficLocationEntry_t& e : entries) {
    const uint16_t from = std::min(e.startIndex, e.endIndex),
                   to = std::max(e.startIndex, e.endIndex);
    // Ranges that share a single index still overlap. For a segment from 7 to 4, an entry 7 to 9
    // is kept, while 8 to 9 and 3 to 1 are skipped.
    if (from > hi || to < lo) continue;
    kxTrafficLoc_t loc{};
    loc.m_nCode = e.code;
    loc.m_nValue = e.value;
    if (!kxTrafficLocArray::Add(list, loc)) return 0;
  }
  // Success even when no entry overlapped, so callers must look at the list to see whether there
  // are locations.
  return 1;
}

int32_t kxHasTrafficLocations() { return g_trafficLocations.load() != nullptr ? 1 : 0; }

int32_t kxDbGetSegmentTrafficLocations(const kxCDbSession* db, const kxSegID_t* seg,
                                       kxTrafficLocArray** list) {
  // Loaded once, so the null test and the query use the same source even if another is installed
  // in between.
  kxITrafficLocationData* data = g_trafficLocations.load();
  if (data == nullptr || db == nullptr || db->Self() == nullptr || seg == nullptr ||
      list == nullptr || *list == nullptr)
    return 0;
  return kxTrafficLocations(data, *seg, *list);
}
