// The trip screens. Current Location (class 3153, screen 40): latitude and
// longitude, with an active route the target's name, the distance to the
// next point, the compass point and bearing toward it; the odometer, the
// local date and time. The speedometer (class 3151, screen 41): current
// and maximum speed, odometer and trip distance; its options (menu key)
// reset the odometer, the trip (NAVINFO_TC_RESET_ID mask 0xB) or the
// maximum speed (mask 0x4). Both keep one odometer that counts across trip
// resets and restarts in saved setting 0x0D011078 (two floats: the total
// and the last trip distance seen), summed in double so it keeps counting
// past 16,000 km.
//
// Deliveries (publishers' threads) copy into the process-wide copies under
// their locks and post kit message 0x4002; all widget work runs on the UI
// thread.
#pragma once

#include <cstdint>
#include <string>

#include "ovnbccomponent.h"
#include "ovnguidancerecords.h"
#include "ovnldprecords.h"
#include "ovntripdatarecord.h"
#include "ui/basecontrol.h"

class CIconText;
class PegPrompt;

constexpr ovnDataID_t SS_ODOMETER_ID = 0x0D011078u;
constexpr WORD kCurrentLocationTimer = 1956;

// The two 32-bit values of an 8-byte saved setting; false (output kept)
// when absent or of another version (0 = any).
bool ReadSavedSetting8(uint32_t out[2], ovnDataID_t id, uint16_t version);
bool WriteSavedSetting8(const uint32_t value[2], ovnDataID_t id, uint8_t flag, uint16_t version);

// The odometer both screens keep.
class COdometer {
 public:
  // From the saved setting; both 0 when it is absent.
  void Load();
  void Store() const;
  // A trip distance delivered: what it grew by since the last, or all of
  // it after a trip reset (the distance went down).
  void Add(float tripDistance);
  void Reset() { m_total = 0.0; }
  double Total() const { return m_total; }
  float Previous() const { return m_previous; }

 private:
  double m_total = 0.0;
  float m_previous = 0.0f;
};

// The process-wide copies of the trip screens.
ovnCData<ovnPVTData_t>& TripPvtCopy();
ovnCData<ovnOffRoadTarget_t>& TripTargetCopy();
ovnCData<ovnTripData_t>& TripRecordCopy();

// The compass point of a bearing: its string id and arrow image (b in
// [0, 360]).
struct CompassPoint {
  WORD text;
  WORD arrow;
};
CompassPoint CompassPointOf(float bearing);
// The active route's target name (the off-road target's), empty without.
std::u16string ActiveRouteTargetName();

class CCurrentLocationControl : public CBaseControl, public ovnBCComponent {
 public:
  static constexpr uint16_t kClassId = 3153;

  CCurrentLocationControl(uint16_t id, const PegRect& rect, ovnCNamedObjectMap* map,
                          const LayoutNode* node);
  ~CCurrentLocationControl() override;

  bool Initialize() override;
  bool CreateChildren() override;
  int Message(const PegMessage& m) override;
  ovnConsumerCallback_t GetConsumerCallback(ovnDataID_t id) override;

  void Subscribe();
  void Unsubscribe();
  // 0: the clock; a data ID: what it brought.
  void Update(ovnDataID_t id);
  void UpdateOdometer();
  const COdometer& Odometer() const { return m_odometer; }

 private:
  static void OnDelivery(ovnBCComponent* consumer, ovnBCComponent* publisher, ovnDataID_t id,
                         ovnCData<>* data);
  void SetUnitImages();

  CIconText *m_latitude = nullptr, *m_longitude = nullptr, *m_point = nullptr,
            *m_distance = nullptr, *m_odometerText = nullptr, *m_bearing = nullptr,
            *m_time = nullptr, *m_date = nullptr;
  PegThing *m_band = nullptr, *m_symbol = nullptr, *m_arrow = nullptr;
  PegPrompt* m_target = nullptr;
  ovnBCComponent* m_publishers[3] = {};
  COdometer m_odometer;
  double m_speedFactor = 1.0, m_distanceFactor = 1.0;
  int32_t m_timeFormat = 1;
  std::u16string m_targetName;
};

class CSpeedometerControl : public CBaseControl, public ovnBCComponent {
 public:
  static constexpr uint16_t kClassId = 3151;
  static constexpr WORD kResetOdometer = 9, kResetTrip = 10, kResetSpeed = 11;

  CSpeedometerControl(uint16_t id, const PegRect& rect, ovnCNamedObjectMap* map,
                      const LayoutNode* node);
  ~CSpeedometerControl() override;

  bool Initialize() override;
  bool CreateChildren() override;
  int Message(const PegMessage& m) override;
  ovnConsumerCallback_t GetConsumerCallback(ovnDataID_t id) override;

  void Subscribe();
  void Unsubscribe();
  void OnData(ovnDataID_t id);
  const COdometer& Odometer() const { return m_odometer; }
  // The options menu while it is open (a child of the screen), else null.
  PegThing* Options() const;

 private:
  static void OnDelivery(ovnBCComponent* consumer, ovnBCComponent* publisher, ovnDataID_t id,
                         ovnCData<>* data);
  void OpenOptions();
  void SendReset(uint32_t mask);
  void SetRightAligned(CIconText* field, const WCHAR* text);
  void ShowOdometers();

  CIconText *m_speed = nullptr, *m_maxSpeed = nullptr, *m_odometerText = nullptr, *m_trip = nullptr;
  PegPrompt* m_target = nullptr;
  PegThing *m_banner = nullptr, *m_icon = nullptr;
  ovnBCComponent* m_publishers[3] = {};
  COdometer m_odometer;
  double m_speedFactor = 1.0, m_distanceFactor = 1.0;
};

// The vertical profile of the active track: per point its elevation as
// the track line keeps it and its index as a float, and its time plus the
// local offset from UTC.
struct ActiveTrackProfile {
  int32_t count = 0;
  struct Point {
    float elevation;
    float index;
  };
  Point* points = nullptr;
  int32_t* times = nullptr;
};
ActiveTrackProfile& TrackProfile();
// True when the arrays hold at least two points.
bool BuildActiveTrackProfile();
void FreeActiveTrackProfile();
// Local time less UTC, whole seconds.
int32_t LocalUtcOffsetSeconds();

void JoinTripScreens();
