// Writer of the device's time zone files from tzdata: each of the 33 zones
// the locale libraries name gets its rules from the POSIX footer of its
// zoneinfo file (TZif version 2 or later), turned into the platform's
// TIME_ZONE_INFORMATION. Writes the shell's "ovnSHTzList.dat", its text
// form "ovnSHTzList.txt" and a registry seed with the "Time Zones" database
// (TZI, Std, Display) and the clock key.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <ce/time.h>

namespace tzlist {

struct Zone {
  int32_t nameId;      // string resource 0x8000 + nameId of the locale libraries
  const char* tzName;  // the zoneinfo file below the zoneinfo folder
};

// The device's zones in the order of their names.
const std::vector<Zone>& DeviceZones();

// "PST8PDT,M3.2.0,M11.1.0" into a zone record; false for a text it cannot
// read. Julian-day rules are taken as no daylight saving.
bool ParsePosixTz(const std::string& rule, TIME_ZONE_INFORMATION& tz);

// The footer of a TZif file; false when the file has none.
bool ReadFooter(const std::string& path, std::string& footer);

struct Built {
  int32_t nameId = 0;
  std::string tzName;
  std::u16string shortName;  // the standard abbreviation, at most 11 characters
  std::u16string display;    // "(GMT+01:00) Europe/Paris"
  std::string registryKey;   // sorts in list order
  TIME_ZONE_INFORMATION tz{};
};

bool BuildZones(const std::string& zoneinfoFolder, std::vector<Built>& out, std::string& error);

// 204 bytes a zone; the zones of records 9 and 10 are written exchanged, as
// the shell reads them back into entries 10 and 9.
std::vector<uint8_t> DataFile(const std::vector<Built>& zones);
std::string TextFile(const std::vector<Built>& zones);
std::string RegistrySeed(const std::vector<Built>& zones);

}  // namespace tzlist
