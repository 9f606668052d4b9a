// Station files from arbitrary bytes through the harmonic loaders and one
// day's events: statuses only, never a crash or a hang.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "tidetest/stationwriter.h"
#include "trek_fuzz_seeds.h"

#include "tides/harmonic.h"

namespace {
// Opens the input as a station file in a fresh database and carries up to eight listed tide
// stations from constants entry to day events. A failing station only gives way to the next.
void WriteSeeds(trek_fuzz::Seeds& seeds) {
  seeds.add(tidetest::SampleStationFile());
  seeds.add(tidetest::BuildNavBl3({{5, {1, 2, 4}}, {6, {3}}}));
}
}  // namespace
TREK_FUZZ_SEEDS(WriteSeeds)

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  BufferStationFile file(std::vector<uint8_t>(data, data + size));
  TideStationDb db;
  db.Reset();
  if (db.Open(&file) != kTideOk) return 0;
  db.SetStationFilter(kKindTide, kAllStations);
  uint16_t id = 0;
  if (db.GetDataSetId(13, &id) != kTideOk) return 0;
  int32_t numbers[8], count = 0;
  db.ListStations(&count, numbers, 8);
  for (int32_t i = 0; i < count; ++i) {
    uint32_t offset = 0;
    if (db.GetStationConstantsOffset(numbers[i], id, &offset) != kTideOk || offset == 0) continue;
    ConstantsEntry e;
    if (db.GetConstantsEntry(id, offset, &e) != kTideOk) continue;
    HarmonicWorkspace w;
    ResetHarmonicWorkspace(&w, 0, &db);
    db.Constituents().yearInUse = 2016;
    // The loader writes both back for the station it loaded last, so it works on copies and the
    // entry stays as read.
    uint16_t length = e.dataLength, flags = e.flags;
    if (LoadHarmonicTide(&w, id, offset, e.referenceOffset, &length, &flags) != kTideOk) continue;
    // A zero reference offset marks a station with its own constants, so offset 0 gives harmonic
    // 1.
    PredictionSample five[5];
    TideDayEvents(&w, e.referenceOffset == 0, 130716, five);
  }
  return 0;
}
