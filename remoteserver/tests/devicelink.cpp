#include "devicelink.h"

#include <ce/process.h>
#include <ce/setupapi.h>
#include <ce/utf.h>
#include <link/usbendpoint.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <vector>

#include "devicepair.h"
#include "devicewait.h"
#include "link/test/testcarrier.h"

namespace farhandtest {

namespace {

HANDLE Launch(const std::string& line, BOOL inherit) {
  const std::u16string wide = ce::from_utf8(line);
  std::vector<WCHAR> command(wide.begin(), wide.end());
  command.push_back(0);
  PROCESS_INFORMATION info{};
  if (!CreateProcessW(nullptr, command.data(), nullptr, nullptr, inherit, 0, nullptr, nullptr,
                      nullptr, &info))
    return nullptr;
  ::CloseHandle(info.hThread);
  return info.hProcess;
}

}  // namespace

DeviceLink::~DeviceLink() { Stop(); }

bool DeviceLink::Start(const std::string& root) {
  if (carrier_ == Carrier::SocketPair) {
    if (!MakeDevicePair(fd_)) return false;
    process_ = StartDeviceHost(fd_, root);
    return process_ != nullptr;
  }
  linktest::UseTestCarrier(-1);
  if (!bridge_.Start()) return false;
  ce::usb_plug(GUID_CLASS_KSD, 0x1234, 0x5678, bridge_.PcPath());
  plugged_ = true;
  stop_ = root + ".stop";
  ::unlink(stop_.c_str());
  // The device host maps its "COM5:" to the cable's device end.
  ::setenv("TREK_COM5", bridge_.DevicePath().c_str(), 1);
  process_ = Launch("farhand_host cable " + root + " USBSER5 " + stop_, FALSE);
  ::unsetenv("TREK_COM5");
  return process_ != nullptr;
}

DWORD DeviceLink::Stop(DWORD waitMs) {
  DWORD code = 0xFFFFFFFFu;
  if (carrier_ == Carrier::SocketPair) {
    CloseEnd(fd_[0]);
    CloseEnd(fd_[1]);
    linktest::UseTestCarrier(-1);
  } else if (process_) {
    std::ofstream(stop_) << "stop";
  }
  if (process_) {
    if (WaitForSingleObject(process_, waitMs) == WAIT_OBJECT_0) GetExitCodeProcess(process_, &code);
    ::CloseHandle(process_);
    process_ = nullptr;
  }
  if (plugged_) {
    ce::usb_unplug(bridge_.PcPath());
    plugged_ = false;
    bridge_.Stop();
  }
  if (!stop_.empty()) ::unlink(stop_.c_str());
  stop_.clear();
  return code;
}

}  // namespace farhandtest
