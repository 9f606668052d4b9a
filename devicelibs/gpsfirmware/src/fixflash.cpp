// Each call: check the pointers (and an update's size), load the variant's
// driver library, call its export, pack the result, reset the receiver's
// serial port (WBQ only) and release the library.
#include "fixflash.h"

#include <algorithm>
#include <cstring>

#include "ce/bytes.h"
#include "ce/error.h"
#include "ce/files.h"
#include "ce/kernel.h"
#include "ce/module.h"
#include "ce/serial.h"

namespace {

constexpr uint32_t kVersionBuffer = 128;
constexpr uint32_t kUpdateBuffer = 520;

typedef BOOL (*GetGPSVersionFn)(BYTE* buffer, DWORD* size);
typedef BOOL (*UpdateGPSFwFn)(WCHAR* source);
typedef DWORD (*GetGPSfirmwareVerFn)(LPCWSTR port, DWORD baud, BYTE* buffer, DWORD size);
typedef DWORD (*UpdateGPSfirmwareFn)(LPCWSTR port, DWORD baud, BYTE* buffer);

const WCHAR kWbqLibrary[] = u"Gps.dll";
const WCHAR kBrlLibrary[] = u"Satmgr.dll";
const WCHAR kBrlPort[] = u"com1:";
constexpr DWORD kBrlBaud = 4800;

// Output checks; clears the outputs once they pass.
bool OutputsOk(uint32_t* outputSize, uint8_t** output) {
  if (!outputSize || !output) return false;
  *outputSize = 0;
  *output = nullptr;
  return true;
}

uint32_t CheckUpdateInput(uint32_t inputSize, uint8_t* input, uint32_t* outputSize,
                          uint8_t** output) {
  if (!outputSize || !output || !input) return FIXFLASH_E_POINTER;
  OutputsOk(outputSize, output);
  if (inputSize == 0 || inputSize >= kUpdateBuffer) return FIXFLASH_E_INVALIDARG;
  return FIXFLASH_S_OK;
}

// Hands `size` bytes to the caller; E_FAIL without output when out of memory.
uint32_t Give(const void* bytes, uint32_t size, uint32_t result, uint32_t* outputSize,
              uint8_t** output) {
  auto* buffer = static_cast<uint8_t*>(LocalAlloc(0, size));
  if (!buffer) return FIXFLASH_E_FAIL;
  std::memcpy(buffer, bytes, size);
  *output = buffer;
  *outputSize = size;
  return result;
}

uint32_t GiveReason(uint32_t reason, uint32_t* outputSize, uint8_t** output) {
  uint8_t bytes[4];
  ce::put_le32(bytes, reason);
  Give(bytes, 4, FIXFLASH_E_FAIL, outputSize, output);
  return FIXFLASH_E_FAIL;
}

// The WBQ driver leaves the receiver's port at its update speed; put it back
// to 9600 baud with both directions flushed. Any failure ends it silently.
void ResetReceiverPort() {
  HANDLE port =
      CreateFileW(u"COM1:", GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  if (port == INVALID_HANDLE_VALUE || !port) return;
  DCB dcb{};
  dcb.DCBlength = sizeof(dcb);
  if (GetCommState(port, &dcb)) {
    dcb.BaudRate = 9600;
    if (SetCommState(port, &dcb))
      PurgeComm(port, PURGE_TXABORT | PURGE_RXABORT | PURGE_TXCLEAR | PURGE_RXCLEAR);
  }
  CloseHandle(port);
}

// The port's reset and the unload leave errors of their own; a failed call
// ends with the driver's, which the link gives the PC as the device error.
void KeepDriverReason(uint32_t result, DWORD reason) {
  if (result != FIXFLASH_S_OK) SetLastError(reason);
}

// Loads `library` and finds `name`; null (and nothing held) when either is missing.
template <class Fn>
Fn Bind(const WCHAR* library, const char* name, HMODULE& module) {
  module = LoadLibraryW(library);
  if (!module) return nullptr;
  auto fn = reinterpret_cast<Fn>(GetProcAddress(module, name));
  if (!fn) {
    FreeLibrary(module);
    module = nullptr;
  }
  return fn;
}

}  // namespace

FIXFLASH_API uint32_t GetGpsFirmwareVersion_WBQ(uint32_t, uint8_t*, uint32_t* outputSize,
                                                uint8_t** output, void*) {
  if (!OutputsOk(outputSize, output)) return FIXFLASH_E_POINTER;
  HMODULE module;
  auto fn = Bind<GetGPSVersionFn>(kWbqLibrary, "GetGPSVersion", module);
  if (!fn) return FIXFLASH_E_FAIL;

  BYTE buffer[kVersionBuffer] = {};
  DWORD size = kVersionBuffer;
  const BOOL ok = fn(buffer, &size);
  const DWORD reason = GetLastError();
  uint32_t result;
  if (ok && size != 0) {
    // A driver that reports more than the buffer holds gets no over-read.
    result = Give(buffer, std::min<DWORD>(size, kVersionBuffer), FIXFLASH_S_OK, outputSize, output);
  } else {
    result = GiveReason(reason, outputSize, output);
  }
  ResetReceiverPort();
  FreeLibrary(module);
  KeepDriverReason(result, reason);
  return result;
}

FIXFLASH_API uint32_t UpdateGpsFirmware_WBQ(uint32_t inputSize, uint8_t* input,
                                            uint32_t* outputSize, uint8_t** output, void*) {
  if (const uint32_t bad = CheckUpdateInput(inputSize, input, outputSize, output)) return bad;
  HMODULE module;
  auto fn = Bind<UpdateGPSFwFn>(kWbqLibrary, "UpdateGPSFw", module);
  if (!fn) return FIXFLASH_E_FAIL;

  WCHAR source[kUpdateBuffer / 2] = {};  // zero-filled, so the text is always terminated
  std::memcpy(source, input, inputSize);
  const BOOL ok = fn(source);
  const DWORD reason = GetLastError();
  const uint32_t result = ok ? FIXFLASH_S_OK : GiveReason(reason, outputSize, output);
  ResetReceiverPort();
  FreeLibrary(module);
  KeepDriverReason(result, reason);
  return result;
}

FIXFLASH_API uint32_t GetGpsFirmwareVersion_BRL(uint32_t, uint8_t*, uint32_t* outputSize,
                                                uint8_t** output, void*) {
  if (!OutputsOk(outputSize, output)) return FIXFLASH_E_POINTER;
  HMODULE module;
  auto fn = Bind<GetGPSfirmwareVerFn>(kBrlLibrary, "GetGPSfirmwareVer", module);
  if (!fn) return FIXFLASH_E_FAIL;

  BYTE buffer[kVersionBuffer] = {};
  const DWORD code = fn(kBrlPort, kBrlBaud, buffer, kVersionBuffer);
  const uint32_t result = code == 0
                              ? Give(buffer, kVersionBuffer, FIXFLASH_S_OK, outputSize, output)
                              : GiveReason(code, outputSize, output);
  FreeLibrary(module);
  return result;
}

FIXFLASH_API uint32_t UpdateGpsFirmware_BRL(uint32_t inputSize, uint8_t* input,
                                            uint32_t* outputSize, uint8_t** output, void*) {
  if (const uint32_t bad = CheckUpdateInput(inputSize, input, outputSize, output)) return bad;
  HMODULE module;
  auto fn = Bind<UpdateGPSfirmwareFn>(kBrlLibrary, "UpdateGPSfirmware", module);
  if (!fn) return FIXFLASH_E_FAIL;

  BYTE buffer[kUpdateBuffer] = {};
  std::memcpy(buffer, input, inputSize);
  const DWORD code = fn(kBrlPort, kBrlBaud, buffer);
  const uint32_t result = code == 0 ? FIXFLASH_S_OK : GiveReason(code, outputSize, output);
  FreeLibrary(module);
  return result;
}
