// The map engine's road network as the navigation engine queries it: the
// service interface that an engine interface object hands out, and the flat
// query functions over a session that the map interface layer calls.
//
// Units at this boundary: map units are the engine's integer coordinates
// with Y north-positive (as everywhere in the map engine); degree
// rectangles are longitude min, longitude max, latitude min, latitude max,
// north positive. Callers that work in the negated-latitude convention
// convert once, before they reach these functions.
//
// Every query answers KX_DB_OK or KX_DB_FAILED (also when the session has
// no interface object or the interface no road network).
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "kx/names/namecomparer.h"
#include "ovnmapdbrecords.h"
#include "ovnsegidlist.h"

#define KX_SEG_MAX_NAMES 10

// Names of a segment, the primary name first.
struct kxSegNames_t {
  int32_t m_nIds[KX_SEG_MAX_NAMES];
  char m_Names[KX_SEG_MAX_NAMES][KX_SEG_TEXT_SIZE];
  uint16_t m_nCount = 0;
  // Bound to the collation of the segment's class when the names were read.
  kxCNameComparer m_Comparer;

  kxSegNames_t();
  // 1 stored; 0 when ten names are held already.
  int32_t Add(int32_t id, const char* name);
};

// Access bytes of a segment: 0 travel possible, 1 pedestrian restricted,
// 2 and 3 controlled access without restricted traffic, 6 trucks
// restricted; the rest 0.
#define KX_SEG_ACCESS_SIZE 9

// Traffic events that lie on a segment: event identifier and event code.
#define KX_SEG_MAX_TRAFFIC_EVENTS 32
struct kxSegTrafficEvents_t {
  uint32_t m_nIds[KX_SEG_MAX_TRAFFIC_EVENTS];
  uint32_t m_nCodes[KX_SEG_MAX_TRAFFIC_EVENTS];
  uint16_t m_nCount = 0;
};

// The extended record of a name: at most this many bytes.
#define KX_SEG_NAME_DATA_SIZE 180

// A feature class's secondary table (address records of its features).
class kxIFeatureTable {
 public:
  virtual ~kxIFeatureTable() = default;
  // The table's record position of a feature, -1 when it has none.
  virtual int32_t Position(uint32_t featureRecord) = 0;
  // The flag and the six texts of each side; KX_DB_OK or KX_DB_FAILED.
  virtual int32_t ReadAddress(int32_t position, kxSegAddress_t* address) = 0;
};

class kxIRoadNetwork;

// A feature of the map database bound to (class, feature record number);
// its secondary table is opened on first use and kept (kxGetLazyTable).
class kxCDbFeature {
 public:
  kxCDbFeature(kxIRoadNetwork* network, uint16_t classIndex, uint32_t record)
      : m_pNetwork(network), m_nClass(classIndex), m_nRecord(record) {}
  kxCDbFeature(const kxCDbFeature&) = delete;
  kxCDbFeature& operator=(const kxCDbFeature&) = delete;
  uint16_t ClassIndex() const { return m_nClass; }
  uint32_t Record() const { return m_nRecord; }

 private:
  friend kxIFeatureTable* kxGetLazyTable(kxCDbFeature* feature);
  kxIRoadNetwork* m_pNetwork;
  uint16_t m_nClass;
  uint32_t m_nRecord;
  bool m_bOpened = false;  // tried once; a table that cannot be opened stays null
  std::unique_ptr<kxIFeatureTable> m_pTable;
};

// The feature's secondary table, opened on first use; null when the maps
// have none for its class (or no feature is given).
kxIFeatureTable* kxGetLazyTable(kxCDbFeature* feature);

class kxIRoadNetwork {
 public:
  virtual ~kxIRoadNetwork() = default;

  virtual int32_t GetAttributes(const kxSegID_t& seg, ovnSegmentAttr_t* attr) = 0;
  virtual int32_t GetLength(const kxSegID_t& seg, uint32_t* metres) = 0;
  // Points in the segment's direction, count in m_nCount.
  virtual int32_t GetShape(const kxSegID_t& seg, kxSegShape_t* shape) = 0;
  virtual int32_t GetNames(const kxSegID_t& seg, kxSegNames_t* names) = 0;
  virtual int32_t GetAddress(const kxSegID_t& seg, kxSegAddress_t* address) = 0;
  virtual int32_t GetAccessFlags(const kxSegID_t& seg, uint8_t* bytes) = 0;
  // directionFlag 0: successors at the segment's end; else at its start.
  virtual int32_t GetSuccessors(const kxSegID_t& seg, int32_t directionFlag, int32_t searchValue,
                                uint16_t level, int32_t mode, kxISegIDList* out) = 0;
  // Empties `out` and fills it with the segments inside the rectangle.
  virtual int32_t SearchSegments(const double rect[4], int32_t mode, kxISegIDList* out,
                                 uint16_t level) = 0;
  // The segments whose shape meets the rectangle (degrees, as above), also
  // where none of their shape points lies inside it; by default the
  // segments with a shape point inside (SearchSegments, both directions).
  virtual int32_t SearchSegmentsMeeting(const double rect[4], kxISegIDList* out) {
    return SearchSegments(rect, 3, out, 0xFFFF);
  }
  // Rectangle in map units (X min, Y min, X max, Y max); level 0xFFFF: the
  // top level. By default through the degree search.
  virtual int32_t SearchSegmentsInRect(const int32_t rect[4], int32_t mode, kxISegIDList* out,
                                       uint16_t level) {
    double lo[2], hi[2];
    MapToDegrees(kxPosition_t(rect[0], rect[1]), &lo[0], &lo[1]);
    MapToDegrees(kxPosition_t(rect[2], rect[3]), &hi[0], &hi[1]);
    const double degrees[4] = {lo[0], hi[0], lo[1], hi[1]};
    return SearchSegments(degrees, mode, out, level);
  }
  // The collation that names of a class compare under; null (the
  // engine's default) when the class names none.
  virtual const kxCCollation* ClassCollation(uint16_t) { return nullptr; }
  // Class properties of the segment (kxSegProperties_t); none by default.
  virtual int32_t GetProperties(const kxSegID_t&, kxSegProperties_t*) { return KX_DB_FAILED; }
  // Metres between two map positions by the engine's measure and the
  // bearing in degrees; -1 without a distance table.
  virtual int32_t GetDistance(const kxPosition_t&, const kxPosition_t&, int16_t* bearing) {
    if (bearing) *bearing = 0;
    return -1;
  }
  // The level-link service between network levels: the segment expressed
  // at `level` into `out` (1), else 0. None by default.
  virtual int32_t SegmentsAtLevel(const kxSegID_t&, uint16_t, kxISegIDList*) { return 0; }
  // Degrees (longitude, latitude) of a map point and back.
  virtual void MapToDegrees(const kxPosition_t& point, double* lon, double* lat) = 0;
  virtual void DegreesToMap(double lon, double lat, kxPosition_t* point) = 0;
  // The segment's detailed-map counterparts of a base-map segment.
  virtual int32_t TranslateToDetailed(const kxSegID_t& seg, kxISegIDList* out) = 0;
  virtual int32_t GetFeatureText(const kxSegID_t& seg, char* text, int32_t size, int32_t* code) = 0;
  // Largest network level count among the loaded maps.
  virtual uint16_t GetMaxLevelCount() = 0;
  // The secondary table of a feature class, opened anew; null when the
  // maps carry none (the maps the engine reads today carry none).
  virtual std::unique_ptr<kxIFeatureTable> OpenFeatureTable(uint16_t) { return nullptr; }
  // The extended record attached to a name of the segment's class name
  // table: up to `capacity` bytes into `buffer`, its whole length into
  // `length`. KX_DB_FAILED when the maps carry no name data table.
  virtual int32_t GetNameData(const kxSegID_t&, int32_t, uint8_t*, uint32_t, uint32_t*) {
    return static_cast<int32_t>(KX_DB_FAILED);
  }
  // Maps without a traffic service carry no events.
  virtual int32_t GetTrafficEvents(const kxSegID_t&, kxSegTrafficEvents_t* events) {
    events->m_nCount = 0;
    return KX_DB_OK;
  }
};

int32_t kxDbGetSegmentAttributes(const kxCDbSession* db, const kxSegID_t* seg,
                                 ovnSegmentAttr_t* attr);
int32_t kxDbGetSegmentLength(const kxCDbSession* db, const kxSegID_t* seg, uint32_t* metres);
int32_t kxDbGetSegmentShape(const kxCDbSession* db, const kxSegID_t* seg, kxSegShape_t* shape);
// On success the record's comparer is bound to the class's collation.
int32_t kxDbGetSegmentNames(const kxCDbSession* db, const kxSegID_t* seg, kxSegNames_t* names);
// A comparer, when given, is bound to the class's collation on success.
int32_t kxDbGetSegmentAddress(const kxCDbSession* db, const kxSegID_t* seg, kxSegAddress_t* address,
                              kxCNameComparer* comparer = nullptr);
// Attributes and names of the segment, then the extended record of its
// first name: at most KX_SEG_NAME_DATA_SIZE bytes into `buffer` and the
// bytes copied into `length`. KX_DB_FAILED when the segment has no named
// first name or the maps no name data table.
int32_t kxDbGetSegmentNameData(const kxCDbSession* db, const kxSegID_t* seg, uint8_t* buffer,
                               uint32_t* length);
int32_t kxDbGetSegmentAccessFlags(const kxCDbSession* db, const kxSegID_t* seg, uint8_t* bytes);
int32_t kxDbGetSuccessorSegments(const kxCDbSession* db, const kxSegID_t* seg,
                                 int32_t directionFlag, int32_t searchValue, uint16_t level,
                                 int32_t mode, kxISegIDList** list);
// Rectangle in degrees, north positive (see above); level 0xFFFF: all.
int32_t kxDbSearchSegments(const kxCDbSession* db, const double rect[4], int32_t mode,
                           kxISegIDList** list, uint16_t level);
// Rectangle in map units: X min, Y min, X max, Y max; level 0xFFFF the top
// level. 0 only when every hit was stored.
int32_t kxDbSearchSegmentsInRect(const kxCDbSession* db, const int32_t rect[4], int32_t mode,
                                 kxISegIDList** list, uint16_t level);
int32_t kxDbGetSegmentProperties(const kxCDbSession* db, const kxSegID_t* seg,
                                 kxSegProperties_t* properties);
// Metres by the engine's measure (-1 without a distance table); the bearing
// in degrees into `bearing` when given.
int32_t kxDbGetDistance(const kxCDbSession* db, const kxPosition_t* first,
                        const kxPosition_t* second, int16_t* bearing);
// Degrees (lon min, lon max, lat min, lat max) to map units (X min, Y min,
// X max, Y max).
int32_t kxDbDegreeRectToMap(const kxCDbSession* db, const double degrees[4], int32_t units[4]);
// 1 when the level-link service expressed the segment at the network level
// into the list (the segment itself at its own level), else 0; road
// classes only.
int32_t kxDbGetSegmentsAtLevel(const kxCDbSession* db, const kxSegID_t* seg, uint16_t level,
                               kxISegIDList** list);
// 0, 1 or 2 as kxDbCompareSegID, across network levels: the end points must
// agree (in either order) and the first segment expressed at the second's
// level must be exactly one segment.
int32_t kxDbCompareSegIDAcrossLevels(const kxCDbSession* db, const kxSegID_t* first,
                                     const kxSegID_t* second);
// Traffic location data of the maps: per feature, 12-byte entries of a
// location code, a value and the shape-index range they cover. The map
// reader that loads such data installs its source (process-wide); the maps
// read today carry none, so none is installed.
struct kxTrafficLocationEntry_t {
  uint32_t code;
  uint16_t value;
  uint16_t startIndex, endIndex;
};
class kxITrafficLocationData {
 public:
  virtual ~kxITrafficLocationData() = default;
  // The entries of the segment's feature; false when they cannot be read.
  virtual bool GetEntries(const kxSegID_t& seg, std::vector<kxTrafficLocationEntry_t>* out) = 0;
};
// Null removes it; returns the previous source.
kxITrafficLocationData* kxInstallTrafficLocationData(kxITrafficLocationData* data);
// The traffic location service: empties the list, then adds every entry
// whose range overlaps the segment's (smaller to larger shape index, ends
// included) as an 8-byte element. 1 on success, 0 when the entries cannot
// be read or the list refuses one.
int32_t kxTrafficLocations(kxITrafficLocationData* data, const kxSegID_t& seg,
                           kxTrafficLocArray* list);

// Through the maps' level links (kxdb/levellinks.h); 0 without them.
// Linked roads: a segment of a non-road class; the chain: a road segment
// at a map level below the level count with exactly one level-0
// counterpart (the list is emptied first). Traffic locations answer only
// when a source is installed (kxHasTrafficLocations 1).
int32_t kxDbGetLinkedRoadSegments(const kxCDbSession* db, const kxSegID_t* seg, uint16_t level,
                                  kxISegIDList** list);
int32_t kxDbGetSegmentChain(const kxCDbSession* db, const kxSegID_t* seg, kxISegIDList** list);
int32_t kxHasTrafficLocations();
int32_t kxDbGetSegmentTrafficLocations(const kxCDbSession* db, const kxSegID_t* seg,
                                       kxTrafficLocArray** list);
int32_t kxDbMapToDegrees(const kxCDbSession* db, const kxPosition_t* point, double* lon,
                         double* lat);
int32_t kxDbDegreesToMap(const kxCDbSession* db, double lon, double lat, kxPosition_t* point);
int32_t kxDbTranslateSegmentToDetailed(const kxCDbSession* db, const kxSegID_t* seg,
                                       kxISegIDList** list);
int32_t kxDbSegmentFeatureText(const kxCDbSession* db, const kxSegID_t* seg, char* text,
                               int32_t size, int32_t* code);
// 1 and the point of the segment's shape nearest to `point` (map units);
// 0 when the shape cannot be read.
int32_t kxDbGetNearestPoint(const kxCDbSession* db, const kxSegID_t* seg, const kxPosition_t* point,
                            kxPosition_t* nearest);
// The road segment nearest to a position (degrees, north positive) within
// `radiusMetres`, measured to the segment's shape on the engine's sphere:
// KX_DB_OK with the segment (one of its directions), the nearest point of
// its shape (map units, when asked) and the distance in metres (when
// asked); KX_DB_FAILED when no segment lies that near. The segment's street
// name follows from kxDbGetSegmentNames (the primary name first).
int32_t kxDbFindNearestSegment(const kxCDbSession* db, double lon, double lat, double radiusMetres,
                               kxSegID_t* seg, kxPosition_t* nearest, double* metres);
int32_t kxDbGetSegmentTrafficEvents(const kxCDbSession* db, const kxSegID_t* seg,
                                    kxSegTrafficEvents_t* events);
// 1 when the session has none.
uint16_t kxGetMaxLevelCount(const kxCDbSession* db);

// Trace mask of the engine's libraries; bit 0x400 turns on the map
// interface's failure lines on the debug port.
extern uint32_t kxEngineTraceMask;
#define KX_TRACE_MAPINTERFACE 0x00000400u

// The map interface reads the attribute record as the end-point record of
// a segment. Its fields under their other meanings:
//   m_Flags[i]       the flag bytes below
//   m_nRoadClass     index of the loaded map (0-127)
//   m_nClassValue    the engine's table value for the map and level
//   m_nFeature       database identifier
//   m_nPart          second identifier
//   m_nStartIndex    first node, m_nEndIndex second node (13-bit numbers)
//   m_nMapLevel      road level 0-7 (0 the most important)
//   m_nNetworkLevel  routing level (the successor searches' level limit)
//   m_nDirectionCode travel direction: 2 both, 0/1 one way, 3 none
//   m_bSpecialLink   engine routing flag
//   m_bNonRoadClass  the segment's map is not a detailed routing map
typedef ovnSegmentAttr_t ovnSegEndPoints_t;
enum ovnSegFlag_e {
  OVN_SEG_START_BIFURCATION = 0,
  OVN_SEG_END_BIFURCATION = 1,
  OVN_SEG_INTERSECTION_INTERNAL = 2,
  OVN_SEG_CONTROLLED_ACCESS = 3,
  OVN_SEG_ROUNDABOUT = 4,
  OVN_SEG_MANEUVER = 5,
  OVN_SEG_TOLL = 6,
  OVN_SEG_RAMP = 7,
  OVN_SEG_FREEWAY = 8,
  OVN_SEG_TRAFFIC_RESTRICTED = 9,
  OVN_SEG_TIME_RESTRICTED = 10,
  OVN_SEG_FERRY = 11,
  OVN_SEG_PEDESTRIAN_RESTRICTED = 12,
  OVN_SEG_PRIVATE = 13,
};
