// Serial data object: a copy of a serial form under its own lock.
#include "ovnserialdata.h"

#include <cstring>

// Keeps a private byte copy with its length and tag, replaced by SetBytes and copied out by
// GetSerialData, both under the object's lock.
ovnCSerialData::ovnCSerialData(ovnDataID_t id) : ovnCData<>(id, sizeof(ovnCSerialData), 1) {
  m_nFormatTag = OVN_DATA_FORMAT_SERIAL;
}

ovnCSerialData::~ovnCSerialData() { delete[] m_pBytes; }

int32_t ovnCSerialData::GetSerialData(uint8_t** buffer, uint32_t* length, uint16_t* tag) {
  if (buffer == nullptr || length == nullptr || tag == nullptr) return -1;
  const int32_t lock = Lock();
  // On a failed lock the outputs are left untouched, so callers should preset them.
  if (lock != 0) return lock;
  *buffer = nullptr;
  if (m_nLength > 0) {
    *buffer = new uint8_t[m_nLength];
    std::memcpy(*buffer, m_pBytes, m_nLength);
  }
  *length = m_nLength;
  *tag = static_cast<uint16_t>(m_nTag);
  return Unlock();
}

int32_t ovnCSerialData::SetBytes(ovnDataID_t /*id*/, const uint8_t* bytes, uint32_t length,
                                 uint16_t tag) {
  const int32_t lock = Lock();
  if (lock != 0) return lock;
  delete[] m_pBytes;
  m_pBytes = nullptr;
  m_nLength = 0;
  // A null pointer with a non-zero length stores nothing: length 5 with null bytes leaves
  // m_nLength at 0, so the length never promises bytes that are not there. The tag is replaced
  // either way.
  if (length > 0 && bytes != nullptr) {
    m_pBytes = new uint8_t[length];
    std::memcpy(m_pBytes, bytes, length);
    m_nLength = length;
  }
  m_nTag = tag;
  return Unlock();
}
