// Data-field chooser exchange.
#include "navscreens/fieldpick.h"

#include <cstring>

// Gives two known callers a static result slot each, and null to others; a picker link is put into
// the object map once per caller name.
FieldPickResult* FieldPickSlot(const char* caller) {
  static FieldPickResult satellite, map;
  if (caller == nullptr) return nullptr;
  if (std::strcmp(caller, "Satellite") == 0) return &satellite;
  if (std::strcmp(caller, "MapControl") == 0) return &map;
  return nullptr;
}

bool RegisterFieldPicker(ovnCNamedObjectMap* map, const char* caller, PegThing* screen) {
  if (map == nullptr) return false;
  if (map->Find(0, caller) != nullptr) return true;
  auto* link = new CFieldPickerLink(caller, screen);
  // A refused link still belongs to this function.
  if (map->Insert(link) == 0) delete link;
  return true;
}
