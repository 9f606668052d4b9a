// The toolbar driver's link stream "SHL0:": the driver owns a serial line
// to the PC (the port named by the setting TREK_SHL0_LINE, default "COM3:"),
// opens the link on it with the sync-word handshake, keeps the bytes the PC
// sends, and answers device control requests on the open handle. One open
// handle at a time; the line is worked while it is open.
#pragma once

#include <cstdint>

namespace ce::toolbar {

// Input: optional 32-bit wait (ms). Output: the bytes received so far.
// Fails with 1167 while the link is down, 1460 when the wait passed.
constexpr uint32_t kRead = 0x12000038;
// Input: the bytes. Fails with 1167 while the link is down.
constexpr uint32_t kWrite = 0x1200003C;
// Drops what was received and what waits to go out.
constexpr uint32_t kPurge = 0x12000040;
// Input: 32-bit ms, the line's read time-out.
constexpr uint32_t kSetReadTimeout = 0x12000048;
// Input: optional 32-bit wait (ms). True when the link is up within it.
constexpr uint32_t kWaitForLink = 0x12000054;

}  // namespace ce::toolbar
