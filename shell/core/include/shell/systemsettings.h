// The device's system settings: what each setting id of the shell data file
// means, the setters that store a setting and make the device follow it,
// the apply operations run at start, the 28-byte summary file other
// programs read, and the reader of "Factory.xml".
//
// Summary file "\hdd\APP\ovnsyssettings.dat" (little-endian, rewritten
// whole after every successful save of the data file):
//   offset 0   size 4  4 when the factory settings were read at this start
//   offset 4   size 4  user interface language id
//   offset 8   size 2  power-off code: 0 never, 1 10 min, 2 20 min, 3 30 min
//   offset 10  size 2  0
//   offset 12  size 4  0
//   offset 16  size 2  volume (setting 6)
//   offset 18  size 2  brightness (setting 4)
//   offset 20  size 4  dimming flag (setting 25)
//   offset 24  size 4  sound flag (setting 24)
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include <ce/kernel.h>

#include "shell/xmlhandler.h"

class ShellDataFile;
class CBacklightVolume;
class TimeZoneList;
class ShellTextLoader;

// Setting ids (values 32-bit unless noted).
enum ShellSetting : uint32_t {
  kSetOwnerName = 1,  // text
  kSetOwnerAddress = 2,
  kSetOwnerPhone = 3,
  kSetBrightness = 4,
  kSetVolume = 6,
  kSetFactoryMarker = 7,
  kSetCalibration = 8,  // text
  kSetBacklightLevel = 9,
  kSetBacklightTimer = 10,
  kSetPowerOffTimer = 11,
  kSetColorPreference = 12,
  kSetDayNightMode = 13,
  kSetTimeFormat = 14,
  kSetDaylightSavings = 16,  // 0 = automatic daylight saving on
  kSetLanguage = 17,
  kSetBlueTooth = 18,
  kSetUsbMode = 19,
  kSetNmeaOption = 20,
  kSetKeyLockTimer = 21,
  kSetMeasureUnits = 22,
  kSetShowGmt = 23,
  kSetMute = 24,            // 0 = sound off
  kSetDimming = 25,         // 1 byte
  kSetTimeZoneRecord = 43,  // 172 bytes
  kSetTimeZone = 45,
  kSetOwnerEmail = 49,  // text
  kSetRebootOnResume = 50,
  kSetAppUnloadTimeOut = 52,
  kSetClearMemory = 53,
  kSetBaudRate = 54,
  kSetCriticalBattery = 55,
  kSetPendingAction = 56,
};

constexpr uint32_t kShellUiLanguageChanged = 16501;
constexpr uint32_t kShellStateFactoryRead = 4;
constexpr uint32_t kUsbModeNotice = 0xFBB;

// The language id the system gets for a language index 0-11; 0 otherwise.
uint16_t LanguageIdOfIndex(int32_t index);

// The shell's power controller, as the settings reach it.
class ShellPowerPort {
 public:
  virtual ~ShellPowerPort() = default;
  virtual void RestartBacklightTimer() = 0;
  virtual void SendPowerOffPeriod() = 0;
  virtual void RestartKeyLockTimer() = 0;
};

// The GUI thread's part: the kit's fonts, background and text table are
// touched only there, so a change made on another thread posts it.
class ShellGuiPort {
 public:
  virtual ~ShellGuiPort() = default;
  virtual bool OnGuiThread() const = 0;
  // Runs `work` on the GUI thread, in posting order.
  virtual void Post(std::function<void()> work) = 0;
  virtual void RegisterFontSet(bool greek) = 0;
  virtual void SetBackgroundImage(int32_t imageIndex) = 0;
  virtual void PostUiMessage(uint32_t code) = 0;
};

struct ShellSettingsContext {
  ShellDataFile& store;
  CBacklightVolume& backlight;
  TimeZoneList& zones;
  ShellTextLoader& texts;
  HANDLE toolbar = INVALID_HANDLE_VALUE;  // "SHL0:", or none
  ShellPowerPort* power = nullptr;
  ShellGuiPort* gui = nullptr;
  const std::atomic<uint32_t>* stateFlags = nullptr;  // the shell's state flags
};

class CSystemSettings {
 public:
  explicit CSystemSettings(const ShellSettingsContext& context);
  virtual ~CSystemSettings() = default;

  void SetBacklightTimer(uint32_t value);
  void SetPowerOffTimer(uint32_t value);
  void SetKeyLockTimer(uint32_t value);
  void SetDayNightMode(uint32_t value);
  void SetTimeZone(uint32_t value);
  void SetMute(uint32_t value);
  void SetBrightness(uint32_t value);
  void SetVolume(uint32_t value);
  void SetDaylightSaving(uint32_t value);
  void SetTimeFormat(uint32_t value);
  void SetLanguage(uint32_t value);
  void SetColorPreference(uint32_t value);
  void SetUsbMode(uint32_t value);

  void ApplyTimeZone();
  void ApplyBrightness();
  void ApplyVolume();
  void ApplyDaylightSaving();
  void ApplyTimeFormat();
  void ApplyLanguage();
  int32_t ApplyUsbMode();
  void ApplyColorPreference();
  void ApplyBaudRate();
  void WriteSummaryFile();

  // The 28-byte serial settings record for a baud-rate choice.
  static std::vector<uint8_t> BaudRateRecord(int32_t choice);

 private:
  template <class Action>
  void StoreThen(uint32_t id, uint32_t value, Action action);
  void OnGui(std::function<void()> work);
  void Toolbar(uint32_t code, const void* in, uint32_t size);

  ShellSettingsContext c_;
  std::once_flag staleSummaryRemoved_;
};

// Reads "Factory.xml": a document element "Settings" holding one element
// per key, its decimal value as text. Any other document element stores
// nothing.
class FactorySettingsReader : public XmlDefaultHandler {
 public:
  FactorySettingsReader(ShellDataFile& store, CSystemSettings& settings)
      : store_(store), settings_(settings) {}
  bool StartElement(const char16_t* uri, const char16_t* localName, const char16_t* qName,
                    XmlAttributes* attributes) override;
  bool EndElement(const char16_t* uri, const char16_t* localName, const char16_t* qName) override;
  bool CharactersReal(double value) override;
  bool Characters(const char16_t* text) override;
  bool CharactersString(std::u16string text) override;
  bool CharactersInt(int32_t value) override;
  bool CharactersUnsigned(uint32_t value) override;

 private:
  ShellDataFile& store_;
  CSystemSettings& settings_;
  std::vector<int32_t> stack_;
  std::u16string text_;
};

// Parses the factory document at the device path into the store; true when
// the whole document was read.
bool ReadFactorySettings(const char16_t* path, ShellDataFile& store, CSystemSettings& settings);
