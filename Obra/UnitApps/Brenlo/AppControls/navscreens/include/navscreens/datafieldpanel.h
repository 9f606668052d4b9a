// The data field panel: keeps the texts of a screen's data-field widgets
// (CIconText) current. It subscribes to the detailed fix, the off-road
// target, the trip computer and guidance's distance and velocity made good,
// keeps its own copies of them, and on every redraw of its screen (its kit
// thing's draw) rewrites label, value, caption, fonts, text places and
// unit icon of each registered field; it draws nothing itself. Its timer
// (3891, every second) and each delivery ask the screen to redraw; a notice
// or paint still waiting in the kit's queue serves the later ones.
//
// Threads: OnData runs in the publishers' threads and touches only the
// copies (each under its lock), the change mask (under the panel's lock)
// and the kit queue; everything else runs on the UI thread. Update takes
// the mask's bits at its start, under the lock, so a delivery that comes
// while it runs is kept for the next update.
#pragma once

#include <cstdint>
#include <map>
#include <string>

#include "ce/kernel.h"
#include "ovnbccomponent.h"
#include "ovndata.h"
#include "ovnguidancerecords.h"
#include "ovnldprecords.h"
#include "ovntripdatarecord.h"
#include "peg/pegthing.h"

class CIconText;

// Field types (the chooser's numbers).
enum : int32_t {
  kFieldBlank = 0,
  kFieldSpeed = 1,
  kFieldDestination = 2,
  kFieldBearing = 3,
  kFieldDistanceToNext = 4,
  kFieldDistanceToEnd = 5,
  kFieldTimeToNext = 6,
  kFieldTimeToEnd = 7,
  kFieldElevation = 8,
  kFieldTime = 9,
  kFieldDate = 10,
  kFieldAverageSpeed = 11,
  kFieldMaxSpeed = 12,
  kFieldHeading = 13,
  kFieldDmg = 14,
  kFieldEta = 16,
  kFieldXte = 17,
  kFieldAccuracy = 18,
  kFieldFirstCoordinate = 19,
  kFieldSecondCoordinate = 20,
  kFieldVmg = 24,
};

using ovnGuidanceDMG_t = ovnTSerialValue<int32_t>;  // metres
using ovnGuidanceVMG_t = ovnTSerialValue<float>;    // metres per second

class CDataFieldPanel : public ovnBCComponent, public PegThing {
 public:
  static constexpr WORD kTimer = 3891;
  // The change-mask bit the timer sets (no data ID has it alone).
  static constexpr uint32_t kTimerBit = 0x20;

  CDataFieldPanel();
  ~CDataFieldPanel() override;

  // False for type 0 or a null widget; the sequence number is used up
  // either way.
  bool AddField(int32_t type, CIconText* widget);
  // The entry of that type and widget takes the new type; false without.
  bool ChangeField(int32_t oldType, CIconText* widget, int32_t newType);
  // The type registered for a widget; -1 for none.
  int32_t FieldType(const CIconText* widget) const;
  size_t FieldCount() const { return m_fields.size(); }

  virtual void Update();
  virtual WORD ChooseValueFont(CIconText* widget, const WCHAR* text, bool hasUnit, int32_t type);
  virtual void Subscribe();
  virtual void Unsubscribe();
  virtual void SetFieldText(CIconText* widget, const WCHAR* value, int32_t type, int unitKind,
                            const WCHAR* second);

  ovnConsumerCallback_t GetConsumerCallback(ovnDataID_t id) override;
  // The kit thing's draw rewrites the fields.
  void Draw() override { Update(); }
  int Message(const PegMessage& m) override;

  uint32_t ChangeMask();
  bool TimerStarted() const { return m_timerStarted; }
  bool Subscribed(ovnDataID_t id) const;

  // Texts of the rules, public for the tables of cases.
  struct Text {
    std::u16string text;
    int unit = 0;  // distance unit code, 0 none
  };
  Text FormatHeight(float metres) const;
  Text FormatDistance(float metres) const;
  // Value and caption ("R" or "L") of the bearing to the target relative to
  // the course, both in whole degrees 0-359.
  static void RelativeBearing(int course, int bearing, std::u16string* value,
                              std::u16string* caption);

  // Copies the panel reads; tests fill them through the publishers.
  ovnCData<ovnDetailedPVTData_t>& DetailedFix() { return m_pvt; }

 private:
  static void OnData(ovnBCComponent* consumer, ovnBCComponent* publisher, ovnDataID_t id,
                     ovnCData<>* data);
  void UpdateField(int32_t type, CIconText* w, uint32_t mask, double declination,
                   const SYSTEMTIME& now);
  void SetSpeedIcon(CIconText* w) const;
  void SetDistanceIcon(CIconText* w, int code) const;

  struct Field {
    int32_t type;
    CIconText* widget;
  };
  static constexpr int kIds = 5;
  ovnBCComponent* m_publishers[kIds] = {};
  std::map<uint32_t, Field> m_fields;
  bool m_refreshAll = false;
  bool m_timerStarted = false;
  double m_speedFactor = 1.0, m_distanceFactor = 1.0, m_heightFactor = 1.0;
  uint32_t m_sequence = 0;
  CRITICAL_SECTION m_lock;
  uint32_t m_mask = 0;

  // The records of this update.
  ovnDetailedPVTData_t m_fix;
  ovnOffRoadTarget_t m_target;
  ovnTripData_t m_trip;
  int32_t m_dmg = 0;
  float m_vmg = 0.0f;

  ovnCData<ovnDetailedPVTData_t> m_pvt{LDP_DETAILED_PVT_DATA_ID};
  ovnCData<ovnOffRoadTarget_t> m_offRoad{GUIDANCE_OFFROAD_DATA_ID};
  ovnCData<ovnTripData_t> m_tripData{NAVINFO_TRIP_COMPUTER_DATA_ID};
  ovnCData<ovnGuidanceDMG_t> m_dmgData{GUIDANCE_PTP_LEG_PROGRESS_ID};
  ovnCData<ovnGuidanceVMG_t> m_vmgData{GUIDANCE_PTP_SPEED_MADE_GOOD_ID};
};

// Puts a widget's value text at (x, y) from its top-left corner, whatever
// its frame and text alignment; a y that would take the font's line past
// the frame's foot ends it there.
void PlaceFieldText(CIconText* widget, int x, int y);

// Declination the bearings lose: the magnetic model at the fix for magnetic
// north (year 2009.0), 0 for true north.
double FieldDeclination(double latitude, double longitude);
