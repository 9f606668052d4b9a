// The route contexts; see routecontexts.h.
#include "routes/routecontexts.h"

namespace {

// Makes the two route contexts and keeps a plain pointer to each for the getters. The registry
// owns the objects; a pointer is set once its object is registered and cleared by that object's
// destructor, so a getter gives null when its context is gone.
RouteCreationContext* g_creation = nullptr;
RouteEditContext* g_edit = nullptr;

// Puts the object under 1002 in place of whatever held it; false (the
// object deleted) when the map refuses it.
template <class T>
T* Register(ovnCNamedObjectMap* registry, std::unique_ptr<T> made) {
  // Happens before the insert is tried, so a refusal leaves the key without a context.
  registry->Erase(kRouteContextKey, nullptr);
  if (registry->Insert(made.get()) != 1) return nullptr;
  // Ownership passes only after the map accepted the object; until then the unique_ptr deletes it
  // on return.
  return made.release();
}

}  // namespace

RouteCreationContext::RouteCreationContext(void* owner)
    : ovnCNamedObjectKey(kRouteContextKey, nullptr), creator(owner) {}

RouteCreationContext::~RouteCreationContext() {
  // The check keeps a context that was never published from clearing another's pointer.
  if (g_creation == this) g_creation = nullptr;
}

void RouteCreationContext::Clear() {
  pickedLongitude = pickedLatitude = 0;
  pending.clear();
  route.reset();
}

RouteCreationContext* GetRouteCreationContext() { return g_creation; }

RouteCreationContext* CreateRouteCreationContext(ovnCNamedObjectMap* registry, void* creator) {
  if (registry == nullptr) return nullptr;
  RouteCreationContext* made = Register(registry, std::make_unique<RouteCreationContext>(creator));
  if (made != nullptr) g_creation = made;
  return made;
}

RouteEditContext::RouteEditContext(int32_t s, void* from)
    : ovnCNamedObjectKey(kRouteContextKey, nullptr), state(s), origin(from) {}

RouteEditContext::~RouteEditContext() {
  if (g_edit == this) g_edit = nullptr;
}

// The state, the origin and the key's changed flag are left as they are.
void RouteEditContext::Clear() {
  route.reset();
  filterMode = RouteListFilter::All;
  filterOid = 0;
  filterText.clear();
}

RouteEditContext* GetRouteEditContext() { return g_edit; }

RouteEditContext* CreateRouteEditContext(ovnCNamedObjectMap* registry, int32_t state,
                                         void* origin) {
  if (registry == nullptr) return nullptr;
  RouteEditContext* made = Register(registry, std::make_unique<RouteEditContext>(state, origin));
  if (made != nullptr) g_edit = made;
  return made;
}
