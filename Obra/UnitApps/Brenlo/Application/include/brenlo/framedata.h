// The data objects the application frame hands the engine components: a
// single byte (the nav-info track start, stop and clear) and the location
// data provider's request record.
#pragma once

#include <cstdint>

#include "ovndata.h"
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

// The provider's request. Serial form, little-endian, no tags: the path as
// 520 raw bytes, mode (4), two coordinates and a third value (8 each),
// count (2), option (4), flag (1): 555 bytes.
struct ovnLdpRequest_t : public ovnSerialObject {
  static constexpr int32_t kSerialSize = 555;
  char16_t path[260] = {};
  int32_t mode = 0;
  int64_t first = 0;
  int64_t second = 0;
  int64_t third = 0;
  int16_t count = 0;
  int32_t option = 0;
  uint8_t flag = 0;

  int32_t Serialize(ovnCSerialStream& s) const override;
  // -1, the record untouched, when the form is shorter than 555 bytes.
  int32_t Deserialize(ovnCSerialStream& s) override;
};
using ovnCLdpRequestData = ovnCData<ovnLdpRequest_t>;
