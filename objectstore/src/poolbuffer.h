// Private: a temporary byte buffer in pool memory, and the bounded read of a
// count announced by a stream. The read grows the buffer as bytes arrive, so
// a huge or forged count fails at the end of the data instead of asking for
// the whole count up front.
#pragma once

#include <cstdint>

#include "ovnpool.h"
#include "ovnstream.h"

class ovnPoolBuffer {
 public:
  ovnPoolBuffer() noexcept = default;
  ovnPoolBuffer(const ovnPoolBuffer&) = delete;
  ovnPoolBuffer& operator=(const ovnPoolBuffer&) = delete;
  ~ovnPoolBuffer() { ovnPoolFree(m_data); }

  uint8_t* data() const noexcept { return m_data; }
  uint32_t size() const noexcept { return m_size; }
  // Hands the block over to the caller (pool memory).
  uint8_t* release() noexcept {
    uint8_t* d = m_data;
    m_data = nullptr;
    m_size = m_capacity = 0;
    return d;
  }

  // Reads exactly `count` bytes plus `zeroTail` zero bytes of room after
  // them; false on a short read, a failed allocation or a count above 2 GiB.
  // With keep false the bytes are consumed without being stored.
  bool ReadFrom(ovnCSeqStream& stream, uint64_t count, uint32_t zeroTail, bool keep = true);

 private:
  bool Grow(uint64_t needed);

  uint8_t* m_data = nullptr;
  uint32_t m_size = 0;
  uint32_t m_capacity = 0;
};
