// The trail screens over the demo device as the program runs it: the
// engine started from the device's WinCE.ini, the demo drive replayed on
// the receiver's port and recorded by the nav-info component as the active
// track, the main map drawing the town. The track's profile, saved through
// the Tracks menu, listed, shown in the Info page, recoloured by taps on
// the colour chooser and switched on and off for the map, whose pixels
// show it or not.
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <thread>

#include "appscreens/alarmclock.h"
#include "appscreens/sharedrecords.h"
#include "brenlo/appsingletons.h"
#include "coords/intgeom.h"
#include "lists/itemlist.h"
#include "mapscreens/mapcontrol.h"
#include "navcommon/usersettings.h"
#include "navscreens/navmenus.h"
#include "navscreens/navscreentexts.h"
#include "navscreens/pathtools.h"
#include "navscreens/tripscreens.h"
#include "navinfo/ovnnavinfocomponent.h"
#include "ovndataids.h"
#include "ovnholdanemanager.h"
#include "ovnmanager.h"
#include "routes/activetrack.h"
#include "townengine.h"
#include "trails/trailrecords.h"
#include "trailstage.h"
#include "trekdemo/nmea.h"
#include "trekdemo/town.h"
#include "ui/timechart.h"
#include "ui/widgetbuilders.h"
#include "userdata/udstrail.h"

namespace {

using namespace trailtest;

constexpr uint32_t kFixes = 60;

// Counts the trip computer's updates: nav info took a fix.
std::atomic<uint32_t> g_trips{0};
void OnTrip(ovnBCComponent*, ovnBCComponent*, ovnDataID_t, ovnCData<>*) { ++g_trips; }
class TripListener final : public ovnBCComponent {
 public:
  ovnConsumerCallback_t GetConsumerCallback(ovnDataID_t) override { return &OnTrip; }
};

class TrailsOverTheDrive : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string error;
    ASSERT_TRUE(m_engine.Start("trailsdrive", &error)) << error;
    ASSERT_EQ(m_trips.SubscribeTo(ovnCManager::GetComponent(NAVINFO_TRIP_COMPUTER_DATA_ID),
                                  NAVINFO_TRIP_COMPUTER_DATA_ID, 200),
              0);
    JoinScreens();
    ASSERT_TRUE(JoinMapControlClass());
    m_limits = *UdsLimits::Instance();
    UdsLimits::Instance()->Trails = 20;
    TrailFlags() = TrailOptionFlags();
  }
  void TearDown() override {
    FreeActiveTrackProfile();
    *UdsLimits::Instance() = m_limits;
    m_trips.UnsubscribeFromAll();
    m_engine.Stop();
  }
  // The drive's epochs on the receiver's port, each once the engine took
  // the one before; the fixes sent.
  std::vector<trekdemo::DriveFix> Replay(uint32_t count) {
    ovnCData<ovnTripPauseData_t> start(NAVINFO_TRACK_START_ID);
    ovnCManager::DoAction(NAVINFO_TRACK_START_ID, &start);
    const std::vector<trekdemo::DriveFix> drive = trekdemo::DemoDrive(count);
    for (const trekdemo::DriveFix& f : drive) {
      const std::string epoch = trekdemo::NmeaEpoch(f);
      const uint32_t before = g_trips;
      EXPECT_EQ(::write(m_engine.ReceiverMaster(), epoch.data(), epoch.size()),
                static_cast<ssize_t>(epoch.size()));
      const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(3);
      while (g_trips == before && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // The last point may follow the trip's update: the count settles.
    for (int steady = 0, last = -1, i = 0; steady < 5 && i < 500; ++i) {
      const int32_t now = ActiveTrackPointCount();
      steady = now == last ? steady + 1 : 0;
      last = now;
      std::this_thread::sleep_for(std::chrono::milliseconds(4));
    }
    return drive;
  }
  static TrailDetails Details(const char16_t* name) {
    TrailDetails d;
    UdsContextPtr* context = ovnCHoldaneManager::GetUDSContext();
    EXPECT_NE(context, nullptr);
    if (context == nullptr) return d;
    EXPECT_EQ(ShowTrailDetails(*context, name, d), 0) << "no trail named so";
    ovnCHoldaneManager::ReleaseUDSContext(context);
    return d;
  }
  // The share of the trail's points that the main map shows in `colour`
  // within a pixel, the town fitted to the map.
  static double ShownShare(const TrailDetails& d, PegColour colour, const std::string& snap) {
    double share = 0;
    screentest::RunOnUi([] {
      const trekdemo::Town& town = trekdemo::DemoTown();
      TheMapWidget()->FitBox(town.west, town.south, town.east, town.north);
    });
    Host::Script("snap " + snap);
    screentest::RunOnUi([&] {
      const PegScreen& screen = PegKit::Current()->Screen();
      int tried = 0, hits = 0;
      for (const TrailProfilePoint& p : d.points) {
        PegPoint at{0, 0};
        if (!TheMapWidget()->PositionToPoint(p.position.lon * 1e-5, p.position.lat * 1e-5, &at))
          continue;
        if (at.x < 1 || at.y < 1 || at.x > 238 || at.y > 295) continue;
        ++tried;
        bool hit = false;
        for (int dy = -1; dy <= 1 && !hit; ++dy)
          for (int dx = -1; dx <= 1 && !hit; ++dx)
            hit = screen.GetPixel(at.x + dx, at.y + dy) == colour;
        hits += hit ? 1 : 0;
      }
      share = tried == 0 ? 0.0 : static_cast<double>(hits) / tried;
    });
    return share;
  }
  // The Options page's show/hide row tapped on the open Info screen, then
  // every screen over the map closed.
  static void SwitchShownAndClose(Host& host, const std::u16string& expect) {
    PegThing* page = ShowPage(1);
    ASSERT_NE(page, nullptr);
    EXPECT_TRUE(Has(host, expect));
    Host::Script(TapIn(page->Find(CTrailOptionsScreen::kShowHide, true)->Rect()));
    CloseDownToMap(host);
  }
  // The trail list opened from the map, its first row tapped and opened
  // by the popup's open action.
  static CTrailInfoScreen* OpenFirstTrail(Host& host) {
    host.Post(screentest::kOpen, 98, 0);
    EXPECT_EQ(host.Stack().front(), 98);
    Host::Script("snap trails_drive_list; " + Tap(120, 84));
    screentest::RunOnUi([] {
      if (auto* list = Find<CItemListScreen>(3216)) list->Message(PegMessage(0x4003, list, 100));
    });
    return Find<CTrailInfoScreen>(CTrailInfoScreen::kClassId);
  }

  mwtest::TownEngine m_engine;
  TripListener m_trips;
  UdsLimits m_limits;
};

TEST_F(TrailsOverTheDrive, TheDrivenTrackIsSavedListedShownRecolouredAndDrawn) {
  const std::vector<trekdemo::DriveFix> drive = Replay(kFixes);
  const std::vector<TrailPoint> track = ReadActiveTrack();
  ASSERT_GE(track.size(), 10u) << "the drive was not recorded";
  // Each point recorded is a fix of the drive, at its time.
  SYSTEMTIME startUtc{};
  startUtc.wYear = trekdemo::kDriveYear;
  startUtc.wMonth = trekdemo::kDriveMonth;
  startUtc.wDay = trekdemo::kDriveDay;
  startUtc.wHour = trekdemo::kDriveHour;
  FILETIME startFile{};
  ASSERT_TRUE(SystemTimeToFileTime(&startUtc, &startFile));
  const uint64_t driveStart =
      ((uint64_t{startFile.dwHighDateTime} << 32 | startFile.dwLowDateTime) -
       116444736000000000ull) /
      10000000ull;
  for (const TrailPoint& p : track) {
    ASSERT_GE(p.seconds, driveStart);
    const uint64_t second = p.seconds - driveStart;
    ASSERT_LT(second, drive.size());
    EXPECT_NEAR(p.latitude, drive[second].at.lat, 2e-5) << second;
    EXPECT_NEAR(p.longitude, drive[second].at.lon, 2e-5) << second;
  }

  CAppScreenFlowMap flow(1);
  AddFactories();
  Host host(&flow, &MapLayouts());
  ASSERT_EQ(host.Stack().front(), 23);
  ASSERT_NE(TheMapWidget(), nullptr);

  // Tracks: the profile holds the recorded heights.
  host.Post(screentest::kOpen, 29, 0);
  ASSERT_EQ(host.Stack().front(), 29);
  auto* menu = Find<CActiveTrackScreen>(CActiveTrackScreen::kClassId);
  ASSERT_NE(menu, nullptr);
  const PegRect profileRow = menu->Find(CActiveTrackScreen::kProfile, true)->Rect();
  const PegRect saveRow = menu->Find(CActiveTrackScreen::kSave, true)->Rect();
  const PegRect eraseRow = menu->Find(CActiveTrackScreen::kErase, true)->Rect();
  Host::Script(TapIn(profileRow));
  ASSERT_EQ(host.Stack().front(), 51);
  auto* profile = Find<CVerticalProfileScreen>(CVerticalProfileScreen::kClassId);
  ASSERT_NE(profile, nullptr);
  ASSERT_EQ(profile->Chart()->Count(), static_cast<int>(track.size()));
  for (size_t i = 0; i < track.size(); ++i)
    EXPECT_FLOAT_EQ(profile->Chart()->Value(static_cast<int>(i)),
                    static_cast<float>(track[i].value));
  Host::Script("snap trails_drive_profile");
  Host::Script(TapIn(profile->Find(CVerticalProfileScreen::kClose, true)->Rect()));
  ASSERT_EQ(host.Stack().front(), 29);

  // Save Track under the default name: every recorded point kept.
  Host::Script(TapIn(saveRow));
  ASSERT_EQ(host.Stack().front(), 84);
  EXPECT_EQ(GetTextEntryData()->initial, u"Trail0001");
  ConfirmEntry(GetTextEntryData()->initial);
  TrailDetails saved = Details(u"Trail0001");
  ASSERT_EQ(saved.points.size(), track.size());
  EXPECT_FALSE(saved.drawn) << "a new trail starts hidden";
  for (size_t i = 0; i < track.size(); ++i) {
    EXPECT_NEAR(saved.points[i].position.lat * 1e-5, track[i].latitude, 1.1e-5);
    EXPECT_NEAR(saved.points[i].position.lon * 1e-5, track[i].longitude, 1.1e-5);
    EXPECT_EQ(saved.points[i].secondsFromStart,
              static_cast<int64_t>(track[i].seconds - track[0].seconds));
  }

  // Erase: the track is gone from nav info; the trail stays.
  if (host.Stack().front() != 29) host.Post(screentest::kOpen, 29, 0);
  Host::Script(TapIn(eraseRow) + "; " + kYes);
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (ActiveTrackPointCount() != 0 && std::chrono::steady_clock::now() < until)
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  EXPECT_EQ(ActiveTrackPointCount(), 0);
  CloseDownToMap(host);

  // The list: the trail, opened by Enter on its row.
  CTrailInfoScreen* info = OpenFirstTrail(host);
  ASSERT_NE(info, nullptr) << ::testing::PrintToString(host.Stack());
  EXPECT_EQ(info->Name(), u"Trail0001");
  EXPECT_EQ(info->FieldText(CTrailInfoScreen::kPoints),
            ce::from_utf8(std::to_string(track.size())));
  // Length along the fixes recorded, in the device's units.
  std::vector<trekdemo::DriveFix> driven;
  for (const TrailPoint& p : track) driven.push_back(drive[p.seconds - driveStart]);
  const double metres = trekdemo::DriveLength(driven);
  ASSERT_GT(metres, 100.0);
  const std::u16string length = info->FieldText(CTrailInfoScreen::kLength);
  const int32_t units = CUnitSettings::Instance()->unitsType;
  const double shown = std::atof(ce::to_utf8(length).c_str());
  if (units == kUnitsMetric) {
    EXPECT_NE(length.find(u" km"), std::u16string::npos) << ce::to_utf8(length);
    EXPECT_NEAR(shown, metres * 0.001, 0.003 + metres * 0.00001);
  } else {
    EXPECT_NEAR(shown,
                metres * (units == kUnitsNautical || units == kUnitsNauticalFeet ? 0.000542143
                                                                                 : 0.000621142),
                0.003 + metres * 0.00001)
        << ce::to_utf8(length);
  }
  // First and last point in local time.
  auto local = [](uint64_t unixSeconds) {
    const uint64_t t = unixSeconds * 10000000ull + 116444736000000000ull;
    SYSTEMTIME when{};
    UtcToLocalSystemTime(&when, FILETIME{static_cast<DWORD>(t), static_cast<DWORD>(t >> 32)});
    return when;
  };
  const SYSTEMTIME first = local(track.front().seconds), last = local(track.back().seconds);
  const std::u16string start = info->FieldText(CTrailInfoScreen::kStart);
  const std::u16string end = info->FieldText(CTrailInfoScreen::kEnd);
  int32_t format = 0;
  if (const ProfileRecord* active = CProfileSettings::Instance()->Active())
    format = active->TimeFormat();
  EXPECT_EQ(start, FormatDateTime(first, format));
  EXPECT_EQ(end, FormatDateTime(last, format));
  Host::Script("snap trails_drive_info");

  // Recolour by taps: the sample opens the chooser, a swatch chooses.
  Host::Script(TapIn(info->Find(CTrailInfoScreen::kColour, true)->Rect()));
  auto* chooser = Find<CColourChooserControl>(CColourChooserControl::kClassId);
  ASSERT_NE(chooser, nullptr) << "no colour chooser";
  Host::Script("snap trails_drive_colours");
  constexpr int kChosen = 3;
  const PegRect swatch = CColourChooserControl::SwatchRect(kChosen);
  Host::Script(TapIn(swatch));
  EXPECT_EQ(Find<CColourChooserControl>(CColourChooserControl::kClassId), nullptr)
      << "the chooser closes on a choice";
  EXPECT_EQ(info->ColourIndex(), kChosen);
  const PegColour colour = SwatchColour(kTrailPalette[kChosen]);
  PegColour sample = 0;
  screentest::RunOnUi([&] {
    const PegRect r = info->Find(CTrailInfoScreen::kColour, true)->Rect();
    sample = PegKit::Current()->Screen().GetPixel((r.left + r.right) / 2, (r.top + r.bottom) / 2);
  });
  EXPECT_EQ(sample, colour) << "the sample shows the chosen colour";

  // Shown: closing stores it and the map draws it in its colour.
  SwitchShownAndClose(host, u"Show Trail");
  saved = Details(u"Trail0001");
  EXPECT_TRUE(saved.drawn);
  EXPECT_EQ(TrailColourIndexOf(saved.colour), kChosen);
  EXPECT_GT(ShownShare(saved, colour, "trails_drive_map_shown"), 0.6);

  // Hidden again: the map no longer draws it.
  info = OpenFirstTrail(host);
  ASSERT_NE(info, nullptr);
  EXPECT_TRUE(info->Visible());
  SwitchShownAndClose(host, u"Hide Trail");
  EXPECT_FALSE(Details(u"Trail0001").drawn);
  EXPECT_LT(ShownShare(saved, colour, "trails_drive_map_hidden"), 0.1);
}

}  // namespace
