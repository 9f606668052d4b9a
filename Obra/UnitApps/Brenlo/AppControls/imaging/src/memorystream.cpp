// The growable memory stream of the map screens.
#include "imaging/memorystream.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace {

// No block the map screens build comes near this; a request above it is
// refused like an allocation that failed.
constexpr int64_t kMaxCapacity = int64_t{1} << 28;

// Steps of 1 or less leave n alone; otherwise 10 with a step of 8 gives 17 / 8 * 8 = 16.
int64_t RoundUp(int64_t n, int32_t step) { return step > 1 ? (n + step - 1) / step * step : n; }

}  // namespace

// The result is true even when nothing is left, so a short read shows only in the count.
bool CMemoryStream::Read(void* destination, int32_t count, int32_t* read) {
  int32_t n = 0;
  if (m_buffer && destination && count > 0) {
    n = std::max(0, std::min(count, m_size - Offset()));
    std::memcpy(destination, m_position, static_cast<size_t>(n));
    m_position += n;
  }
  if (read) *read = n;
  return true;
}

bool CMemoryStream::Write(const void* source, int32_t count, int32_t* written) {
  if (count > 0) {
    // Reserve may move the buffer, so it has to run before m_position is used. The source must not
    // lie in this stream's own buffer, which growing frees.
    if (!source || !Reserve(count)) {
      if (written) *written = 0;
      return false;
    }
    std::memcpy(m_position, source, static_cast<size_t>(count));
    m_position += count;
    // Overwriting in the middle does not shorten the data: 3 bytes written at offset 2 of 10 leave
    // the size at 10.
    m_size = std::max(m_size, Offset());
  }
  if (written) *written = std::max(count, 0);
  return true;
}

bool CMemoryStream::GetByte(uint8_t* byte) {
  if (!byte || !m_buffer || AtEnd()) return false;
  *byte = *m_position++;
  return true;
}

bool CMemoryStream::PutByte(uint8_t byte) {
  if (!Reserve(1)) return false;
  *m_position++ = byte;
  m_size = std::max(m_size, Offset());
  return true;
}

void CMemoryStream::Close() {
  delete[] m_buffer;
  m_buffer = m_position = nullptr;
  m_capacity = m_size = 0;
}

int32_t CMemoryStream::Seek(int32_t offset, int32_t origin) {
  // 64 bits keep the sum from overflowing before it is clamped.
  int64_t to;
  switch (origin) {
    case 0: to = offset; break;
    case 1: to = int64_t{Offset()} + offset; break;
    case 2: to = int64_t{m_size} - offset; break;
    default: return Offset();
  }
  // Kept within the data, so no later read or write lands outside the
  // buffer.
  to = std::clamp<int64_t>(to, 0, m_size);
  if (m_buffer) m_position = m_buffer + to;
  return Offset();
}

uint8_t* CMemoryStream::Allocate(int32_t count) {
  if (count < 0 || count > kMaxCapacity) return nullptr;
  // At least one byte is requested, so a count of 0 still answers a real pointer. The old buffer
  // is closed only after this succeeds.
  auto* p = new (std::nothrow) uint8_t[static_cast<size_t>(std::max(count, 1))];
  if (!p) return nullptr;
  Close();
  m_buffer = m_position = p;
  m_capacity = count;
  m_size = 0;
  return p;
}

// The size is cleared as well, so read GetSize before calling this.
uint8_t* CMemoryStream::Detach() {
  uint8_t* p = m_buffer;
  m_buffer = m_position = nullptr;
  m_capacity = m_size = 0;
  return p;
}

int32_t CMemoryStream::Truncate(int32_t count) {
  const int32_t before = m_size;
  if (count >= 0 && count < m_size) {
    m_size = count;
    if (Offset() > m_size) m_position = m_buffer + m_size;
  }
  return before;
}

bool CMemoryStream::Reserve(int32_t count) {
  if (count < 0) return false;
  if (!m_buffer) {
    int64_t capacity = count;
    // With a step of 64, a first request for 10 bytes gets 64 and one for 100 gets 128.
    if (m_growStep > 1) capacity = RoundUp(std::max<int64_t>(capacity, m_growStep), m_growStep);
    if (capacity > kMaxCapacity) return false;
    auto* p = new (std::nothrow) uint8_t[static_cast<size_t>(std::max<int64_t>(capacity, 1))];
    if (!p) return false;
    m_buffer = m_position = p;
    m_capacity = static_cast<int32_t>(capacity);
    return true;
  }
  const int64_t needed = int64_t{Offset()} + count;
  if (needed <= m_capacity) return true;
  int64_t capacity = needed;
  if (m_growStep >= 2) capacity = needed < m_growStep ? m_growStep : RoundUp(needed, m_growStep);
  if (capacity > kMaxCapacity) return false;
  auto* p = new (std::nothrow) uint8_t[static_cast<size_t>(capacity)];
  if (!p) return false;
  // The whole capacity is copied, not just m_size, so bytes put in directly through Allocate's
  // pointer survive growing.
  std::memcpy(p, m_buffer, static_cast<size_t>(m_capacity));
  // Taken before the old buffer goes, because the offset is measured from m_buffer.
  const int32_t at = Offset();
  delete[] m_buffer;
  m_buffer = p;
  m_position = p + at;
  m_capacity = static_cast<int32_t>(capacity);
  return true;
}
