#include "shell/commanddispatcher.h"

#include <ce/bytes.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "shell/appprocess.h"
#include "shell/backlightvolume.h"
#include "shell/shelldatafile.h"
#include "shell/systemsettings.h"
#include "shell/timezonelist.h"
#include "shell/unitinfo.h"

namespace {

constexpr uint32_t kInvalidParameter = 87;
constexpr uint32_t kNotSupported = 50;

uint32_t Word(const uint8_t* record, size_t offset) { return ce::get_le32(record + offset); }
void PutWord(uint8_t* record, size_t offset, uint32_t v) { ce::put_le32(record + offset, v); }

// A wide text into a field of `capacity` characters, always terminated.
void PutText(uint8_t* record, size_t offset, const std::u16string& text, size_t capacity) {
  const size_t n = std::min(text.size(), capacity - 1);
  for (size_t i = 0; i < n; ++i) ce::put_le16(record + offset + 2 * i, text[i]);
  ce::put_le16(record + offset + 2 * n, 0);
}

// A wide text of a field of `capacity` characters; at most capacity - 1 kept.
std::u16string TakeText(const uint8_t* record, size_t offset, size_t capacity) {
  std::u16string text;
  for (size_t i = 0; i + 1 < capacity; ++i) {
    const char16_t c = ce::get_le16(record + offset + 2 * i);
    if (c == 0) break;
    text.push_back(c);
  }
  return text;
}

// Option fields: offset, mask bit, setting id.
struct OptionField {
  uint32_t offset, mask, setting;
};
constexpr OptionField kBacklightTimer{12, 0x1, kSetBacklightTimer};
constexpr OptionField kBacklightLevel{16, 0x800, kSetBacklightLevel};
constexpr OptionField kPowerOff{20, 0x2, kSetPowerOffTimer};
constexpr OptionField kKeyLock{24, 0x100, kSetKeyLockTimer};
constexpr OptionField kColour{32, 0x4, kSetColorPreference};
constexpr OptionField kDayNight{36, 0x8, kSetDayNightMode};
constexpr OptionField kTimeFormat{40, 0x10, kSetTimeFormat};
constexpr OptionField kDaylight{44, 0x20, kSetDaylightSavings};
constexpr OptionField kLanguage{48, 0x40, kSetLanguage};
constexpr OptionField kZone{52, 0x80, kSetTimeZone};
constexpr OptionField kMeasure{56, 0x200, kSetMeasureUnits};
constexpr OptionField kMute{60, 0x400, kSetMute};
constexpr OptionField kUsbMode{68, 0x1000, kSetUsbMode};
constexpr uint32_t kMaskOffset = 64;

}  // namespace

void CCommandDispatcherThread::Screen(uint32_t slot, uint32_t message, DWORD processId,
                                      bool completeAtOnce) {
  if (!c_.postToScreen || !c_.postToScreen(message, processId, slot)) {
    c_.slots.CommandComplete(slot, kNotSupported);
    return;
  }
  if (completeAtOnce) {
    c_.slots.CommandComplete(slot, 0);
    return;
  }
  c_.slots.CommandTaken(slot);
}

void CCommandDispatcherThread::Options(uint32_t slot, uint8_t* r) {
  const uint32_t mode = Word(r, 8);
  if (mode == 1) {
    c_.slots.CommandComplete(slot, 0);
    return;
  }
  if (mode == 2) {
    static constexpr OptionField order[] = {
        kPowerOff, kKeyLock, kColour, kLanguage,       kDaylight,       kTimeFormat, kZone,
        kDayNight, kMeasure, kMute,   kBacklightTimer, kBacklightLevel, kUsbMode};
    uint32_t mask = 0;
    for (const OptionField& f : order) {
      int32_t value = 0;
      if (!c_.store.Get(f.setting, value)) continue;
      PutWord(r, f.offset, static_cast<uint32_t>(value));
      mask |= f.mask;
    }
    PutWord(r, kMaskOffset, mask);
    c_.slots.CommandComplete(slot, 0);
    return;
  }
  const uint32_t mask = Word(r, kMaskOffset);
  auto value = [&](const OptionField& f) { return Word(r, f.offset); };
  CSystemSettings& s = c_.settings;
  const struct {
    OptionField field;
    void (CSystemSettings::*setter)(uint32_t);
  } apply[] = {{kBacklightTimer, &CSystemSettings::SetBacklightTimer},
               {kPowerOff, &CSystemSettings::SetPowerOffTimer},
               {kKeyLock, &CSystemSettings::SetKeyLockTimer},
               {kColour, &CSystemSettings::SetColorPreference},
               {kDayNight, &CSystemSettings::SetDayNightMode},
               {kTimeFormat, &CSystemSettings::SetTimeFormat},
               {kDaylight, &CSystemSettings::SetDaylightSaving},
               {kLanguage, &CSystemSettings::SetLanguage},
               {kZone, &CSystemSettings::SetTimeZone},
               {kMeasure, nullptr},
               {kMute, &CSystemSettings::SetMute},
               {kBacklightLevel, nullptr},
               {kUsbMode, nullptr}};
  for (const auto& a : apply) {
    if (!(mask & a.field.mask)) continue;
    uint32_t v = value(a.field);
    // A lock timer of a few milliseconds means a minute; 0 stays off.
    if (a.field.mask == kKeyLock.mask && v != 0 && v <= 3) v = 60000;
    if (a.setter) {
      (s.*a.setter)(v);
    } else {
      c_.store.Set(a.field.setting, v);
    }
  }
  c_.store.Save();
  c_.slots.CommandComplete(slot, 0);
}

void CCommandDispatcherThread::TimeZone(uint8_t* r) {
  const uint32_t mode = Word(r, 4);
  TimeZoneEntry entry;
  switch (mode) {
    case 0: c_.settings.SetTimeZone(Word(r, 1052)); break;
    case 1: {
      const int32_t index = c_.zones.GetStoredIndex();
      if (index >= 0 && c_.zones.GetEntry(static_cast<uint32_t>(index), entry)) {
        PutText(r, 12, entry.name, 260);
        PutText(r, 532, entry.shortName, 260);
        PutWord(r, 1052, static_cast<uint32_t>(index));
      }
      break;
    }
    case 2:
      if (c_.zones.GetEntry(Word(r, 1052), entry)) {
        PutText(r, 12, entry.name, 260);
        PutText(r, 532, entry.shortName, 260);
      }
      break;
    case 3: c_.store.Save(); break;
    default: break;
  }
}

void CCommandDispatcherThread::Execute(uint32_t slot) {
  uint8_t* r = c_.slots.Command(slot);
  auto done = [&](uint32_t result) { c_.slots.CommandComplete(slot, result); };
  if (!r) return;
  const uint32_t code = Word(r, 0);
  switch (code) {
    case 1: {
      DWORD pid = 0;
      const uint32_t result = c_.processes.RunApplication(Word(r, 4), pid);
      PutWord(r, 8, pid);
      c_.slots.SetApplicationHandle(slot, pid);
      done(result);
      break;
    }
    case 2: done(c_.processes.SuspendApplication(Word(r, 4))); break;
    case 3: done(c_.processes.ResumeApplication(Word(r, 4))); break;
    case 4: done(c_.processes.TerminateApplication(Word(r, 4))); break;
    case 5: done(c_.processes.InitializeApplication(Word(r, 4))); break;
    case 6:
    case 7: {
      const bool brightness = code == 6;
      switch (Word(r, 12)) {
        case 0:
          if (brightness) {
            c_.settings.SetBrightness(Word(r, 8));
          } else {
            c_.settings.SetVolume(Word(r, 8));
          }
          c_.store.Save();
          done(0);
          break;
        case 1: Screen(slot, kUiAppVolumeBrightness, Word(r, 4), false); break;
        case 2: {
          const int32_t level =
              brightness ? c_.levels.GetBrightnessPercent() : c_.levels.GetVolumePercent();
          PutWord(r, 8, static_cast<uint32_t>(level));
          done(0);
          break;
        }
        default: done(kInvalidParameter);
      }
      break;
    }
    case 8:
      if (Word(r, 8) > 2) {
        done(kInvalidParameter);
      } else {
        Options(slot, r);
      }
      break;
    case 9: {
      static constexpr uint32_t screens[] = {kUiAppMemory,     kUiAppUsbMode,    kUiAppAbout,
                                             kUiAppCalibrate,  kUiAppMemoryMenu, kUiAppKeypadTest,
                                             kUiAppDiagnostics};
      const uint32_t screen = Word(r, 8);
      if (screen > 6) {
        done(kInvalidParameter);
      } else {
        Screen(slot, screens[screen], Word(r, 4), false);
      }
      break;
    }
    case 10:
      switch (Word(r, 8)) {
        case 0: done(0); break;
        case 1: Screen(slot, kUiAppAbout, Word(r, 4), false); break;
        case 2:
          PutText(r, 12, c_.unit.serial_ ? *c_.unit.serial_ : u"\\00000000", 260);
          done(0);
          break;
        default: done(kInvalidParameter);
      }
      break;
    case 11: done(0); break;
    case 12: Screen(slot, kUiHiddenMenu, 0, true); break;
    case 13: done(kNotSupported); break;
    case 14:
      if (Word(r, 4) == 0) {
        c_.store.Set(kSetMeasureUnits, Word(r, 8));
        c_.store.Save();
      } else if (Word(r, 4) == 2) {
        int32_t v = 0;
        if (c_.store.Get(kSetMeasureUnits, v)) PutWord(r, 8, static_cast<uint32_t>(v));
      }
      done(0);
      break;
    case 15:
      TimeZone(r);
      done(0);
      break;
    case 16:
      if (Word(r, 4) == 0) {
        c_.store.Set(kSetDaylightSavings, uint32_t{r[8] == 0 ? 1u : 0u});
        c_.store.Save();
      } else if (Word(r, 4) == 2) {
        int32_t v = 0;
        if (c_.store.Get(kSetDaylightSavings, v)) r[8] = v == 0 ? 1 : 0;
      }
      done(0);
      break;
    case 17:
      if (Word(r, 4) == 0) {
        c_.store.Set(kSetDimming, r[8]);
        c_.store.Save();
      } else if (Word(r, 4) == 2) {
        uint8_t v = 0;
        if (c_.store.Get(kSetDimming, v)) r[8] = v;
      }
      done(0);
      break;
    case 18:
      if (Word(r, 8) == 0) {
        std::u16string texts[6];
        for (size_t i = 0; i < 6; ++i) texts[i] = TakeText(r, 12 + 32 * i, 16);
        c_.unit.SetReportedVersions(texts);
      }
      done(0);
      break;
    default: done(kInvalidParameter);
  }
}

bool CCommandDispatcherThread::RunOnce(DWORD timeoutMs) {
  std::vector<HANDLE> handles;
  c_.slots.Lock();
  handles.push_back(c_.slots.GetRefreshHandle());
  // Every slot's handle, not only those of slots taken now: a slot taken
  // while this waits raises the refresh, which the monitor thread may reset
  // before this wakes, and its request then waited out the whole timeout.
  for (uint32_t s = 0; s < kSlotCount; ++s)
    if (HANDLE h = c_.slots.CommandHandle(s); h && h != INVALID_HANDLE_VALUE) handles.push_back(h);
  c_.slots.Unlock();
  const DWORD got =
      WaitForMultipleObjects(static_cast<DWORD>(handles.size()), handles.data(), FALSE, timeoutMs);
  // The refresh handle: the slots changed, the list is built again.
  if (got == WAIT_OBJECT_0) return true;
  if (got >= WAIT_OBJECT_0 + handles.size()) return false;
  for (uint32_t s = 0; s < kSlotCount; ++s) {
    // Only a slot whose handle is set has a command to run: one handed on
    // to a screen waits there, its handle reset.
    c_.slots.Lock();
    if (c_.slots.HaveCommand(s) &&
        WaitForSingleObject(c_.slots.CommandHandle(s), 0) == WAIT_OBJECT_0)
      Execute(s);
    c_.slots.Unlock();
  }
  return true;
}

void CCommandDispatcherThread::Run(HANDLE stop) {
  while (WaitForSingleObject(stop, 0) != WAIT_OBJECT_0) RunOnce(100);
}
