// The frame's actions to the engine.
#include "brenlo/framedata.h"
#include "brenlo/frameactions.h"
#include "ovnmanager.h"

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
