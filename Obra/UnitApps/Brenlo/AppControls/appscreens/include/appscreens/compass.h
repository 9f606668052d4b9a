// The compass screen (class 3108): a rose turned so that the heading is
// up, the heading pointer while moving, the bearing pointer and the
// target's name while a route is active, the sun and moon marks at their
// azimuths above the horizon, and two data fields (a data field panel). The heading follows the
// GPS course (this device has no sensors); with magnetic north asked for,
// heading, bearing and azimuths lose the declination at the position.
// Fixes and targets arrive in the publishers' threads and are copied under
// the data objects' locks; the UI thread reads them on its 200 ms timer.
// A drawing held back by the 500 ms rule is made at a later tick.
#pragma once

#include <cstdint>

#include "ovnbccomponent.h"
#include "ovnguidancerecords.h"
#include "ovnldprecords.h"
#include "peg/pegrecords.h"
#include "ui/basecontrol.h"

constexpr ovnDataID_t SS_COMPASS_FIELDS_ID = 0x0D011074u;
constexpr WORD kCompassTimer = 11955;
constexpr int16_t kBelowHorizon = -1000;

// True while a compass screen exists and is shown.
bool CompassShown();
// The heading comes from the unit's compass: a product variant with sensors
// (3 or 5) and the active profile's compass option.
bool ElectronicCompassInUse();

class CDataFieldPanel;

class CCompassControl : public CBaseControl, public ovnBCComponent {
 public:
  static constexpr uint16_t kClassId = 3108;
  CCompassControl(uint16_t id, const PegRect& rect, const LayoutNode* node,
                  ovnCNamedObjectMap* map);
  ~CCompassControl() override;

  bool Initialize() override;
  bool CreateChildren() override;
  int Message(const PegMessage& m) override;
  void Draw() override;
  ovnConsumerCallback_t GetConsumerCallback(ovnDataID_t id) override;

  void SubscribeCompassData();
  void UnsubscribeCompassData();
  // One timer tick's work: heading, bearing and sky marks from the copied
  // records.
  void UpdateHeading();
  void UpdateBearing();
  void UpdateSkyAzimuths(const ovnPVTData_t& pvt, double declination);

  PegPoint Centre() const { return m_centre; }
  int16_t Heading() const { return m_heading; }
  int16_t Bearing() const { return m_bearing; }
  int16_t SunAzimuth() const { return m_sunAzimuth; }
  int16_t MoonAzimuth() const { return m_moonAzimuth; }
  bool Moving() const { return m_moving; }
  bool RouteActive() const { return m_routeActive; }
  int32_t FieldKind(int field) const { return field == 1 ? m_kind1 : m_kind2; }
  // 1 or 2 while the chooser picks a kind for that field, else 0.
  int FieldBeingChosen() const { return m_choosing; }
  CDataFieldPanel* Panel() const { return m_panel; }
  // Drawings made (tests count them).
  uint32_t Drawings() const { return m_drawings; }
  bool DrawPending() const { return m_drawPending; }

  // Where a sky mark of `bitmap`'s size lands for `angle` (counter-clockwise
  // from the right, reduced into 0-359) around the fixed-point centre.
  static PegPoint SkyMarkPoint(int32_t fixedX, int32_t fixedY, uint16_t radius, int angle,
                               int width, int height);
  // The declination the heading and bearings lose (0 for true north).
  static double Declination(const ovnPVTData_t& pvt);
  // Declination subtracted, rounded, into 0-359.
  static int16_t Corrected(double degrees, double declination);

 private:
  static void OnCompassData(ovnBCComponent* consumer, ovnBCComponent* publisher, ovnDataID_t id,
                            ovnCData<>* data);
  void DrawPointers();
  void DrawSkyMark(int angle, const PegBitmap* bitmap);
  void SaveFieldKinds();
  bool WatchSequence(SHORT key);
  void TakeFocusFromScreen();
  // A click on field 1 or 2: the field takes the focus and the chooser
  // opens for it; a chosen kind arrives with the next message.
  void StartFieldChoice(int field);
  void ApplyFieldChoice();
  // The focus back on the holder; the fields no longer take it.
  void FocusHolder();

  const LayoutNode* m_layout;
  PegThing* m_targetName = nullptr;
  PegThing* m_field1 = nullptr;
  PegThing* m_field2 = nullptr;
  CDataFieldPanel* m_panel = nullptr;  // a child: the kit deletes it
  PegThing* m_band = nullptr;
  PegThing* m_symbol = nullptr;
  const PegBitmap* m_rose = nullptr;
  const PegBitmap* m_sun = nullptr;
  const PegBitmap* m_moon = nullptr;
  int32_t m_kind1 = 1, m_kind2 = 13;
  int m_choosing = 0;
  PegPoint m_centre{120, 133};
  int32_t m_fixedX = 0, m_fixedY = 0;
  uint16_t m_iconRadius = 0;
  int16_t m_heading = 0, m_bearing = 0;
  int16_t m_sunAzimuth = kBelowHorizon, m_moonAzimuth = kBelowHorizon;
  bool m_routeActive = false;
  bool m_moving = false;
  // The heading follows the GPS course; the compass was switched on since
  // the screen was shown.
  bool m_compassOff = true;
  bool m_started = false;
  bool m_timerRunning = false;
  bool m_drawing = false;
  bool m_drawPending = false;
  uint64_t m_lastDrawing = 0;
  bool m_everDrawn = false;
  uint32_t m_drawings = 0;
  ovnBCComponent* m_pvtPublisher = nullptr;
  ovnBCComponent* m_targetPublisher = nullptr;
};

// The rose: a white square C +- 70, the optional band, the rose bitmap,
// ticks, cardinal marks and letters, and the 30-degree marks, north at
// `angle` (clockwise from up).
void DrawCompassRose(PegPoint centre, int angle, bool band, int bandOffset);

// The source turned counter-clockwise by `angle` degrees into a new 32-bit
// alpha bitmap (the caller frees it with FreeRotatedBitmap), the pivot
// moved with it; the source itself for angle 0 or a bitmap that is not
// 16-bit.
const PegBitmap* RotateBitmap(const PegBitmap* source, int angle, PegPoint* pivot);
void FreeRotatedBitmap(const PegBitmap* rotated, const PegBitmap* source);

// The records the compass reads, copied in the publishers' threads.
ovnCData<ovnPVTData_t>& CompassPvtData();
ovnCData<ovnOffRoadTarget_t>& CompassTargetData();
