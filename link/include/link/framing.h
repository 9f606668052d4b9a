// The byte-level pieces of the framed link protocol: control bytes, the
// escape rule, the 16-bit check sum and LZRW1 compression.
#pragma once

#include <windows.h>

#include <array>
#include <cstddef>
#include <cstdint>

namespace linkwire {

constexpr uint8_t kEnq = 0x05;
constexpr uint8_t kAck = 0x06;
constexpr uint8_t kFrameStart = 0xF0;
constexpr uint8_t kFrameMore = 0xF1;
constexpr uint8_t kFrameAccepted = 0xF2;
constexpr uint8_t kFrameRejected = 0xF3;
constexpr uint8_t kEscape = 0xF4;
constexpr uint8_t kReceiverIdle = 0xF5;
constexpr uint8_t kAbort = 0xFE;
constexpr uint8_t kFrameLast = 0xFF;

// Bytes sent as kEscape followed by the byte XOR kEscape.
constexpr bool NeedsEscape(uint8_t b) {
  return b == kEnq || b == kAck || (b >= 0xF0 && b <= 0xF5) || b == kAbort || b == kFrameLast;
}

namespace detail {
constexpr std::array<uint16_t, 256> MakeCrcTable() {
  std::array<uint16_t, 256> t{};
  for (unsigned i = 0; i < 256; ++i) {
    unsigned v = i << 8;
    for (int k = 0; k < 8; ++k) v = (v & 0x8000) ? ((v << 1) ^ 0x1021) : (v << 1);
    t[i] = static_cast<uint16_t>(v);
  }
  return t;
}
inline constexpr std::array<uint16_t, 256> kCrcTable = MakeCrcTable();
}  // namespace detail

// One step of the check sum: the byte is shifted in and the outgoing high
// byte folded back through the CCITT (0x1021) table. Start at 0. Inline:
// it runs once per byte of every frame, both ways.
inline uint16_t Crc16Step(uint16_t crc, uint8_t b) {
  return static_cast<uint16_t>(((crc << 8) | b) ^ detail::kCrcTable[crc >> 8]);
}
uint16_t Crc16(const uint8_t* data, size_t n, uint16_t crc = 0);

// LZRW1 without header. Compress: false when the output would grow longer
// than the input or than the capacity. Expand: false for data that does
// not decode or would not fit the capacity.
bool Lzrw1Compress(const uint8_t* in, size_t n, uint8_t* out, size_t cap, size_t& outLen);
bool Lzrw1Expand(const uint8_t* in, size_t n, uint8_t* out, size_t cap, size_t& outLen);

}  // namespace linkwire
