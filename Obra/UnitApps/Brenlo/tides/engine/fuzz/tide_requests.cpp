// Every prediction request over a station file made of arbitrary bytes
// returns a status, never crashes or hangs.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "tidetest/stationwriter.h"
#include "trek_fuzz_seeds.h"

#include "tides/requests.h"

namespace {
// Opens the input as a station file and sends stations 1 to 6 through the tide and current
// requests, whether or not the file lists them. Statuses are dropped, so one failed request does
// not hold back the next.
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
  for (int32_t station = 1; station <= 6; ++station) {
    PredictionSample sample, five[5];
    // Three hours at step 5 give at most 3 x 20 / 5 = 12 samples, so 64 entries leave ample room.
    std::vector<PredictionSample> series(64);
    PredictTideAt(&db, station, 130716, 120000, &sample);
    PredictTideSeries(&db, station, 130716, 0, 3, 5, series.data());
    PredictTideDay(&db, station, 130716, five);
    CurrentEvent event, eleven[11];
    std::vector<CurrentEvent> currents(64);
    PredictCurrentAt(&db, station, 130716, 120000, &event);
    PredictCurrentSeries(&db, station, 130716, 0, 3, 5, currents.data());
    PredictCurrentDay(&db, station, 130716, eleven);
  }
  PredictionSample byName;
  PredictTideAtByName(&db, "a", 130716, 0, &byName);
  return 0;
}
