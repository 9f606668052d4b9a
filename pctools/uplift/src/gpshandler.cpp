// The GPS receiver's firmware version and update through the handler
// library copied into the device's object store.
#include <ce/codepage.h>

#include <cstdio>
#include <memory>

#include "remote/remoteapi.h"
#include "uplift/fwrapi.h"

namespace uplift {

namespace {

struct Output {
  BYTE* bytes = nullptr;
  ~Output() { delete[] bytes; }
};

[[noreturn]] void ThrowCallFailed(const char* what, HRESULT hr, DWORD error) {
  char text[160];
  std::snprintf(text, sizeof text, "%s HRESULT: 0x%X ErrorCode: 0x%X", what,
                static_cast<unsigned>(hr), static_cast<unsigned>(error));
  throw std::runtime_error(text);
}

bool ReadVersion(const std::u16string& text, uint32_t parts[3]) {
  const std::string narrow = ce::to_ansi(text.c_str());
  unsigned a = 0, b = 0, c = 0;
  if (std::sscanf(narrow.c_str(), "GSW%u.%u.%u", &a, &b, &c) != 3) return false;
  parts[0] = a;
  parts[1] = b;
  parts[2] = c;
  return true;
}

}  // namespace

ovnCFWGpsHandler::~ovnCFWGpsHandler() {
  if (m_rapi) m_rapi->Release();
}

void ovnCFWGpsHandler::Create(ovnCFWRAPI* rapi, const std::u16string& handlerDllName) {
  if (!rapi) throw std::invalid_argument("Invalid argument: rapi");
  rapi->AddRef();
  if (m_rapi) m_rapi->Release();
  m_rapi = rapi;
  if (handlerDllName.empty()) throw std::invalid_argument("Invalid argument: HandlerDllName");
  std::u16string devicePath;
  m_rapi->MakeObjectStoreTempName(&devicePath);
  m_rapi->CopyFileToDevice(GetProgramFolder() + handlerDllName, devicePath);
  m_bstrDevicePath = devicePath;
}

std::u16string ovnCFWGpsHandler::GetFirmwareVersion() {
  ovnCRemoteAPI* remote = m_rapi->Remote();
  DWORD size = 0;
  Output out;
  const HRESULT hr = remote->InvokeFunction(m_bstrDevicePath.c_str(), u"GetGpsFirmwareVersion_WBQ",
                                            0, nullptr, &size, &out.bytes);
  if (hr < 0 || !out.bytes)
    ThrowCallFailed("Failed to get GPS Firmware version!", hr, remote->GetLastCallError());
  const std::string text(reinterpret_cast<const char*>(out.bytes), size);
  return ce::from_ansi(text.c_str());
}

int ovnCFWGpsHandler::UpdateFirmware(const std::u16string& fwFile) {
  if (fwFile.empty()) throw std::invalid_argument("Invalid argument: FwPath");
  std::u16string devicePath;
  m_rapi->MakeObjectStoreTempName(&devicePath);
  m_rapi->CopyFileToDevice(GetProgramFolder() + fwFile, devicePath);
  ovnCRemoteAPI* remote = m_rapi->Remote();
  DWORD size = 0;
  Output out;
  const HRESULT hr =
      remote->InvokeFunction(m_bstrDevicePath.c_str(), u"UpdateGpsFirmware_WBQ",
                             static_cast<DWORD>(devicePath.size() * sizeof(char16_t)),
                             reinterpret_cast<const BYTE*>(devicePath.data()), &size, &out.bytes);
  if (hr < 0) ThrowCallFailed("Failed to update GPS Firmware!", hr, remote->GetLastCallError());
  return 1;
}

int32_t CompareGpsVersions(const std::u16string& a, const std::u16string& b) {
  uint32_t pa[3], pb[3];
  if (!ReadVersion(a, pa) || !ReadVersion(b, pb)) return 0;
  // Ten bits a part and no range check: 1.1024.0 packs like 2.0.0.
  const uint32_t packedA = (pa[0] * 1024 + pa[1]) * 1024 + pa[2];
  const uint32_t packedB = (pb[0] * 1024 + pb[1]) * 1024 + pb[2];
  return static_cast<int32_t>(packedA - packedB);
}

}  // namespace uplift
