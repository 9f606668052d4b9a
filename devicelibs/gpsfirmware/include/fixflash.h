// Fixflash: the GPS receiver's firmware version and update calls, one pair
// per hardware variant (WBQ over "Gps.dll", BRL over "Satmgr.dll"), in the
// remote-invoke form that the device-side link server calls by name:
//   (input size, input bytes, out: output size, out: output buffer, stream)
// The stream argument is ignored. On success the result is 0 (S_OK); an
// output buffer, when there is one, is allocated with LocalAlloc and belongs
// to the caller (LocalFree). When the driver reports failure the result is
// E_FAIL with a 4-byte output holding the reason (WBQ: the thread's last
// error; BRL: the driver's code).
#pragma once

#include <cstdint>

#define FIXFLASH_API extern "C" __attribute__((visibility("default")))

#define FIXFLASH_S_OK 0x00000000u
#define FIXFLASH_E_POINTER 0x80004003u
#define FIXFLASH_E_INVALIDARG 0x80070057u
#define FIXFLASH_E_FAIL 0x80004005u

// Update inputs: 1 to 519 bytes of UTF-16 text naming the firmware source.
#define FIXFLASH_MAX_INPUT 519u

typedef uint32_t (*FixflashRemoteFn)(uint32_t inputSize, uint8_t* input, uint32_t* outputSize,
                                     uint8_t** output, void* stream);

FIXFLASH_API uint32_t GetGpsFirmwareVersion_WBQ(uint32_t inputSize, uint8_t* input,
                                                uint32_t* outputSize, uint8_t** output,
                                                void* stream);
FIXFLASH_API uint32_t UpdateGpsFirmware_WBQ(uint32_t inputSize, uint8_t* input,
                                            uint32_t* outputSize, uint8_t** output, void* stream);
FIXFLASH_API uint32_t GetGpsFirmwareVersion_BRL(uint32_t inputSize, uint8_t* input,
                                                uint32_t* outputSize, uint8_t** output,
                                                void* stream);
FIXFLASH_API uint32_t UpdateGpsFirmware_BRL(uint32_t inputSize, uint8_t* input,
                                            uint32_t* outputSize, uint8_t** output, void* stream);
