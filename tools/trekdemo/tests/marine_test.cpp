// The demo device's marine image: written from the shared tide data, read
// back through the map engine's image files by the tide engine.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cetest/deviceroot.h"
#include "kx/enginefile.h"
#include "kx/enginelock.h"
#include "kx/fileservice.h"
#include "kx/imagepath.h"
#include "tides/requests.h"
#include "tidetest/stationwriter.h"
#include "trekdemo/marine.h"

namespace {

int Minutes(int32_t packed) { return packed / 10000 * 60 + packed / 100 % 100; }

TEST(DemoMarineImage, HoldsBrandywineItsSubordinateAndACurrentForManyYears) {
  if (trekdemo::MarineDataFolder().empty()) GTEST_SKIP() << "no shared tide data";
  cetest::TempDeviceRoot root{"demomarine"};
  std::string error;
  ASSERT_TRUE(trekdemo::WriteMarineImage(trekdemo::MarineDataFolder(), &error)) << error;
  kxFileHooks_t hooks{};
  kxEngineLockTableInitStandalone();
  kxGetEngineFileHooks(&hooks);
  kxCEngineFile::InstallHooks(&hooks);
  {
    ImageStationFile file;
    ASSERT_TRUE(file.Open("nav.blu", trekdemo::kMarineImage));
    TideStationDb db;
    db.Reset();
    ASSERT_EQ(db.Open(&file), kTideOk);
    char name[51];
    ASSERT_EQ(db.GetStationName(1, name, sizeof name), kTideOk);
    EXPECT_STREQ(name, "Brandywine Shoal Light");
    // 2016 is the data's own year: its events are those of its own table.
    const tidetest::HarmonicStation h = tidetest::ReadBrandywine(trekdemo::MarineDataFolder());
    tidetest::OpenedStationFile own(
        tidetest::BuildNavBlu({{"Brandywine Shoal Light", 38.9867, -75.1133, 17, 0, 0, 0, 1,
                                tidetest::HarmonicTideData(h)}},
                              tidetest::RepeatedTable(h, 2016, 2)));
    PredictionSample demo[5], reference[5];
    ASSERT_EQ(PredictTideDay(&db, 1, 130716, demo), kTideOk);
    ASSERT_EQ(PredictTideDay(&own.db, 1, 130716, reference), kTideOk);
    for (int i = 0; i < 5; ++i) {
      EXPECT_EQ(demo[i].kind, reference[i].kind);
      EXPECT_NEAR(Minutes(demo[i].moment), Minutes(reference[i].moment), 1);
    }
    // Later years predict too, two highs and two lows a day or so.
    for (uint32_t date : {191226u, 10130u, 311233u}) {
      SCOPED_TRACE(date);
      PredictionSample five[5];
      ASSERT_EQ(PredictTideDay(&db, 1, date, five), kTideOk);
      int events = 0;
      for (const PredictionSample& e : five) events += e.kind <= 1;
      EXPECT_GE(events, 3);
      CurrentEvent eleven[11];
      EXPECT_EQ(PredictCurrentDay(&db, 3, date, eleven), kTideOk);
      EXPECT_EQ(PredictTideDay(&db, 2, date, five), kTideOk);
    }
    // With an installed harmonics file (and libtcd), its Delaware Bay
    // stations join, each predicting its own day.
    ASSERT_EQ(db.SetStationFilter(kKindTide, kAllStations), kTideOk);
    int32_t numbers[16], count = 0;
    ASSERT_EQ(db.ListStations(&count, numbers, 16), kTideOk);
    EXPECT_GE(count, 2);
    std::vector<std::string> names;
    for (int32_t k = 2; k < count; ++k) {
      ASSERT_EQ(db.GetStationName(numbers[k], name, sizeof name), kTideOk);
      names.push_back(name);
      SCOPED_TRACE(name);
      PredictionSample five[5];
      ASSERT_EQ(PredictTideDay(&db, numbers[k], 191226, five), kTideOk);
      int events = 0;
      for (const PredictionSample& e : five) events += e.kind <= 1;
      EXPECT_GE(events, 3);
    }
    if (count > 2) {
      EXPECT_EQ(names,
                (std::vector<std::string>{"Cape May Canal, Cape May, Delaware Bay, New Jersey",
                                          "Atlantic City, New Jersey",
                                          "Philadelphia, Municipal Pier 11, Pennsylvania"}));
    }
    file.Close();
  }
  ImageMount::Shutdown();
}

}  // namespace
