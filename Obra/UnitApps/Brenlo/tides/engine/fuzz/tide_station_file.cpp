// Station files from arbitrary bytes: open, filters, listing, names,
// positions, name search and constants reads give statuses, never a crash.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "tidetest/stationwriter.h"
#include "trek_fuzz_seeds.h"

#include "tides/stationdb.h"

namespace {
// Opens the input as a station file, lists its stations with the kind left open, and reads name,
// position, reference and constants of the first 16. Name search, a constituent block and a raw
// station list follow once, whatever the reads per station returned.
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
  db.SetStationFilter(kKindAny, kAllStations);
  int32_t numbers[TideStationDb::kMaxStations], count = 0;
  db.ListStations(&count, numbers, TideStationDb::kMaxStations);
  uint16_t id = 0;
  // A missing data set id only switches off the constants reads; names and positions are still
  // tried.
  bool haveId = db.GetDataSetId(13, &id) == kTideOk;
  for (int32_t i = 0; i < count && i < 16; ++i) {
    char name[81];
    db.GetStationName(numbers[i], name, sizeof name);
    ProjectedPosition p;
    db.GetStationOwnPosition(numbers[i], &p);
    int32_t ref;
    db.GetReferenceStation(numbers[i], &ref);
    uint32_t offset = 0;
    if (haveId && db.GetStationConstantsOffset(numbers[i], id, &offset) == kTideOk) {
      uint8_t buffer[TideStationDb::kScratchBytes];
      uint32_t position = 0, read = 0;
      db.ReadConstantsData(id, offset, &position, buffer, sizeof buffer, &read);
    }
  }
  int32_t start = 0;
  // The count and numbers are reused for the matches, so the search has to come after the loop
  // over the listing.
  db.FindStationsByName("a", 0, &start, true, &count, numbers, 16);
  uint8_t block[64];
  uint32_t read = 0;
  db.ReadConstituentBlock(1, block, sizeof block, &read);
  std::vector<int32_t> list;
  ReadStationList(&file, 5, &list);
  return 0;
}
