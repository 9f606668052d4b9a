/*
 * Clears a picked date and finds or creates a map's single selection object; a refused insertion
 * deletes the new object, so nothing leaks.
 */
#include "tidescreens/dateselection.h"

void CDateSelection::Reset() {
  for (char16_t& c : text) c = 0;
  day = month = year = 0;
}

CDateSelection* GetDateSelection(ovnCNamedObjectMap* map) {
  static auto* fallback = new ovnCNamedObjectMap;
  if (map == nullptr) map = fallback;
  if (auto* found = dynamic_cast<CDateSelection*>(map->Find(kDateSelectionId, nullptr)))
    return found;
  auto* made = new CDateSelection;
  if (map->Insert(made) == 1) return made;
  delete made;
  return nullptr;
}
