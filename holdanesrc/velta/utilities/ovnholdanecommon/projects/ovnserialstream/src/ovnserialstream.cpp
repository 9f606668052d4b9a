// Growable byte buffer with a read/write position; see ovnserialstream.h.
#include "ovnserialstream.h"

#include <limits>
#include <new>

// Moves one position through one buffer for both writing and reading, so bytes just written are
// read back by handing the buffer over with Detach and wrapping it with Attach. Writes make room
// through Reserve, which also turns a wrapped buffer into an owned copy; reads are checked against
// the capacity, not against what was written. A failed read sets a mark that stays until the next
// Attach.
ovnCSerialStream::ovnCSerialStream(int32_t capacity) {
  if (capacity > 0) {
    m_pBuffer = new uint8_t[capacity]();
    m_nCapacity = capacity;
  }
  m_pPos = m_pBuffer;
}

ovnCSerialStream::~ovnCSerialStream() {
  if (!m_bAttached) delete[] m_pBuffer;
}

bool ovnCSerialStream::Reserve(int32_t need, int32_t grow) {
  // Taken before the buffer is replaced, because the length is the distance between two pointers
  // into the old one.
  const int64_t length = GetLength();
  if (m_bAttached) {
    // The caller's buffer is never written: continue in an owned copy.
    uint8_t* copy = m_nCapacity > 0 ? new (std::nothrow) uint8_t[m_nCapacity]() : nullptr;
    if (m_nCapacity > 0 && copy == nullptr) return false;
    if (copy != nullptr) std::memcpy(copy, m_pBuffer, static_cast<size_t>(m_nCapacity));
    m_pBuffer = copy;
    m_pPos = m_pBuffer + length;
    m_bAttached = 0;
  }
  if (static_cast<int64_t>(m_nCapacity) >= length + need) return true;
  // Twice the request always covers the need: the callers pass n for both, or n + 1 and n with n
  // at least 1.
  const int64_t bigger = static_cast<int64_t>(m_nCapacity) + 2 * static_cast<int64_t>(grow);
  if (bigger > std::numeric_limits<int32_t>::max()) return false;
  uint8_t* fresh = new (std::nothrow) uint8_t[static_cast<size_t>(bigger)]();
  if (fresh == nullptr) return false;
  if (m_nCapacity > 0) std::memcpy(fresh, m_pBuffer, static_cast<size_t>(m_nCapacity));
  delete[] m_pBuffer;
  m_pBuffer = fresh;
  m_pPos = m_pBuffer + length;
  m_nCapacity = static_cast<int32_t>(bigger);
  return true;
}

int32_t ovnCSerialStream::WriteBytes(const void* src, int32_t n) {
  if (n < 0 || (n > 0 && src == nullptr)) return -1;
  if (n == 0) return 0;
  if (!Reserve(n, n)) return -1;
  std::memcpy(m_pPos, src, static_cast<size_t>(n));
  m_pPos += n;
  return 0;
}

int32_t ovnCSerialStream::ReadBytes(void* dst, int32_t n) {
  // The position stays put, so a later, shorter read may still succeed, but the mark remains.
  if (n < 0 || n > GetRemaining() || (n > 0 && dst == nullptr)) {
    m_bFailed = true;
    return -1;
  }
  if (n == 0) return 0;
  std::memcpy(dst, m_pPos, static_cast<size_t>(n));
  m_pPos += n;
  return 0;
}

void ovnCSerialStream::Attach(uint8_t* buffer, int32_t length, uint16_t tag) {
  if (!m_bAttached) delete[] m_pBuffer;
  m_pBuffer = buffer;
  m_nCapacity = (buffer != nullptr && length > 0) ? length : 0;
  m_pPos = m_pBuffer;
  m_bAttached = 1;
  m_nTag = tag;
  m_bFailed = false;
}

uint8_t* ovnCSerialStream::Detach(uint16_t& tag) {
  uint8_t* buffer = m_pBuffer;
  tag = m_nTag;
  m_pBuffer = nullptr;
  m_pPos = nullptr;
  m_nCapacity = 0;
  m_bAttached = 0;
  m_nTag = 0;
  // Ownership is not reported and the attached flag is already cleared, so a caller who needs it
  // must ask IsAttached first.
  return buffer;
}

int32_t ovnCSerialStream::WriteString(const char* text) {
  const size_t len = text != nullptr ? std::strlen(text) : 0;
  // The bound keeps n + 1 and the doubled growth within 32 bits.
  if (len > static_cast<size_t>(std::numeric_limits<int32_t>::max() / 4)) return -1;
  const auto n = static_cast<uint32_t>(len);
  *this << n;
  if (n == 0) return 0;
  if (!Reserve(static_cast<int32_t>(n) + 1, static_cast<int32_t>(n))) return -1;
  std::memcpy(m_pPos, text, n);
  m_pPos[n] = 0;
  m_pPos += n + 1;
  return 0;
}

int32_t ovnCSerialStream::ReadString(char*& text) {
  delete[] text;
  text = nullptr;
  uint32_t n = 0;
  *this >> n;
  if (m_bFailed) return -1;
  if (n == 0) return 0;
  // The characters and their zero byte must be present.
  if (n >= static_cast<uint32_t>(GetRemaining())) {
    // Equality is refused too: n = 2 with 2 bytes left has no room for the zero byte.
    m_bFailed = true;
    return -1;
  }
  text = new char[n + 1];
  size_t copied = 0;
  // A zero inside the text ends the copy early, yet the position still moves n + 1 bytes, so the
  // next field is found.
  while (copied < n && m_pPos[copied] != 0) {
    text[copied] = static_cast<char>(m_pPos[copied]);
    ++copied;
  }
  std::memset(text + copied, 0, n + 1 - copied);
  m_pPos += n + 1;
  return 0;
}
