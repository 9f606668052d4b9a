// The stream devices of this library: named devices whose control requests
// are answered by one function each (a broker call); reads and writes fail.
#pragma once

#include "ce/deviceio.h"

namespace ce::power_devices {

// Answers one control request (an output, when the code gives one, goes to
// out and its size to *returned); the value the caller gets back.
using Request = BOOL (*)(DWORD code, const void* in, DWORD inSize, void* out, DWORD outSize,
                         DWORD* returned);

// Registers the device `name` ("PWR1:") under its family `prefix` ("PWR").
void install(const char16_t* prefix, const char16_t* name, Request request);

// Fails with `error` (for the requests).
BOOL Fail(DWORD error);

}  // namespace ce::power_devices
