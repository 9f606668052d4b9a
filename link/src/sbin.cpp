// Binary frames: build, measure, check and unstuff. The readers that take
// a count never look past it; the ones without (as the callers of the
// frame format expect) trust the frame's length field, so callers that
// hold received bytes use the *In forms.
#include "link/sbin.h"

#include <ce/bytes.h>

#include <cstdlib>
#include <cstring>
#include <new>

using namespace linkwire;

ovnCSBINMessage::ovnCSBINMessage() {
  m_pFrame = static_cast<unsigned char*>(std::calloc(kFrameMax, 1));
  if (!m_pFrame) throw std::bad_alloc();
  m_pDataPtr = m_pFrame + 12;
  DWORD len = 0;
  const unsigned char type = 0, retry = 1, status = 2;
  const DWORD sender = 0, n = 0, cap = kFrameMax;
  FillSBIN(type, retry, status, sender, nullptr, n, m_pFrame, cap, len);
  m_dwLength = len;
}

ovnCSBINMessage::ovnCSBINMessage(const ovnCSBINMessage& other) {
  m_pFrame = static_cast<unsigned char*>(std::calloc(kFrameMax, 1));
  if (!m_pFrame) throw std::bad_alloc();
  m_pDataPtr = m_pFrame + 12;
  *this = other;
}

ovnCSBINMessage& ovnCSBINMessage::operator=(const ovnCSBINMessage& other) {
  if (this == &other) return *this;
  const DWORD n = other.m_dwLength <= kFrameMax ? other.m_dwLength : 0;
  std::memcpy(m_pFrame, other.m_pFrame, n);
  if (m_dwLength > n) std::memset(m_pFrame + n, 0, m_dwLength - n);  // zero past the frame
  m_dwLength = other.m_dwLength;
  m_bType = other.m_bType;
  m_bRetry = other.m_bRetry;
  m_bStatus = other.m_bStatus;
  m_dwSender = other.m_dwSender;
  m_dwDataSize = other.m_dwDataSize;
  return *this;
}

ovnCSBINMessage::~ovnCSBINMessage() { std::free(m_pFrame); }

unsigned char* ovnCSBINMessage::FillSBIN(const unsigned char& type, const unsigned char& retry,
                                         const unsigned char& status, const DWORD& sender,
                                         const unsigned char* data, const DWORD& n,
                                         unsigned char* out, const DWORD& capacity,
                                         DWORD& frameLength) {
  if (!out || n > kFrameMaxData || n + kFrameOverhead > capacity) return nullptr;
  if (n && !data) return nullptr;
  out[0] = kFrameStart;
  out[1] = type;
  ce::put_be32(out + 2, n + 11);
  out[6] = retry;
  out[7] = status;
  ce::put_be32(out + 8, sender);
  if (n) std::memmove(out + 12, data, n);
  const DWORD count = n + 11;
  ce::put_be16(out + 12 + n, GetChecksum(out + 1, count));
  out[14 + n] = kFrameEnd;
  frameLength = n + kFrameOverhead;
  return out;
}

int16_t ovnCSBINMessage::GetLength(const void* frame, DWORD& frameLength) {
  frameLength = 0;
  const auto* p = static_cast<const uint8_t*>(frame);
  if (!p || p[0] != kFrameStart) return 0;
  frameLength = ce::get_be32(p + 2) + 4;  // wraps for huge fields: caught below
  if (frameLength < kFrameOverhead || frameLength > kFrameMax) return 3;
  if (p[frameLength - 1] != kFrameEnd) return 3;
  return 1;
}

uint16_t ovnCSBINMessage::GetChecksum(const void* p, const DWORD& count) {
  if (!p || count == 0) return 0;
  const auto* b = static_cast<const uint8_t*>(p);
  uint32_t sum = 0;
  for (DWORD i = 1; i < count; ++i) sum += b[i];
  return static_cast<uint16_t>(sum);
}

int16_t ovnCSBINMessage::ReadSBIN(const void* frame, unsigned char& type, unsigned char& retry,
                                  unsigned char& status, DWORD& sender, const unsigned char*& data,
                                  DWORD& dataSize, DWORD& frameLength) {
  DWORD len = 0;
  int16_t r = GetLength(frame, len);
  if (r != 1) return r;
  const auto* p = static_cast<const uint8_t*>(frame);
  const DWORD n = len - kFrameOverhead;
  const DWORD count = n + 11;
  if (ce::get_be16(p + len - 3) != GetChecksum(p + 1, count)) return 4;
  type = p[1];
  retry = p[6];
  status = p[7];
  sender = ce::get_be32(p + 8);
  data = p + 12;
  dataSize = n;
  frameLength = len;
  return 1;
}

int16_t ovnCSBINMessage::ReadSBIN(const void* frame) {
  unsigned char t, r, s;
  DWORD sender, size, len;
  const unsigned char* d;
  return ReadSBIN(frame, t, r, s, sender, d, size, len);
}

int16_t ovnCSBINMessage::ReadSBINIn(const void* frame, DWORD held, unsigned char& type,
                                    unsigned char& retry, unsigned char& status, DWORD& sender,
                                    const unsigned char*& data, DWORD& dataSize,
                                    DWORD& frameLength) {
  const auto* p = static_cast<const uint8_t*>(frame);
  if (!p || held < 6 || p[0] != kFrameStart) return 0;
  DWORD stated = ce::get_be32(p + 2);
  if (stated > kFrameMax || stated + 4 > held) return 3;
  return ReadSBIN(frame, type, retry, status, sender, data, dataSize, frameLength);
}

int16_t ovnCSBINMessage::DecodeSBIN(const void* in, const DWORD& count, DWORD& consumed,
                                    unsigned char* out, DWORD& outLength) {
  outLength = 0;
  consumed = 0;
  if (!out || count < kFrameOverhead) return -1;
  const auto* p = static_cast<const uint8_t*>(in);
  if (!p || p[0] != kFrameStart) return 0;
  DWORD end = 0;
  const DWORD limit = count < kFrameMax ? count : kFrameMax;
  for (DWORD i = 1; i < limit; ++i) {
    if (p[i] == kFrameEnd) {
      end = i;
      break;
    }
  }
  if (!end) return count >= kFrameMax ? 0 : -1;
  consumed = end + 1;
  if (ce::get_be32(p + 2) + 4 == consumed) {
    std::memcpy(out, p, consumed);
    outLength = consumed;
  } else {
    DWORD o = 0;
    out[o++] = kFrameStart;
    for (DWORD i = 1; i < end; ++i) {
      uint8_t b = p[i];
      if (b == kFrameEscape) {
        if (i + 1 >= end) {
          consumed = 0;
          return -1;
        }
        uint8_t e = p[++i];
        if (e > 2) {
          consumed = 0;
          return 0;
        }
        b = static_cast<uint8_t>(kFrameEscape + e);
      }
      out[o++] = b;
    }
    out[o++] = kFrameEnd;
    outLength = o;
    DWORD stated = outLength >= 6 ? ce::get_be32(out + 2) + 4 : 0;
    if (stated != outLength) {
      // The end byte does not end the frame its length states. Waiting for
      // more bytes cannot mend that (the end byte is already here), so both
      // an early and a late end byte cut at the next raw start byte, and
      // the caller resynchronises there.
      DWORD i = 1, n = 0;
      while (i < end && p[i] != kFrameStart) {
        if (p[i] == kFrameEscape) ++i;
        ++i;
        ++n;
      }
      consumed = i < end ? i : end;
      outLength = n + 1;
      return 5;
    }
  }
  if (outLength < kFrameOverhead) return 3;
  const DWORD n = outLength - kFrameOverhead;
  const DWORD sum = n + 11;
  return ce::get_be16(out + 12 + n) == GetChecksum(out + 1, sum) ? 1 : 4;
}

int16_t ovnCSBINMessage::Set(const void* frame) {
  unsigned char t, r, s;
  DWORD sender, size, len;
  const unsigned char* d;
  int16_t rc = ReadSBIN(frame, t, r, s, sender, d, size, len);
  if (rc != 1) return rc;
  // Past its frame the buffer is zero: only what the last frame used more
  // is cleared (a whole clear per message was most of a call's cost).
  std::memcpy(m_pFrame, frame, len);
  if (m_dwLength > len) std::memset(m_pFrame + len, 0, m_dwLength - len);
  m_dwLength = len;
  m_bType = t;
  m_bRetry = r;
  m_bStatus = s;
  m_dwSender = sender;
  m_dwDataSize = size;
  return 1;
}

int16_t ovnCSBINMessage::SetIn(const void* frame, DWORD held) {
  unsigned char t, r, s;
  DWORD sender, size, len;
  const unsigned char* d;
  int16_t rc = ReadSBINIn(frame, held, t, r, s, sender, d, size, len);
  if (rc != 1) return rc;
  return Set(frame);
}
