// A growable byte buffer with one read and write position: the map
// screens build a binary block in it and then take the bytes over
// (Detach). Capacities are rounded up to a multiple of the grow step.
// The position stays between the start and the data's end: a seek past
// either end stops there. A failed allocation leaves the stream as it was
// and is reported (Write, PutByte and Reserve answer false, Allocate
// null). One user at a time; no locks.
#pragma once

#include <cstdint>

class CMemoryStream {
 public:
  CMemoryStream() = default;
  virtual ~CMemoryStream() { Close(); }
  CMemoryStream(const CMemoryStream&) = delete;
  CMemoryStream& operator=(const CMemoryStream&) = delete;

  // Copies up to `count` bytes from the position; true (the count read,
  // 0 without a buffer, in *read when given).
  virtual bool Read(void* destination, int32_t count, int32_t* read);
  // Writes at the position, growing the buffer; the size becomes the
  // largest end written. False (nothing changed) when it cannot grow.
  virtual bool Write(const void* source, int32_t count, int32_t* written);
  virtual bool GetByte(uint8_t* byte);  // false at the end
  virtual bool PutByte(uint8_t byte);
  virtual int32_t GetSize() const { return m_size; }
  // Frees the buffer; everything becomes 0.
  virtual void Close();
  // Origin 0 from the start, 1 from the position, 2 back from the end;
  // any other origin leaves the position. Answers the new offset.
  virtual int32_t Seek(int32_t offset, int32_t origin);
  virtual bool AtEnd() const { return Offset() >= m_size; }

  // A new buffer of `count` bytes (size 0, position at its start) in place
  // of the old one; null, the old one kept, when it cannot be had.
  uint8_t* Allocate(int32_t count);
  // The buffer, now the caller's (delete[]); the stream is left empty.
  uint8_t* Detach();
  // Cuts the data to `count` bytes when it is longer (the position is
  // kept inside it); answers the size before.
  int32_t Truncate(int32_t count);
  // Room for `count` more bytes at the position.
  bool Reserve(int32_t count);

  void SetGrowStep(int32_t step) { m_growStep = step > 0 ? step : 1; }
  int32_t GrowStep() const { return m_growStep; }
  int32_t Capacity() const { return m_capacity; }
  int32_t Offset() const { return m_buffer ? static_cast<int32_t>(m_position - m_buffer) : 0; }
  const uint8_t* Data() const { return m_buffer; }

 private:
  int32_t m_growStep = 1;
  uint8_t* m_buffer = nullptr;
  uint8_t* m_position = nullptr;
  int32_t m_capacity = 0;
  int32_t m_size = 0;
};
