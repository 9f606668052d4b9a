// Whole messages over a byte line: ovnBCProtocol, and ovnCProtocol, which
// cuts a message into escaped, check-summed frames that the other side
// acknowledges one by one, compressing messages above 4096 bytes with LZRW1
// when that pays.
#pragma once

#include <windows.h>

#include <cstdint>
#include <mutex>
#include <vector>

#include "link/wire.h"

class ovnBCProtocol {
 public:
  virtual ~ovnBCProtocol() = default;
  // 1 when the whole message was accepted.
  virtual BOOL Send(const void* data, DWORD length, DWORD* sent) = 0;
  // 1 with a whole message in the buffer.
  virtual BOOL Receive(void* buffer, DWORD capacity, DWORD* length) = 0;
};

class ovnCProtocol : public ovnBCProtocol {
 public:
  static constexpr DWORD kMaxFrame = 16384;
  static constexpr DWORD kSmallFrame = 1024;
  static constexpr DWORD kCompressAbove = 4096;
  static constexpr DWORD kWritePiece = 4096;
  static constexpr DWORD kAnswerWaitMs = 40000;
  static constexpr DWORD kFirstDataWaitMs = 20000;
  static constexpr DWORD kNextDataWaitMs = 500;

  explicit ovnCProtocol(ovnCWire* wire, DWORD frameSize = kMaxFrame);
  ~ovnCProtocol() override;

  // Bytes sent: the message length when compressed, else the data bytes.
  // A failure leaves the reason as the system error (the wire's error,
  // ERROR_CANCELLED for an abort, ERROR_WRITE_FAULT after three rejections).
  BOOL Send(const void* data, DWORD length, DWORD* sent) override;
  // Fails with the system error ERROR_CANCELLED on an abort from the other
  // side, ERROR_WRITE_FAULT after the idle rounds allowed.
  BOOL Receive(void* buffer, DWORD capacity, DWORD* length) override;

  // Waits for the first frame for ever (0, the default) or gives up after
  // this many idle rounds, each answered with a receiver-idle byte.
  void SetIdleRounds(DWORD rounds) { m_dwIdleRounds = rounds; }
  uint8_t GetLastControl() const { return m_bLastControl; }
  DWORD GetFrameSize() const { return m_dwFrameSize; }

 private:
  bool SendControl(uint8_t b);
  // One frame out and its answer; false when the frame is given up.
  bool TransmitFrame(DWORD frameLength);
  void Put(DWORD& at, uint8_t b, uint16_t& crc);

  DWORD m_dwFrameSize;
  ovnCWire* m_pWire;
  uint8_t* m_pReceive;  // kMaxFrame bytes
  uint8_t* m_pSend;     // kMaxFrame bytes plus room for the frame's tail
  // Kept from message to message: filling fresh 128 KB areas with zeros
  // for every message cost more than the frames themselves.
  std::vector<uint8_t> m_Packed;   // the compressed message being sent
  std::vector<uint8_t> m_Chunk;    // bytes as read from the wire
  std::vector<uint8_t> m_Message;  // a compressed message being received
  uint8_t m_bLastControl = 0;
  DWORD m_dwIdleRounds = 0;
  // The check sum and sequence of the frame that completed the last
  // message, to acknowledge it again when its acknowledgement was lost.
  bool m_bHaveLast = false;
  uint16_t m_wLastCrc = 0;
  uint8_t m_bLastSeq = 0;
};

#ifdef OVN_DEVICE_BUILD
// Messages over the device's queue wire: each queue message is three values
// of the USB function driver's, the data length and the data. Replies carry
// back the values of the last message received.
class ovnCQueueProtocol : public ovnBCProtocol {
 public:
  static constexpr DWORD kHeadSize = 16;
  explicit ovnCQueueProtocol(ovnCWire* wire);

  BOOL Send(const void* data, DWORD length, DWORD* sent) override;
  // Waits without limit for one message.
  BOOL Receive(void* buffer, DWORD capacity, DWORD* length) override;

 private:
  ovnCWire* m_pWire;
  std::vector<uint8_t> m_Message;
  uint8_t m_Head[12] = {};
  std::mutex m_HeadLock;
};
#endif
