// Segment identifier and position records, their byte images, reversal and
// the growable identifier block; see kx/segid.h.
#include "kx/segid.h"

#include <cstdlib>
#include <cstring>

#include "ce/bytes.h"

void kxPosition_t::Save(uint8_t* buffer) const {
  ce::put_le32(buffer, static_cast<uint32_t>(x));
  ce::put_le32(buffer + 4, static_cast<uint32_t>(y));
}

void kxPosition_t::Load(const uint8_t* buffer) {
  x = static_cast<int32_t>(ce::get_le32(buffer));
  y = static_cast<int32_t>(ce::get_le32(buffer + 4));
}

void kxSegID_t::Reset() {
  m_nFeature = 0xFFFFFFFFu;
  m_nPart = -1;
  m_nClassWord = m_nStartWord = m_nEndWord = 0xFFFF;
  m_StartPoint = kxPosition_t(-1, -1);
  m_EndPoint = kxPosition_t(-1, -1);
  m_nFlags = 0xFFFFFFFFu & ~KX_SEG_FLAG_VALID;
}

namespace {
// Exchanges bit a and bit b of v.
template <class T>
T SwapBits(T v, int a, int b) {
  const T ba = static_cast<T>((v >> a) & 1u);
  const T bb = static_cast<T>((v >> b) & 1u);
  if (ba == bb) return v;
  return static_cast<T>(v ^ static_cast<T>((T(1) << a) | (T(1) << b)));
}
}  // namespace

void kxSegID_t::ReverseNodeFields() {
  const uint16_t s = m_nStartWord & KX_SEG_INDEX_MASK;
  const uint16_t e = m_nEndWord & KX_SEG_INDEX_MASK;
  m_nStartWord = static_cast<uint16_t>((m_nStartWord & ~KX_SEG_INDEX_MASK) | e);
  m_nEndWord = static_cast<uint16_t>((m_nEndWord & ~KX_SEG_INDEX_MASK) | s);
  m_nClassWord = SwapBits<uint16_t>(m_nClassWord, 13, 14);
}

void kxSegID_t::ReverseFlags() {
  uint32_t f = SwapBits<uint32_t>(m_nFlags, 7, 8);
  const uint32_t dir = (f >> KX_SEG_FLAG_DIR_SHIFT) & 3u;
  if (dir == 0 || dir == 1) f ^= 1u << KX_SEG_FLAG_DIR_SHIFT;
  if (!(f & KX_SEG_FLAG_NO_HEADINGS)) {
    const uint32_t hs = (f >> KX_SEG_FLAG_HEAD_START_SHIFT) & 7u;
    const uint32_t he = (f >> KX_SEG_FLAG_HEAD_END_SHIFT) & 7u;
    f &= ~((7u << KX_SEG_FLAG_HEAD_START_SHIFT) | (7u << KX_SEG_FLAG_HEAD_END_SHIFT));
    f |= (he << KX_SEG_FLAG_HEAD_START_SHIFT) | (hs << KX_SEG_FLAG_HEAD_END_SHIFT);
  }
  m_nFlags = f;
}

void kxSegID_t::Reverse() {
  const kxPosition_t start = m_StartPoint;
  ReverseNodeFields();
  m_StartPoint = m_EndPoint;
  m_EndPoint = start;
  ReverseFlags();
}

bool kxSegID_t::IsSameSegment(const kxSegID_t& o) const {
  return IsValid() && o.IsValid() && m_nFeature == o.m_nFeature && m_nPart == o.m_nPart &&
         (m_nClassWord & KX_SEG_SAME_SEGMENT_MASK) == (o.m_nClassWord & KX_SEG_SAME_SEGMENT_MASK);
}

uint32_t kxSegID_t::PointCount() const {
  const int32_t d = static_cast<int32_t>(EndIndex()) - static_cast<int32_t>(StartIndex());
  return static_cast<uint32_t>(d < 0 ? -d : d) + 1;
}

kxPosition_t kxSegID_t::StartPoint() const {
  return kxPosition_t(m_StartPoint.x >> 1, m_StartPoint.y >> 1);
}

kxPosition_t kxSegID_t::EndPoint() const {
  return kxPosition_t(m_EndPoint.x >> 1, m_EndPoint.y >> 1);
}

void kxSegID_t::Save(uint8_t* b) const {
  ce::put_le32(b, m_nFeature);
  ce::put_le16(b + 4, static_cast<uint16_t>(m_nPart));
  ce::put_le16(b + 6, m_nClassWord);
  ce::put_le16(b + 8, m_nStartWord);
  ce::put_le16(b + 10, m_nEndWord);
  m_StartPoint.Save(b + 12);
  m_EndPoint.Save(b + 20);
  ce::put_le32(b + 28, m_nFlags);
}

void kxSegID_t::Load(const uint8_t* b) {
  m_nFeature = ce::get_le32(b);
  m_nPart = static_cast<int16_t>(ce::get_le16(b + 4));
  m_nClassWord = ce::get_le16(b + 6);
  m_nStartWord = ce::get_le16(b + 8);
  m_nEndWord = ce::get_le16(b + 10);
  m_StartPoint.Load(b + 12);
  m_EndPoint.Load(b + 20);
  m_nFlags = ce::get_le32(b + 28);
}

int16_t kxHeadingCodeToDegrees(uint32_t code) {
  return static_cast<int16_t>((90 - 45 * static_cast<int32_t>(code & 7u) + 360) % 360);
}

int32_t kxCSegIDArray::Add(kxCSegIDArray* a, const kxSegID_t& id) {
  if (a == nullptr || a->m_nCount >= 0xFFFF) return 0;
  if (a->m_nCount >= a->m_nCapacity) {
    const int32_t grow = a->m_nGrow > 0 ? a->m_nGrow : 10;
    const int32_t capacity = a->m_nCapacity + grow;
    void* block = std::realloc(a->m_pData, static_cast<size_t>(capacity) * sizeof(kxSegID_t));
    if (block == nullptr) return 0;
    a->m_pData = static_cast<kxSegID_t*>(block);
    a->m_nCapacity = capacity;
  }
  kxSegID_t* slot = &a->m_pData[a->m_nCount];
  slot->Reset();
  *slot = id;
  ++a->m_nCount;
  return 1;
}

void kxCSegIDArray::Free(kxCSegIDArray* a) {
  if (a == nullptr) return;
  std::free(a->m_pData);
  a->m_pData = nullptr;
  a->m_nCapacity = 0;
  a->m_nCount = 0;
}
