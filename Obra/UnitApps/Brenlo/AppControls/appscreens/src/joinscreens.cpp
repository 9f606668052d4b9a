// The application screens of this folder join the control factory with the
// argument orders their constructors take.
#include "appcontrols/controlfactory.h"
#include "appscreens/alarmclock.h"
#include "appscreens/compass.h"

namespace {

MadeControl MakeCompass(const ControlArgs& a) {
  return {new CCompassControl(a.id, a.rect, a.node, a.map), &InitializeBaseControl};
}
MadeControl MakeAlarmClock(const ControlArgs& a) {
  return {new CAlarmClockControl(a.id, a.rect, a.map, a.node), &InitializeBaseControl};
}
MadeControl MakeSunset(const ControlArgs& a) {
  return {new CSunAlarmControl(a.id, a.rect, a.node, 1), &InitializeBaseControl};
}
MadeControl MakeSunrise(const ControlArgs& a) {
  return {new CSunAlarmControl(a.id, a.rect, a.node, 0), &InitializeBaseControl};
}
MadeControl MakeColourChooser(const ControlArgs& a) {
  return {new CColourChooserControl(a.id, a.rect, a.node, a.map), &InitializeBaseControl};
}

}  // namespace

void JoinAppScreens() {
  ControlFactory::JoinClass(CCompassControl::kClassId, &MakeCompass);
  ControlFactory::JoinClass(CAlarmClockControl::kClassId, &MakeAlarmClock);
  ControlFactory::JoinClass(CSunAlarmControl::kSunsetClass, &MakeSunset);
  ControlFactory::JoinClass(CSunAlarmControl::kSunriseClass, &MakeSunrise);
  ControlFactory::JoinClass(CColourChooserControl::kClassId, &MakeColourChooser);
}
