// A data object that holds nothing but a serial form (format tag 4), so a
// request of any data ID and record type can be carried and later copied
// into a typed data object of its ID.
#pragma once

#include <cstdint>

#include "ovndata.h"

class ovnCSerialData : public ovnCData<> {
 public:
  explicit ovnCSerialData(ovnDataID_t id);
  ~ovnCSerialData() override;

  // Under the object's lock: a new copy of the bytes (null when the length
  // is 0; the caller frees it with delete[]), the length and the tag.
  int32_t GetSerialData(uint8_t** buffer, uint32_t* length, uint16_t* tag) override;
  // Under the object's lock: replaces the bytes by a copy of the given ones.
  // The data ID is not used.
  virtual int32_t SetBytes(ovnDataID_t id, const uint8_t* bytes, uint32_t length, uint16_t tag);

  uint32_t GetLength() const { return m_nLength; }

 private:
  uint32_t m_nLength = 0;
  uint8_t* m_pBytes = nullptr;
  uint32_t m_nTag = 0;
};
