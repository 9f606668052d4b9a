// What the user-data model's benchmarks fill their stores with.
#pragma once

#include <ce/utf.h>

#include <string>

#include "udsmodel/udsstore.h"

// `count` waypoints with their positions, named "WP0", "WP1", ...
inline void FillWayPoints(ovnCUdsStore& store, int count) {
  for (int i = 0; i < count; ++i) {
    auto point = store.CreateOrThrow<ovnCUdsGeoPoint>();
    point.SetPositionOrThrow(45.0 + i * 1e-4, 7.0 + i * 2e-4);
    auto wp = store.CreateOrThrow<ovnCUdsWayPoint>();
    const std::u16string name = u"WP" + ce::from_utf8(std::to_string(i));
    wp.Name().Set(name.c_str());
    wp.Position().SetOrThrow(point);
    wp.WriteOrThrow();
  }
  store.FlushOrThrow();
}
