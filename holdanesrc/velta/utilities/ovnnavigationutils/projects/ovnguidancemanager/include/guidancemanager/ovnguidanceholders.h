// The guidance manager's holders of its on-road and point-to-point
// guidance: each makes and deletes its guidance object and forwards calls
// to it unchanged; every forwarder answers -1 while it holds none.
#pragma once

#include <cstdint>

#include "onroadguidance/ovnonroadguidance.h"
#include "ptpguidance/ovnpointtopointguidance.h"

// Sole owner of the object behind m_pImpl. Copying is deleted because two holders would otherwise
// delete the same object.
class ovnCOnRoadGuidanceHolder {
 public:
  ovnCOnRoadGuidanceHolder() = default;
  ~ovnCOnRoadGuidanceHolder() { Destroy(); }
  ovnCOnRoadGuidanceHolder(const ovnCOnRoadGuidanceHolder&) = delete;
  ovnCOnRoadGuidanceHolder& operator=(const ovnCOnRoadGuidanceHolder&) = delete;

  // 0, or -1 with the holder empty.
  int32_t Create(kxCDbHandle* handle, const ovnOnRoadSettings_t* params);
  // The destructor calls this too, so it must cope with a holder that was never filled or is
  // already empty.
  void Destroy();
  // Lends the pointer without giving up ownership: callers must not delete it, nor keep it past
  // Destroy.
  ovnCOnRoadGuidance* Get() const { return m_pImpl; }
  bool IsNull() const { return m_pImpl == nullptr; }

  int32_t SetDBHandle(kxCDbHandle* handle);
  int32_t SetPosition(const ovnMMResult_t* result);
  // Route and maneuvers are passed as non-const pointers, so callers cannot count on either list
  // staying unchanged.
  int32_t SetGuidanceModeOn(ovnCRouteList* route, ovnCManeuverList* maneuvers);
  int32_t SetGuidanceModeOff();
  int32_t SetUtcOffset(int32_t hours);
  int32_t SetRegion(int32_t region);
  int32_t SetDistanceUnit(int32_t unit);
  int32_t SetNameFlag(int32_t flag);
  int32_t GetPublishState(uint32_t* state);
  int32_t GetGuidanceEvents(int32_t* events);
  int32_t GetGuidanceData(ovnOnRoadGuidanceData_t* data);
  int32_t GetSoundGuidanceInput(ovnSoundGuidanceInput_t* input, uint8_t flag);
  int32_t GetRerouteParameters(ovnRerouteParamData_t* params);
  int32_t SetRouteComplete();
  int32_t SetNotMandatory(int32_t flag);
  int32_t SetTrafficOnRoute(const ovnCImpactList* impacts);
  int32_t GetLastOnRouteIndex(int32_t* index);
  int32_t SetGuidanceMode(int32_t mode);
  int32_t SetStartPost(uint32_t first, uint32_t second, uint32_t third, ovnLocus_t locus);
  int32_t PauseRouteGuidance();
  int32_t ResumeRouteGuidance();

 private:
  // Starts null, so a holder can exist before Create and be asked with IsNull.
  ovnCOnRoadGuidance* m_pImpl = nullptr;
};

// Same ownership rules as the on-road holder. Create takes no map handle or settings; thresholds
// and the line to follow arrive through their own setters.
class ovnCPtpGuidanceHolder {
 public:
  ovnCPtpGuidanceHolder() = default;
  ~ovnCPtpGuidanceHolder() { Destroy(); }
  ovnCPtpGuidanceHolder(const ovnCPtpGuidanceHolder&) = delete;
  ovnCPtpGuidanceHolder& operator=(const ovnCPtpGuidanceHolder&) = delete;

  int32_t Create();
  void Destroy();
  ovnCPointToPointGuidance* Get() const { return m_pImpl; }
  bool IsNull() const { return m_pImpl == nullptr; }

  int32_t SetGuidanceModeOn(const ovnCLine* line);
  int32_t SetGuidanceModeOff();
  int32_t SetThresholdParams(const ovnThresholdParams_t* params);
  int32_t SetPVT(const ovnDetailedPVTData_t* pvt);
  // The untyped destination comes without a size, so the caller must supply a buffer that fits the
  // data the id selects.
  int32_t GetNavData(void* destination, int32_t id);
  int32_t GetPublishState(uint32_t* state);
  // Events are unsigned here but signed in the on-road holder, so one variable cannot be passed to
  // both without a cast.
  int32_t GetGuidanceEvent(uint32_t* events);

 private:
  ovnCPointToPointGuidance* m_pImpl = nullptr;
};
