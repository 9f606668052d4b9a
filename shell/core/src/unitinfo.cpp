// Unit identity, version texts and "Unit_ID.dat".
#include "shell/unitinfo.h"

#include <ce/codepage.h>
#include <ce/files.h>

#include <cstdio>
#include <vector>

#include "shell/memoryinfo.h"
#include "shell/unitfacts.h"

namespace {

// C's "%i": blanks, a sign, then 0x hexadecimal, 0 octal or decimal.
bool ReadInt(const std::u16string& s, size_t& at, int32_t& out) {
  while (at < s.size() && (s[at] == u' ' || s[at] == u'\t')) ++at;
  bool negative = false;
  if (at < s.size() && (s[at] == u'+' || s[at] == u'-')) negative = s[at++] == u'-';
  uint32_t base = 10;
  if (at < s.size() && s[at] == u'0') {
    base = 8;
    if (at + 1 < s.size() && (s[at + 1] == u'x' || s[at + 1] == u'X')) {
      base = 16;
      at += 2;
    }
  }
  uint32_t v = 0;
  size_t digits = 0;
  for (; at < s.size(); ++at, ++digits) {
    const char16_t c = s[at];
    uint32_t d;
    if (c >= u'0' && c <= u'9')
      d = c - u'0';
    else if (c >= u'a' && c <= u'f')
      d = c - u'a' + 10;
    else if (c >= u'A' && c <= u'F')
      d = c - u'A' + 10;
    else
      break;
    if (d >= base) break;
    v = v * base + d;
  }
  if (digits == 0 && base != 8) return false;
  out = static_cast<int32_t>(negative ? 0u - v : v);
  return true;
}

std::u16string Wide(const std::string& s) { return std::u16string(s.begin(), s.end()); }

std::string Narrow(const std::optional<std::u16string>& t) {
  return t ? ce::to_ansi(t->c_str()) : std::string();
}

}  // namespace

std::u16string FormatProductVersion(const std::u16string& productVersion, bool withBuild,
                                    bool zeroFill) {
  int32_t parts[3] = {0, 0, 0};
  size_t at = 0;
  for (int i = 0; i < (withBuild ? 3 : 2); ++i) {
    if (i > 0) {
      if (at >= productVersion.size() || productVersion[at] != u',') break;
      ++at;
    }
    if (!ReadInt(productVersion, at, parts[i])) break;
  }
  auto piece = [&](int32_t v) {
    return Wide((zeroFill && v >= 0 && v < 10 ? "0" : "") + std::to_string(v));
  };
  std::u16string out = Wide(std::to_string(parts[0])) + u"." + piece(parts[1]);
  if (withBuild) out += u"." + piece(parts[2]);
  return out;
}

std::u16string FormatDayMonthYear(const SYSTEMTIME& t) {
  char text[32];
  std::snprintf(text, sizeof text, "%02i/%02i/%02i", t.wDay, t.wMonth, t.wYear % 100);
  return Wide(text);
}

std::u16string FormatYearMonthDay(const SYSTEMTIME& t) {
  char text[32];
  std::snprintf(text, sizeof text, "%02i/%02i/%02i", t.wYear, t.wMonth, t.wDay);
  return Wide(text);
}

UnitInfo::UnitInfo(const UnitPlatform& platform) : platform_(platform) {
  std::u16string text;
  // A version block without a ProductVersion leaves the text empty: "0.00".
  if (platform_.productVersion && platform_.productVersion(u"Relstamp.dll", text))
    firmwareVersion_ = FormatProductVersion(text, false, true);
  SYSTEMTIME made{};
  if (!platform_.created || !platform_.created(u"Relstamp.dll", made)) GetSystemTime(&made);
  firmwareDate_ = FormatDayMonthYear(made);

  if (platform_.serial && platform_.serial(text)) serial_ = UnitSerialNumber(text.substr(0, 127));
  if (platform_.platformVersion && platform_.platformVersion(text))
    platformVersion_ = text.substr(0, 16);

  // The navigation program is Trekmoor, the program every part names.
  if (platform_.productVersion && platform_.productVersion(u"Trekmoor/Trekmoor.exe", text))
    navigatorVersion_ = FormatProductVersion(text, false, true);
  if (platform_.productVersion && platform_.productVersion(u"Sonapix/Sonapix.exe", text))
    mediaVersion_ = FormatProductVersion(text, true, false);
  if (platform_.created && platform_.created(u"Sonapix/Sonapix.exe", made))
    mediaDate_ = FormatYearMonthDay(made);
  shellVersion_ = u"1.48";
  shellDate_ = u"2008/11/26";
}

int32_t UnitInfo::SetUsVersion(const std::u16string& decimal) {
  size_t at = 0;
  int32_t v = 0;
  // Decimal only: a leading 0 is no octal here.
  std::u16string digits = decimal;
  while (digits.size() > 1 && digits[0] == u'0') digits.erase(0, 1);
  ReadInt(digits, at, v);
  usVersion_ = v;
  return v;
}

void UnitInfo::SetReportedVersions(const std::u16string texts[6]) {
  firmwareVersion_ = texts[0];
  firmwareDate_ = texts[1];
  gpsVersion_ = texts[2];
  gpsDate_ = texts[3];
  reported5_ = texts[4];
  reported6_ = texts[5];
}

bool UnitInfo::IsSerial0139() const { return serial_ && serial_->compare(0, 4, u"0139") == 0; }

std::string UnitInfo::UnitIdText() const {
  uint64_t card = 0, ram = 0;
  if (!platform_.memory || !platform_.memory(card, ram)) card = ram = 0;
  const auto mb = [](uint64_t bytes) { return std::to_string(WideBytesToMegabytes(bytes)); };
  const std::string platform = Narrow(platformVersion_);
  std::string out;
  auto line = [&](const char* key, const std::string& value) { out += key + value + "\r\n"; };
  line("Model name=", Narrow(modelName_));
  line("Model number=", Narrow(modelNumber_));
  line("ID=", Narrow(unitId_));
  line("Serial number=", Narrow(serial_));
  line("Code Flash size(MB)=", "0");
  line("Nand Flash size(MB)=", mb(card));
  line("Program RAM size(MB)=", mb(ram));
  line("OS version=", platform);
  line("SH version=", Narrow(shellVersion_));
  line("Navigator version=", Narrow(navigatorVersion_));
  line("MP3 Player version=", "");
  line("Picture Viewer version=", "");
  line("KXCommander version=", "");
  line("Keyboard version=", "");
  line("Region=", "1");
  line("Firmware version=", Narrow(firmwareVersion_));
  line("Hardware version=", platform);
  return out;
}

void UnitInfo::WriteUnitIdFiles() const {
  const std::string text = UnitIdText();
  std::vector<const char16_t*> paths = {u"\\hdd\\Sys\\USBTrans\\Unit_ID.dat"};
  if (usVersion_ == 0) {
    paths.push_back(u"\\Storage Card\\USBTrans\\Unit_ID.dat");
    paths.push_back(u"\\SDMMC Card\\USBTrans\\Unit_ID.dat");
  }
  for (const char16_t* path : paths) {
    // The folders are not made: no card, no file.
    FILE* f = _wfopen(path, u"wb");
    if (!f) continue;
    std::fwrite(text.data(), 1, text.size(), f);
    std::fclose(f);
  }
}
