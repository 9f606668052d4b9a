// Stream interfaces through which the layout file, strings, values and
// records are read and written, and the stream over a caller's memory block.
// Read and Write report the bytes actually moved; a reader that asked for n
// bytes and got fewer treats it as the end of the data.
#pragma once

#include <cstdint>

#include "ovnudsobject.h"

enum ovnSeekOrigin : int32_t {
  ovnSeekBegin = 0,
  ovnSeekCurrent = 1,
  ovnSeekEnd = 2,
};

class ovnCSeqStream {
 public:
  ovnCSeqStream() = default;
  ovnCSeqStream(const ovnCSeqStream&) = default;
  ovnCSeqStream& operator=(const ovnCSeqStream&) = default;
  virtual ~ovnCSeqStream() = default;
  // `written` / `read` may be null.
  virtual int32_t Write(const void* data, uint32_t size, uint32_t* written) = 0;
  virtual int32_t Read(void* data, uint32_t size, uint32_t* read) = 0;
};

class ovnCStream : public ovnCSeqStream {
 public:
  virtual int32_t Seek(ovnSeekOrigin origin, int32_t offset, int32_t* position) = 0;
  virtual int32_t SetSize(uint32_t size) = 0;
};

// Over a block the caller owns; never grows or frees it. Copies share the
// block and start at the same position.
class ovnCStreamOnBuffer : public ovnCStream {
 public:
  ovnCStreamOnBuffer() noexcept : m_pBuffer(nullptr), m_size(0), m_position(0) {}
  ovnCStreamOnBuffer(void* buffer, uint32_t size) noexcept
      : m_pBuffer(static_cast<uint8_t*>(buffer)), m_size(size), m_position(0) {}
  ovnCStreamOnBuffer(const ovnCStreamOnBuffer&) = default;
  ovnCStreamOnBuffer& operator=(const ovnCStreamOnBuffer&) = default;

  // Both move min(size, bytes left) bytes and always return 0.
  int32_t Write(const void* data, uint32_t size, uint32_t* written) override;
  int32_t Read(void* data, uint32_t size, uint32_t* read) override;
  // Origin 0, 1 or 2 (others leave the position); the result is clamped to
  // 0 .. size. Returns 0 and does not write `position`.
  int32_t Seek(ovnSeekOrigin origin, int32_t offset, int32_t* position) override;
  // A buffer stream cannot change its size: -65537.
  int32_t SetSize(uint32_t size) override;

  // Points the stream at another block, position 0; the old one is not freed.
  void SetBuffer(void* buffer, uint32_t size) noexcept;
  uint32_t GetPosition() const noexcept { return m_position; }
  uint32_t GetSize() const noexcept { return m_size; }

 private:
  uint8_t* m_pBuffer;
  uint32_t m_size;
  uint32_t m_position;
};

// Stream over a stored field value that a rowset opens; the device-database
// provider implements it. SaveChanges writes what was written back to the
// record.
class ovnCUDSDBStream : public ovnCUDSObject, public ovnCStream {
 public:
  virtual int32_t SaveChanges() = 0;
};

// Reads exactly `size` bytes; false on a short read.
bool ovnReadExact(ovnCSeqStream& stream, void* data, uint32_t size);
// Writes exactly `size` bytes; false on a short write.
bool ovnWriteExact(ovnCSeqStream& stream, const void* data, uint32_t size);
// Little-endian fields on a stream; false on a short read or write.
bool ovnReadU16(ovnCSeqStream& stream, uint16_t* value);
bool ovnReadU32(ovnCSeqStream& stream, uint32_t* value);
bool ovnWriteU16(ovnCSeqStream& stream, uint16_t value);
bool ovnWriteU32(ovnCSeqStream& stream, uint32_t value);
