/*
 * Gathers the program's screen setup in three free functions that keep no state of their own here.
 * One passes a single set of layout tables through a chain of fillers, one adjusts screens for a
 * product variant, and one runs the registration calls of the screen modules in a fixed sequence.
 * That last function also installs two hooks, a map point picker and a panel maker, through which
 * other code can reach the map screens without calling them by name.
 */
#include "brenlo/programscreens.h"

#include "appscreens/alarmclock.h"
#include "brenlo/applayouts.h"
#include "editors/createfrom.h"
#include "editors/geocacheeditor.h"
#include "editors/waypointeditor.h"
#include "lists/itemlists.h"
#include "mapscreens/mapcontrol.h"
#include "mapscreens/mapdetailsscreen.h"
#include "mapscreens/mapmodal.h"
#include "mapscreens/mapsetup.h"
#include "mapscreens/mapsscreen.h"
#include "media/mediascreens.h"
#include "navmenu/navcommands.h"
#include "navscreens/daytimes.h"
#include "navscreens/gpstexts.h"
#include "navscreens/iconselection.h"
#include "navscreens/infopagehost.h"
#include "navscreens/itemdetailpage.h"
#include "navscreens/localinfo.h"
#include "navscreens/mapdatafieldpanel.h"
#include "navscreens/navmenus.h"
#include "navscreens/navscreentexts.h"
#include "navscreens/satellitescreens.h"
#include "navscreens/servicemenus.h"
#include "navscreens/textentrypage.h"
#include "navscreens/tracklogoptions.h"
#include "navscreens/tripscreens.h"
#include "placesearch/placeresultlist.h"
#include "routecreation/routecreation.h"
#include "routes/routeeditor.h"
#include "routes/routelist.h"
#include "sensors/barometerscreen.h"
#include "settings/alarmpages.h"
#include "settings/customposition.h"
#include "settings/navfields.h"
#include "settings/navoptions.h"
#include "settings/profilescreens.h"
#include "settings/settingsmenu.h"
#include "tidescreens/tidescreens.h"
#include "trails/trailscreens.h"
#include "ui/widgetbuilders.h"

// Each call gets the same tables pointer, so the later ones work on what FillAppLayouts has
// already put there.
void FillProgramLayouts(LayoutTables* tables) {
  FillAppLayouts(tables);
  AddLocalInfoScreen(tables);
  AddCreateFromScreens(tables);
  AddCalibrationMenuScreen(tables);
  AddTrailScreens(tables);
  AddRouteCreationScreens(tables);
}

void ApplyProductVariantLayouts(const LayoutTables& tables, int32_t variant) {
  // Only variant 1 goes on to the two calls below; 0, 2 or a negative value returns with nothing
  // changed.
  if (variant != 1) return;
  RemoveScreenNotebookPage(tables, 106, 1);
  RemoveScreenNotebookPage(tables, 108, 2);
}

void JoinProgramScreens() {
  RegisterWidgetBuilders();
  RegisterNavMenuTexts();
  JoinAppScreens();
  RegisterSensorScreens();
  JoinTideScreens();
  JoinMapControlClass();
  RegisterMapModalTexts();
  RegisterScaleTexts();
  JoinMapScreenClasses();
  RegisterMapsScreenTexts();
  RegisterMapDetailsTexts();
  JoinTextEntryPage();
  JoinTrackLogOptions();
  JoinIconSelection();
  JoinInfoPageHost();
  JoinItemDetailPage();
  JoinProfileScreens();
  JoinAlarmPages();
  JoinNavigationOptions();
  JoinItemListClasses();
  JoinPlaceSearchScreens();
  JoinRouteListClass();
  JoinRouteEditorClasses();
  JoinRouteCreationScreens();
  RegisterNavScreenTexts();
  RegisterGpsScreenTexts();
  JoinNavMenus();
  JoinLocalInfoMenu();
  JoinCreateFromMenus();
  // Create From -> Point on Map: the point picked on the map.
  SetMapPointPicker([](int32_t* longitude, int32_t* latitude) {
    // The lambda captures nothing, so it stays valid after JoinProgramScreens has returned.
    // Picking into a local array keeps the caller's two values out of reach until the result is
    // known.
    int32_t at[2] = {0, 0};
    const int32_t result = PickPositionOnMap(at, nullptr, 0, nullptr, nullptr);
    // The comma puts both assignments under the one if: at = {5, 7} gives longitude 5 and latitude
    // 7. On another result neither output is written, so a caller must check the returned code
    // before reading them.
    if (result == kMapModalSelected) *longitude = at[0], *latitude = at[1];
    return result;
  });
  JoinWaypointItemScreen();
  JoinGeocacheItemScreen();
  JoinDayTimeScreens();
  JoinServiceMenus();
  JoinSatelliteScreens();
  JoinTripScreens();
  // Hands over the function's address only; no panel is built by this line.
  SetMapPanelMaker(&MakeMapDataFieldPanel);
  JoinNavFieldScreens();
  JoinSettingsMenu();
  JoinCustomPositionPage();
  JoinMediaScreens();
  JoinTrailScreens();
}
