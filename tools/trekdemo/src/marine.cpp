// The demo device's marine map image.
#include "trekdemo/marine.h"

#include <cmath>
#include <filesystem>
#include <fstream>

#include "ce/files.h"
#include "kxtest/mapfiles.h"
#include "tidetest/stationwriter.h"

#ifdef TREK_DEMO_TCD
#include <tcd.h>
#endif

namespace trekdemo {
namespace {

namespace fs = std::filesystem;
using tidetest::Bytes;

Bytes Text(const std::string& s) { return Bytes(s.begin(), s.end()); }

// The Gregorian rule: 2000 is a leap year, 1900 is not.
bool IsLeap(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

// Every year's arguments from the first year's: V0 moves on with the
// constituent's speed (degrees per hour) from 1 January to 1 January.
tidetest::ConstituentTableSpec CarriedTable(const tidetest::HarmonicStation& h) {
  tidetest::ConstituentTableSpec t;
  t.firstYear = kMarineFirstYear;
  t.furtherYears = kMarineYears - 1;
  t.speeds = h.speeds;
  for (size_t i = 0; i < h.speeds.size(); ++i) {
    std::vector<float> arguments, factors;
    double hours = 0;
    for (int y = kMarineFirstYear; y < kMarineFirstYear + kMarineYears; ++y) {
      // Each year is reckoned from the first, so rounding to float does not add up. At 28.98
      // degrees per hour a common year of 8760 hours turns 253864.8 degrees, which moves the
      // argument on by 64.8.
      arguments.push_back(
          static_cast<float>(std::fmod(h.arguments[i] + h.speeds[i] * hours, 360.0)));
      // The first year's factor stands for every year here; only the arguments move on.
      factors.push_back(h.factors[i]);
      hours += (IsLeap(y) ? 366 : 365) * 24.0;
    }
    t.arguments.push_back(arguments);
    t.factors.push_back(factors);
  }
  return t;
}

#ifdef TREK_DEMO_TCD
// Reference stations of Delaware Bay read from an installed harmonics file
// (xtide-data), and every year's equilibrium arguments and node factors of
// the station's constituents from it. Constituents the shared station
// lacks are left out of the harmonics file's stations.
const char* const kTcdStations[] = {
    "Cape May Canal, Cape May, Delaware Bay, New Jersey",
    "Atlantic City, New Jersey",
    "Philadelphia, Municipal Pier 11, Pennsylvania",
};

// Takes whichever .tcd file the folder yields first. A missing folder sets ec and leaves the loop
// empty, so the result is an empty string.
std::string HarmonicsFile() {
  std::error_code ec;
  for (const auto& e : fs::directory_iterator("/usr/share/xtide", ec))
    if (e.path().extension() == ".tcd") return e.path().string();
  return {};
}

// Overwrites the table in place, so it must already have a row per constituent and a column per
// year, as CarriedTable makes it. If the file is absent, does not cover all the years or lacks a
// constituent, table and stations stay as they were.
void AddHarmonicsFileStations(const tidetest::HarmonicStation& h,
                              tidetest::ConstituentTableSpec* table,
                              std::vector<tidetest::StationSpec>* stations) {
  const std::string file = HarmonicsFile();
  if (file.empty() || !open_tide_db(const_cast<char*>(file.c_str()))) return;
  const DB_HEADER_PUBLIC header = get_tide_db_header();
  std::vector<int32_t> index;
  for (const std::string& name : h.constituents)
    index.push_back(find_constituent(const_cast<char*>(name.c_str())));
  // Both ends are exclusive: a file from 1970 with 68 years reaches through 2037.
  const bool years = header.start_year <= kMarineFirstYear &&
                     kMarineFirstYear + kMarineYears <=
                         header.start_year + static_cast<int32_t>(header.number_of_years);
  bool all = years;
  for (int32_t c : index) all = all && c >= 0;
  if (!all) {
    close_tide_db();
    return;
  }
  // The file's tables are indexed by years since its first.
  const int32_t row = kMarineFirstYear - header.start_year;
  for (size_t i = 0; i < index.size(); ++i)
    for (int y = 0; y < kMarineYears; ++y) {
      table->arguments[i][static_cast<size_t>(y)] = get_equilibrium(index[i], row + y);
      table->factors[i][static_cast<size_t>(y)] = get_node_factor(index[i], row + y);
    }
  for (const char* name : kTcdStations) {
    const int32_t n = find_station(const_cast<char*>(name));
    static TIDE_RECORD rec;  // large; one at a time
    // Only a reference station has harmonic constants of its own; others are passed over, as are
    // names not found and records that cannot be read.
    if (n < 0 || read_tide_record(n, &rec) < 0 || rec.header.record_type != REFERENCE_STATION)
      continue;
    const std::string units = get_level_units(rec.level_units);
    // Zero marks a unit that cannot be turned into feet, and the station is then skipped. One
    // metre gives about 3.281 feet.
    const double toFeet = units == "feet" ? 1.0 : units == "meters" ? 1 / 0.3048 : 0.0;
    if (toFeet == 0.0) continue;
    // Starting from a copy keeps the constituents and their order, so entry i still matches row i
    // of the shared table.
    tidetest::HarmonicStation s = h;
    s.name = name;
    s.datum = rec.datum_offset * toFeet;
    for (size_t i = 0; i < index.size(); ++i) {
      s.amplitudes[i] = static_cast<float>(rec.amplitude[index[i]] * toFeet);
      s.phases[i] = rec.epoch[index[i]];
    }
    std::string shortName = name;
    // The longest name listed above has exactly 50 characters, so none of them is cut.
    if (shortName.size() > 50) shortName.resize(50);
    stations->push_back({shortName, rec.header.latitude, rec.header.longitude, 17, 0, 0, 0, 1,
                         tidetest::HarmonicTideData(s)});
  }
  close_tide_db();
}
#endif

}  // namespace

// The folder is fixed at build time. Without it the empty result makes WriteMarineImage do
// nothing.
std::string MarineDataFolder() {
#ifdef TREK_DEMO_TIDES
  return TREK_DEMO_TIDES;
#else
  return {};
#endif
}

// An empty folder name counts as success and writes no image. The device root must be set before
// the call, as the image's path is resolved under it.
bool WriteMarineImage(const std::string& folder, std::string* error) {
  if (folder.empty()) return true;
  const tidetest::HarmonicStation h = tidetest::ReadBrandywine(folder);
  if (h.speeds.empty()) {
    *error = "no harmonic constants in " + folder;
    return false;
  }
  // A subordinate 30 minutes later at 0.9 of the height, and a current
  // flooding to 300 and ebbing to 120 degrees.
  Bytes sub;
  tidetest::PutShort(sub, 0);
  tidetest::PutShort(sub, 0);
  for (float v : {30.0f, 0.9f, 0.1f, 30.0f, 0.9f, 0.0f}) tidetest::PutFloat(sub, v);
  // The lists further down refer to stations by their place here, counted from 1. Putting one in
  // ahead of the current would shift its number 3.
  std::vector<tidetest::StationSpec> stations = {
      {"Brandywine Shoal Light", 38.9867, -75.1133, 17, 0, 0, 0, 1, tidetest::HarmonicTideData(h)},
      {"Lewes", 38.7817, -75.12, 17, 1, 0, 0, 1, sub},
      {"Brandywine current", 38.95, -75.2, 25, 0, 0, 0, 0,
       tidetest::HarmonicCurrentData(h, 300, 120, 0.05f)},
  };
  // Must come before the harmonics file is read, which replaces these values where it can and
  // appends its stations after the three above.
  tidetest::ConstituentTableSpec table = CarriedTable(h);
#ifdef TREK_DEMO_TCD
  AddHarmonicsFileStations(h, &table, &stations);
#endif
  // The list file names the tide stations (all but the current, 3).
  std::vector<int32_t> tides = {1, 2};
  // Appended stations are all tide stations. With three of them the list becomes 1, 2, 4, 5, 6.
  for (int32_t k = 4; k <= static_cast<int32_t>(stations.size()); ++k) tides.push_back(k);
  const std::vector<kxtest::ImageMember> members = {
      {"lay_info.ini", Text("MAP_NAME=Delaware Bay Tides\r\nMAP_TYPE=NAV_MARINE\r\n")},
      {"nav.blu", tidetest::BuildNavBlu(stations, table)},
      {"nav.bl3", tidetest::BuildNavBl3({{5, tides}, {6, {3}}})},
  };
  Bytes image = kxtest::BuildMapImage(members);
  // The table's second count has to agree with the first for the device's map lists, as in the
  // other installed images.
  kxtest::SetLE32(image, 4, static_cast<uint32_t>(members.size()));
  std::string host;
  if (!ce::resolve_device_path(kMarineImage, host)) {
    *error = std::string("device path outside the root: ") + kMarineImage;
    return false;
  }
  // The error code is not looked at here: if the folder could not be made, opening the file fails
  // and the check after the write reports it.
  std::error_code ec;
  fs::create_directories(fs::path(host).parent_path(), ec);
  std::ofstream out(host, std::ios::binary);
  out.write(reinterpret_cast<const char*>(image.data()),
            static_cast<std::streamsize>(image.size()));
  if (!out) {
    *error = "cannot write " + host;
    return false;
  }
  return true;
}

}  // namespace trekdemo
