// English texts of the routes' string ids.
#include "routes/routetexts.h"

#include "peg/pegstring.h"

// Adds the routes' English texts to the string table; Formatted later puts the route's name in
// place of %s.
void RegisterRouteTexts() {
  static const PegStringEntry kTexts[] = {
      {kTextRoutePoint, u"Route Point %02d"},
      {kTextRouteExists, u"Route %s already exists. Please select a different name."},
      {kTextRouteNotMade, u"Route %s cannot be Created."},
      {kTextRouteNotSaved, u"Route %s cannot be Saved."},
  };
  PegAddStringTable(kTexts, sizeof kTexts / sizeof kTexts[0]);
}
