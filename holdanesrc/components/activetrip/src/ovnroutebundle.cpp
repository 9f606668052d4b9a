// Route bundle; see activetrip/ovnroutebundle.h.
#include "activetrip/ovnroutebundle.h"

namespace {

template <typename L>
void WriteList(ovnCSerialStream& s, const std::shared_ptr<L>& list) {
  // A null list is just the byte 0.
  s << static_cast<uint8_t>(list ? 1 : 0);
  if (list) list->Serialize(s);
}

// Args go to the constructor of L; the path list is given one. On failure the list may be left
// half read, so the caller passes a temporary's member.
template <typename L, typename... Args>
bool ReadList(ovnCSerialStream& s, std::shared_ptr<L>& list, Args... args) {
  list.reset();
  uint8_t present = 0;
  s >> present;
  if (s.IsFailed()) return false;
  if (!present) return true;
  list = std::make_shared<L>(args...);
  return list->Deserialize(s) == 0 && !s.IsFailed();
}

}  // namespace

int32_t ovnRouteSet_t::Serialize(ovnCSerialStream& s) const {
  WriteList(s, routeList);
  WriteList(s, maneuverList);
  WriteList(s, pathList);
  s << firstValue << secondValue << thirdValue << fourthValue << wideValue;
  return 0;
}

int32_t ovnRouteSet_t::Deserialize(ovnCSerialStream& s) {
  // Read in full before this set is replaced; the lists then pass on as shared pointers, without a
  // copy of their contents.
  ovnRouteSet_t read;
  if (!ReadList(s, read.routeList) || !ReadList(s, read.maneuverList) ||
      !ReadList(s, read.pathList, static_cast<kxCDbHandle*>(nullptr)))
    return -1;
  s >> read.firstValue >> read.secondValue >> read.thirdValue >> read.fourthValue >> read.wideValue;
  if (s.IsFailed()) return -1;
  *this = read;
  return 0;
}
