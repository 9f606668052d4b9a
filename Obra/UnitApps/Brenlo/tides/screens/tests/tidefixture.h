// A marine map image for the tide screens' tests, written by the engine's
// test writers: "nav.blu" with Brandywine Shoal's public harmonic
// constants (a reference tide station), a subordinate, a current station
// and its subordinate and a tide station without constants; "nav.bl3"
// listing two of the tide stations; the map description marking the image
// marine. The engine's file hooks are installed for the image's mounts.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kx/enginefile.h"
#include "kx/enginelock.h"
#include "kx/fileservice.h"
#include "kx/imagepath.h"
#include "kxtest/mapfiles.h"
#include "tides/requests.h"
#include "tidetest/stationwriter.h"

namespace tidescreentest {

using tidetest::Bytes;

constexpr const char* kImage = "\\HDD\\maps\\marine.imi";

// Stations in table order: 1 Brandywine Shoal Light, 2 Lewes (of 1),
// 3 Brandywine current, 4 Cape current (of 3), 5 Cape May (no data).
inline std::vector<tidetest::StationSpec> Stations(const tidetest::HarmonicStation& h) {
  Bytes sub;
  tidetest::PutShort(sub, 0);
  tidetest::PutShort(sub, 0);
  for (float v : {30.0f, 0.9f, 0.1f, -20.0f, 1.1f, -0.05f}) tidetest::PutFloat(sub, v);
  const float offsets[6] = {tidetest::AbsentFloat(), -45, tidetest::AbsentFloat(), 90, 0.8f, 1.2f};
  return {
      {"Brandywine Shoal Light", 38.9867, -75.1133, 17, 0, 0, 0, 1, tidetest::HarmonicTideData(h)},
      {"Lewes", 38.78, -75.12, 17, 1, 0, 0, 1, sub},
      {"Brandywine current", 38.95, -75.2, 25, 0, 0, 0, 0,
       tidetest::HarmonicCurrentData(h, 300, 120, 0.05f)},
      {"Cape current", 38.9, -74.9, 25, 3, 0, 0, 0,
       tidetest::SubordinateCurrentData(offsets, 310, 130)},
      {"Cape May", 38.968, -74.96, 17, 0, 0, 0, 0, {}},
  };
}

inline Bytes Text(const std::string& s) { return Bytes(s.begin(), s.end()); }

struct MarineImage {
  tidetest::HarmonicStation harmonic = tidetest::ReadBrandywine(TIDE_TESTDATA);
  Bytes blu = tidetest::BuildNavBlu(Stations(harmonic), tidetest::RepeatedTable(harmonic, 2016, 3));
  Bytes bl3 = tidetest::BuildNavBl3({{6, {3}}, {5, {2, 1}}});

  // The image's members; a list file of `list` bytes (none when empty).
  std::vector<kxtest::ImageMember> Members(const Bytes& list) const {
    std::vector<kxtest::ImageMember> m = {
        {"lay_info.ini", Text("MAP_NAME=Delaware Bay\r\nMAP_TYPE=NAV_MARINE\r\n")},
        {"nav.blu", blu}};
    if (!list.empty()) m.push_back({"nav.bl3", list});
    return m;
  }
  Bytes Image(const Bytes& list) const {
    Bytes b = kxtest::BuildMapImage(Members(list));
    kxtest::SetLE32(b, 4, static_cast<uint32_t>(Members(list).size()));
    return b;
  }
};

// The engine's file hooks, as the program installs them.
inline void InstallEngineFiles() {
  static kxFileHooks_t hooks{};
  kxEngineLockTableInitStandalone();
  kxGetEngineFileHooks(&hooks);
  kxCEngineFile::InstallHooks(&hooks);
}

}  // namespace tidescreentest
