// Bounded reads of stream-announced counts into pool memory.
#include "poolbuffer.h"

#include <cstring>

namespace {
constexpr uint32_t kChunk = 64 * 1024;
constexpr uint64_t kMaxBytes = 0x7FFFFFFFu;
}  // namespace

bool ovnPoolBuffer::Grow(uint64_t needed) {
  if (needed <= m_capacity) return true;
  if (needed > kMaxBytes) return false;
  uint64_t cap = m_capacity ? m_capacity : 64;
  while (cap < needed) cap *= 2;
  if (cap > kMaxBytes) cap = kMaxBytes;
  auto* fresh = static_cast<uint8_t*>(ovnPoolAlloc(static_cast<std::size_t>(cap)));
  if (!fresh) return false;
  if (m_size) std::memcpy(fresh, m_data, m_size);
  ovnPoolFree(m_data);
  m_data = fresh;
  m_capacity = static_cast<uint32_t>(cap);
  return true;
}

bool ovnPoolBuffer::ReadFrom(ovnCSeqStream& stream, uint64_t count, uint32_t zeroTail, bool keep) {
  if (count + zeroTail > kMaxBytes && keep) return false;
  uint8_t scratch[4096];
  uint64_t left = count;
  while (left > 0) {
    const uint32_t want = static_cast<uint32_t>(left < kChunk ? left : kChunk);
    uint32_t got = 0;
    if (keep) {
      if (!Grow(static_cast<uint64_t>(m_size) + want)) return false;
      if (stream.Read(m_data + m_size, want, &got) < 0) return false;
      m_size += got;
    } else {
      const uint32_t piece = want < sizeof(scratch) ? want : sizeof(scratch);
      if (stream.Read(scratch, piece, &got) < 0) return false;
      if (got != piece) return false;
      left -= got;
      continue;
    }
    if (got != want) return false;
    left -= got;
  }
  if (keep) {
    if (!Grow(static_cast<uint64_t>(m_size) + zeroTail + 1)) return false;
    std::memset(m_data + m_size, 0, zeroTail + 1);
  }
  return true;
}
