// Serial form of the provider's request record.
#include "brenlo/framedata.h"
#include "brenlo/frameactions.h"
#include "ovnmanager.h"

#include <algorithm>
#include <iterator>

int32_t ovnLdpRequest_t::Serialize(ovnCSerialStream& s) const {
  for (char16_t c : path) s << static_cast<uint16_t>(c);
  s << mode << first << second << third << count << option << flag;
  return 0;
}

int32_t ovnLdpRequest_t::Deserialize(ovnCSerialStream& s) {
  if (s.GetRemaining() < kSerialSize) return -1;
  ovnLdpRequest_t r;
  for (char16_t& c : r.path) {
    uint16_t v = 0;
    s >> v;
    c = static_cast<char16_t>(v);
  }
  s >> r.mode >> r.first >> r.second >> r.third >> r.count >> r.option >> r.flag;
  if (s.IsFailed()) return -1;
  std::copy(std::begin(r.path), std::end(r.path), path);
  mode = r.mode;
  first = r.first;
  second = r.second;
  third = r.third;
  count = r.count;
  option = r.option;
  flag = r.flag;
  return 0;
}

int32_t SendByteAction(uint32_t id, uint8_t value) {
  ovnCByteData data(id);
  ovnByteRecord_t record;
  record.value = value;
  data.Store(record);
  return ovnCManager::DoAction(id, &data);
}

int32_t SendLdpStartRequest() {
  ovnCLdpRequestData request(kLdpRequestDataId);
  return ovnCManager::DoAction(kLdpRequestDataId, &request);
}
