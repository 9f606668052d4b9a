// What a screen and the data-field chooser (screen 80) exchange: the
// caller registers a link named for itself ("Satellite" for the sky view,
// "MapControl" for the map's data-field panel) in the presentation's
// named-object map, and the slot of that name carries the type the chooser
// starts from and the user's pick. The chooser writes the pick, sets
// `picked` and erases the link when it closes; the caller applies the pick
// when it next runs. UI thread.
#pragma once

#include <cstdint>

#include "ovncontainers.h"

class PegThing;

struct FieldPickResult {
  int32_t type = 0;     // the type to start from; the pick
  bool picked = false;  // set by the chooser when the user picked
};

// The slot of a caller's name; null for any other name.
FieldPickResult* FieldPickSlot(const char* caller);

// The link: key (0, caller's name) and the caller.
class CFieldPickerLink : public ovnCNamedObjectKey {
 public:
  CFieldPickerLink(const char* caller, PegThing* screen)
      : ovnCNamedObjectKey(0, caller), m_screen(screen) {}
  PegThing* Screen() const { return m_screen; }

 private:
  PegThing* m_screen;
};

// Registers the link unless one of that name is there already; false
// without a map.
bool RegisterFieldPicker(ovnCNamedObjectMap* map, const char* caller, PegThing* screen);
