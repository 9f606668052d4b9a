// The speedometer's options pop-up: "Speedometer Options" over three
// buttons (Reset Odometer 9, Reset Trip Odometer 10, Reset Speed 11). A
// chosen button's click goes on to the parent (the speedometer, which
// resets) once, and the pop-up goes away; so it does on Back and when it
// stops being current. Up and Down wrap between the first and last button.
// UI thread only.
#pragma once

#include <map>

#include "navscreens/navmenus.h"
#include "peg/pegthing.h"

class CSpeedometerOptionsMenu : public PegWindow {
 public:
  enum : WORD { kResetOdometer = 9, kResetTrip = 10, kResetSpeed = 11 };
  explicit CSpeedometerOptionsMenu(WORD id);
  int Message(const PegMessage& m) override;
  const FocusTable& Links() const { return m_links; }

 private:
  void Close();
  FocusTable m_links;
};

void RegisterSpeedometerOptionsTexts();
