// Data objects of saved settings.
#include "ovnsavedsettingdata.h"

#include <cstring>

template <>
int32_t ovnCData<ovnDataBlob>::GetSerialData(uint8_t** buffer, uint32_t* length, uint16_t* tag) {
  if (buffer == nullptr || length == nullptr || tag == nullptr) return -1;
  const int32_t lock = Lock();
  // A failed lock is handed to the caller as it is, with the three outputs untouched.
  if (lock != 0) return lock;
  *buffer = nullptr;
  *length = 0;
  if (m_Record.m_pValue != nullptr && m_Record.m_nLength > 0) {
    *buffer = new uint8_t[m_Record.m_nLength];
    // The copy has to be made before Unlock, because another thread may then replace the value and
    // free these bytes.
    std::memcpy(*buffer, m_Record.m_pValue, m_Record.m_nLength);
    *length = m_Record.m_nLength;
  }
  *tag = m_Record.m_nAttribute;
  return Unlock();
}

CSavedSettingData::CSavedSettingData(ovnDataID_t id, uint32_t writeMode, uint8_t lockRequested)
    : ovnCData<ovnDataBlob>(id, lockRequested), m_nWriteMode(writeMode) {
  m_nFormatTag = OVN_DATA_FORMAT_SAVED_SETTING;
}

// The value's own destructor frees again afterwards, which does nothing since the pointer is null
// by then.
CSavedSettingData::~CSavedSettingData() { m_Record.FreeValue(); }

int32_t CSavedSettingData::SetValue(const uint8_t* bytes, uint32_t length, uint16_t attribute) {
  const int32_t lock = Lock();
  if (lock != 0) return lock;
  // ID and write mode are stamped on the value here, so a mode set with SetWriteMode reaches the
  // value with the next SetValue.
  m_Record.m_ID = m_ID;
  m_Record.m_nWriteMode = m_nWriteMode;
  m_Record.m_nAttribute = attribute;
  m_Record.SetValue(bytes, length);
  return Unlock();
}
