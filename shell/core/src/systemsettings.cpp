// Setters, apply operations, the summary file and the factory reader.
#include "shell/systemsettings.h"

#include <windows.h>

#include <ce/bytes.h>
#include <ce/deviceio.h>
#include <ce/files.h>
#include <ce/locale.h>
#include <ce/toolbar_shell.h>
#include <ce/winuser.h>

#include <cstdio>
#include <cstring>

#include "shell/backlightvolume.h"
#include "shell/shelldatafile.h"
#include "shell/shelltexts.h"
#include "shell/timezonelist.h"
#include "shell/xmlparser.h"
#include "widedecimal.h"

#ifndef WM_WININICHANGE
#define WM_WININICHANGE 0x001Au
#endif

namespace {

constexpr char16_t kSummaryPath[] = u"\\hdd\\APP\\ovnsyssettings.dat";

// Windows language identifiers, indexed by the shell's language number. The order must match the
// locale library table: index 2 is 1034, Spanish, and index 11 is 1032, Greek.
const uint16_t kLanguageIds[] = {1033, 1036, 1034, 1031, 1043, 1035,
                                 1040, 2070, 1030, 1053, 1044, 1032};

// Widens each char by itself, which is right for plain ASCII such as printed numbers.
std::u16string Ascii(const char* text) { return std::u16string(text, text + std::strlen(text)); }

}  // namespace

uint16_t LanguageIdOfIndex(int32_t index) {
  if (index < 0 || index >= static_cast<int32_t>(std::size(kLanguageIds))) return 0;
  return kLanguageIds[index];
}

// Both hooks capture this object, so it must outlive any call the store or the backlight makes to
// them. Through the first, a save of the store also rewrites the summary file.
CSystemSettings::CSystemSettings(const ShellSettingsContext& context) : c_(context) {
  c_.store.SetSavedHook([this] { WriteSummaryFile(); });
  c_.backlight.SetBrightnessSetter([this](int32_t p) { SetBrightness(static_cast<uint32_t>(p)); });
}

// The value is stored before the action runs, because the Apply methods read it back from the
// store. An unchanged value does nothing at all, so setting it again does not repeat the action.
template <class Action>
void CSystemSettings::StoreThen(uint32_t id, uint32_t value, Action action) {
  if (!c_.store.Differs(id, value)) return;
  c_.store.Set(id, value);
  action();
}

// Runs the work at once when there is no GUI or the caller is on its thread. Otherwise the work
// may run after the caller has returned, so it must capture values and not references to locals.
void CSystemSettings::OnGui(std::function<void()> work) {
  if (!c_.gui || c_.gui->OnGuiThread()) {
    work();
  } else {
    c_.gui->Post(std::move(work));
  }
}

// Does nothing without an open toolbar driver. The driver's answer and any failure are dropped.
void CSystemSettings::Toolbar(uint32_t code, const void* in, uint32_t size) {
  if (c_.toolbar == INVALID_HANDLE_VALUE || !c_.toolbar) return;
  DWORD out = 0, n = 0;
  DeviceIoControl(c_.toolbar, code, const_cast<void*>(in), size, &out, 4, &n, nullptr);
}

void CSystemSettings::SetBacklightTimer(uint32_t value) {
  StoreThen(kSetBacklightTimer, value, [&] {
    if (c_.power) c_.power->RestartBacklightTimer();
  });
}

void CSystemSettings::SetPowerOffTimer(uint32_t value) {
  StoreThen(kSetPowerOffTimer, value, [&] {
    if (c_.power) c_.power->SendPowerOffPeriod();
  });
}

void CSystemSettings::SetKeyLockTimer(uint32_t value) {
  StoreThen(kSetKeyLockTimer, value, [&] {
    if (c_.power) c_.power->RestartKeyLockTimer();
  });
}

void CSystemSettings::SetDayNightMode(uint32_t value) {
  StoreThen(kSetDayNightMode, value, [&] { ApplyBrightness(); });
}

void CSystemSettings::SetTimeZone(uint32_t value) {
  StoreThen(kSetTimeZone, value, [&] {
    ApplyTimeZone();
    TIME_ZONE_INFORMATION tz{};
    // Read back from the system after the change, so the stored record describes the zone really
    // in force, even if the new one was refused.
    TimeZoneList::GetSystemZone(tz);
    uint8_t record[kTziSize];
    WriteTzi(tz, record);
    c_.store.SetBytes(kSetTimeZoneRecord, record, kTziSize);
  });
}

void CSystemSettings::SetMute(uint32_t value) {
  StoreThen(kSetMute, value, [&] { ApplyVolume(); });
}

void CSystemSettings::SetBrightness(uint32_t value) {
  StoreThen(kSetBrightness, value, [&] { ApplyBrightness(); });
}

void CSystemSettings::SetVolume(uint32_t value) {
  StoreThen(kSetVolume, value, [&] { ApplyVolume(); });
}

// Unlike the StoreThen setters, this applies the setting even when the value is unchanged.
void CSystemSettings::SetDaylightSaving(uint32_t value) {
  if (c_.store.Differs(kSetDaylightSavings, value)) c_.store.Set(kSetDaylightSavings, value);
  ApplyDaylightSaving();
}

void CSystemSettings::SetTimeFormat(uint32_t value) {
  StoreThen(kSetTimeFormat, value, [&] { ApplyTimeFormat(); });
}

// Language 11 needs its own font set, which is registered on entering that language and removed on
// leaving it. The font work is handed over before ApplyLanguage hands over the loading of texts.
void CSystemSettings::SetLanguage(uint32_t value) {
  if (!c_.store.Differs(kSetLanguage, value)) return;
  int32_t old = 0;
  // The old language must be read before Set overwrites it.
  const bool hadOld = c_.store.Get(kSetLanguage, old) != 0;
  if (hadOld && old == 11) {
    OnGui([gui = c_.gui] {
      if (gui) gui->RegisterFontSet(false);
    });
  } else if (value == 11) {
    OnGui([gui = c_.gui] {
      if (gui) gui->RegisterFontSet(true);
    });
  }
  c_.store.Set(kSetLanguage, value);
  ApplyLanguage();
  if (c_.gui) c_.gui->PostUiMessage(kShellUiLanguageChanged);
}

void CSystemSettings::SetColorPreference(uint32_t value) {
  StoreThen(kSetColorPreference, value, [&] { ApplyColorPreference(); });
}

void CSystemSettings::SetUsbMode(uint32_t value) {
  StoreThen(kSetUsbMode, value, [&] { ApplyUsbMode(); });
}

// Without a stored zone the system's zone is left alone.
void CSystemSettings::ApplyTimeZone() {
  int32_t index = 0;
  if (c_.store.Get(kSetTimeZone, index)) c_.zones.Apply(static_cast<uint32_t>(index));
}

void CSystemSettings::ApplyBrightness() {
  int32_t percent = 0;
  c_.store.Get(kSetBrightness, percent);
  c_.backlight.SetBrightnessPercent(static_cast<uint32_t>(percent), 0);
}

// A stored mute value of 0 means silence: volume 60 is sent as 0 then, and as 60 with any other
// value. Without a stored volume nothing is sent.
void CSystemSettings::ApplyVolume() {
  int32_t volume = 0, sound = 1;
  if (!c_.store.Get(kSetVolume, volume)) return;
  c_.store.Get(kSetMute, sound);
  c_.backlight.SetVolumePercent(sound == 0 ? 0 : static_cast<uint32_t>(volume));
}

void CSystemSettings::ApplyDaylightSaving() {
  int32_t value = 0;
  // The stored value is inverted: 0 turns daylight time on, anything else turns it off.
  if (c_.store.Get(kSetDaylightSavings, value)) c_.zones.SetDaylight(value == 0 ? 1 : 0);
}

void CSystemSettings::ApplyTimeFormat() {
  int32_t value = 0;
  if (!c_.store.Get(kSetTimeFormat, value)) return;
  // LOCALE_ITIME is "0" for a 12-hour clock and "1" for 24 hours. Other stored values leave the
  // locale as it is.
  if (value == 0) SetLocaleInfoW(LOCALE_USER_DEFAULT, LOCALE_ITIME, u"0");
  if (value == 1) SetLocaleInfoW(LOCALE_USER_DEFAULT, LOCALE_ITIME, u"1");
}

// Switches the system's language at once, and leaves the shell's own texts to the GUI thread.
void CSystemSettings::ApplyLanguage() {
  int32_t index = 0;
  const bool present = c_.store.Get(kSetLanguage, index) != 0;
  // Stays 0, the neutral language, when no valid index is stored. The UI language is then not
  // touched, but the default locale is still set.
  LANGID language = 0;
  if (present && index >= 0 && index <= 11) {
    language = LanguageIdOfIndex(index);
    SetUserDefaultUILanguage(language);
  }
  SetUserDefaultLCID(MAKELCID(language, SORT_DEFAULT));
  PostMessageW(HWND_BROADCAST, WM_WININICHANGE, 0, 1);
  // The texts, the toolbar's two texts taken from them and the zone names
  // all follow the library that the GUI thread loads.
  const int32_t load = present ? index : 0;
  OnGui([this, load] {
    // Must come first, since the toolbar texts and the zone names below are taken from what it
    // loads.
    c_.texts.Load(load);
    const uint32_t pairs[][2] = {{158, 1009}, {159, 1024}};
    for (const auto& [toolbarId, textId] : pairs) {
      const char16_t* text = c_.texts.Text(textId);
      std::vector<uint8_t> in;
      // The request is a 4-byte id, the UTF-16 text and a zero unit: a text of 5 characters takes
      // 4 + 10 + 2 = 16 bytes.
      ce::append_le32(in, toolbarId);
      for (const char16_t* p = text; *p; ++p) ce::append_le16(in, *p);
      ce::append_le16(in, 0);
      Toolbar(ce::toolbar::kSetText, in.data(), static_cast<uint32_t>(in.size()));
    }
    c_.zones.Build();
  });
}

// Translates the stored mode for the toolbar driver, for example mode 2 to link mode 5. A mode
// outside 0 to 3 is not sent to the driver but is still broadcast. The result is that of the
// broadcast, or 0 when no mode is stored.
int32_t CSystemSettings::ApplyUsbMode() {
  int32_t mode = 0;
  if (!c_.store.Get(kSetUsbMode, mode)) return 0;
  static const uint32_t kLinkMode[] = {3, 2, 5, 0};
  if (mode >= 0 && mode <= 3) {
    const uint32_t arg = kLinkMode[mode];
    Toolbar(ce::toolbar::kSetLinkMode, &arg, 4);
  }
  return PostMessageW(HWND_BROADCAST, kUsbModeNotice, static_cast<WPARAM>(mode), 12);
}

// Value 0 selects image 38 and selector 1, value 2 selects image 39 and selector 2, and other
// values select image 40 and selector 0. The image changes on the GUI thread, while the toolbar is
// called from the caller's thread.
void CSystemSettings::ApplyColorPreference() {
  int32_t value = 1;
  c_.store.Get(kSetColorPreference, value);
  int32_t image = 40;
  uint32_t selector = 0;
  if (value == 0) {
    image = 38;
    selector = 1;
  } else if (value == 2) {
    image = 39;
    selector = 2;
  }
  OnGui([gui = c_.gui, image] {
    if (gui) gui->SetBackgroundImage(image);
  });
  Toolbar(ce::toolbar::kSelectColor, &selector, 4);
}

// Builds the 28 bytes by offset, so they do not depend on the compiler's layout of DCB. Choice 0
// and unknown choices give 4800 baud; choice 3 gives 57600, stored as the bytes 00 E1 00 00.
std::vector<uint8_t> CSystemSettings::BaudRateRecord(int32_t choice) {
  uint32_t baud = 4800;
  switch (choice) {
    case 1: baud = 9600; break;
    case 2: baud = 19200; break;
    case 3: baud = 57600; break;
    case 4: baud = 115200; break;
    default: break;
  }
  // DCB: length, baud rate, flags (fBinary), ..., byte size 8, no parity,
  // one stop bit.
  std::vector<uint8_t> dcb(28, 0);
  ce::put_le32(dcb.data(), 28);
  ce::put_le32(dcb.data() + 4, baud);
  ce::put_le32(dcb.data() + 8, 1);
  dcb[18] = 8;
  dcb[19] = 0;
  dcb[20] = 0;
  return dcb;
}

void CSystemSettings::ApplyBaudRate() {
  int32_t choice = 0;
  c_.store.Get(kSetBaudRate, choice);
  const std::vector<uint8_t> dcb = BaudRateRecord(choice);
  Toolbar(ce::toolbar::kSetSerialSettings, dcb.data(), 28);
}

// Runs from the store's saved hook and builds the whole record anew. The fields have fixed
// offsets, and bytes 10 to 15 stay zero.
void CSystemSettings::WriteSummaryFile() {
  uint8_t record[28] = {};
  // The flags pointer may be null, which counts as factory settings not read.
  const bool factory = c_.stateFlags && (c_.stateFlags->load() & kShellStateFactoryRead);
  ce::put_le32(record, factory ? 4 : 0);
  ce::put_le32(record + 4, GetUserDefaultUILanguage());
  int32_t period = -1;
  c_.store.Get(kSetPowerOffTimer, period);
  uint16_t code = 0;
  // Only these three periods have a code; any other, including the initial -1, is written as 0.
  if (period == 600000) code = 1;
  if (period == 1200000) code = 2;
  if (period == 1800000) code = 3;
  ce::put_le16(record + 8, code);
  int32_t volume = 0, brightness = 0, sound = 0;
  // The dimming setting is read as a single byte and widened to four in the record.
  uint8_t dimming = 0;
  c_.store.Get(kSetVolume, volume);
  c_.store.Get(kSetBrightness, brightness);
  c_.store.Get(kSetDimming, dimming);
  c_.store.Get(kSetMute, sound);
  ce::put_le16(record + 16, static_cast<uint16_t>(volume));
  ce::put_le16(record + 18, static_cast<uint16_t>(brightness));
  ce::put_le32(record + 20, dimming);
  ce::put_le32(record + 24, static_cast<uint32_t>(sound));
  // Through a temporary file and a rename: a reader never sees half a record.
  // Before the first, the temporaries of a write a kill cut short go.
  std::call_once(staleSummaryRemoved_, [] { ce::remove_stale_temporaries(kSummaryPath); });
  ce::write_file_atomic(kSummaryPath, record, sizeof record);
}

// ---- factory settings -----------------------------------------------------------

bool FactorySettingsReader::StartElement(const char16_t*, const char16_t* localName,
                                         const char16_t*, XmlAttributes*) {
  // The first element must be named Settings, with exact case, or it is refused. Below it any name
  // is accepted, and EndElement ignores those it does not know.
  if (stack_.empty()) {
    if (!localName || std::u16string_view(localName) != u"Settings") return false;
    stack_.push_back(1);
    return true;
  }
  stack_.push_back(0);
  return true;
}

// Applies a setting at its end tag, when its text has arrived. Keys with a setter take effect at
// once through CSystemSettings, while the others are only stored. VolumeLevel with 60 calls
// SetVolume(60), but BaudRate with 3 just stores 3 until ApplyBaudRate runs.
bool FactorySettingsReader::EndElement(const char16_t*, const char16_t* localName,
                                       const char16_t*) {
  // Guards the pop below against an end tag with no open element.
  if (stack_.empty()) return false;
  struct Key {
    const char16_t* name;
    uint32_t id;  // a plain store of this setting when `setter` is null
    void (CSystemSettings::*setter)(uint32_t);
  };
  static const Key kKeys[] = {
      {u"BackLightLevel", kSetBacklightLevel, nullptr},
      {u"BackLightTimer", 0, &CSystemSettings::SetBacklightTimer},
      {u"PowerOffTimer", 0, &CSystemSettings::SetPowerOffTimer},
      {u"TouchScreenLock", kSetKeyLockTimer, nullptr},
      {u"ColorPreference", 0, &CSystemSettings::SetColorPreference},
      {u"DayNightMode", 0, &CSystemSettings::SetDayNightMode},
      {u"TimeFormat", 0, &CSystemSettings::SetTimeFormat},
      {u"TimeZone", 0, &CSystemSettings::SetTimeZone},
      {u"DayLightSavings", 0, &CSystemSettings::SetDaylightSaving},
      {u"Language", 0, &CSystemSettings::SetLanguage},
      {u"Mute", 0, &CSystemSettings::SetMute},
      {u"MeasureUnits", kSetMeasureUnits, nullptr},
      {u"ShowGMT", kSetShowGmt, nullptr},
      {u"USBMode", kSetUsbMode, nullptr},
      {u"NMEAOption", kSetNmeaOption, nullptr},
      {u"BlueTooth", kSetBlueTooth, nullptr},
      {u"GPSFix", 26, nullptr},
      {u"AlarmClock", 27, nullptr},
      {u"SunriseAlarm", 28, nullptr},
      {u"SunsetAlarm", 29, nullptr},
      {u"AlarmTone", 30, nullptr},
      {u"AlarmVolume", 31, nullptr},
      {u"BeeperVolume", 32, nullptr},
      {u"BeeperMode", 33, nullptr},
      {u"Anchor", 34, nullptr},
      {u"OffCourse", 35, nullptr},
      {u"Arrival", 36, nullptr},
      {u"RouteProximity", 2048, nullptr},
      {u"TrailProximity", 4096, nullptr},
      {u"WaypointProximity", 8192, nullptr},
      {u"GeocacheProximity", 40, nullptr},
      {u"PlaceProximity", 41, nullptr},
      {u"LowBattery", 42, nullptr},
      {u"BrightnessLevelDayMode", 0, &CSystemSettings::SetBrightness},
      {u"VolumeLevel", 0, &CSystemSettings::SetVolume},
      {u"RebootOnResume", kSetRebootOnResume, nullptr},
      {u"Os6WakeupDefineUse", 51, nullptr},
      {u"AppUnloadTimeOut", kSetAppUnloadTimeOut, nullptr},
      {u"BaudRate", kSetBaudRate, nullptr},
      {u"CriticalBatteryWarning", kSetCriticalBattery, nullptr},
  };
  if (localName) {
    const std::u16string_view name(localName);
    // Names are matched with exact case and at any depth. The closing Settings tag matches no key
    // and just empties the stack.
    for (const auto& k : kKeys) {
      if (name != k.name) continue;
      const int32_t value = static_cast<int32_t>(WideDecimal(text_));
      // A setter takes the value as unsigned, so -1 reaches it as 4294967295.
      if (k.setter)
        (settings_.*k.setter)(static_cast<uint32_t>(value));
      else
        store_.Set(k.id, value);
      break;
    }
  }
  stack_.pop_back();
  return true;
}

// All the Characters methods turn their value into text_, so EndElement has one form to convert.
// Here 2.5 becomes "2.50000000"; a number too long for the buffer is cut.
bool FactorySettingsReader::CharactersReal(double value) {
  char text[64];
  std::snprintf(text, sizeof text, "%.8f", value);
  text_ = Ascii(text);
  return true;
}

// Replaces the text instead of appending to it, so the last call before the end tag counts. Null
// becomes an empty text.
bool FactorySettingsReader::Characters(const char16_t* text) {
  text_ = text ? text : u"";
  return true;
}

bool FactorySettingsReader::CharactersString(std::u16string text) {
  text_ = std::move(text);
  return true;
}

bool FactorySettingsReader::CharactersInt(int32_t value) {
  text_ = Ascii(std::to_string(value).c_str());
  return true;
}

// Passes through a signed number, so 4294967295 becomes "-1".
bool FactorySettingsReader::CharactersUnsigned(uint32_t value) {
  return CharactersInt(static_cast<int32_t>(value));
}

// Gives false when the file does not open, else the parser's result. Settings are applied while
// the file is being parsed, so those ahead of an error remain in force.
bool ReadFactorySettings(const char16_t* path, ShellDataFile& store, CSystemSettings& settings) {
  CXmlFileStream stream;
  if (!stream.Open(path, u"r")) return false;
  FactorySettingsReader reader(store, settings);
  XmlParser parser;
  parser.SetContentHandler(&reader);
  return parser.Parse(&stream);
}
