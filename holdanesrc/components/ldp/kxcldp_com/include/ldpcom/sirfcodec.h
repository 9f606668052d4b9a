// SiRF binary messages: frames on the serial line, message structures in
// memory. Used by the SiRF receiver control in kit mode and by the
// extended-ephemeris kit for its own traffic.
//
// Frame:   A0 A2 | length (16, big-endian) | payload | checksum (16, BE) | B0 B3
//          the checksum is the sum of the payload bytes modulo 0x8000.
// Payload: message ID byte, a sub-ID byte for IDs 54, 56, 161, 225 and 232,
//          then the fields in order, multi-byte fields big-endian, no padding.
// Message ID in code: the ID, or ID | (sub-ID << 8) for messages with a sub-ID.
// Structure: the same fields in host (little-endian) order at their natural
//          alignment (16-bit at even offsets, 32-bit at multiples of 4, 64-bit
//          at multiples of 8), without the ID and sub-ID. Each handled
//          message has one structure size; other messages (19, Navigation
//          Parameters, among them) are the payload after the ID bytes,
//          copied unchanged both ways.
#pragma once

#include <cstdint>

#define SIRF_STATUS_OK 0x0000u
#define SIRF_STATUS_BAD_PAYLOAD 0x2101u  // too long, or fields not ending at its end
#define SIRF_STATUS_BAD_SIZE 0x2104u     // structure size wrong for the message, or no room for it

#define SIRF_MAX_DECODE_PAYLOAD 512u
// Output buffers of this size always suffice: the largest structure is 588
// bytes, and a payload copy is shorter than the longest payload decoded.
#define SIRF_MAX_STRUCT 600u
#define SIRF_FRAME_OVERHEAD 8u
#define SIRF_MAX_FRAME (SIRF_MAX_STRUCT + 2 + SIRF_FRAME_OVERHEAD)

// Sum of the bytes modulo 0x8000.
uint16_t SirfChecksum(const uint8_t* bytes, uint32_t length);

// Writes the whole frame of message `messageId` from its structure; the
// output length is the payload length + 8. SIRF_STATUS_BAD_SIZE when the
// structure length is not the message's size, or the frame would not fit
// in `frameCapacity`.
uint32_t SirfEncodeMessage(uint32_t messageId, const void* structure, uint32_t structureLength,
                           uint8_t* frame, uint32_t frameCapacity, uint32_t* frameLength);

// Reads a payload (message ID first) into the message's structure, which
// must fit in `structureCapacity` (SIRF_STATUS_BAD_SIZE otherwise). Messages
// 2 and 4 of later chips are longer: their first fields are decoded and the
// rest ignored. On SIRF_STATUS_BAD_PAYLOAD the outputs are 0. A decoded message 8 (50 BPS
// data) is also handed to the kit's send entry, as the kit expects.
uint32_t SirfDecodeMessage(const uint8_t* payload, uint32_t payloadLength, uint32_t* messageId,
                           void* structure, uint32_t structureCapacity, uint32_t* structureLength);
