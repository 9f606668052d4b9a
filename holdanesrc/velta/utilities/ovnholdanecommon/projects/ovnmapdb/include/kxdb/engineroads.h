// The road network that the flat map-database queries (kxdb/roadnetwork.h)
// reach when the engine interface object brings none of its own: the map
// engine's segment service and segment names of the interface's service set
// over the loaded maps (kx/network/roadservices.h), held in the set's
// service slot C.
#pragma once

#include <cstdint>

#include "kx/core/dbservices.h"
#include "kxdb/roadnetwork.h"

class kxCLoadedSegmentService;
class kxCDbInterface;
class kxCDbHandle;

class kxCEngineRoadNetwork : public kxCDbService, public kxIRoadNetwork {
 public:
  explicit kxCEngineRoadNetwork(kxCDbServices* services) : m_pServices(services) {}

  int32_t GetAttributes(const kxSegID_t& seg, ovnSegmentAttr_t* attr) override;
  int32_t GetLength(const kxSegID_t& seg, uint32_t* metres) override;
  int32_t GetShape(const kxSegID_t& seg, kxSegShape_t* shape) override;
  int32_t GetNames(const kxSegID_t& seg, kxSegNames_t* names) override;
  // Through the feature's secondary table (kxGetLazyTable).
  int32_t GetAddress(const kxSegID_t& seg, kxSegAddress_t* address) override;
  int32_t GetAccessFlags(const kxSegID_t& seg, uint8_t* bytes) override;
  int32_t GetSuccessors(const kxSegID_t& seg, int32_t directionFlag, int32_t searchValue,
                        uint16_t level, int32_t mode, kxISegIDList* out) override;
  int32_t SearchSegments(const double rect[4], int32_t mode, kxISegIDList* out,
                         uint16_t level) override;
  int32_t SearchSegmentsMeeting(const double rect[4], kxISegIDList* out) override;
  int32_t SearchSegmentsInRect(const int32_t rect[4], int32_t mode, kxISegIDList* out,
                               uint16_t level) override;
  int32_t GetProperties(const kxSegID_t& seg, kxSegProperties_t* properties) override;
  int32_t GetDistance(const kxPosition_t& a, const kxPosition_t& b, int16_t* bearing) override;
  // The maps read have no level links: a road segment at its own network
  // level is itself; at another level, the segments of that level with the
  // same end points (either order).
  int32_t SegmentsAtLevel(const kxSegID_t& seg, uint16_t level, kxISegIDList* out) override;
  void MapToDegrees(const kxPosition_t& point, double* lon, double* lat) override;
  void DegreesToMap(double lon, double lat, kxPosition_t* point) override;
  // One level of detail: a segment is its own detailed counterpart.
  int32_t TranslateToDetailed(const kxSegID_t& seg, kxISegIDList* out) override;
  int32_t GetFeatureText(const kxSegID_t& seg, char* text, int32_t size, int32_t* code) override;
  uint16_t GetMaxLevelCount() override;
  // The address records of a map's street lines: the rows of the place
  // table of the map's street layer through the handle's place databases,
  // each row naming the line of one stretch and carrying its two house
  // number ranges and its zip/city texts; null when the map has no such
  // table or the network no handle.
  std::unique_ptr<kxIFeatureTable> OpenFeatureTable(uint16_t map) override;
  // The collation of the place table of the map's first layer that has
  // one; null without a handle, place databases or such a layer.
  const kxCCollation* ClassCollation(uint16_t map) override;

  // The handle whose place databases the feature tables read.
  void SetHandle(kxCDbHandle* handle) { m_pHandle = handle; }
  kxCDbHandle* Handle() const { return m_pHandle; }

 private:
  kxCLoadedSegmentService* Segments();
  kxCDbServices* m_pServices;
  kxCDbHandle* m_pHandle = nullptr;
};

// The interface object's own road network, else the engine's one (made in
// slot C on first use); null without an interface, a service set or maps.
kxIRoadNetwork* kxGetRoadNetwork(kxCDbInterface* itf);
