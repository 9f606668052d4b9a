#include "activetrip/ovnrouteset.h"

#include <new>

void ovnRouteSet_t::Free() {
  delete pRouteList;
  delete pManeuverList;
  delete pPathList;
  pRouteList = nullptr;
  pManeuverList = nullptr;
  pPathList = nullptr;
}

int32_t ovnRouteSet_t::Serialize(ovnCSerialStream& stream) const {
  stream << static_cast<uint8_t>(pRouteList != nullptr ? 1 : 0);
  if (pRouteList != nullptr) pRouteList->Serialize(stream);
  stream << static_cast<uint8_t>(pManeuverList != nullptr ? 1 : 0);
  if (pManeuverList != nullptr) pManeuverList->Serialize(stream);
  stream << static_cast<uint8_t>(pPathList != nullptr ? 1 : 0);
  if (pPathList != nullptr) pPathList->Serialize(stream);
  stream << nValue1 << nValue2 << nValue3 << nValue4 << nValue5;
  return 0;
}

int32_t ovnRouteSet_t::Deserialize(ovnCSerialStream& stream) {
  Free();
  uint8_t present = 0;
  stream >> present;
  if (present != 0) {
    pRouteList = new (std::nothrow) ovnCRouteList();
    if (pRouteList == nullptr || pRouteList->Deserialize(stream) != 0) return -1;
  }
  present = 0;
  stream >> present;
  if (present != 0) {
    pManeuverList = new (std::nothrow) ovnCManeuverList();
    if (pManeuverList == nullptr || pManeuverList->Deserialize(stream) != 0) return -1;
  }
  present = 0;
  stream >> present;
  if (present != 0) {
    pPathList = new (std::nothrow) ovnCPathList(nullptr);
    if (pPathList == nullptr || pPathList->Deserialize(stream) != 0) return -1;
  }
  stream >> nValue1 >> nValue2 >> nValue3 >> nValue4 >> nValue5;
  // A short form must not pass as a whole record.
  return stream.IsFailed() ? -1 : 0;
}
