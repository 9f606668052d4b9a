// Data objects that carry a saved setting's value (ovnDataBlob). The value's
// serial form is its own byte buffer, so the generic serial copy (which hands
// the stream's buffer out) is replaced by a copy of the bytes here.
#pragma once

#include <cstdint>

#include "ovndata.h"
#include "ovndatablob.h"

// Under the object's lock: a new copy of the value bytes (null when empty;
// the caller frees it with delete[]), the length and the attribute word.
template <>
int32_t ovnCData<ovnDataBlob>::GetSerialData(uint8_t** buffer, uint32_t* length, uint16_t* tag);

// The data object of one saved setting: format tag 2 and the write mode of a
// store request behind the value. Senders build one on their stack, fill the
// value and send it with ovnCManager::DoAction.
class CSavedSettingData : public ovnCData<ovnDataBlob> {
 public:
  CSavedSettingData(ovnDataID_t id, uint32_t writeMode, uint8_t lockRequested = 1);
  ~CSavedSettingData() override;

  // Fills the value with a copy of `bytes` under the object's lock; the
  // value's data ID becomes the object's.
  int32_t SetValue(const uint8_t* bytes, uint32_t length, uint16_t attribute = 0);
  // Copies the value out under the lock.
  int32_t GetValue(ovnDataBlob& value) { return Load(value); }

  uint32_t GetWriteMode() const { return m_nWriteMode; }
  void SetWriteMode(uint32_t mode) { m_nWriteMode = mode; }

 private:
  uint32_t m_nWriteMode;
};
