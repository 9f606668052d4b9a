// The packet form of a cable end: a serial port mapped to a Unix socket
// (SOCK_SEQPACKET) talks to the cable's far side in packets whose first
// byte says what follows. The USB bridge (platform/extlibs/usbbridge) is
// such a far side; it carries bytes and modem lines between two ends.
#pragma once

#include <cstdint>

namespace ce::cable {

// End to cable: the bytes written. Cable to end: the bytes received.
constexpr uint8_t kData = 0x01;
// End to cable, one byte: kLineDtr when the end raised its DTR line.
constexpr uint8_t kLinesOut = 0x02;
// Cable to end, one byte: kLineCarrier when the end sees carrier.
constexpr uint8_t kLinesIn = 0x03;

constexpr uint8_t kLineDtr = 0x01;
constexpr uint8_t kLineCarrier = 0x01;

// Largest data packet either side sends.
constexpr uint32_t kMaxPacket = 65536;

}  // namespace ce::cable
