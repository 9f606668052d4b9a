// Binary frames: the remote calls' requests and replies inside link
// messages of format 1. Frames in memory are unstuffed; DecodeSBIN removes
// the wire stuffing (FD 00/01/02 for FD/FE/FF between start and end byte).
//
// Frame layout (big-endian fields):
//   0      1  start 0xFE
//   1      1  type (request or reply number)
//   2      4  length = n + 11 (frame length - 4)
//   6      1  retry
//   7      1  status
//   8      4  sender (link handle of the requesting connection)
//   12     n  data
//   12+n   2  checksum: 16-bit sum of bytes 2 .. 11+n
//   14+n   1  end 0xFF
#pragma once

#include <windows.h>

#include <cstdint>

namespace linkwire {
constexpr DWORD kFrameOverhead = 15;
constexpr DWORD kFrameMax = 0x20000;
constexpr DWORD kFrameMaxData = kFrameMax - kFrameOverhead;  // 0x1FFF1
constexpr uint8_t kFrameStart = 0xFE;
constexpr uint8_t kFrameEnd = 0xFF;
constexpr uint8_t kFrameEscape = 0xFD;
}  // namespace linkwire

// Result codes: 1 valid, 0 not a frame, 3 bad length or end byte, 4 bad
// checksum, 5 broken frame (resynchronise), -1 need more bytes.
class ovnCSBINMessage {
 public:
  ovnCSBINMessage();
  ovnCSBINMessage(const ovnCSBINMessage& other);
  ovnCSBINMessage& operator=(const ovnCSBINMessage& other);
  ~ovnCSBINMessage();

  static unsigned char* FillSBIN(const unsigned char& type, const unsigned char& retry,
                                 const unsigned char& status, const DWORD& sender,
                                 const unsigned char* data, const DWORD& n, unsigned char* out,
                                 const DWORD& capacity, DWORD& frameLength);
  // Reads the first byte and the length field: the caller holds at least 6
  // bytes, and the whole frame when the result is to be 1.
  static int16_t GetLength(const void* frame, DWORD& frameLength);
  static uint16_t GetChecksum(const void* p, const DWORD& count);
  static int16_t ReadSBIN(const void* frame, unsigned char& type, unsigned char& retry,
                          unsigned char& status, DWORD& sender, const unsigned char*& data,
                          DWORD& dataSize, DWORD& frameLength);
  static int16_t ReadSBIN(const void* frame);
  // ReadSBIN for a frame at the start of `held` bytes: the stated length
  // must lie within them (0 when fewer than 6 bytes are held).
  static int16_t ReadSBINIn(const void* frame, DWORD held, unsigned char& type,
                            unsigned char& retry, unsigned char& status, DWORD& sender,
                            const unsigned char*& data, DWORD& dataSize, DWORD& frameLength);
  // `out` must hold 0x20000 bytes.
  static int16_t DecodeSBIN(const void* in, const DWORD& count, DWORD& consumed, unsigned char* out,
                            DWORD& outLength);

  // Copies a valid frame (1) in; any other result keeps the previous one.
  int16_t Set(const void* frame);
  // Set for a frame at the start of `held` bytes.
  int16_t SetIn(const void* frame, DWORD held);

  const void* Get() const { return m_pFrame; }
  const DWORD& GetLength() const { return m_dwLength; }
  const unsigned char& GetType() const { return m_bType; }
  const unsigned char& GetRetry() const { return m_bRetry; }
  const unsigned char& GetStatus() const { return m_bStatus; }
  const DWORD& GetSender() const { return m_dwSender; }
  const DWORD& GetDataSize() const { return m_dwDataSize; }
  const void* GetData() const { return m_pFrame + 12; }

 private:
  unsigned char* m_pFrame;
  DWORD m_dwLength = 0;
  unsigned char m_bType = 0;
  unsigned char m_bRetry = 0;
  unsigned char m_bStatus = 0;
  DWORD m_dwSender = 0;
  unsigned char* m_pDataPtr;
  DWORD m_dwDataSize = 0;
};
