// Device detection of the wizard: a hidden window hears the cable's
// interface come and go and tells the sheet; when more devices with the
// device's hardware identifier are present than before, the driver setup
// program is started with the identifier and the driver file as its
// arguments. Also the model table and the instance identifier of the
// plugged device. Everything runs on the user-interface thread.
#pragma once

#include <ce/guid.h>
#include <ce/winuser.h>

#include <atomic>
#include <cstdint>
#include <set>
#include <string>

namespace uplift {

// The device's USB hardware identifier (configuration of the wizard).
inline constexpr const char16_t* kHardwareId = u"USB\\VID_1234&PID_5678";
inline constexpr WORD kVendorId = 0x1234;
inline constexpr WORD kProductId = 0x5678;

struct ModelRow {
  const char16_t* code;
  uint32_t value;
  const char16_t* name;
};
// Row 0 is the default ("0000", 0, "Unknown") that lookups never match.
inline constexpr int kModelRows = 10;
extern const ModelRow kModelTable[kModelRows];

uint32_t GetModelValue(const char16_t* code);
std::u16string GetModelName(const char16_t* code);
inline std::u16string GetModelName(const std::u16string& code) {
  return GetModelName(code.c_str());
}

// The instance part of an interface path (its third '#' field), at most 13
// characters; empty when the path has fewer fields.
std::string InstanceOfPath(const std::u16string& path);
// The first present interface's instance part into buffer (14 bytes, zero
// terminated): 0, 2 when none is present or the list fails, 4 for no buffer.
int GetDeviceInstanceId(char* buffer);

// Present devices with the hardware identifier; -1 when counting failed.
int CountDevices();
// 1 for a 32-bit program on 64-bit Windows ("IsWow64Process" in kernel32).
int IsWow64();

// Starts the setup program with the hardware identifier and (when given)
// the driver file as arguments; first waits for one started earlier, and
// with `wait` for this one. -1 (last error 160) without a program path,
// else non-zero when started.
int LaunchDriverSetup(const std::u16string& setupProgram, bool wait,
                      const std::u16string& driverPath);

// Whoever is told that the device came or went (the wizard's sheet).
class DeviceSink {
 public:
  virtual ~DeviceSink() = default;
  virtual void SetDevicePresent(int present) = 0;
};

struct UsbInterfaceKey {
  std::u16string path;
  GUID klass;
  bool operator<(const UsbInterfaceKey& o) const;
};

class ovnCUsbNotify {
 public:
  virtual ~ovnCUsbNotify();
  virtual void OnArrival(const std::u16string& devicePath, const GUID& klass);
  virtual void OnRemoval(const std::u16string& devicePath, const GUID& klass);

  // False when the window class or window cannot be made.
  bool Start(const std::u16string& setupProgram, DeviceSink* sheet, HINSTANCE instance,
             const std::u16string& driverPath);
  HWND Window() const { return window_; }
  int DeviceCount() const { return count_; }
  size_t InterfaceCount() const { return present_.size(); }

  static ovnCUsbNotify& Instance();

 private:
  static LRESULT WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
  LRESULT OnDeviceChange(WPARAM event, LPARAM data);

  HWND window_ = nullptr;
  GUID klass_{};
  std::set<UsbInterfaceKey> present_;
  DeviceSink* sheet_ = nullptr;
  std::u16string driverPath_;
  std::u16string setupProgram_;
  std::atomic<int> count_{0};
};

}  // namespace uplift
