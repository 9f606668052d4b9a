// The navigation engine's view of the road network: segment records in
// 1e-5-degree positions (or map units), attribute masks, length, names,
// address texts and house-number ranges, and the unit conversions. Free
// functions; each takes the calling thread's session last and keeps no
// state, so any engine thread may call them with its own session.
//
// Failures answer -1 (or 0 where said) and print, only while bit 0x400 of
// kxEngineTraceMask is set, three debug-port writes: "<file> Ln:<line>\r\n-->",
// the message, "\r\n\n".
//
// Map units here are the map engine's, Y north positive; positions are
// longitude, latitude in 1e-5 degree, north and east positive.
#pragma once

#include <cstdint>

#include "kxdb/roadnetwork.h"

// The part of a segment record after its identifier.
struct ovnSegmentInfoTail_t {
  kxPosition_t m_StartPos{0, 0};
  kxPosition_t m_EndPos{0, 0};
  ovnSegEndPoints_t m_EndPoints;
  uint32_t m_nLength;
};

// Segment information: identifier and tail. Units 0: positions in 1e-5
// degree; 1: the end-point record's map-unit points copied unchanged.
template <int Units>
struct ovnSegmentRecord {
  kxSegID_t m_SegID;
  ovnSegmentInfoTail_t m_Attr;

  ovnSegmentRecord() { m_SegID.SetValid(false); }
  ovnSegmentRecord* Self() { return this; }
  uint32_t GetLength() const { return m_Attr.m_nLength; }
  const ovnSegEndPoints_t& EndPoints() const { return m_Attr.m_EndPoints; }
};
typedef ovnSegmentRecord<0> ovnSegmentInfo_t;
typedef ovnSegmentRecord<1> ovnSegmentInfoMapUnits_t;
static_assert(sizeof(ovnSegmentInfo_t) == 120);

// House numbers of one side: parity 0 all even, 1 all odd, 2 mixed, 3 unset.
struct ovnAddressRange_t {
  int32_t m_nLow = 0;
  int32_t m_nHigh = 0;
  int32_t m_nParity = 3;
  char m_szText[10] = {};
};

// Attribute mask bits.
#define OVN_ATTR_FREEWAY 0x0001u
#define OVN_ATTR_RAMP 0x0004u
#define OVN_ATTR_MANEUVER 0x0008u
#define OVN_ATTR_ROUNDABOUT 0x0010u
#define OVN_ATTR_TOLL 0x1000u

int32_t ovnGetSegmentInfo(const kxSegID_t& seg, ovnSegmentInfo_t* info, const kxCDbSession* db);
int32_t ovnGetSegmentInfoMapUnits(const kxSegID_t& seg, ovnSegmentInfoMapUnits_t* info,
                                  const kxCDbSession* db);
// Metres; 0 on failure.
uint32_t GetSegLength(const kxSegID_t& seg, const kxCDbSession* db);
int32_t ovnSetSegmentAttributes(uint16_t* mask, const ovnSegmentInfo_t& info);
int32_t ovnSetSegmentAttributesMapUnits(uint16_t* mask, const ovnSegmentInfoMapUnits_t& info);
// 8-bit access mask; 0 on failure.
uint8_t ovnGetSegmentAccessMask(const kxSegID_t& seg, const kxCDbSession* db);
int32_t ovnGetSegmentSpeedCategory(const kxSegID_t& seg, uint8_t* category, const kxCDbSession* db);
// 4 for level 0 down to 1 for level 3; 0 for the rest.
int32_t ovnGetSegmentRoadRank(const ovnSegmentInfo_t& info);
int32_t ovnGetSegmentRoadRank(const kxSegID_t& seg, const kxCDbSession* db);
int32_t ovnIsTwoWaySegment(const ovnSegmentInfo_t& info);
int32_t ovnIsSegmentOutsideDetailedMap(const kxSegID_t& seg, const kxCDbSession* db);
int32_t ovnIsSameSegment(const kxSegID_t& a, const kxSegID_t& b, const kxCDbSession* db);
int32_t ovnIsSameSegmentInDetailedMap(const kxSegID_t& baseMapSeg, const kxSegID_t& other,
                                      const kxCDbSession* db);

// The street name: the names joined by ", " (repeats skipped), cut to the
// buffer.
int32_t ovnDbGetSegmentName(const kxSegID_t& seg, char* text, int32_t size, const kxCDbSession* db);
// Area texts of both sides: equal ones once, else "first/second".
int32_t ovnDbGetSegmentAreaName(const kxSegID_t& seg, char* text, int32_t size,
                                const kxCDbSession* db);
int32_t ovnDbGetSegmentPostcode(const kxSegID_t& seg, char* text, int32_t size,
                                const kxCDbSession* db);
int32_t ovnDbGetSegmentRegionName(const kxSegID_t& seg, char* text, int32_t size,
                                  const kxCDbSession* db);
// Fills `work` and joins the two texts (pointers into `work`).
int32_t ovnDbGetCityName(const kxSegID_t& seg, char* text, int32_t size, const kxCDbSession* db,
                         kxSegAddress_t* work, const char* first, const char* second);
// Slot of the address texts: 0/1 house numbers, 2-5 area texts.
const char* ovnAddressText(const kxSegAddress_t& work, int32_t side, int32_t slot);
#define OVN_FEATURE_TEXT_SIZE 182
int32_t ovnDbGetSegmentFeatureText(const kxSegID_t& seg, char* text, int32_t* code,
                                   const kxCDbSession* db);
int32_t ovnDbGetAddressRangeInfo(const kxSegID_t& seg, ovnAddressRange_t* left,
                                 ovnAddressRange_t* right, const kxCDbSession* db);
// Reads `first` and the text 46 bytes after it.
void ovnParseAddressRange(ovnAddressRange_t* range, const char* first);
int32_t ovnIsNumberInAddressRange(int32_t number, const ovnAddressRange_t& range);

// Map point to position and back through the engine's conversion.
int32_t ovnGetNodePosition(const kxPosition_t& mapPoint, kxPosition_t* position,
                           const kxCDbSession* db);
int32_t ovnMapUnitsToPosition(int32_t x, int32_t y, kxPosition_t* position, const kxCDbSession* db);
int32_t ovnPositionToMapUnits(int32_t lon, int32_t lat, kxPosition_t* mapPoint,
                              const kxCDbSession* db);
int32_t ovnIsNonZeroPosition(const kxPosition_t& mapPoint, const kxCDbSession* db);
int32_t ovnDbUseUnnamedRoadText();

// The interface's debug trace (see above).
void ovnMapInterfaceTrace(const char* file, int32_t line, const char* message);
#define OVN_MAPDB_TRACE(message) ovnMapInterfaceTrace(kTraceFile, __LINE__, (message))
