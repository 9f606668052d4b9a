// Texts of the navigation menus and screens.
#include "navscreens/navscreentexts.h"

#include "navcommon/navtexts.h"
#include "peg/pegstring.h"

// Registers the texts of the navigation menus and screens with the toolkit as one table of numeric
// ids and UTF-16 strings, after first registering the shared navigation texts. Screens can then
// name a text by its id alone, so an id must keep its meaning once a screen uses it.
void RegisterNavScreenTexts() {
  // Static storage lets the entries outlive the call, so a pointer to them stays valid for the
  // rest of the run.
  static const PegStringEntry kTexts[] = {
      {656, u"Go To"},
      {519, u"Create"},
      {967, u"View"},
      {974, u"Waypoint"},
      {935, u"Trail"},
      {847, u"Route"},
      {802, u"Place"},
      {645, u"Geocache"},
      {945, u"Trips"},
      {627, u"Feature is not implemented"},
      {598, u" "},
      {695, u"Local Info"},
      {921, u"Tides and Currents"},
      {632, u"Fish and Hunt"},
      {912, u"Sun and Moon"},
      {539, u"Current Position"},
      {623, u"EXCELLENT"},
      {654, u"GOOD"},
      {838, u"RISES"},
      {883, u"SETS"},
      {908, u"SUNDAY"},
      {742, u"MONDAY"},
      {949, u"TUESDAY"},
      {981, u"WEDNESDAY"},
      {918, u"THURSDAY"},
      {638, u"FRIDAY"},
      {858, u"SATURDAY"},
      {663, u"Hidden Menu"},
      {901, u"Start Record PVT"},
      {906, u"Stop Record PVT"},
      {504, u"Compass factory calibration"},
      {881, u"Sensor statistics"},
      {856, u"Satellite Info"},
      {828, u"Record on SD card?"},
      {741, u"Man Over Board!"},
      // The date entry's calendar: months, weekdays (Sunday first), title.
      {3000, u"January"},
      {3001, u"February"},
      {3002, u"March"},
      {3003, u"April"},
      {3004, u"May"},
      {3005, u"June"},
      {3006, u"July"},
      {3007, u"August"},
      {3008, u"September"},
      {3009, u"October"},
      {3010, u"November"},
      {3011, u"December"},
      {3020, u"Su"},
      {3021, u"Mo"},
      {3022, u"Tu"},
      {3023, u"We"},
      {3024, u"Th"},
      {3025, u"Fr"},
      {3026, u"Sa"},
      {3030, u"Select Date"},
  };
  // Done on each call, so a caller needs just this one function to have both sets of texts.
  RegisterNavCommonTexts();
  // The count comes from the array itself, so a new row needs no change here.
  PegAddStringTable(kTexts, sizeof kTexts / sizeof kTexts[0]);
}
