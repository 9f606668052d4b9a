// The demo device's marine map image.
#include "trekdemo/marine.h"

#include <cmath>
#include <filesystem>
#include <fstream>

#include "ce/files.h"
#include "kxtest/mapfiles.h"
#include "tidetest/stationwriter.h"

namespace trekdemo {
namespace {

namespace fs = std::filesystem;
using tidetest::Bytes;

Bytes Text(const std::string& s) { return Bytes(s.begin(), s.end()); }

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
      arguments.push_back(
          static_cast<float>(std::fmod(h.arguments[i] + h.speeds[i] * hours, 360.0)));
      factors.push_back(h.factors[i]);
      hours += (IsLeap(y) ? 366 : 365) * 24.0;
    }
    t.arguments.push_back(arguments);
    t.factors.push_back(factors);
  }
  return t;
}

}  // namespace

std::string MarineDataFolder() {
#ifdef TREK_DEMO_TIDES
  return TREK_DEMO_TIDES;
#else
  return {};
#endif
}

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
  const std::vector<tidetest::StationSpec> stations = {
      {"Brandywine Shoal Light", 38.9867, -75.1133, 17, 0, 0, 0, 1, tidetest::HarmonicTideData(h)},
      {"Lewes", 38.7817, -75.12, 17, 1, 0, 0, 1, sub},
      {"Brandywine current", 38.95, -75.2, 25, 0, 0, 0, 0,
       tidetest::HarmonicCurrentData(h, 300, 120, 0.05f)},
  };
  const std::vector<kxtest::ImageMember> members = {
      {"lay_info.ini", Text("MAP_NAME=Delaware Bay Tides\r\nMAP_TYPE=NAV_MARINE\r\n")},
      {"nav.blu", tidetest::BuildNavBlu(stations, CarriedTable(h))},
      {"nav.bl3", tidetest::BuildNavBl3({{5, {1, 2}}, {6, {3}}})},
  };
  Bytes image = kxtest::BuildMapImage(members);
  kxtest::SetLE32(image, 4, static_cast<uint32_t>(members.size()));
  std::string host;
  if (!ce::resolve_device_path(kMarineImage, host)) {
    *error = std::string("device path outside the root: ") + kMarineImage;
    return false;
  }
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
