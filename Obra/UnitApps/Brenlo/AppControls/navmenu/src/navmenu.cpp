// The navigation menu; see navmenu.h.
#include "navmenu/navmenu.h"

#include "appcontrols/controlfactory.h"
#include "navcommon/navtexts.h"
#include "routes/routemanager.h"

namespace {
constexpr int32_t kCreateWaypointCode = 12;
constexpr int32_t kLocalInfoCode = 8;
}  // namespace

int32_t BuildNavigationMenu(PegThing* menuScreen, bool countOnly, NavMenu* out) {
  NavMenu list;
  int32_t count = 0;
  const auto add = [&](WORD text, int32_t id, auto make) {
    ++count;
    if (!countOnly)
      list.push_back(std::make_unique<NavMenuEntry>(NavMenuEntry{NavText(text), id, make()}));
  };
  add(522, 1, [] {
    return std::make_unique<CCreateWaypointCommand>(CurrentMapControl(), kCreateWaypointCode,
                                                    false);
  });
  add(459, 2, [] { return std::make_unique<CBacktrackCommand>(); });
  if (CRouteManager::Instance()->HasActiveRoute())
    add(490, 3, [] { return std::make_unique<CCancelRouteCommand>(); });
  add(695, count + 1, [menuScreen] {
    return std::make_unique<CLocalInfoCommand>(menuScreen, kLocalInfoCode, false);
  });
  if (CMapControlBase* map = CurrentMapControl(); map != nullptr && map->IsMapCursorShown())
    add(656, kNavMenuGoToId, [] { return std::make_unique<CGoToCommand>(); });
  if (!countOnly && out != nullptr) *out = std::move(list);
  return count;
}

NavMenu GetNavigationMenu(PegThing* menuScreen) {
  NavMenu list;
  BuildNavigationMenu(menuScreen, false, &list);
  return list;
}
