// The Track Log Options screen (control class 3171, screen 54): whether
// the active track is shown (child 2), how it is logged (child 3: Off,
// Auto (Coarse), Auto (Continuous), By Time, By Distance) and the step of
// the timed or distance modes (child 4, filled for the mode and the
// user's units). Button 7 stores the choice in saved setting 0x0D011077,
// sends the nav-info component the track settings and starts or stops the
// logging when the mode left or reached Off, then returns to the map.
// UI thread.
#pragma once

#include <cstdint>

#include "ovndataids.h"
#include "ovnldprecords.h"
#include "ui/basecontrol.h"

class CDropDownList;

constexpr ovnDataID_t kTrackLogSettingId = 0x0D011077u;

enum : uint16_t {
  kLogOff = 0,
  kLogAutoCoarse = 1,
  kLogAutoContinuous = 2,
  kLogByTime = 3,
  kLogByDistance = 4,
};

// Saved setting 0x0D011077: display, logging mode, step index (16 bits each).
struct TrackLogScreenSettings {
  uint16_t display = 1;
  uint16_t mode = kLogAutoContinuous;
  uint16_t step = 0;
  static bool Read(TrackLogScreenSettings* out);
  bool Write() const;
};

// The track settings a screen choice gives (step codes 0 coarse, 1
// continuous, 3-10 distance, 11-15 time). `step` is the step selector's
// entry, -1 for none: a timed or distance mode then takes its first step.
ovnTrackSettings_t TrackSettingsFor(uint16_t mode, int step, int32_t unitsType);

class CTrackLogOptionsControl : public CBaseControl {
 public:
  static constexpr uint16_t kClassId = 3171;
  CTrackLogOptionsControl(uint16_t id, const PegRect& rect, ovnCNamedObjectMap* map,
                          const LayoutNode* node);
  bool Initialize() override;
  bool CreateChildren() override;
  int Message(const PegMessage& m) override;
  void Apply();
  const TrackLogScreenSettings& Settings() const { return m_settings; }

 private:
  void FillSteps();
  void HideSteps();

  TrackLogScreenSettings m_settings, m_opened;
  CDropDownList* m_display = nullptr;
  CDropDownList* m_mode = nullptr;
  CDropDownList* m_steps = nullptr;
  int32_t m_units = 0;
};

void JoinTrackLogOptions();
