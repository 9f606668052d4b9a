// The data objects the application frame hands the engine components: a
// single byte (the nav-info track start, stop and clear) and the location
// data provider's request record.
#pragma once

#include <cstdint>

#include "ovndata.h"
#include "ovnldprecords.h"
#include "ovnserialstream.h"

constexpr ovnDataID_t kLdpRequestDataId = 0x02003002;
constexpr ovnDataID_t kNavInfoTrackStopId = 0x04002000;
constexpr ovnDataID_t kNavInfoTrackStartId = 0x04002001;
constexpr ovnDataID_t kNavInfoTrackClearId = 0x04002002;

// A one-byte record; its serial form is the byte.
struct ovnByteRecord_t : public ovnSerialObject {
  uint8_t value = 0;
  int32_t Serialize(ovnCSerialStream& s) const override {
    s << value;
    return 0;
  }
  int32_t Deserialize(ovnCSerialStream& s) override {
    s >> value;
    return s.GetStatus();
  }
};
using ovnCByteData = ovnCData<ovnByteRecord_t>;

// The provider's request is the engine's own record (ovnldprecords.h):
// one class for one serial form.
using ovnCLdpRequestData = ovnCData<ovnLdpRequest_t>;
