// Route simulation: a vehicle driven along the active route list at the
// speed of each element's road class, one time step per tick, and its place
// turned into a map-matching result on the element's road shape.
// Not locked: the provider calls it under its own lock.
#pragma once

#include <cstdint>
#include <vector>

#include "ovndata.h"
#include "ovnguidancerecords.h"

class kxCDbHandle;
class kxCDbSession;
class ovnCRouteList;
struct ovnRouteElement_t;

// The ACTIVE_ROUTELIST record: the route list (owned by its publisher) and
// the route's identifier. Only the identifier has a serial form.
struct ovnActiveRouteList_t : public ovnSerialObject {
  ovnCRouteList* m_pRouteList = nullptr;
  int32_t m_nRouteId = -1;

  int32_t Serialize(ovnCSerialStream& s) const override {
    s << m_nRouteId;
    return 0;
  }
  int32_t Deserialize(ovnCSerialStream& s) override {
    s >> m_nRouteId;
    return s.GetStatus();
  }
};

// Metres per second of a road class; a class past 8 moves at class 8's.
float ovnSimClassSpeed(uint32_t roadClass);

#define OVN_SIM_ABSOLUTE 0
#define OVN_SIM_RELATIVE 1
#define OVN_SIM_FROM_END 2

class ovnCMapMatchingSimulator {
 public:
  ovnCMapMatchingSimulator(float timeStep, float speedFactor);
  ~ovnCMapMatchingSimulator();
  ovnCMapMatchingSimulator(const ovnCMapMatchingSimulator&) = delete;
  ovnCMapMatchingSimulator& operator=(const ovnCMapMatchingSimulator&) = delete;

  void Reset();
  // -1 without a database handle (or when no session can be made).
  int32_t SetRoute(kxCDbHandle* handle, ovnCRouteList* list, int32_t routeId);
  // Distance along the route in whole metres, or -1.
  int32_t Tick(ovnMMResult_t* result);
  int32_t Reposition(int32_t position, int32_t kind);
  int32_t SetSpeedFactor(float factor) {
    m_fSpeedFactor = factor;
    return 0;
  }
  float GetSpeedFactor() const { return m_fSpeedFactor; }
  int32_t GetRouteLength() const { return static_cast<int32_t>(m_fRouteLength + 0.5f); }
  int32_t GetDistance() const {
    return m_pRouteList == nullptr ? -1 : static_cast<int32_t>(m_dDistance);
  }
  bool HasRoute() const { return m_pRouteList != nullptr; }
  bool IsEndReached() const { return m_bEndReached != 0; }
  double GetLastTickDistance() const { return m_dLastTick; }
  int32_t GetCurrentElement() const { return m_nElement; }
  double GetDistanceInElement() const { return m_dInElement; }
  const char* GetSegmentName() const { return "unknown"; }

  int32_t Step();
  int32_t Move(int32_t metres);
  int32_t GetLocalMMResult(ovnMMResult_t* result);

 private:
  int32_t ReadElement(uint32_t index, ovnRouteElement_t* element);
  float Speed(const ovnRouteElement_t& element) const;

  float m_fTimeStep;
  float m_fSpeedFactor;
  kxCDbSession* m_pSession = nullptr;
  ovnCRouteList* m_pRouteList = nullptr;
  int32_t m_nRouteId = -1;
  int32_t m_nElements = 0;
  float m_fRouteLength = 0.0f;
  double m_dDistance = 0.0;
  int32_t m_nElement = 0;
  double m_dInElement = 0.0;
  int32_t m_nShapeElement = -1;
  std::vector<kxPosition_t> m_Shape;  // 1e-5 degree
  std::vector<kxPosition_t> m_MapShape;
  std::vector<float> m_LegLengths;
  uint8_t m_bRepositioned = 0;
  uint8_t m_bAtStart = 1;
  uint8_t m_bEndReached = 0;
  uint16_t m_nWeek = 0;
  float m_fTime = 0.0f;
  double m_dLastTick = 0.0;
};
