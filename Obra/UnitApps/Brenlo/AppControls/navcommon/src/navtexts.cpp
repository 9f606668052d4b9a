// English texts of the shared helpers' string ids.
#include "navcommon/navtexts.h"

#include "coords/format.h"
#include "peg/pegstring.h"

// Registers the English strings that the shared helpers look up by number, along with the
// coordinate texts. It has to run before labels, box titles or message texts are fetched, since
// NavText yields an empty string for an id not yet registered.
void RegisterNavCommonTexts() {
  // Static, so the entries stay in place after the function returns.
  static const PegStringEntry kTexts[] = {
      {443, u"am"},
      {810, u"pm"},
      {926, u"%02d:%02d %s to %02d:%02d %s"},
      {682, u"January"},
      {628, u"February"},
      {723, u"March"},
      {445, u"April"},
      {733, u"May"},
      {684, u"June"},
      {683, u"July"},
      {451, u"August"},
      {882, u"September"},
      {777, u"October"},
      {759, u"November"},
      {545, u"December"},
      {538, u"Current Location"},
      {678, u"Invalid"},
      {715, u"m"},
      {688, u"km"},
      {642, u"Ft"},
      {989, u"yd"},
      {739, u"mi"},
      {749, u"nm"},
      {865, u"Save tracks as:"},
      {631, u"File (GPX)"},
      {935, u"Trail"},
      {558, u"Delete Trail?"},
      {446, u"Are you sure?"},
      {972, u"WARNING"},
      {463, u"Battery Level is Low. Power off to avoid data loss?"},
      {946, u"Trip ended"},
      {747, u"My Trip"},
      {932, u"Tracks Erased"},
      {429, u"Alarm"},
      {893, u"Snooze"},
      {574, u"Dismiss"},
      {602, u"End Trip"},
      {508, u"Continue Trip"},
      {496, u"Change map"},
  };
  ovnRegisterEnglishCoordTexts();
  PegAddStringTable(kTexts, sizeof(kTexts) / sizeof(kTexts[0]));
}

// Does not return null, so callers can copy the result or pass it to a widget without a check.
const WCHAR* NavText(WORD id) {
  const WCHAR* t = PegLookupString(id);
  return t ? t : u"";
}
