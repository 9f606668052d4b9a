// Records that carry an active trip with the route data computed for it:
// the five route data holders and their block form, the trip data record,
// route candidates, the trip parameter record, the value list, the trip
// holder and the segment event record. Every Deserialize reads into a fresh
// record and replaces this one only when the whole form was read (counts
// bounded by the bytes left and the fixed arrays); a route data object
// whose serial data it refuses fails the read.
//
// Route data block, per holder in the order maneuver list, traffic segment
// list, route list, road highlight, path list: u8 presence, then u32
// length, u32 tag and the object's serial data.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "activetrip/ovnactivetrip.h"
#include "activetrip/ovnroutedataobjects.h"
#include "activeroutetraffic/ovnroutetraffic.h"
#include "explication/ovnmaneuverlist.h"
#include "explication/ovnroutelist.h"
#include "ovnserialstream.h"
#include "ovnshareddata.h"
#include "routeplanner/ovnpathlist.h"

using ovnManeuverListRef = ovnTSharedDataRef<ovnCManeuverList>;
using ovnRouteListRef = ovnTSharedDataRef<ovnCRouteList>;
using ovnPathListRef = ovnTSharedDataRef<ovnCPathList, true>;

struct ovnRouteData_t {
  ovnManeuverListRef maneuvers;
  ovnTSEListRef tse;
  ovnRouteListRef route;
  ovnRoadHighlightRef highlight;
  ovnPathListRef paths;

  // Holds the same objects as the other (one more reference each).
  void ShareFrom(const ovnRouteData_t& other);
  void Reset();
  int32_t Write(ovnCSerialStream& s) const;
  int32_t Read(ovnCSerialStream& s);
};

class ovnTripValueList_t : public ovnSerialObject {
 public:
  static constexpr int16_t kCapacity = 6;
  int32_t Serialize(ovnCSerialStream& s) const override;
  // A count above six or below 0 fails.
  int32_t Deserialize(ovnCSerialStream& s) override;

  int16_t count = 0;
  int32_t values[kCapacity] = {};
};

class ovnTripParamData_t : public ovnSerialObject {
 public:
  int32_t Serialize(ovnCSerialStream& s) const override;
  int32_t Deserialize(ovnCSerialStream& s) override;

  uint8_t flag = 0;
  int32_t value = 16;
  std::vector<uint32_t> list;  // i16 count on the wire
  uint8_t firstOption = 1;
  uint8_t secondOption = 1;
  uint8_t thirdOption = 0;
  uint8_t fourthOption = 1;
  uint32_t number = 0;
  uint8_t lastOption = 0;
};

class ovnActiveTripData_t : public ovnSerialObject {
 public:
  ovnActiveTripData_t() = default;
  ovnActiveTripData_t(const ovnActiveTripData_t& other) : ovnSerialObject() { *this = other; }
  ovnActiveTripData_t& operator=(const ovnActiveTripData_t& other);
  ~ovnActiveTripData_t() override = default;

  int32_t Serialize(ovnCSerialStream& s) const override;
  int32_t Deserialize(ovnCSerialStream& s) override;
  // Frees the trip and the parameters, then the record itself.
  void Destroy();

  int32_t firstValue = 2;
  int32_t secondValue = 1;
  std::unique_ptr<ovnCActiveTrip> trip;
  std::unique_ptr<ovnTripParamData_t> params;
  ovnTripValueList_t valueList;
  uint8_t firstByte = 0;
  uint8_t secondByte = 0;
  uint32_t thirdValue = 0;
  uint32_t fourthValue = 0;
  int32_t fifthValue = 0;
  ovnRouteData_t routeData;
};

class ovnRouteCandidate_t : public ovnSerialObject {
 public:
  ovnRouteCandidate_t() = default;
  ovnRouteCandidate_t(const ovnRouteCandidate_t& other) : ovnSerialObject() { *this = other; }
  ovnRouteCandidate_t& operator=(const ovnRouteCandidate_t& other);

  int32_t Serialize(ovnCSerialStream& s) const override;
  int32_t Deserialize(ovnCSerialStream& s) override;

  int32_t GetIdentifier() const { return identifier; }
  uint32_t GetFirstValue() const { return firstValue; }
  uint32_t GetCost() const { return cost; }
  uint32_t GetThirdValue() const { return thirdValue; }
  uint8_t GetFlag() const { return flag; }
  // Each makes the caller's holder share the object held here.
  void GetManeuverList(ovnManeuverListRef& out) const { out.Assign(routeData.maneuvers); }
  void GetTSEList(ovnTSEListRef& out) const { out.Assign(routeData.tse); }
  void GetRouteList(ovnRouteListRef& out) const { out.Assign(routeData.route); }
  void GetRoadHighlight(ovnRoadHighlightRef& out) const { out.Assign(routeData.highlight); }
  void GetPathList(ovnPathListRef& out) const { out.Assign(routeData.paths); }

  int32_t identifier = 0;
  ovnRouteData_t routeData;
  uint32_t firstValue = 0;
  uint32_t cost = 0;
  uint32_t thirdValue = 0;
  uint8_t flag = 0;
};

class ovnRouteCandidateList_t : public ovnSerialObject {
 public:
  ovnRouteCandidateList_t() = default;
  ovnRouteCandidateList_t(const ovnRouteCandidateList_t& other) : ovnSerialObject() {
    *this = other;
  }
  ovnRouteCandidateList_t& operator=(const ovnRouteCandidateList_t& other);

  int32_t Serialize(ovnCSerialStream& s) const override;
  int32_t Deserialize(ovnCSerialStream& s) override;

  int32_t GetFirstValue() const { return firstValue; }
  uint32_t GetThirdValue() const { return thirdValue; }
  int32_t GetCandidateCount() const { return static_cast<int32_t>(candidates.size()); }
  ovnRouteCandidate_t* GetCandidateAt(int32_t index) const;
  // The cheapest; the first of equal costs; null when empty.
  ovnRouteCandidate_t* GetLowestCandidate() const;

  int32_t firstValue = 0;
  uint32_t secondValue = 0;
  uint32_t thirdValue = 0;
  uint32_t fourthValue = 0;
  std::vector<std::unique_ptr<ovnRouteCandidate_t>> candidates;
};

// An optional trip: u8 presence, then the trip's form.
class ovnActiveTripHolder {
 public:
  int32_t Write(ovnCSerialStream& s) const;
  int32_t Read(ovnCSerialStream& s);
  void CopyFrom(const ovnActiveTripHolder& other);

  std::unique_ptr<ovnCActiveTrip> trip;
};

// u32 value, u8 kind, u16 count and 32-byte identifiers, i32 number, u8 flag.
class ovnSegmentEventData_t {
 public:
  int32_t Write(ovnCSerialStream& s) const;
  int32_t Read(ovnCSerialStream& s);

  uint32_t value = 0;
  uint8_t kind = 0;
  kxCSegIDList segments;
  int32_t number = 0;
  uint8_t flag = 0;
};

// One traffic event's impact with three values: u8 flag, u32 value, i32
// number, then the impact's own form. A failed read leaves the record as
// it was.
struct ovnEventImpactData_t : public ovnSerialObject {
  uint8_t flag = 1;
  uint32_t value = 0;
  ovnEventImpact_t impact;
  int32_t number = 0;

  int32_t Serialize(ovnCSerialStream& s) const override;
  int32_t Deserialize(ovnCSerialStream& s) override;
};
