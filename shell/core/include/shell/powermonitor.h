// The shell's view of the battery and the power source: snapshots of the
// platform's extended power status, the power notifications read from the
// queue "PowerQueue1" every 100 ms, the main screen told of level and
// source changes, and the device's resume passed on to the applications.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>

#include <ce/sysinfo.h>

enum ShellBatteryState : int32_t {
  kBatteryLow = 0,
  kBatteryCritical = 1,
  kBatteryHigh = 2,
  kBatteryCharging = 3,
  kBatteryNone = 4,
  kBatteryUnknown = 5,
};
enum ShellPowerSource : int32_t {
  kPowerExternal = 0,
  kPowerBattery = 1,
  kPowerBackup = 2,
  kPowerUnknown = 3,
};

ShellBatteryState MapBatteryFlag(uint8_t flag);
ShellPowerSource MapAcLineStatus(uint8_t status);

class CBatteryStatus {
 public:
  explicit CBatteryStatus(const SYSTEM_POWER_STATUS_EX2& status) : s_(status) {}
  int32_t BatteryLevel() const { return Percent(s_.BatteryLifePercent); }
  int32_t BackupBatteryLevel() const { return Percent(s_.BackupBatteryLifePercent); }
  ShellBatteryState BatteryState() const { return MapBatteryFlag(s_.BatteryFlag); }
  ShellBatteryState BackupBatteryState() const { return MapBatteryFlag(s_.BackupBatteryFlag); }
  int32_t LifeTime() const { return static_cast<int32_t>(s_.BatteryLifeTime); }
  int32_t BackupLifeTime() const { return static_cast<int32_t>(s_.BackupBatteryLifeTime); }
  int32_t Temperature() const { return static_cast<int32_t>(s_.BatteryTemperature); }
  int32_t Chemistry() const {
    return s_.BatteryChemistry >= 1 && s_.BatteryChemistry <= 6 ? s_.BatteryChemistry : 0;
  }
  int32_t Voltage() const { return static_cast<int32_t>(s_.BatteryVoltage); }
  int32_t BackupVoltage() const { return static_cast<int32_t>(s_.BackupBatteryVoltage); }
  ShellPowerSource PowerSource() const { return MapAcLineStatus(s_.ACLineStatus); }

 private:
  static int32_t Percent(uint8_t p) { return p == 255 ? -1 : p; }
  SYSTEM_POWER_STATUS_EX2 s_;
};

constexpr uint32_t kUiBattery = 16493;
constexpr uint32_t kUiUsbCable = 16494;

struct PowerMonitorPorts {
  // A kit message to the main screen with the battery level and source.
  std::function<void(uint32_t message, int32_t level, int32_t source)> postToScreen;
  // Re-applies the stored brightness after a resume.
  std::function<void()> reapplyBrightness;
  // Whether an application asked for a shell screen that is showing.
  std::function<bool()> shellScreenShowing;
  std::function<void()> bringShellToFront;
};

class CPowerMonitor {
 public:
  explicit CPowerMonitor(PowerMonitorPorts ports) : ports_(std::move(ports)) {}
  virtual ~CPowerMonitor();
  CPowerMonitor(const CPowerMonitor&) = delete;
  CPowerMonitor& operator=(const CPowerMonitor&) = delete;

  // Opens "PowerQueue1" and asks for resume and power information notices.
  bool Open();
  // Handles at most one waiting notification (never waits).
  void Poll();
  static std::unique_ptr<CBatteryStatus> TakeSnapshot();
  static bool IsLifeTimeKnown(const CBatteryStatus& s) { return s.LifeTime() != -1; }
  ShellBatteryState BatteryState();
  ShellPowerSource PowerSource();
  bool OnExternalPower() { return PowerSource() == kPowerExternal; }

 private:
  PowerMonitorPorts ports_;
  HANDLE queue_ = nullptr;
  HANDLE notifications_ = nullptr;
  std::unique_ptr<CBatteryStatus> current_;
  std::mutex lock_;
};
