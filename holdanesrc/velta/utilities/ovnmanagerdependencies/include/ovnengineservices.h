// The one place where the engine's start joins the map engine's services to
// the running program. The map-database manager calls ovnJoinEngineServices
// before the maps load and ovnJoinLoadedMaps after every load; the
// services joined, in order:
//   - errors: the engine's error callback and the configuration message
//     hook post into the error log;
//   - road services: segment and street-name makers, routing hooks;
//   - map view: the built-in label fonts, shield icons, point symbols and
//     class icons;
//   - inline name texts of decoded records on the engine heap;
//   - after the load: the map context (the route planner's when it routes
//     the loaded maps, else one that describes the loaded road maps), the
//     multimedia language from the agreed map language, the raster tile
//     cache's memory and the raster map registry from the ".rmp" images of
//     the list.
// ovnLeaveEngineServices undoes what belongs to the loaded maps and puts
// new inline name texts back on the C heap.
#pragma once

#include <cstdint>

class kxCDbEngine;

void ovnJoinEngineServices();
void ovnJoinLoadedMaps(kxCDbEngine* engine, const char* const* images, uint32_t count);
void ovnLeaveEngineServices();
