// ovnCBuffer and ovnCMessage: bounded appends and reads, and the parsing of
// received link messages, which never trusts a length beyond the bytes held.
#include "link/buffer.h"

#include <ce/bytes.h>

#include <cstdlib>
#include <cstring>
#include <new>

ovnCBuffer::ovnCBuffer(DWORD depth) : m_dwDepth(depth), m_bOwner(1) {
  if (depth) {
    m_pData = static_cast<unsigned char*>(std::malloc(depth));
    if (!m_pData) m_dwDepth = 0;
  }
}

ovnCBuffer::ovnCBuffer(const unsigned char* data, DWORD depth, DWORD length) {
  Set(const_cast<unsigned char*>(data), depth, length);
}

ovnCBuffer::~ovnCBuffer() { Release(); }

void ovnCBuffer::Release() {
  if (m_bOwner && m_pData) std::free(m_pData);
  m_pData = nullptr;
  m_bOwner = 0;
}

void ovnCBuffer::Set(unsigned char* data, DWORD depth, DWORD length) {
  Release();
  m_pData = data;
  m_dwDepth = depth;
  // A wrapped buffer never claims more valid bytes than it can hold.
  m_dwLength = length == linkwire::kNoLength || length > depth ? depth : length;
  m_dwPosition = 0;
  m_bOwner = 0;
}

unsigned char ovnCBuffer::Fill(const unsigned char* data, DWORD n) {
  if (!data || n == 0) {
    Set(nullptr, 0, 0);
    return 0;
  }
  unsigned char* p;
  if (m_bOwner && m_pData) {
    // The source may lie inside the storage being replaced.
    p = static_cast<unsigned char*>(std::malloc(static_cast<size_t>(n) + 1));
    if (!p) return 0;
    std::memcpy(p, data, n);
    std::free(m_pData);
  } else {
    p = static_cast<unsigned char*>(std::malloc(static_cast<size_t>(n) + 1));
    if (!p) return 0;
    std::memcpy(p, data, n);
  }
  p[n] = 0;
  m_pData = p;
  m_dwDepth = m_dwLength = n;
  m_dwPosition = 0;
  m_bOwner = 1;
  return 1;
}

DWORD ovnCBuffer::Write(const unsigned char* data, DWORD n) {
  if (!data || !m_pData || n > m_dwDepth - m_dwLength) return 0;
  std::memcpy(m_pData + m_dwLength, data, n);
  m_dwLength += n;
  return n;
}

DWORD ovnCBuffer::Read(unsigned char* out, DWORD n) {
  if (!out || !m_pData || m_dwPosition >= m_dwLength) return 0;
  DWORD k = m_dwLength - m_dwPosition;
  if (n < k) k = n;
  std::memcpy(out, m_pData + m_dwPosition, k);
  m_dwPosition += k;
  return k;
}

void ovnCBuffer::Remove(DWORD count) {
  if (count > m_dwLength) count = m_dwLength;
  if (!count) return;
  std::memmove(m_pData, m_pData + count, m_dwLength - count);
  m_dwLength -= count;
  m_dwPosition = 0;
}

ovnCBuffer& ovnCBuffer::operator+(const unsigned char& v) {
  Write(&v, 1);
  return *this;
}
ovnCBuffer& ovnCBuffer::operator+(const unsigned short& v) {
  unsigned char b[2];
  ce::put_le16(b, v);
  Write(b, 2);
  return *this;
}
ovnCBuffer& ovnCBuffer::operator+(const DWORD& v) {
  unsigned char b[4];
  ce::put_le32(b, v);
  Write(b, 4);
  return *this;
}
ovnCBuffer& ovnCBuffer::operator+(const int32_t& v) {
  unsigned char b[4];
  ce::put_le32(b, static_cast<uint32_t>(v));
  Write(b, 4);
  return *this;
}
ovnCBuffer& ovnCBuffer::operator+(const char* text) {
  if (!text || !m_pData) return *this;
  size_t n = std::strlen(text);
  if (n + 1 > static_cast<size_t>(m_dwDepth - m_dwLength)) return *this;
  std::memcpy(m_pData + m_dwLength, text, n + 1);
  m_dwLength += static_cast<DWORD>(n);
  return *this;
}

ovnCBuffer& operator<<(ovnCBuffer& b, const unsigned char& v) { return b + v; }
ovnCBuffer& operator<<(ovnCBuffer& b, const unsigned short& v) { return b + v; }
ovnCBuffer& operator<<(ovnCBuffer& b, const DWORD& v) { return b + v; }
ovnCBuffer& operator<<(ovnCBuffer& b, const int32_t& v) { return b + v; }

namespace {
// Reads n bytes into the low end of the value; a short read keeps the
// target's other bytes.
template <class T>
ovnCBuffer& read_le(ovnCBuffer& b, T& v) {
  unsigned char raw[sizeof(T)];
  DWORD got = b.Read(raw, sizeof(T));
  if (got == 0) return b;
  uint32_t cur = static_cast<uint32_t>(v);
  for (DWORD i = 0; i < got; ++i) {
    cur &= ~(0xFFu << (8 * i));
    cur |= static_cast<uint32_t>(raw[i]) << (8 * i);
  }
  v = static_cast<T>(cur);
  return b;
}
}  // namespace

ovnCBuffer& operator>>(ovnCBuffer& b, unsigned char& v) { return read_le(b, v); }
ovnCBuffer& operator>>(ovnCBuffer& b, unsigned short& v) { return read_le(b, v); }
ovnCBuffer& operator>>(ovnCBuffer& b, DWORD& v) { return read_le(b, v); }
ovnCBuffer& operator>>(ovnCBuffer& b, int32_t& v) { return read_le(b, v); }

// ---- ovnCMessage ----------------------------------------------------------

ovnCMessage::ovnCMessage(const LONG& status, const LONG& format, const unsigned char& sender)
    : m_lStatus(status), m_lFormat(format), m_bSender(sender) {}

ovnCMessage::ovnCMessage(const ovnCMessage& other)
    : m_lStatus(other.m_lStatus), m_lFormat(other.m_lFormat), m_bSender(other.m_bSender) {
  Fill(other.m_pData, other.m_dwLength);
}

ovnCMessage& ovnCMessage::operator=(const ovnCMessage& other) {
  if (this == &other) return *this;
  m_dwMagic = other.m_dwMagic;
  m_lStatus = other.m_lStatus;
  m_lFormat = other.m_lFormat;
  m_bSender = other.m_bSender;
  Fill(other.m_pData, other.m_dwLength);
  return *this;
}

ovnCMessage::~ovnCMessage() { Release(); }

void ovnCMessage::Release() {
  if (m_bOwner && m_pData) std::free(m_pData);
  m_pData = nullptr;
  m_bOwner = 0;
}

ovnCMessage* ovnCMessage::Clone() const { return new (std::nothrow) ovnCMessage(*this); }

unsigned char ovnCMessage::Fill(const void* data, DWORD n) {
  if (n > linkwire::kMessageMaxData) return 0;
  if (!data || n == 0) return Set(nullptr, 0);
  auto* p = static_cast<unsigned char*>(std::malloc(static_cast<size_t>(n) + 1));
  if (!p) return 0;
  std::memcpy(p, data, n);
  p[n] = 0;
  Release();
  m_pData = p;
  m_dwLength = n;
  m_dwRawSize = linkwire::kMessageHeaderSize + n;
  m_bOwner = 1;
  return 1;
}

unsigned char ovnCMessage::Set(const void* data, DWORD n) {
  if (n > linkwire::kMessageMaxData) return 0;
  Release();
  m_pData = static_cast<unsigned char*>(const_cast<void*>(data));
  m_dwLength = data ? n : 0;
  m_dwRawSize = linkwire::kMessageHeaderSize + m_dwLength;
  m_bOwner = 0;
  return 1;
}

void ovnCMessage::Clear() {
  m_lStatus = kEmpty;
  Set(nullptr, 0);
}

unsigned char ovnCMessage::SetMessage(const char* raw, const DWORD& length) {
  if (!raw) return 0;
  bool given = length != linkwire::kNoLength;
  if (given && (length < linkwire::kMessageHeaderSize || length > linkwire::kMessageMaxRaw))
    return 0;
  const auto* p = reinterpret_cast<const uint8_t*>(raw);
  if (ce::get_le32(p) != linkwire::kMessageMagic) return 0;
  DWORD total = ce::get_le32(p + 4);
  if (given && total != length) return 0;
  if (total < linkwire::kMessageHeaderSize ||
      total - linkwire::kMessageHeaderSize > linkwire::kMessageMaxData)
    return 0;
  m_lStatus = static_cast<LONG>(ce::get_le32(p + 8));
  m_lFormat = static_cast<LONG>(ce::get_le32(p + 12));
  m_bSender = p[16];
  return Set(raw + linkwire::kMessageHeaderSize, total - linkwire::kMessageHeaderSize);
}

unsigned char ovnCMessage::SetMessageIn(const char* raw, DWORD held) {
  if (!raw || held < linkwire::kMessageHeaderSize) return 0;
  DWORD total = ce::get_le32(reinterpret_cast<const uint8_t*>(raw) + 4);
  if (total > held) return 0;
  return SetMessage(raw, linkwire::kNoLength);
}

const unsigned char* ovnCMessage::GetHeader() const {
  ce::put_le32(m_aHeader, m_dwMagic);
  ce::put_le32(m_aHeader + 4, m_dwRawSize);
  ce::put_le32(m_aHeader + 8, static_cast<uint32_t>(m_lStatus));
  ce::put_le32(m_aHeader + 12, static_cast<uint32_t>(m_lFormat));
  m_aHeader[16] = m_bSender;
  return m_aHeader;
}
