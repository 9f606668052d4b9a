#include "appscreens/sharedrecords.h"

namespace {

ovnCNamedObjectMap* Fallback() {
  static auto* map = new ovnCNamedObjectMap;
  return map;
}

template <typename T>
T* Get(ovnCNamedObjectMap* map, int32_t id) {
  if (map == nullptr) map = Fallback();
  if (auto* found = dynamic_cast<T*>(map->Find(id, nullptr))) return found;
  auto* made = new T;
  if (map->Insert(made) == 1) return made;
  delete made;
  return nullptr;
}

}  // namespace

CAlarmClockRecord* GetAlarmClockRecord(ovnCNamedObjectMap* map) {
  return Get<CAlarmClockRecord>(map, kAlarmClockRecordId);
}
CColourChoice* GetColourChoice(ovnCNamedObjectMap* map) {
  return Get<CColourChoice>(map, kColourChoiceId);
}
