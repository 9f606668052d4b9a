// Selected location and profile edit context in the named-object map.
#include "navcommon/selection.h"

#include "navcommon/navtexts.h"
#include "navcommon/position.h"
#include "navcommon/usersettings.h"

namespace {

// Keeps the selected location and the profile edit context as objects in a caller's named-object
// map. Each getter looks its object up by key and creates it when absent, so repeated calls on one
// map share the same object; null means the map refused the new one.
template <typename T>
T* GetOrMake(ovnCNamedObjectMap& map, int32_t key) {
  if (auto* found = dynamic_cast<T*>(map.Find(key, nullptr))) return found;
  auto* made = new T();
  if (map.Insert(made) != 1) {
    delete made;  // another kind of object holds the key
    return nullptr;
  }
  return made;
}

}  // namespace

void CSelectedLocation::SetToCurrentPosition() {
  PositionTriple p;
  GetCurrentPosition(&p, nullptr);
  m_latitude = p.latitude;
  m_longitude = p.longitude;
  m_kind = kLocationCurrent;
  m_name = NavText(538);
}

void CProfileEditContext::Choose(int32_t n) {
  record = CProfileSettings::Instance()->GetProfile(n);
  // The index follows the record: a refused n leaves a null record together with kNoProfile.
  index = record ? n : kNoProfile;
}

CSelectedLocation* GetSelectedLocation(ovnCNamedObjectMap& map) {
  return GetOrMake<CSelectedLocation>(map, kSelectedLocationKey);
}

CProfileEditContext* GetProfileEditContext(ovnCNamedObjectMap& map) {
  return GetOrMake<CProfileEditContext>(map, kProfileEditKey);
}
