// The tide screens' interface over a marine map image written by the test
// writers: station lists from the list file or the database, the tide
// day's highest high and lowest low against the engine's own events, the
// current day on the engine date, and the bounds the interface keeps.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "ce/bytes.h"
#include "tidefixture.h"
#include "tidescreens/tideinterface.h"

namespace {

using tidescreentest::Bytes;
using tidescreentest::kImage;

// The interface keeps its open files, date, station and events between calls, so each test starts
// and ends with a reset.
class TideInterface : public ::testing::Test {
 protected:
  void SetUp() override {
    // The hooks must be in place before an image is mounted, since the mounts read through them.
    tidescreentest::InstallEngineFiles();
    ResetTideInterface();
  }
  void TearDown() override {
    // The interface lets go of its files before the mounts beneath them are shut down.
    ResetTideInterface();
    ImageMount::Shutdown();
  }
  void Write(const Bytes& list) { root.Write(kImage, marine.Image(list)); }
  // Gives each station as its name and table number, such as "Lewes#2", so one comparison checks
  // order, name and number. It also checks the array's layout and frees it.
  std::vector<std::string> Names(bool currents, bool useList) {
    int32_t count = 0, size = 0;
    uint8_t* list = GetStationList(&count, &size, currents, useList);
    std::vector<std::string> out;
    for (int32_t i = 0; list && i < count; ++i) {
      out.emplace_back(StationListName(list, size, i));
      out.back() += "#" + std::to_string(StationListNumber(list, size, i));
    }
    // The closing entry lies at index count, so the array holds (count + 1) * size bytes.
    if (list) {
      // The array ends with an all-zero entry.
      for (int32_t b = 0; b < size; ++b) EXPECT_EQ(list[count * size + b], 0);
      // Entries of the two kinds differ in size, so callers must step by the size returned, not by
      // a fixed one.
      EXPECT_EQ(size, currents ? 85 : 55);
    }
    FreeStationList(list);
    return out;
  }
  // The weekday is left 0; a test that checks it sets it itself.
  static SYSTEMTIME Day(WORD y, WORD m, WORD d, WORD hour = 0) {
    return SYSTEMTIME{y, m, 0, d, hour, 0, 0, 0};
  }

  kxtest::DeviceRoot root;
  tidescreentest::MarineImage marine;
};

// Cape May tells the two sources apart: the fixture's list file leaves it out and the database has
// it. The list file names Lewes before Brandywine, so the expected order also proves the sorting.
TEST_F(TideInterface, StationListsComeFromTheListFileOrTheDatabaseSortedByName) {
  Bytes badMagic = marine.bl3;
  badMagic[0] = 'X';
  const struct {
    const char* legend;
    Bytes list;
    bool useList;
    std::vector<std::string> tides;
  } cases[] = {
      {"list file group", marine.bl3, true, {"Brandywine Shoal Light#1", "Lewes#2"}},
      {"list file not allowed",
       marine.bl3,
       false,
       {"Brandywine Shoal Light#1", "Cape May#5", "Lewes#2"}},
      {"no list file", {}, true, {"Brandywine Shoal Light#1", "Cape May#5", "Lewes#2"}},
      {"list file of another magic",
       badMagic,
       true,
       {"Brandywine Shoal Light#1", "Cape May#5", "Lewes#2"}},
      // A group naming a current station among the tides is not taken.
      {"group of the wrong kind",
       tidetest::BuildNavBl3({{5, {3, 1}}}),
       true,
       {"Brandywine Shoal Light#1", "Cape May#5", "Lewes#2"}},
      {"big-endian list file",
       tidetest::BuildNavBl3({{5, {5, 1}}}, true),
       true,
       {"Brandywine Shoal Light#1", "Cape May#5"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.legend);
    ResetTideInterface();
    // Each case writes another image to the same path, so the old mount must go first or its
    // contents could still be read.
    ImageMount::Shutdown();
    Write(c.list);
    ASSERT_EQ(OpenStationFiles("nav.blu", "nav.bl3", kImage), 1);
    EXPECT_EQ(Names(false, c.useList), c.tides);
    // The current stations are asked for without the list file, so they must be the same in each
    // case.
    EXPECT_EQ(Names(true, false),
              (std::vector<std::string>{"Brandywine current#3", "Cape current#4"}));
  }
}

// Goes through three failures in turn: no image at all, an image without the database, and an
// empty path. Reads after them must fail cleanly too.
TEST_F(TideInterface, WithoutTheImageOrTheDatabaseNothingOpensAndNothingIsListed) {
  EXPECT_EQ(OpenStationFiles("nav.blu", "nav.bl3", kImage), 0);
  EXPECT_TRUE(Names(false, true).empty());
  root.Write(kImage, kxtest::BuildMapImage({{"other.txt", tidescreentest::Text("x")}}));
  EXPECT_EQ(OpenStationFiles("nav.blu", "nav.bl3", kImage), 0);
  EXPECT_TRUE(Names(false, true).empty());
  EXPECT_EQ(OpenStationFiles("nav.blu", "nav.bl3", ""), 0);
  uint8_t byte = 0;
  EXPECT_EQ(ReadStationData(0, 1, &byte), 0);
  // The 7 shows that a failed read sets the count to 0 instead of leaving it alone.
  int32_t count = 7, list[4];
  EXPECT_EQ(ReadStationListFile(&count, list, 5), 0);
  EXPECT_EQ(count, 0);
}

TEST_F(TideInterface, DatabaseReadsGiveTheFilesBytesAcrossBlocksAndAtItsEnd) {
  // A database of several blocks: the harmonic constants and 300 more stations.
  std::vector<tidetest::StationSpec> stations = tidescreentest::Stations(marine.harmonic);
  for (int i = 0; i < 300; ++i)
    stations.push_back({"Port " + std::to_string(i), 38 + i * 0.001, -75, 17, 0, 0, 0, 0, {}});
  const Bytes blu =
      tidetest::BuildNavBlu(stations, tidetest::RepeatedTable(marine.harmonic, 2016, 3));
  ASSERT_GT(blu.size(), 9000u);
  root.Write(kImage, kxtest::BuildMapImage({{"nav.blu", blu}}));
  ASSERT_EQ(OpenStationFiles("nav.blu", "nav.bl3", kImage), 1);
  // The reads at 4090 and 8191 cross multiples of 4096, and the 9000 bytes span several. Five
  // bytes before the end, a read of 20 gives 5; at the end it gives 0. In the last one offset plus
  // length wraps round in 32 bits to 16, and it must still give 0.
  const struct {
    uint32_t offset, length;
  } reads[] = {{0, 16},
               {4090, 12},
               {4096, 1},
               {100, 9000},
               {8191, 2},
               {static_cast<uint32_t>(blu.size()) - 5, 20},
               {static_cast<uint32_t>(blu.size()), 4},
               {0xFFFFFFF0u, 32}};
  for (const auto& r : reads) {
    SCOPED_TRACE(testing::Message() << r.offset << "+" << r.length);
    // The filler makes bytes that were counted but not written show up in the comparison.
    std::vector<uint8_t> got(r.length, 0xAA);
    const int32_t n = ReadStationData(r.offset, r.length, got.data());
    // The offset is compared first, because the unsigned subtraction would wrap for one beyond the
    // end.
    const size_t expect =
        r.offset >= blu.size() ? 0 : std::min<size_t>(r.length, blu.size() - r.offset);
    ASSERT_EQ(n, static_cast<int32_t>(expect));
    EXPECT_TRUE(std::equal(got.begin(), got.begin() + n, blu.begin() + r.offset));
  }
  // Closed, nothing is read, and reopened the bytes are those of the file.
  CloseStationFiles();
  uint8_t b = 0;
  EXPECT_EQ(ReadStationData(0, 1, &b), 0);
  // The list file's name may be null; the database alone is enough to open.
  ASSERT_EQ(OpenStationFiles("nav.blu", nullptr, kImage), 1);
  EXPECT_EQ(ReadStationData(5, 1, &b), 1);
  EXPECT_EQ(b, blu[5]);
}

TEST_F(TideInterface, AListingKeepsTheFirst512Stations) {
  std::vector<tidetest::StationSpec> many;
  for (int i = 0; i < 600; ++i) {
    char name[16];
    // Names run against table order: station 1 is "Port 599" and station 600 is "Port 000". This
    // shows whether the limit is applied before or after sorting.
    std::snprintf(name, sizeof name, "Port %03d", 599 - i);
    many.push_back({name, 38 + i * 0.001, -75, 17, 0, 0, 0, 0, {}});
  }
  std::vector<int32_t> numbers;
  for (int i = 1; i <= 600; ++i) numbers.push_back(i);
  const Bytes blu = tidetest::BuildNavBlu(many, tidetest::RepeatedTable(marine.harmonic, 2016, 1));
  for (bool useList : {false, true}) {
    SCOPED_TRACE(useList ? "list file" : "database");
    ResetTideInterface();
    ImageMount::Shutdown();
    root.Write(kImage, kxtest::BuildMapImage(
                           {{"nav.blu", blu}, {"nav.bl3", tidetest::BuildNavBl3({{5, numbers}})}}));
    ASSERT_EQ(OpenStationFiles("nav.blu", "nav.bl3", kImage), 1);
    const std::vector<std::string> names = Names(false, useList);
    // Station 512 has i = 511, so its name is 599 - 511 = 88. Had the sorting come before the
    // limit, "Port 000" would be first.
    ASSERT_EQ(names.size(), 512u);
    // Stations 1..512 are "Port 599".."Port 088"; sorted, 088 comes first.
    EXPECT_EQ(names.front(), "Port 088#512");
    EXPECT_EQ(names.back(), "Port 599#1");
  }
}

TEST_F(TideInterface, TheTideDayReportsTheEnginesHighestHighAndLowestLow) {
  Write(marine.bl3);
  ASSERT_EQ(OpenStationFiles("nav.blu", "nav.bl3", kImage), 1);
  ASSERT_FALSE(Names(false, true).empty());
  // The engine's own events of the day, for comparison.
  tidetest::OpenedStationFile direct(marine.blu);
  // Station 1 has its own constants; station 2 is a subordinate worked out from it.
  for (int32_t station : {1, 2}) {
    SCOPED_TRACE(station);
    PredictionSample five[5];
    // The date is packed as day, month and two-digit year: 130716 is 13 July 2016.
    ASSERT_EQ(PredictTideDay(&direct.db, station, 130716, five), kTideOk);
    int expectHigh = 0, expectLow = 0;
    // These starting values are the interface's bounds as well: a high must be above 0 and a low
    // below 100 to be taken.
    double bestHigh = 0, bestLow = 100;
    for (const PredictionSample& e : five) {
      // The moment is packed as hours, minutes and seconds: 143000 gives 14 * 60 + 30 = 870
      // minutes.
      const int minutes = e.moment / 10000 * 60 + e.moment / 100 % 100;
      if (e.kind == 0 && e.value > bestHigh) bestHigh = e.value, expectHigh = minutes;
      if (e.kind == 1 && e.value < bestLow) bestLow = e.value, expectLow = minutes;
    }
    SYSTEMTIME low{}, high{};
    // Hour 17 must not show up in the results, while the weekday set below must come back in them.
    SYSTEMTIME day = Day(2016, 7, 13, 17);
    day.wDayOfWeek = 3;
    ASSERT_EQ(ComputeTideDay(day, station == 1 ? "Brandywine Shoal Light" : "Lewes", &low, &high),
              1);
    EXPECT_EQ(high.wHour * 60 + high.wMinute, expectHigh);
    EXPECT_EQ(low.wHour * 60 + low.wMinute, expectLow);
    EXPECT_EQ(high.wYear, 2016);
    EXPECT_EQ(high.wDay, 13);
    EXPECT_EQ(high.wDayOfWeek, 3);
    EXPECT_EQ(high.wSecond, 0);
    TideEventView views[5];
    ASSERT_EQ(GetTideDayEvents(views), 1);
    for (int i = 0; i < 5; ++i) {
      // The engine and the interface number the kinds the other way round: 0 is a high in the
      // engine's samples and 1 in the views. Other kinds become -1.
      EXPECT_EQ(views[i].kind, five[i].kind == 0 ? 1 : five[i].kind == 1 ? 0 : -1);
      // Widening a float to double is exact, so plain equality holds here.
      EXPECT_EQ(views[i].height, static_cast<double>(five[i].value));
      if (five[i].kind <= 1) {
        EXPECT_EQ(views[i].hours * 10000 + views[i].minutes * 100, five[i].moment / 100 * 100);
      }
    }
  }
  SYSTEMTIME engine{};
  GetEngineDate(&engine);
  EXPECT_EQ(engine.wYear, 2016);
  EXPECT_EQ(engine.wMonth, 7);
  EXPECT_EQ(engine.wDay, 13);
  // Each tide day replaces the station, so the last one of the loop remains.
  EXPECT_STREQ(GetEngineStationName(), "Lewes");
}

TEST_F(TideInterface, AFailedTideDayAndANameLongerThanTheEngineKeeps) {
  Write(marine.bl3);
  ASSERT_EQ(OpenStationFiles("nav.blu", "nav.bl3", kImage), 1);
  ASSERT_FALSE(Names(false, false).empty());
  SYSTEMTIME low{}, high{};
  // No constants, an unknown name, a year the table lacks, no date at all.
  EXPECT_EQ(ComputeTideDay(Day(2016, 7, 13), "Cape May", &low, &high), 0);
  EXPECT_EQ(ComputeTideDay(Day(2016, 7, 13), "Nowhere", &low, &high), 0);
  EXPECT_EQ(ComputeTideDay(Day(2000, 2, 1), "Brandywine Shoal Light", &low, &high), 0);
  EXPECT_EQ(ComputeTideDay(Day(2016, 2, 30), "Brandywine Shoal Light", &low, &high), 0);
  TideEventView views[5];
  // The events can still be fetched after a failure, but all slots are unused, so no earlier day
  // shows through.
  ASSERT_EQ(GetTideDayEvents(views), 1);
  for (const TideEventView& v : views) EXPECT_EQ(v.kind, -1);
  const std::string longName(400, 'x');
  EXPECT_EQ(ComputeTideDay(Day(2016, 7, 13), longName.c_str(), &low, &high), 0);
  // The name is kept even though the calculation failed, cut from 400 characters to 263.
  EXPECT_EQ(std::strlen(GetEngineStationName()), 263u);
}

TEST_F(TideInterface, AYearOutsideWhatTheTwoDigitDateHoldsIsRefusedAndLeavesTheDay) {
  Write(marine.bl3);
  ASSERT_EQ(OpenStationFiles("nav.blu", "nav.bl3", kImage), 1);
  ASSERT_FALSE(Names(false, true).empty());
  SYSTEMTIME low{}, high{};
  ASSERT_EQ(ComputeTideDay(Day(2016, 7, 13), "Lewes", &low, &high), 1);
  // 2070 and 1969 share their last two digits with years the date can
  // hold; neither may be taken for them.
  for (WORD year : {2070, 1969, 2116, 1916, 65535}) {
    SCOPED_TRACE(year);
    EXPECT_EQ(ComputeTideDay(Day(year, 7, 13), "Lewes", &low, &high), 0);
    SYSTEMTIME engine{};
    // A refused year leaves the earlier date in place.
    GetEngineDate(&engine);
    EXPECT_EQ(engine.wYear, 2016);
    EXPECT_EQ(engine.wMonth, 7);
    EXPECT_EQ(engine.wDay, 13);
  }
}

TEST_F(TideInterface, HighsAtOrBelowZeroAndLowsAtOrAbove100MetresGiveMidnight) {
  // The same curve lifted or lowered by its datum (feet).
  const struct {
    double datum;
    bool highAtMidnight, lowAtMidnight;
  } cases[] = {{0, false, false}, {-40, true, false}, {400, false, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.datum);
    ResetTideInterface();
    ImageMount::Shutdown();
    tidetest::HarmonicStation h = marine.harmonic;
    h.datum = c.datum;
    const Bytes blu = tidetest::BuildNavBlu({{"Brandywine Shoal Light", 38.9867, -75.1133, 17, 0, 0,
                                              0, 1, tidetest::HarmonicTideData(h)}},
                                            tidetest::RepeatedTable(h, 2016, 3));
    root.Write(kImage, kxtest::BuildMapImage({{"nav.blu", blu}}));
    ASSERT_EQ(OpenStationFiles("nav.blu", "nav.bl3", kImage), 1);
    ASSERT_EQ(Names(false, true).size(), 1u);
    SYSTEMTIME low{}, high{};
    // The day is passed with hour 9, so a midnight in the result cannot be the input's own time
    // handed back.
    ASSERT_EQ(ComputeTideDay(Day(2016, 7, 13, 9), "Brandywine Shoal Light", &low, &high), 1);
    EXPECT_EQ(high.wHour == 0 && high.wMinute == 0, c.highAtMidnight);
    EXPECT_EQ(low.wHour == 0 && low.wMinute == 0, c.lowAtMidnight);
    // The events themselves are there either way.
    TideEventView views[5];
    ASSERT_EQ(GetTideDayEvents(views), 1);
    int highs = 0;
    for (const TideEventView& v : views) highs += v.kind == 1;
    EXPECT_GE(highs, 1);
  }
}

// ComputeCurrentDay takes no day from its caller: it uses the one left by the last tide day and
// writes it to date. A tide day must therefore be computed first.
TEST_F(TideInterface, TheCurrentDayFollowsTheEngineDate) {
  Write(marine.bl3);
  ASSERT_EQ(OpenStationFiles("nav.blu", "nav.bl3", kImage), 1);
  ASSERT_EQ(Names(true, false).size(), 2u);
  // Before any tide day the engine date is 0: no evaluator takes it.
  SYSTEMTIME date{};
  EXPECT_NE(ComputeCurrentDay(&date, "Brandywine current"), kTideOk);
  EXPECT_EQ(date.wYear, 0);
  CurrentEventView views[11];
  ASSERT_EQ(GetCurrentDayEvents(views), 1);
  // Type 8 marks an unused slot among the 11.
  for (const CurrentEventView& v : views) EXPECT_EQ(v.type, 8);

  SYSTEMTIME low{}, high{};
  ASSERT_EQ(ComputeTideDay(Day(2016, 7, 13), "Brandywine Shoal Light", &low, &high), 1);
  // The current stations are listed again, since the tide day has come in between.
  ASSERT_EQ(Names(true, false).size(), 2u);
  EXPECT_EQ(ComputeCurrentDay(&date, "Brandywine current"), kTideOk);
  EXPECT_EQ(date.wYear, 2016);
  EXPECT_EQ(date.wMonth, 7);
  EXPECT_EQ(date.wDay, 13);
  tidetest::OpenedStationFile direct(marine.blu);
  CurrentEvent eleven[11];
  ASSERT_EQ(PredictCurrentDay(&direct.db, 3, 130716, eleven), kTideOk);
  ASSERT_EQ(GetCurrentDayEvents(views), 1);
  int events = 0;
  for (int i = 0; i < 11; ++i) {
    EXPECT_EQ(views[i].type, eleven[i].kind);
    EXPECT_EQ(views[i].speed, static_cast<double>(eleven[i].speed));
    EXPECT_EQ(views[i].direction, static_cast<double>(eleven[i].direction));
    // Types 0 to 3 are the flood and ebb maxima and the two slacks; the samples from 4 up and
    // unused slots are not counted.
    events += views[i].type <= 3;
  }
  EXPECT_GE(events, 6);
  // A station that is not found leaves no other station's events behind.
  EXPECT_EQ(ComputeCurrentDay(&date, "Nowhere"), 0u);
  ASSERT_EQ(GetCurrentDayEvents(views), 1);
  for (const CurrentEventView& v : views) EXPECT_EQ(v.type, 8);
  EXPECT_EQ(SwapWordBytes(0x11223344u), 0x44332211u);
}

}  // namespace
