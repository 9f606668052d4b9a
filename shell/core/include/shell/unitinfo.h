// What the device is: model, identity, serial number with its check digit,
// platform version and the versions and dates of its software; written as
// the seventeen-line "Unit_ID.dat" that the PC companion reads over USB.
// The platform's answers (serial and platform version queries, version
// resources, memory figures) come through UnitPlatform until the platform
// gives them.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include <ce/time.h>

// "major.minor" or "major.minor.build" of a ProductVersion text "1,5,7"
// (numbers as C's "%i" reads them: decimal, 0 octal, 0x hexadecimal);
// zero-filled, a minor or build below 10 gets a leading 0. Numbers the text
// lacks count 0.
std::u16string FormatProductVersion(const std::u16string& productVersion, bool withBuild,
                                    bool zeroFill);
std::u16string FormatDayMonthYear(const SYSTEMTIME& t);  // 26/11/08
std::u16string FormatYearMonthDay(const SYSTEMTIME& t);  // 2008/11/26

struct UnitPlatform {
  // The serial number query's answer; false when the query fails.
  std::function<bool(std::u16string&)> serial;
  // The platform version query; false unless it answered exactly 1.
  std::function<bool(std::u16string&)> platformVersion;
  // ProductVersion of a program's version resource by its name below the
  // application folder; false without version information.
  std::function<bool(const std::u16string& file, std::u16string& productVersion)> productVersion;
  // A file's creation time (UTC); false when the file system has none.
  std::function<bool(const std::u16string& file, SYSTEMTIME&)> created;
  // Memory card total and total RAM in bytes; false when not known.
  std::function<bool(uint64_t& cardBytes, uint64_t& ramBytes)> memory;
};

class UnitInfo {
 public:
  explicit UnitInfo(const UnitPlatform& platform);

  void SetModelName(const std::u16string& t) { modelName_ = t; }
  void SetModelNumber(const std::u16string& t) { modelNumber_ = t; }
  void SetUnitId(const std::u16string& t) { unitId_ = t; }
  int32_t SetUsVersion(const std::u16string& decimal);
  void SetReportedVersions(const std::u16string texts[6]);
  bool IsSerial0139() const;

  // "\hdd\Sys\USBTrans\Unit_ID.dat", and with US version 0 the same below
  // the card's two names; a file that cannot be created is skipped.
  void WriteUnitIdFiles() const;
  // The seventeen lines as written.
  std::string UnitIdText() const;

  std::optional<std::u16string> modelName_, modelNumber_, serial_, firmwareVersion_,
      platformVersion_, unitId_, shellVersion_, navigatorVersion_, firmwareDate_, shellDate_,
      gpsVersion_, gpsDate_, mediaVersion_, mediaDate_, reported5_, reported6_;
  int32_t usVersion_ = 0;

 private:
  UnitPlatform platform_;
};

// The device's own answers where the platform has them: version resources
// of the programs below "/HDD/APP/" (ProductVersion of the 0x0409/1200
// table). The other queries are left unset.
UnitPlatform DeviceUnitPlatform();
