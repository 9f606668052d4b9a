// Requests of the applications: each posts a 1,056-byte command record into
// its slot of the slot library, the dispatcher executes it against the
// shell's objects in place and completes it with a result code. Requests
// that need a screen are posted to the main screen, which completes them.
//
// Record offsets (little-endian 32-bit unless noted): 0 code 1-18, then per
// code: 1 app id / out process id; 2-5 process id; 6, 7 process id, level,
// mode at 12; 8 mode at 8, option fields 12-60, mask 64, USB mode 68;
// 9 screen at 8; 10 mode at 8, wide text at 12; 14, 16, 17 mode at 4, value
// at 8; 15 mode at 4, texts of 260 at 12 and 532, index at 1052; 18 mode at
// 8, six 32-byte wide texts from 12.
#pragma once

#include <cstdint>
#include <functional>

#include <ce/kernel.h>

class CAppProcessManager;
class CSystemSettings;
class ShellDataFile;
class CBacklightVolume;
class TimeZoneList;
class UnitInfo;

constexpr uint32_t kSlotCount = 8;
constexpr uint32_t kCommandRecordSize = 1056;

// The slot library as the shell sees it.
class ShellSlots {
 public:
  virtual ~ShellSlots() = default;
  virtual void Lock() = 0;
  virtual void Unlock() = 0;
  virtual HANDLE GetRefreshHandle() = 0;
  virtual void RaiseRefreshHandle() = 0;
  virtual bool IsExists(uint32_t slot) = 0;
  virtual HANDLE CommandHandle(uint32_t slot) = 0;
  virtual bool HaveCommand(uint32_t slot) = 0;
  virtual uint8_t* Command(uint32_t slot) = 0;  // kCommandRecordSize bytes
  virtual void CommandComplete(uint32_t slot, uint32_t result) = 0;
  virtual void CommandUICallComplete(uint32_t slot, uint32_t result) = 0;
  virtual bool IsRunning(uint32_t slot) = 0;
  virtual HANDLE ApplicationHandle(uint32_t slot) = 0;
  virtual void SetApplicationHandle(uint32_t slot, DWORD processId) = 0;
  virtual DWORD ProcessId(uint32_t slot) = 0;
  virtual void Free(uint32_t slot) = 0;
  // The command was handed on to a screen: its handle is reset, so that
  // the dispatcher does not run it again while it waits for its screen.
  virtual void CommandTaken(uint32_t) {}
};

// Messages of the main screen for requests it answers.
enum ShellUiRequest : uint32_t {
  kUiAppVolumeBrightness = 16487,
  kUiAppMemory = 16490,
  kUiAppAbout = 16491,
  kUiHiddenMenu = 16492,
  kUiAppUsbMode = 16505,
  kUiAppCalibrate = 16506,
  kUiAppMemoryMenu = 16507,
  kUiAppKeypadTest = 16509,
  kUiAppDiagnostics = 16511,
};

struct ShellCommandContext {
  ShellSlots& slots;
  CAppProcessManager& processes;
  CSystemSettings& settings;
  ShellDataFile& store;
  CBacklightVolume& levels;
  TimeZoneList& zones;
  UnitInfo& unit;
  // Posts a request to the main screen (requester's process id, slot);
  // false when no screen takes it.
  std::function<bool(uint32_t message, DWORD processId, uint32_t slot)> postToScreen;
};

class CCommandDispatcherThread {
 public:
  explicit CCommandDispatcherThread(const ShellCommandContext& context) : c_(context) {}

  // Executes the slot's pending command; the caller holds the slot lock.
  void Execute(uint32_t slot);
  // One pass of the loop: waits on the refresh and command handles at
  // most `timeoutMs`, then serves every slot with a command; false when
  // the wait timed out or failed.
  bool RunOnce(DWORD timeoutMs);
  // Serves until `stop` is signalled.
  void Run(HANDLE stop);

 private:
  void Options(uint32_t slot, uint8_t* record);
  void TimeZone(uint8_t* record);
  void Screen(uint32_t slot, uint32_t message, DWORD processId, bool completeAtOnce);

  ShellCommandContext c_;
};
