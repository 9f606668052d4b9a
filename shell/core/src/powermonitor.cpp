#include "shell/powermonitor.h"

#include <ce/msgqueue.h>
#include <ce/winuser.h>

#include <cstddef>
#include <cstring>

#include "shell/appprocess.h"

ShellBatteryState MapBatteryFlag(uint8_t flag) {
  switch (flag) {
    case 1: return kBatteryHigh;
    case 2: return kBatteryLow;
    case 4: return kBatteryCritical;
    case 8: return kBatteryCharging;
    case 128: return kBatteryNone;
    default: return kBatteryUnknown;
  }
}

ShellPowerSource MapAcLineStatus(uint8_t status) {
  switch (status) {
    case 0: return kPowerBattery;
    case 1: return kPowerExternal;
    case 2: return kPowerBackup;
    default: return kPowerUnknown;
  }
}

CPowerMonitor::~CPowerMonitor() {
  if (notifications_) StopPowerNotifications(notifications_);
  if (queue_) CloseMsgQueue(queue_);
}

bool CPowerMonitor::Open() {
  MSGQUEUEOPTIONS options{20, MSGQUEUE_ALLOW_BROKEN, 0, 256, TRUE};
  queue_ = CreateMsgQueue(u"PowerQueue1", &options);
  if (!queue_) return false;
  notifications_ = RequestPowerNotifications(queue_, PBT_RESUME | PBT_POWERINFOCHANGE);
  return notifications_ != nullptr;
}

std::unique_ptr<CBatteryStatus> CPowerMonitor::TakeSnapshot() {
  SYSTEM_POWER_STATUS_EX2 s{};
  GetSystemPowerStatusEx2(&s, sizeof s, TRUE);
  return std::make_unique<CBatteryStatus>(s);
}

ShellBatteryState CPowerMonitor::BatteryState() {
  std::lock_guard g(lock_);
  return current_ ? current_->BatteryState() : kBatteryUnknown;
}

ShellPowerSource CPowerMonitor::PowerSource() {
  std::lock_guard g(lock_);
  return current_ ? current_->PowerSource() : kPowerUnknown;
}

void CPowerMonitor::Poll() {
  uint8_t buffer[256] = {};
  DWORD read = 0, flags = 0;
  const bool got = queue_ && ReadMsgQueue(queue_, buffer, sizeof buffer, &read, 0, &flags) &&
                   read >= offsetof(POWER_BROADCAST, SystemPowerState);
  if (!got) {
    std::lock_guard g(lock_);
    if (!current_) current_ = TakeSnapshot();
    return;
  }
  POWER_BROADCAST head;
  std::memcpy(&head, buffer, offsetof(POWER_BROADCAST, SystemPowerState));
  const uint8_t* payload = buffer + offsetof(POWER_BROADCAST, SystemPowerState);
  const size_t room = read - offsetof(POWER_BROADCAST, SystemPowerState);
  if (head.Message == PBT_POWERINFOCHANGE && head.Length >= sizeof(POWER_BROADCAST_POWER_INFO) &&
      room >= sizeof(POWER_BROADCAST_POWER_INFO)) {
    POWER_BROADCAST_POWER_INFO info;
    std::memcpy(&info, payload, sizeof info);
    const ShellPowerSource source = MapAcLineStatus(info.bACLineStatus);
    const int32_t level = info.bBatteryLifePercent == 255 ? -1 : info.bBatteryLifePercent;
    bool levelOrSource = false, sourceChanged = false;
    {
      std::lock_guard g(lock_);
      if (current_) {
        sourceChanged = source != current_->PowerSource();
        levelOrSource = sourceChanged || level != current_->BatteryLevel();
      }
      current_ = TakeSnapshot();
    }
    if (levelOrSource && ports_.postToScreen) ports_.postToScreen(kUiBattery, level, source);
    if (sourceChanged && ports_.postToScreen) ports_.postToScreen(kUiUsbCable, level, source);
  } else if (head.Message == PBT_RESUME) {
    int32_t level = 0, source = kPowerUnknown;
    bool have = false;
    {
      std::lock_guard g(lock_);
      if (current_) {
        have = true;
        level = current_->BatteryLevel();
        source = current_->PowerSource();
      }
    }
    if (have && ports_.postToScreen) ports_.postToScreen(kUiUsbCable, level, source);
    if (ports_.reapplyBrightness) ports_.reapplyBrightness();
    PostMessageW(HWND_BROADCAST, kAppShellNotice, 0, 11);
    if (ports_.shellScreenShowing && ports_.shellScreenShowing() && ports_.bringShellToFront)
      ports_.bringShellToFront();
  }
}
