// The map screens' navigation menu: "Create Waypoint", "Backtrack",
// "Cancel Route" (while a route is active), "Local Info" and "Go To" (while
// the current map shows its panning cursor), each with its text in the
// current language, an item id and the command that runs when it is
// picked. The caller owns the list, its entries and their commands.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "navmenu/navcommands.h"

struct NavMenuEntry {
  std::u16string text;
  int32_t id;
  std::unique_ptr<CNavCommand> command;
};
using NavMenu = std::vector<std::unique_ptr<NavMenuEntry>>;

// The number of entries (3, 4 or 5); with `countOnly` nothing is made and
// `out` is not written.
int32_t BuildNavigationMenu(PegThing* menuScreen, bool countOnly, NavMenu* out);
NavMenu GetNavigationMenu(PegThing* menuScreen);

constexpr int32_t kNavMenuGoToId = 1000;
