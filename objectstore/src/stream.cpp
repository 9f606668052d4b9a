// Stream over a caller's memory block and the exact read/write helpers.
#include "ovnstream.h"

#include <ce/bytes.h>

#include <cstring>

#include "ovnudsstatus.h"

// Copies what fits and still returns 0; the shortfall shows only in *written. With size 10 and
// position 8, writing 4 bytes stores 2.
int32_t ovnCStreamOnBuffer::Write(const void* data, uint32_t size, uint32_t* written) {
  // Cannot wrap below zero, because Seek, Read and Write keep m_position at or below m_size.
  uint32_t n = m_size - m_position;
  if (size < n) n = size;
  if (n) std::memcpy(m_pBuffer + m_position, data, n);
  m_position += n;
  if (written) *written = n;
  return 0;
}

int32_t ovnCStreamOnBuffer::Read(void* data, uint32_t size, uint32_t* read) {
  uint32_t n = m_size - m_position;
  if (size < n) n = size;
  if (n) std::memcpy(data, m_pBuffer + m_position, n);
  m_position += n;
  if (read) *read = n;
  return 0;
}

// Works in 64 bits and clamps to 0..m_size, so with size 10 an offset of +5 from the end lands on
// 10. The last parameter is not filled in, and an unknown origin leaves the position alone.
int32_t ovnCStreamOnBuffer::Seek(ovnSeekOrigin origin, int32_t offset, int32_t*) {
  int64_t pos;
  switch (origin) {
    case ovnSeekBegin: pos = offset; break;
    case ovnSeekCurrent: pos = static_cast<int64_t>(m_position) + offset; break;
    case ovnSeekEnd: pos = static_cast<int64_t>(m_size) + offset; break;
    default: return 0;
  }
  if (pos < 0) pos = 0;
  if (pos > m_size) pos = m_size;
  m_position = static_cast<uint32_t>(pos);
  return 0;
}

int32_t ovnCStreamOnBuffer::SetSize(uint32_t) { return UDS_E_INTERNAL; }

// The block is not copied: it stays the caller's and must outlive its use here.
void ovnCStreamOnBuffer::SetBuffer(void* buffer, uint32_t size) noexcept {
  m_pBuffer = static_cast<uint8_t*>(buffer);
  m_size = size;
  m_position = 0;
}

// Treats a short read as failure, though the bytes already read stay consumed.
bool ovnReadExact(ovnCSeqStream& stream, void* data, uint32_t size) {
  uint32_t got = 0;
  if (stream.Read(data, size, &got) < 0) return false;
  return got == size;
}

bool ovnWriteExact(ovnCSeqStream& stream, const void* data, uint32_t size) {
  uint32_t put = 0;
  if (stream.Write(data, size, &put) < 0) return false;
  return put == size;
}

// Little-endian on the stream whatever the host; *value is untouched on failure.
bool ovnReadU16(ovnCSeqStream& stream, uint16_t* value) {
  uint8_t b[2];
  if (!ovnReadExact(stream, b, 2)) return false;
  *value = ce::get_le16(b);
  return true;
}

bool ovnReadU32(ovnCSeqStream& stream, uint32_t* value) {
  uint8_t b[4];
  if (!ovnReadExact(stream, b, 4)) return false;
  *value = ce::get_le32(b);
  return true;
}

bool ovnWriteU16(ovnCSeqStream& stream, uint16_t value) {
  uint8_t b[2];
  ce::put_le16(b, value);
  return ovnWriteExact(stream, b, 2);
}

bool ovnWriteU32(ovnCSeqStream& stream, uint32_t value) {
  uint8_t b[4];
  ce::put_le32(b, value);
  return ovnWriteExact(stream, b, 4);
}
