#include "link/protocol.h"

#include <ce/bytes.h>
#include <ce/serial.h>

#include <cstring>
#include <new>

#include "link/framing.h"

using namespace linkwire;

namespace {
constexpr DWORD kSendSlack = 16;  // an escaped byte, the escaped check and the end
constexpr int kMaxRejections = 3;
constexpr int kMaxSilentWaits = 3;
}  // namespace

ovnCProtocol::ovnCProtocol(ovnCWire* wire, DWORD frameSize)
    : m_dwFrameSize(frameSize > kMaxFrame || frameSize < 16 ? kMaxFrame : frameSize),
      m_pWire(wire),
      m_pReceive(new uint8_t[kMaxFrame]()),
      m_pSend(new uint8_t[kMaxFrame + kSendSlack]()) {}

ovnCProtocol::~ovnCProtocol() {
  std::memset(m_pReceive, 0, kMaxFrame);
  std::memset(m_pSend, 0, kMaxFrame + kSendSlack);
  delete[] m_pReceive;
  delete[] m_pSend;
}

bool ovnCProtocol::SendControl(uint8_t b) {
  if (b == kFrameRejected) m_pWire->Purge();
  m_bLastControl = b;
  DWORD n = 0;
  return m_pWire->Write(&b, 1, &n) == 0 && n == 1;
}

void ovnCProtocol::Put(DWORD& at, uint8_t b, uint16_t& crc) {
  crc = Crc16Step(crc, b);
  if (NeedsEscape(b)) {
    m_pSend[at++] = kEscape;
    m_pSend[at++] = b ^ kEscape;
  } else {
    m_pSend[at++] = b;
  }
}

bool ovnCProtocol::TransmitFrame(DWORD frameLength) {
  int rejections = 0;
  for (;;) {
    m_pWire->Purge();
    // Pieces of at most 4096 bytes; the frame ends with a short write of
    // one or two bytes.
    DWORD done = 0;
    while (done < frameLength) {
      const DWORD left = frameLength - done;
      DWORD piece = left < kWritePiece ? left : kWritePiece;
      if (left >= 64 && left <= kWritePiece) piece = left - ((left & 1) ? 1 : 2);
      DWORD n = 0;
      if (m_pWire->Write(m_pSend + done, piece, &n) != 0) break;  // the answer tells
      done += piece;
    }
    for (;;) {
      uint8_t answer = 0;
      DWORD got = 0;
      const DWORD rc = m_pWire->Read(kAnswerWaitMs, &answer, 1, &got);
      if (rc != 0 || got == 0) {
        SetLastError(rc ? rc : ERROR_TIMEOUT);
        return false;
      }
      if (answer == kFrameAccepted) return true;
      if (answer == kAbort) {
        SetLastError(ERROR_CANCELLED);
        return false;
      }
      if (answer == kFrameRejected || answer == kReceiverIdle) {
        if (++rejections >= kMaxRejections) {
          SetLastError(ERROR_WRITE_FAULT);
          return false;
        }
        break;  // send it again
      }
    }
  }
}

BOOL ovnCProtocol::Send(const void* data, DWORD length, DWORD* sent) {
  if (sent) *sent = 0;
  if (length == 0) return 1;
  const auto* message = static_cast<const uint8_t*>(data);
  const uint8_t* payload = message;
  DWORD payloadLength = length;
  uint8_t flags = 0;
  if (length > kCompressAbove) {
    if (m_Packed.size() < static_cast<size_t>(length) + 257) m_Packed.resize(length + 257u);
    size_t n = 0;
    if (Lzrw1Compress(message, length, m_Packed.data(), m_Packed.size(), n) && n + 8 < length) {
      payload = m_Packed.data();
      payloadLength = static_cast<DWORD>(n);
      flags = 1;
    }
  }
#ifdef OVN_DEVICE_BUILD
  const DWORD frameSize = kCompressAbove;  // the device closes frames at 4091 bytes
#else
  const DWORD frameSize = m_dwFrameSize;
#endif
  DWORD pos = 0;
  uint8_t seq = 0;
  for (;;) {
    DWORD at = 0;
    uint16_t crc = 0;
    m_pSend[at++] = kFrameStart;
    Put(at, seq, crc);
    if (seq == 0 && pos == 0) {
      Put(at, flags, crc);
      uint8_t total[4];
      ce::put_be32(total, length);
      for (uint8_t b : total) Put(at, b, crc);
    }
    while (pos < payloadLength && at < frameSize - 5) Put(at, payload[pos++], crc);
    const bool last = pos >= payloadLength;
    const uint16_t check = crc;
    uint16_t ignored = 0;
    Put(at, static_cast<uint8_t>(check >> 8), ignored);
    Put(at, static_cast<uint8_t>(check & 0xFF), ignored);
    m_pSend[at++] = last ? kFrameLast : kFrameMore;
    if (!TransmitFrame(at)) return 0;
    if (last) break;
    ++seq;
  }
  if (sent) *sent = flags ? length : payloadLength;
  return 1;
}

BOOL ovnCProtocol::Receive(void* buffer, DWORD capacity, DWORD* length) {
  if (length) *length = 0;
  if (m_Chunk.size() < kMaxFrame) m_Chunk.resize(kMaxFrame);
  uint8_t* const chunk = m_Chunk.data();
  // A plain message goes straight into the caller's buffer (its total was
  // checked against the capacity); a compressed one is gathered first.
  uint8_t* message = nullptr;
  DWORD total = 0, filled = 0;
  bool compressed = false, haveData = false;
  uint8_t expected = 0;
  int silent = 0;
  DWORD idle = 0;
  bool inFrame = false, escaped = false;
  DWORD stored = 0;
  for (;;) {
    DWORD got = 0;
    const DWORD rc =
        m_pWire->Read(haveData ? kNextDataWaitMs : kFirstDataWaitMs, chunk, kMaxFrame, &got);
    if (rc != 0 && rc != ERROR_TIMEOUT) {
      SetLastError(rc);
      return 0;
    }
    if (got == 0) {
      if (!haveData) {
        SendControl(kReceiverIdle);
        if (m_dwIdleRounds && ++idle >= m_dwIdleRounds) {
          SetLastError(ERROR_WRITE_FAULT);
          return 0;
        }
      } else {
        SendControl(kFrameRejected);
        if (++silent >= kMaxSilentWaits) {
          SetLastError(ERROR_TIMEOUT);
          return 0;
        }
      }
      continue;
    }
    if (got == 1 && chunk[0] == kAbort) {
      SetLastError(ERROR_CANCELLED);
      return 0;
    }
    for (DWORD i = 0; i < got; ++i) {
      const uint8_t b = chunk[i];
      if (!inFrame) {
        if (b == kFrameStart) {
          inFrame = true;
          escaped = false;
          stored = 0;
        }
        continue;
      }
      if (!escaped && b == kEscape) {
        escaped = true;
        continue;
      }
      if (!escaped && (b == kFrameMore || b == kFrameLast)) {
        inFrame = false;
        const uint8_t* f = m_pReceive;
        if (stored <= 2) {
          SendControl(kFrameAccepted);
          continue;
        }
        const uint16_t check = ce::get_be16(f + stored - 2);
        if (Crc16(f, stored - 2) != check) {
          SendControl(kFrameRejected);
          continue;
        }
        const uint8_t seq = f[0];
        if (seq != expected) {
          // A repeat of the frame just taken (its acknowledgement was
          // lost): acknowledge it again. A repeated one-frame message (its
          // sequence 0) cannot be told from a new one and is taken again.
          const bool repeat =
              haveData ? seq == static_cast<uint8_t>(expected - 1)
                       : m_bHaveLast && seq != 0 && seq == m_bLastSeq && check == m_wLastCrc;
          SendControl(repeat ? kFrameAccepted : kAbort);
          continue;
        }
        DWORD dataAt = 1;
        if (seq == 0 && !haveData) {
          if (stored < 8) {
            SendControl(kFrameRejected);
            continue;
          }
          compressed = (f[1] & 1) != 0;
          total = ce::get_be32(f + 2);
          dataAt = 6;
          // The stated total must fit the caller's buffer before anything
          // is allocated for it.
          if (total > capacity) {
            SendControl(kAbort);
            SetLastError(ERROR_INSUFFICIENT_BUFFER);
            return 0;
          }
          if (!compressed) {
            message = static_cast<uint8_t*>(buffer);
          } else {
            try {
              if (m_Message.size() < total) m_Message.resize(total);
            } catch (const std::bad_alloc&) {
              SendControl(kAbort);
              SetLastError(ERROR_NOT_ENOUGH_MEMORY);
              return 0;
            }
            message = m_Message.data();
          }
        }
        if (!SendControl(kFrameAccepted)) continue;  // not taken
        haveData = true;
        const DWORD n = stored - 2 - dataAt;
        const DWORD take = n < total - filled ? n : total - filled;
        if (take) std::memcpy(message + filled, f + dataAt, take);
        filled += take;
        if (b == kFrameLast) {
          m_bHaveLast = true;
          m_bLastSeq = seq;
          m_wLastCrc = check;
          size_t out = 0;
          if (compressed) {
            if (!Lzrw1Expand(message, filled, static_cast<uint8_t*>(buffer), capacity, out)) {
              SetLastError(ERROR_INVALID_DATA);
              return 0;
            }
          } else {
            out = filled;
          }
          if (length) *length = static_cast<DWORD>(out);
          return 1;
        }
        expected = static_cast<uint8_t>(expected + 1);
        silent = 0;
        continue;
      }
      const uint8_t v = escaped ? static_cast<uint8_t>(b ^ kEscape) : b;
      escaped = false;
      if (stored >= kMaxFrame) {
        inFrame = false;
        SendControl(kFrameRejected);
        continue;
      }
      m_pReceive[stored++] = v;
    }
  }
}
