#include "activetrip/ovnrouteset.h"

#include <new>

namespace {

// A new list that reads back what `list` writes; none when there is no
// list or it does not read back.
template <typename L, typename... Args>
L* CopyList(L* list, Args... args) {
  if (list == nullptr) return nullptr;
  ovnCSerialStream stream(256);
  if (list->Serialize(stream) != 0) return nullptr;
  const int32_t length = stream.GetLength();
  uint16_t tag = 0;
  uint8_t* bytes = stream.Detach(tag);
  auto* copy = new (std::nothrow) L(args...);
  ovnCSerialStream reader(0);
  reader.Attach(bytes, length, tag);
  const bool read = copy != nullptr && copy->Deserialize(reader) == 0 && !reader.IsFailed();
  reader.Detach(tag);
  delete[] bytes;
  if (read) return copy;
  delete copy;
  return nullptr;
}

}  // namespace

ovnRouteSet_t& ovnRouteSet_t::operator=(const ovnRouteSet_t& other) {
  if (this == &other) return *this;
  Free();
  pRouteList = CopyList(other.pRouteList);
  pManeuverList = CopyList(other.pManeuverList);
  pPathList = CopyList(other.pPathList, static_cast<kxCDbHandle*>(nullptr));
  nValue1 = other.nValue1;
  nValue2 = other.nValue2;
  nValue3 = other.nValue3;
  nValue4 = other.nValue4;
  nValue5 = other.nValue5;
  return *this;
}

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
