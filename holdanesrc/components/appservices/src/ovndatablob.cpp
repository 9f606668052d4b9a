// Saved-settings value: copies, serial form, file record and memory form.
#include "ovndatablob.h"

#include <cstring>
#include <ce/bytes.h>
#include <new>

namespace {

void PutU32(std::vector<uint8_t>& out, uint32_t v) { ce::append_le32(out, v); }
void PutU16(std::vector<uint8_t>& out, uint16_t v) { ce::append_le16(out, v); }
uint32_t GetU32(const uint8_t* p) { return ce::get_le32(p); }
bool ReadU32(FILE* file, uint32_t& value) {
  uint8_t b[4];
  // A short read leaves the output as it was, so callers test the result before they use the
  // value.
  if (std::fread(b, 1, 4, file) != 4) return false;
  value = GetU32(b);
  return true;
}
bool ReadU16(FILE* file, uint16_t& value) {
  uint8_t b[2];
  if (std::fread(b, 1, 2, file) != 2) return false;
  value = ce::get_le16(b);
  return true;
}
// Bytes between the position and the end of the file, or -1.
int64_t Remaining(FILE* file) {
  // The position is put back after the jump to the end, because the caller goes on reading the
  // value bytes from here. If the second ftello fails, the difference is negative, which the
  // caller treats like -1.
  const int64_t here = ftello(file);
  if (here < 0 || fseeko(file, 0, SEEK_END) != 0) return -1;
  const int64_t end = ftello(file);
  if (fseeko(file, here, SEEK_SET) != 0) return -1;
  return end - here;
}

}  // namespace

// The member initialisers have already set the value pointer to null, so the assignment can free
// the old value without touching an undefined pointer.
ovnDataBlob::ovnDataBlob(const ovnDataBlob& other) : ovnSerialObject() { *this = other; }

ovnDataBlob& ovnDataBlob::operator=(const ovnDataBlob& other) {
  if (this == &other) return *this;
  m_ID = other.m_ID;
  m_nSize = other.m_nSize;
  m_nWriteMode = other.m_nWriteMode;
  m_nAttribute = other.m_nAttribute;
  // A length without bytes is not passed on: such a source is copied as an empty value with length
  // 0.
  SetValue(other.m_pValue, other.m_pValue != nullptr ? other.m_nLength : 0);
  return *this;
}

ovnDataBlob::~ovnDataBlob() { FreeValue(); }

void ovnDataBlob::FreeValue() {
  delete[] m_pValue;
  m_pValue = nullptr;
  m_nLength = 0;
}

void ovnDataBlob::SetValue(const uint8_t* bytes, uint32_t length) {
  uint8_t* copy = nullptr;
  if (bytes != nullptr && length > 0) {
    // The copy is made before the old value is freed. The source may therefore lie inside this
    // object's own buffer, and an allocation that throws leaves the old value in place.
    copy = new uint8_t[length];
    std::memcpy(copy, bytes, length);
  }
  FreeValue();
  m_pValue = copy;
  m_nLength = copy != nullptr ? length : 0;
}

bool ovnDataBlob::SameValue(const ovnDataBlob& other) const {
  if (m_nLength != other.m_nLength || m_nAttribute != other.m_nAttribute) return false;
  // This also covers two empty values, whose pointers are both null, so memcmp below gets two real
  // buffers.
  if (m_pValue == other.m_pValue) return true;
  if (m_pValue == nullptr || other.m_pValue == nullptr) return false;
  return std::memcmp(m_pValue, other.m_pValue, m_nLength) == 0;
}

int32_t ovnDataBlob::Serialize(ovnCSerialStream& stream) const {
  // The stream only borrows the buffer, so this value must not be changed or destroyed while the
  // stream is in use.
  stream.Attach(m_pValue, static_cast<int32_t>(m_nLength), m_nAttribute);
  return 0;
}

int32_t ovnDataBlob::Deserialize(ovnCSerialStream& stream) {
  const int32_t capacity = stream.GetCapacity();
  // A negative capacity must not reach the unsigned cast, where -1 would become a length of
  // 4294967295.
  SetValue(stream.GetBuffer(), capacity > 0 ? static_cast<uint32_t>(capacity) : 0);
  return 0;
}

uint32_t ovnDataBlob::ComputeCheckWord(const uint8_t* bytes, uint32_t length) {
  uint32_t word = 0;
  if (bytes == nullptr) return 0;
  // The bytes F8 FF FF FF give FFFFFFF8, 7, FFFFFFF8 and finally 7; the bytes 04 00 00 00 give 4,
  // as the loop ends at the first 0. Sign extension and early stop are part of the record format:
  // changing either makes existing records fail their check.
  for (uint32_t i = 0; i < length && bytes[i] != 0; ++i) {
    word ^= static_cast<uint32_t>(static_cast<int32_t>(static_cast<int8_t>(bytes[i])));
  }
  return word;
}

int32_t ovnDataBlob::ReadFromFile(FILE* file, bool keepBuffer) {
  if (file == nullptr) return OVN_SS_RC_HEADER;
  uint32_t id = 0;
  uint16_t attribute = 0;
  uint32_t length = 0;
  // The order of the reads is the order of the fields in the file. They go into locals, so a bad
  // header leaves the object unchanged.
  if (!ReadU32(file, id) || !ovnIsSavedSettingID(id) || !ReadU16(file, attribute) ||
      !ReadU32(file, length)) {
    return OVN_SS_RC_HEADER;
  }
  m_ID = id;
  m_nAttribute = attribute;
  if (length == 0) {
    FreeValue();
    return 0;
  }
  // A length beyond the file is damage; never allocate for it.
  const int64_t left = Remaining(file);
  // The 4 is the check word behind the bytes, so a length of 10 needs 14 bytes left. The sum is
  // taken in 64 bits because a length near the 32-bit limit would wrap to a small number and pass.
  if (left < 0 || static_cast<int64_t>(length) + 4 > left) {
    FreeValue();
    return OVN_SS_RC_DAMAGED;
  }
  // The old buffer is reused only when the caller asks for it and the length is the same.
  if (!keepBuffer || m_pValue == nullptr || m_nLength != length) {
    FreeValue();
    m_pValue = new (std::nothrow) uint8_t[length];
    if (m_pValue == nullptr) return OVN_SS_RC_DAMAGED;
  }
  m_nLength = length;
  uint32_t check = 0;
  const bool bytesRead = std::fread(m_pValue, 1, length, file) == length;
  const bool checkRead = bytesRead && ReadU32(file, check);
  if (bytesRead && checkRead && ComputeCheckWord(m_pValue, m_nLength) == check) return 0;
  // Bytes that failed the check are dropped, so the object is left empty; data ID and attribute
  // already come from the record.
  FreeValue();
  return OVN_SS_RC_DAMAGED;
}

int32_t ovnDataBlob::AppendTo(std::vector<uint8_t>& out) const {
  // Everything is checked before the first append, so a refused value leaves the output as it was.
  if (!ovnIsSavedSettingID(m_ID) || (m_nLength > 0 && m_pValue == nullptr)) return OVN_SS_RC_WRITE;
  PutU32(out, m_ID);
  PutU16(out, m_nAttribute);
  PutU32(out, m_nLength);
  if (m_nLength > 0) out.insert(out.end(), m_pValue, m_pValue + m_nLength);
  // An empty value gets a check word of 0. The appended part is 14 bytes plus the value; marker
  // and state are not written here.
  PutU32(out, ComputeCheckWord(m_pValue, m_nLength));
  return 0;
}

int32_t ovnDataBlob::WriteToFile(FILE* file) const {
  std::vector<uint8_t> bytes;
  // The record is built in memory first, so an invalid value puts nothing into the file.
  if (file == nullptr || AppendTo(bytes) != 0) return OVN_SS_RC_WRITE;
  return std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size() ? 0 : OVN_SS_RC_WRITE;
}

ovnDataBlob* ovnDataBlob::Clone() const {
  auto* copy = new (std::nothrow) ovnDataBlob();
  if (copy != nullptr) *copy = *this;
  return copy;
}

int32_t ovnDataBlob::Assign(const ovnDataBlob& other) {
  if (other.m_nLength == 0) return -1;
  *this = other;
  return 0;
}

int32_t ovnDataBlob::ReadFromMemory(const uint8_t* memory, uint32_t size) {
  // The test for 8 bytes must come first, since the unsigned subtraction below would wrap for a
  // smaller size.
  if (memory == nullptr || size < 8) return -1;
  const uint32_t id = GetU32(memory);
  const uint32_t length = GetU32(memory + 4);
  if (length > size - 8) return -1;
  // A foreign ID becomes 0 while the bytes are still taken. Such a value can be held in memory,
  // but AppendTo refuses it.
  m_ID = ovnIsSavedSettingID(id) ? id : 0;
  SetValue(memory + 8, length);
  return 0;
}

int32_t ovnDataBlob::WriteToMemory(uint8_t* memory, uint32_t size) const {
  if (memory == nullptr || size < GetMemorySize()) return -1;
  std::vector<uint8_t> out;
  PutU32(out, m_ID);
  PutU32(out, m_nLength);
  std::memcpy(memory, out.data(), 8);
  if (m_nLength > 0) {
    if (m_pValue != nullptr) {
      std::memcpy(memory + 8, m_pValue, m_nLength);
    } else {
      // A length without bytes is written as zeros, so the reader finds as many bytes as the
      // length field announces.
      std::memset(memory + 8, 0, m_nLength);
    }
  }
  return 0;
}
