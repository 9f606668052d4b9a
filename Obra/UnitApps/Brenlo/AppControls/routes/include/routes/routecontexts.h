// The two route contexts the route screens share through the named-object
// registry under id 1002, one at a time: the route being created and the
// stored route being edited. Making one erases whatever holds 1002 first,
// so the other context goes (with its route) instead of staying behind
// unregistered. UI thread.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "ovncontainers.h"
#include "routes/route.h"
#include "userdata/udsroute.h"

constexpr int32_t kRouteContextKey = 1002;

// An item waiting to become a route point; a place (kind 4) keeps five
// texts.
struct PendingRouteItem {
  uint32_t kind = 0;
  std::u16string texts[5];
};

class RouteCreationContext : public ovnCNamedObjectKey {
 public:
  explicit RouteCreationContext(void* creator);
  ~RouteCreationContext() override;
  // Picked position 0, pending items and the route gone; the finished flag
  // stays.
  void Clear();

  std::vector<std::unique_ptr<PendingRouteItem>> pending;
  int32_t pickedLongitude = 0;
  int32_t pickedLatitude = 0;
  std::unique_ptr<CRoute> route;
  uint8_t finished = 0;
  void* creator;
};

RouteCreationContext* GetRouteCreationContext();
// Registered in the map, which owns it; null without a map.
RouteCreationContext* CreateRouteCreationContext(ovnCNamedObjectMap* registry, void* creator);

// States of the edit context: made, editing a stored route, the route
// deleted, the context holding a new duplicate.
enum : int32_t {
  kRouteEditMade = 1,
  kRouteEditStored = 2,
  kRouteEditDeleted = 3,
  kRouteEditDuplicate = 4,
};

// The changed flag (the key's) is set by the route screens while an edit
// is not saved.
class RouteEditContext : public ovnCNamedObjectKey {
 public:
  RouteEditContext(int32_t state, void* origin);
  ~RouteEditContext() override;
  // The route goes and the filter is reset.
  void Clear();

  int32_t state;
  // The route filter the screens leave behind: a duplicate's (unstored)
  // object id and name.
  RouteListFilter::Mode filterMode = RouteListFilter::All;
  int32_t filterOid = 0;
  std::u16string filterText;
  // The route list screen the route came from.
  void* origin;
  std::unique_ptr<CRoute> route;
};

RouteEditContext* GetRouteEditContext();
RouteEditContext* CreateRouteEditContext(ovnCNamedObjectMap* registry, int32_t state, void* origin);
