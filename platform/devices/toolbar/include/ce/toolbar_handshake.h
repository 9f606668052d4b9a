// The initiator side of the "SHL0:" link's sync-word handshake over a line
// the caller provides: the driver runs it over its serial port, tests and
// fuzzing over a script of bytes, with no real waits.
#pragma once

#include <cstdint>

namespace ce::toolbar {

class HandshakeLine {
 public:
  virtual ~HandshakeLine() = default;
  virtual bool Carrier() = 0;
  // Count of carrier changes the line has seen so far.
  virtual uint32_t CarrierChanges() = 0;
  virtual void Pause(uint32_t ms) = 0;
  // Drops bytes waiting in both directions.
  virtual void Purge() = 0;
  // True when all n bytes went out.
  virtual bool Write(const void* data, uint32_t n) = 0;
  virtual void SetReadTimeout(uint32_t ms) = 0;
  // False when no byte came within the read time-out or the read failed.
  virtual bool ReadByte(uint8_t& b) = 0;
  virtual bool Stopping() = 0;
};

constexpr uint32_t kHandshakeReadMs = 500;
constexpr int kHandshakeEnqAttempts = 11;

// Waits for a steady carrier, sends the sync word, then ENQ until the PC
// answers ACK; true once it did. The bytes after the ACK stay unread on the
// line (the PC's first frame). Changes is set to the carrier-change count
// the link begins with. A handshake that saw no ACK ends with the reversed
// sync word.
bool RunHandshake(HandshakeLine& line, uint32_t& changes);

}  // namespace ce::toolbar
