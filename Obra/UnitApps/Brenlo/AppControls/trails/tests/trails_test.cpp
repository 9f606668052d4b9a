// The trail screens as a user meets them: the program's layouts on the GUI
// engine over a user store and the nav-info component holding synthetic
// active tracks; scripted taps and keys, the texts drawn, the store read
// back and snapshots under the build's snapshot folder.
#include <gtest/gtest.h>

#include "cetest/ownprocess.h"

#include <cstdlib>
#include <functional>

#include <chrono>
#include <cmath>
#include <thread>

#include "appcontrols/controlfactory.h"
#include "appscreens/alarmclock.h"
#include "brenlo/applayouts.h"
#include "brenlo/appsingletons.h"
#include "brenlo/screenstage.h"
#include "listsortowner.h"
#include "trailstage.h"
#include "mainmapcontrol.h"
#include "routes/routedisplay.h"
#include "routes/routemanager.h"
#include "brenlo/testmanager.h"
#include "itemstorefixture.h"
#include "lists/itemlist.h"
#include "navinfo/ovnnavinfocomponent.h"
#include "navcommon/usersettings.h"
#include "navscreens/navmenus.h"
#include "navscreens/navscreentexts.h"
#include "navscreens/textentry.h"
#include "navscreens/tripscreens.h"
#include "ovnsavedsettingdata.h"
#include "trails/trailrecords.h"
#include "trails/trailscreens.h"
#include "ui/skinbars.h"
#include "kx/mapview/palette.h"
#include "ui/notebook.h"
#include "ui/timechart.h"
#include "ui/widgetbuilders.h"
#include "ui/widgetfactory.h"
#include "userdata/udstrail.h"

namespace {

using namespace trailtest;

// What the nav-info component reads: detailed fixes (none come).
class Fixes : public ovnBCComponent {
 public:
  ovnCData<>* GetDataPtr(ovnDataID_t id) override {
    return id == LDP_DETAILED_PVT_DATA_ID ? &m_detailed : nullptr;
  }

 private:
  ovnCData<ovnDetailedPVTData_t> m_detailed{LDP_DETAILED_PVT_DATA_ID};
};

using SettingsOwner = ListSortSettingsOwner;

class Trails : public ItemStoreTest {
 protected:
  void SetUp() override {
    ItemStoreTest::SetUp();
    JoinScreens();
    m_limits = *UdsLimits::Instance();
    UdsLimits::Instance()->Trails = 20;
    UdsLimits::Instance()->WP_GC = 1000;
    UdsLimits::Instance()->Routes = 50;
    m_nav = new ovnCNavInfoComponent(20000, nullptr);
    m_table[0] = {OVN_OWNER_SAVED_SETTINGS, new SettingsOwner()};
    m_table[1] = {OVN_OWNER_LDP, new Fixes()};
    m_table[2] = {OVN_OWNER_NAVINFO, m_nav};
    m_table[3] = {0, nullptr};
    g_pComponentTable = m_table;
    ASSERT_EQ(ovnCManager::Initialize(&m_manager, nullptr), 0);
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (Track() == nullptr && std::chrono::steady_clock::now() < end)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ASSERT_NE(Track(), nullptr);
    TrailFlags() = TrailOptionFlags();
  }
  void TearDown() override {
    // The manager deletes the components.
    ovnCManager::Terminate(&m_manager);
    g_pComponentTable = nullptr;
    FreeActiveTrackProfile();
    *UdsLimits::Instance() = m_limits;
    ItemStoreTest::TearDown();
  }
  ovnCActiveTrack* Track() const {
    ovnCActiveTrackRef* ref = m_nav->GetSharedTrack();
    return ref != nullptr ? ref->GetTrack() : nullptr;
  }
  // n points going north from 47 N, 8 E, one second and one metre of
  // height and a minute apart, the first at second 1,700,000,000.
  void RecordTrack(int n) {
    ovnCActiveTrack* track = Track();
    track->Lock();
    while (!track->ovnCTrackLine::Clear()) {
    }
    for (int i = 0; i < n; ++i) {
      ovnTrackPoint_t p{47.0f + 0.0001f * static_cast<float>(i), 8.0f, static_cast<float>(400 + i),
                        1700000000u + 60u * static_cast<uint32_t>(i)};
      track->AddPoint(p, true);
    }
    track->Unlock();
  }
  std::vector<std::u16string> StoredTrails() {
    std::vector<std::u16string> names;
    TrackRecordSet set;
    OpenTrackSet(ctx_, set);
    while (set.Next()) names.push_back(TextOfField(set.GetCurrent().GetName()));
    return names;
  }
  TrailDetails Details(const char16_t* name) {
    TrailDetails d;
    EXPECT_EQ(ShowTrailDetails(ctx_, name, d), 0) << "no trail named so";
    return d;
  }
  // A trail of n points stored through the active track.
  void StoreTrail(const char16_t* name, int n) {
    RecordTrack(n);
    ASSERT_TRUE(SaveActiveTrackAsTrail(name));
  }
  // The layout whose track point count, date and length the volume
  // plug-in keeps.
  // A layout file of its own name: the store keeps the layouts it loaded
  // by name for the whole process.
  // The volume plug-in a plugged layout activates serves every store the
  // process opens after it: a case using it runs in a process of its own.
  void InOwnProcess(const std::function<void()>& body) { cetest::InOwnProcess(body); }
  void UseStowvolLayout() {
    Close();
    ASSERT_TRUE(lw::WriteUserLayout(root_ / "HDD" / "USER", "plugged.lay", true));
    master_.OpenOrThrow(u"\\HDD\\USER", u"plugged.uds", u"plugged.lay", 0, 0, u"", false, u"", u"");
    master_.CloneOrThrow(ctx_);
  }

  UdsLimits m_limits;
  ovnCNavInfoComponent* m_nav = nullptr;
  brenlotest::TestManager m_manager;
  ovnComponentEntry_t m_table[4] = {};
};

TEST_F(Trails, RoomNameAndDeleteByName) {
  struct Case {
    int stored;
    int32_t limit;
    bool room;
  };
  const Case cases[] = {{0, 0, true}, {0, 1, true},  {1, 0, false}, {1, 1, false},
                        {2, 3, true}, {3, 3, false}, {3, -1, false}};
  int stored = 0;
  for (const Case& c : cases) {
    while (stored < c.stored) {
      const std::u16string name = u"Trail" + ce::from_utf8(std::to_string(++stored));
      StoreTrail(name.c_str(), 2);
    }
    EXPECT_EQ(HasRoomForTrail(c.limit), c.room) << c.stored << " stored, limit " << c.limit;
  }
  // The unique index decides about letter case.
  EXPECT_FALSE(IsTrailNameFree(u"Trail1"));
  EXPECT_TRUE(IsTrailNameFree(u"Trail9"));
  const bool caseFree = IsTrailNameFree(u"TRAIL1");
  EXPECT_EQ(caseFree, FindTrackByName(ctx_, u"TRAIL1").IsNull());

  // The store's points, whatever else (the track log) keeps some there.
  auto points = [this] {
    TrackPointRecordSet set;
    OpenTrackPointSet(ctx_, set);
    int n = 0;
    while (set.Next()) ++n;
    return n;
  };
  const int before = points();
  EXPECT_TRUE(DeleteTrail(u"Trail2"));
  EXPECT_TRUE(DeleteTrail(u"Nothing"));  // unknown: success, nothing changed
  EXPECT_EQ(StoredTrails(), (std::vector<std::u16string>{u"Trail1", u"Trail3"}));
  // Its two points went with it, and only those.
  EXPECT_EQ(points(), before - 2);
}

TEST_F(Trails, TheSavedTrailKeepsTheNewestPointsWithAndWithoutTheVolumeAggregates) {
  InOwnProcess([&] {
    for (bool stowvol : {false, true}) {
      SCOPED_TRACE(stowvol);
      if (stowvol) UseStowvolLayout();
      struct Case {
        int points;
        bool saved;
        int kept;
      };
      for (const Case& c : {Case{0, false, 0}, Case{1, false, 0}, Case{2, true, 2},
                            Case{1100, true, 1100}, Case{12000, true, 10000}}) {
        RecordTrack(c.points);
        const std::u16string name = u"T" + ce::from_utf8(std::to_string(c.points));
        EXPECT_EQ(SaveActiveTrackAsTrail(name.c_str()), c.saved) << c.points;
        if (!c.saved) {
          EXPECT_TRUE(IsTrailNameFree(name.c_str()));
          continue;
        }
        const TrailDetails d = Details(name.c_str());
        ASSERT_EQ(d.points.size(), static_cast<size_t>(c.kept));
        // The newest: the last point recorded is the last one kept.
        EXPECT_FLOAT_EQ(static_cast<float>(d.points.back().value),
                        static_cast<float>(400 + c.points - 1));
        EXPECT_FLOAT_EQ(static_cast<float>(d.points.front().value),
                        static_cast<float>(400 + c.points - c.kept));
        EXPECT_EQ(d.hasPointCount, stowvol);
        // Reversing keeps every point, in the other order.
        ASSERT_TRUE(ReverseTrailByName(name.c_str()));
        const TrailDetails r = Details(name.c_str());
        ASSERT_EQ(r.points.size(), static_cast<size_t>(c.kept));
        EXPECT_FLOAT_EQ(static_cast<float>(r.points.front().value),
                        static_cast<float>(400 + c.points - 1));
        if (stowvol) {
          EXPECT_EQ(d.pointCount, c.kept);
        }
      }
    }
  });
}

TEST_F(Trails, CreateMenuSavesTheTrackUnderATypedNameAndRefusesWhatItMust) {
  CAppScreenFlowMap flow(1);
  AddFactories();
  Host host(&flow, &AppLayouts());
  const std::string trail = Tap(73, 157);
  auto open = [&host] {
    host.Post(screentest::kOpen, 3, 0);
    ASSERT_EQ(host.Stack().front(), 3);
  };
  open();
  std::vector<std::u16string> drawn = host.Drawn();
  for (const char16_t* t :
       {u"Create", u"Waypoint", u"Trail", u"Route", u"Place", u"Geocache", u"Trips"})
    EXPECT_TRUE(Host::Has(drawn, t)) << ce::to_utf8(t);
  Host::Script("snap trails_create_menu");

  // Place has no screen to open: the menu stays, open and on top. Trips
  // opens its screen over it.
  Host::Script(Tap(166, 74));
  EXPECT_EQ(host.Stack().front(), 3);
  EXPECT_TRUE(host.Children(3).empty());
  Host::Script(Tap(166, 242));
  ASSERT_FALSE(host.Stack().empty());
  const std::vector<int> over = host.Children(3);
  EXPECT_TRUE(host.Stack().front() == 71 || (!over.empty() && over.front() == 71))
      << ::testing::PrintToString(host.Stack());
  CloseDownToMap(host);
  open();

  // One point: no name entry, text 940 with an empty name.
  RecordTrack(1);
  Host::Script(trail);
  EXPECT_TRUE(Has(host, u"Trail  cannot be Saved."));
  Host::Script(kOk);
  EXPECT_EQ(host.Stack().front(), 3);

  // Two points: the entry opens with the default name; OK saves.
  RecordTrack(2);
  if (host.Stack().front() != 3) open();
  Host::Script(trail);
  ASSERT_EQ(host.Stack().front(), 84);
  EXPECT_EQ(GetTextEntryData()->title, u"Enter Trail Name");
  EXPECT_EQ(GetTextEntryData()->initial, u"Trail0001");
  EXPECT_EQ(GetTextEntryData()->maxLength, 50);
  ConfirmEntry(u"Morning walk");
  EXPECT_EQ(StoredTrails(), std::vector<std::u16string>{u"Morning walk"});

  // The same name again: text 936, nothing stored.
  if (host.Stack().front() != 3) open();
  Host::Script(trail);
  ASSERT_EQ(host.Stack().front(), 84);
  EXPECT_EQ(GetTextEntryData()->initial, u"Trail0001");  // still free
  ConfirmEntry(u"Morning walk");
  EXPECT_TRUE(Has(host, u"Trail Morning walk already exists. Please select a different name."));
  Host::Script(kOk);
  EXPECT_EQ(StoredTrails().size(), 1u);

  // A cancelled entry saves nothing.
  if (host.Stack().front() != 3) open();
  Host::Script(trail);
  ASSERT_EQ(host.Stack().front(), 84);
  screentest::RunOnUi([] { GetTextEntryData()->result = u"Never"; });
  Host::Script("key 0x1B; idle");
  EXPECT_EQ(StoredTrails().size(), 1u);

  // The trail limit reached: the limit text, no entry.
  UdsLimits::Instance()->Trails = 1;
  if (host.Stack().front() != 3) open();
  Host::Script(trail);
  EXPECT_TRUE(Has(host, u"The point limit for this unit has been reached."));
  Host::Script(kOk);
  EXPECT_NE(host.Stack().front(), 84);

  // Back on the menu leads to the main menu.
  CloseDownToMap(host);
  open();
  Host::Script("key 0x1B; idle");
  EXPECT_EQ(host.Stack().front(), 1) << ::testing::PrintToString(host.Stack());
}

TEST_F(Trails, TracksMenuShowsTheProfileSavesAndErasesTheTrack) {
  CAppScreenFlowMap flow(1);
  AddFactories();
  Host host(&flow, &AppLayouts());
  auto open = [&host] {
    if (!host.Stack().empty() && host.Stack().front() == 29) return;
    host.Post(screentest::kOpen, 29, 0);
    ASSERT_EQ(host.Stack().front(), 29);
  };
  open();
  std::vector<std::u16string> drawn = host.Drawn();
  for (const char16_t* t :
       {u"Tracks", u"Vertical Profile", u"Save Track", u"Erase Track", u"Options"})
    EXPECT_TRUE(Host::Has(drawn, t)) << ce::to_utf8(t);
  Host::Script("snap trails_tracks_menu");
  auto* menu = Find<CActiveTrackScreen>(CActiveTrackScreen::kClassId);
  ASSERT_NE(menu, nullptr);
  PegThing* profileRow = menu->Find(CActiveTrackScreen::kProfile, true);
  ASSERT_NE(profileRow, nullptr);
  const PegRect row = profileRow->Rect();
  const std::string profile = Tap((row.left + row.right) / 2, (row.top + row.bottom) / 2);
  const int step = menu->Find(CActiveTrackScreen::kSave, true)->Rect().top - row.top;
  const std::string save = Tap((row.left + row.right) / 2, (row.top + row.bottom) / 2 + step);
  const std::string erase = Tap((row.left + row.right) / 2, (row.top + row.bottom) / 2 + 2 * step);

  // One point: no profile.
  RecordTrack(1);
  Host::Script(profile);
  EXPECT_TRUE(
      Has(host, u"A vertical profile of the track can not be shown because it contains no data."));
  Host::Script(kOk);

  // 1,100 points: the chart gets every sample; the cursor's value shows.
  RecordTrack(1100);
  open();
  Host::Script(profile);
  ASSERT_EQ(host.Stack().front(), 51);
  auto* screen = Find<CVerticalProfileScreen>(CVerticalProfileScreen::kClassId);
  ASSERT_NE(screen, nullptr);
  ASSERT_NE(screen->Chart(), nullptr);
  EXPECT_EQ(screen->Chart()->Count(), 1100);
  EXPECT_FLOAT_EQ(screen->Chart()->Value(0), 400.0f);
  EXPECT_FLOAT_EQ(screen->Chart()->Value(1099), 1499.0f);
  // The range slider over the chart, its thumbs at the range's ends.
  ASSERT_NE(screen->Chart()->Slider(), nullptr);
  EXPECT_EQ(screen->Chart()->Slider()->Lower()->Position(), 0);
  EXPECT_EQ(screen->Chart()->Slider()->Upper()->Position(), 1099);
  Host::Script("snap trails_vertical_profile");
  screentest::RunOnUi([screen] {
    PegMessage m(PegSignalType(CVerticalProfileScreen::kChart, kPegSigForward), screen, 5);
    m.words[0] = 405;
    screen->Message(m);
  });
  const std::u16string shown = screen->ElevationText()->DataGet();
  EXPECT_TRUE(shown == u"+405 m" || shown == u"+1329 ft") << ce::to_utf8(shown);
  // Signed always; a height off the scale shows no number.
  const int32_t units = CUnitSettings::Instance()->unitsType;
  CUnitSettings::Instance()->unitsType = 0;
  const struct {
    int32_t metres;
    const char16_t* shown;
  } kHeights[] = {{0, u"+0 m"},           {-12, u"-12 m"}, {-1000, u"-1000 m"},
                  {294912, u"+294912 m"}, {-1001, u" m"},  {300000, u" m"}};
  for (const auto& h : kHeights) {
    std::u16string text;
    screentest::RunOnUi([&] {
      PegMessage m(PegSignalType(CVerticalProfileScreen::kChart, kPegSigForward), screen, 5);
      m.words[0] = h.metres;
      screen->Message(m);
      text = screen->ElevationText()->DataGet();
    });
    EXPECT_EQ(text, h.shown) << h.metres;
  }
  CUnitSettings::Instance()->unitsType = units;
  // Its button closes it through the queue.
  const PegRect close = screen->Find(CVerticalProfileScreen::kClose, true)->Rect();
  Host::Script(Tap((close.left + close.right) / 2, (close.top + close.bottom) / 2));
  EXPECT_EQ(host.Stack().front(), 29);

  // Save Track: the same steps as the Create menu's Trail.
  open();
  Host::Script(save);
  ASSERT_EQ(host.Stack().front(), 84);
  ConfirmEntry(u"Ridge");
  ASSERT_EQ(StoredTrails(), std::vector<std::u16string>{u"Ridge"});
  EXPECT_EQ(Details(u"Ridge").points.size(), 1100u);

  // Erase: no keeps the track, yes clears it through nav info.
  open();
  Host::Script(erase);
  EXPECT_TRUE(Has(host, u"Erase Track?"));
  Host::Script(kNo);
  EXPECT_EQ(ActiveTrackPointCount(), 1100);
  open();
  Host::Script(erase + "; " + kYes);
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (ActiveTrackPointCount() != 0 && std::chrono::steady_clock::now() < end)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  EXPECT_EQ(ActiveTrackPointCount(), 0);
}

// The map under a route: heights rising 10 m per 0.001 degree north of 47 N.
class RisingMap : public CMapControlBase {
 public:
  RisingMap() : CMapControlBase(kMapControlClass, PegRect{0, 0, 10, 10}, 0, nullptr, nullptr) {}
  bool GetMapElevationAt(double, double latitude, double* metres) const override {
    *metres = (latitude - 47.0) * 10000.0;
    return true;
  }
};

TEST_F(Trails, TheProfileOfARouteShowsItsHeightsWithoutTimes) {
  RisingMap terrain;
  SetCurrentMapControl(&terrain);
  CRoute route;
  for (int i = 0; i < 6; ++i) route.AppendPosition(800000, 4700000 + 100 * i);
  BuildRouteProfile(route);
  SetCurrentMapControl(nullptr);
  ASSERT_EQ(TrackProfile().count, 6);
  ASSERT_EQ(TrackProfile().times, nullptr);

  CAppScreenFlowMap flow(1);
  AddFactories();
  Host host(&flow, &AppLayouts());
  host.Post(screentest::kOpen, 51, 0);
  ASSERT_EQ(host.Stack().front(), 51);
  auto* screen = Find<CVerticalProfileScreen>(CVerticalProfileScreen::kClassId);
  ASSERT_NE(screen, nullptr);
  ASSERT_EQ(screen->Chart()->Count(), 6);
  for (int i = 0; i < 6; ++i) EXPECT_NEAR(screen->Chart()->Value(i), 10.0f * i, 0.5f) << i;
  Host::Script("snap trails_route_profile");
  // The chart reports its cursor's height; the screen shows it in the
  // user's units.
  screentest::RunOnUi([screen] { screen->Chart()->ReportCursor(); });
  const float metres = screen->Chart()->Value(screen->Chart()->Cursor());
  const std::u16string shown = screen->ElevationText()->DataGet();
  // Whole metres of the height, in metres or feet.
  const bool feet = shown.size() > 3 && shown.substr(shown.size() - 3) == u" ft";
  EXPECT_TRUE(feet || (shown.size() > 2 && shown.substr(shown.size() - 2) == u" m"))
      << ce::to_utf8(shown);
  const double factor = feet ? 3.2808399 : 1.0;
  EXPECT_NEAR(std::atof(ce::to_utf8(shown).c_str()), metres * factor, factor + 0.5)
      << ce::to_utf8(shown);
  EXPECT_GT(metres, 5.0f) << "the cursor on a raised point";
}

TEST_F(Trails, TrailListOrdersSearchesAndOpensATrail) {
  StoreTrail(u"b", 2);
  StoreTrail(u"Trail0001", 3);
  StoreTrail(u"B", 2);
  StoreTrail(u"TRACK", 4);
  StoreTrail(u"T", 2);
  CTrailItemProvider provider;
  auto rows = [&provider] {
    std::vector<std::u16string> out;
    for (int i = 0; i < provider.GetCount(); ++i) out.push_back(provider.GetText(i));
    return out;
  };
  struct Case {
    int option;
    const char16_t* search;
    std::vector<std::u16string> names;
  };
  const Case cases[] = {
      {0, u"", {u"B", u"T", u"TRACK", u"Trail0001", u"b"}},
      {1, u"", {u"T", u"TRACK", u"B", u"Trail0001", u"b"}},
      {2, u"tr", {u"Trail0001", u"TRACK"}},
      {0, u"", {u"B", u"T", u"TRACK", u"Trail0001", u"b"}},  // leaving the search reloads
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.option);
    provider.GetSortOptions()[static_cast<size_t>(c.option)]->searchText = c.search;
    provider.SetSortOption(provider.GetSortOptions()[static_cast<size_t>(c.option)]);
    provider.Load();
    provider.Sort();
    EXPECT_EQ(rows(), c.names);
  }

  CAppScreenFlowMap flow(1);
  AddFactories();
  Host host(&flow, &AppLayouts());
  host.Post(screentest::kOpen, 98, 0);
  ASSERT_EQ(host.Stack().front(), 98);
  EXPECT_TRUE(Has(host, u"Select Trail"));
  Host::Script("snap trails_list");
  // Right on the first row opens it: the selected trail and screen 34.
  auto* list = Find<CItemListScreen>(98) ? Find<CItemListScreen>(98) : nullptr;
  (void)list;
  screentest::RunOnUi([] {
    for (PegThing* s = PegKit::Current()->Presentation().First(); s; s = s->Next())
      if (auto* l = dynamic_cast<CItemListScreen*>(s->Find(3216, true))) {
        CTrailListHandler handler;
        handler.SetScreen(l);
        handler.KeyPressed(0, kPegKeyRight);
      }
  });
  Host::Script("idle");
  EXPECT_EQ(GetSelectedTrail()->name, u"B");
  const std::vector<int> children = host.Children(98);
  EXPECT_TRUE(host.Stack().front() == 34 || (!children.empty() && children.front() == 34));
}

TEST_F(Trails, TheListOfAnEmptyStoreSaysNoTrailsFound) {
  CAppScreenFlowMap flow(1);
  AddFactories();
  Host host(&flow, &AppLayouts());
  host.Post(screentest::kOpen, 98, 0);
  ASSERT_EQ(host.Stack().front(), 98);
  EXPECT_TRUE(Has(host, u"No Trails Found"));
}

class TrailPages : public Trails {
 protected:
  void SetUp() override {
    Trails::SetUp();
    // Twelve distinct trail colours (5-6-5).
    for (int i = 0; i < 12; ++i) {
      m_palette[i] = kxMapPaletteGet(kTrailPalette[i]);
      kxMapPaletteSet(kTrailPalette[i], ((i * 2) << 11) | ((i * 5) << 5) | (31 - i * 2));
    }
  }
  void TearDown() override {
    for (int i = 0; i < 12; ++i) kxMapPaletteSet(kTrailPalette[i], m_palette[i]);
    Trails::TearDown();
  }
  int32_t m_palette[12] = {};
  void OpenInfo(Host& host, const char16_t* name) {
    GetSelectedTrail()->name = name;
    host.Post(screentest::kOpen, 34, 0);
    ASSERT_EQ(host.Stack().front(), 34);
    info = Find<CTrailInfoScreen>(CTrailInfoScreen::kClassId);
    ASSERT_NE(info, nullptr);
  }
  void CloseInfo(Host& host) {
    host.Post(screentest::kClose, 34, 0);
    info = nullptr;
  }
  CTrailInfoScreen* info = nullptr;
};

TEST_F(TrailPages, InfoShowsTheTrailInTheUnitsAndSavesEditsOnceOnClose) {
  InOwnProcess([&] {
    UseStowvolLayout();
    StoreTrail(u"Ridge", 1100);
    StoreTrail(u"Dot", 2);
    ASSERT_TRUE(DeleteTrail(u"Dot"));
    RecordTrack(1);
    EXPECT_FALSE(SaveActiveTrackAsTrail(u"One"));

    CAppScreenFlowMap flow(1);
    AddFactories();
    Host host(&flow, &AppLayouts());
    OpenInfo(host, u"ridge");  // found without regard to case
    EXPECT_EQ(info->FieldText(CTrailInfoScreen::kName), u"Ridge");
    EXPECT_EQ(info->FieldText(CTrailInfoScreen::kPoints), u"1100");
    EXPECT_EQ(info->Positions().size(), 1100u);
    EXPECT_EQ(TrackProfile().count, 1100);
    const std::u16string length = info->FieldText(CTrailInfoScreen::kLength);
    EXPECT_NE(length.find(u" mi"), std::u16string::npos) << ce::to_utf8(length);
    EXPECT_FALSE(info->FieldText(CTrailInfoScreen::kStart).empty());
    Host::Script("snap trails_info");
    CloseInfo(host);
    EXPECT_EQ(TrackProfile().count, 0) << "closing releases the profile";

    // Edits: rename, comment and colour reach the store once, on close.
    OpenInfo(host, u"Ridge");
    // The name field opens the name entry; its OK shows the new name.
    const PegRect field = info->Find(CTrailInfoScreen::kName, true)->Rect();
    Host::Script(Tap((field.left + field.right) / 2, (field.top + field.bottom) / 2));
    ASSERT_EQ(host.Children(34), std::vector<int>{84}) << ::testing::PrintToString(host.Stack());
    EXPECT_EQ(GetTextEntryData()->title, u"Enter Trail Name");
    EXPECT_EQ(GetTextEntryData()->initial, u"Ridge");
    ConfirmEntry(u"RIDGE");  // a change of case only: the index decides
    ASSERT_TRUE(host.Children(34).empty());
    EXPECT_EQ(info->FieldText(CTrailInfoScreen::kName),
              IsTrailNameFree(u"RIDGE") ? u"RIDGE" : u"Ridge");
    screentest::RunOnUi([this] {
      info->Message(PegMessage(PegSignalType(CTrailInfoScreen::kComment, kPegSigClicked), info));
      GetTextEntryData()->result = u"Windy";
      info->Message(PegMessage(kPegMsgCurrent, info));
      GetColourChoice(info->ObjectMap())->position = info->ColourIndex();
      info->Message(PegMessage(PegSignalType(CTrailInfoScreen::kColour, kPegSigClicked), info));
      GetColourChoice(info->ObjectMap())->position = 5;
      info->Message(PegMessage(kPegMsgCurrent, info));
    });
    EXPECT_TRUE(info->Modified());
    EXPECT_EQ(StoredTrails(), std::vector<std::u16string>{u"Ridge"}) << "nothing before closing";
    const std::u16string expected = info->Name();
    CloseInfo(host);
    const TrailDetails d = Details(expected.c_str());
    EXPECT_EQ(d.name, expected);
    EXPECT_EQ(d.comment, u"Windy");
    EXPECT_EQ(d.colour, TrailColourOf(5));
    EXPECT_EQ(TrailColourIndexOf(d.colour), 5);
    // A stored colour off the palette takes the nearest entry.
    EXPECT_EQ(TrailColourIndexOf(d.colour + 0x030102), 5);
  });
}

// A rename written by a first save (as GO writes), then a comment: the
// second save finds the trail under its new name, and the comment is kept.
TEST_F(TrailPages, ASecondSaveFindsTheTrailUnderItsNewName) {
  StoreTrail(u"Ridge", 40);
  CAppScreenFlowMap flow(1);
  AddFactories();
  Host host(&flow, &AppLayouts());
  OpenInfo(host, u"Ridge");
  bool first = false, second = false;
  screentest::RunOnUi([&] {
    info->Message(PegMessage(PegSignalType(CTrailInfoScreen::kName, kPegSigClicked), info));
    GetTextEntryData()->result = u"Summit";
    info->Message(PegMessage(kPegMsgCurrent, info));
    first = info->SaveChanges();
    info->Message(PegMessage(PegSignalType(CTrailInfoScreen::kComment, kPegSigClicked), info));
    GetTextEntryData()->result = u"Windy";
    info->Message(PegMessage(kPegMsgCurrent, info));
    second = info->SaveChanges();
  });
  EXPECT_TRUE(first);
  EXPECT_TRUE(second) << "the renamed trail is found again";
  CloseInfo(host);
  EXPECT_EQ(StoredTrails(), std::vector<std::u16string>{u"Summit"});
  EXPECT_EQ(Details(u"Summit").comment, u"Windy");
}

// 1,100 points 0.0001 degree of latitude apart: 12.22 km, in each units
// type's unit, with the volume's length and with the one along the points
// where the store keeps none.
TEST_F(TrailPages, TheLengthIsShownInTheUnitsTypesUnit) {
  InOwnProcess([&] {
    const int32_t saved = CUnitSettings::Instance()->unitsType;
    struct Case {
      int32_t units;
      const char16_t* unit;
      double perMetre;
    };
    const Case cases[] = {{kUnitsMetric, u" km", 0.001},
                          {kUnitsNautical, u" nm", 0.000542143},
                          {kUnitsNauticalFeet, u" nm", 0.000542143},
                          {kUnitsStatuteFeet, u" mi", 0.000621142},
                          {kUnitsStatuteYards, u" mi", 0.000621142}};
    const double metres = 1099 * 0.0001 * 111195.0;
    CAppScreenFlowMap flow(1);
    AddFactories();
    Host host(&flow, &AppLayouts());
    for (bool stowvol : {false, true}) {
      SCOPED_TRACE(stowvol);
      if (stowvol) UseStowvolLayout();
      StoreTrail(u"Ridge", 1100);
      for (const Case& c : cases) {
        SCOPED_TRACE(c.units);
        CUnitSettings::Instance()->unitsType = c.units;
        OpenInfo(host, u"Ridge");
        const std::u16string length = info->FieldText(CTrailInfoScreen::kLength);
        ASSERT_GT(length.size(), 4u);
        EXPECT_EQ(length.substr(length.size() - 3), c.unit) << ce::to_utf8(length);
        EXPECT_NEAR(std::atof(ce::to_utf8(length).c_str()), metres * c.perMetre,
                    metres * c.perMetre * 0.01)
            << ce::to_utf8(length);
        // Three decimals.
        const size_t point = length.find(u'.');
        ASSERT_NE(point, std::u16string::npos);
        EXPECT_EQ(length.find(u' '), point + 4) << ce::to_utf8(length);
        CloseInfo(host);
      }
    }
    CUnitSettings::Instance()->unitsType = saved;
  });
}

TEST_F(TrailPages, OptionsShowHideReverseDuplicateAndDelete) {
  StoreTrail(u"Ridge", 5);
  CAppScreenFlowMap flow(1);
  AddFactories();
  Host host(&flow, &AppLayouts());
  OpenInfo(host, u"Ridge");
  const std::u16string start = info->FieldText(CTrailInfoScreen::kStart);
  auto* options = dynamic_cast<CTrailOptionsScreen*>(ShowPage(1));
  ASSERT_NE(options, nullptr);
  auto signal = [&options](WORD id) {
    screentest::RunOnUi([options, id] {
      options->Message(PegMessage(PegSignalType(id, kPegSigClicked), options));
    });
  };
  // Hidden trail: "Show Trail"; the tap shows it on the map once closed.
  EXPECT_FALSE(info->Visible());
  screentest::RunOnUi([options] { options->Message(PegMessage(kPegMsgShow, options)); });
  EXPECT_TRUE(Has(host, u"Show Trail"));
  signal(CTrailOptionsScreen::kShowHide);
  EXPECT_TRUE(info->Visible());

  // Reverse twice: the store back as it was, the flag cleared.
  signal(CTrailOptionsScreen::kReverse);
  EXPECT_TRUE(Has(host, u"Reverse Trail?"));
  Host::Script(kYes);
  EXPECT_TRUE(TrailFlags().reversed);
  EXPECT_FLOAT_EQ(static_cast<float>(Details(u"Ridge").points.front().value), 404.0f);
  signal(CTrailOptionsScreen::kReverse);
  Host::Script(kYes);
  EXPECT_FALSE(TrailFlags().reversed);
  EXPECT_FLOAT_EQ(static_cast<float>(Details(u"Ridge").points.front().value), 400.0f);
  signal(CTrailOptionsScreen::kReverse);
  Host::Script(kYes);
  screentest::RunOnUi([this] { info->Message(PegMessage(kPegMsgCurrent, info)); });
  EXPECT_NE(info->FieldText(CTrailInfoScreen::kStart), start) << "start and end exchanged";
  EXPECT_EQ(info->FieldText(CTrailInfoScreen::kEnd), start);

  // Duplicate under its own name: refused with text 936.
  signal(CTrailOptionsScreen::kDuplicate);
  Host::Script(kYes);
  screentest::RunOnUi([options] {
    GetTextEntryData()->result = u"Ridge";
    options->Message(PegMessage(kPegMsgCurrent, options));
  });
  EXPECT_TRUE(Has(host, u"Trail Ridge already exists. Please select a different name."));
  Host::Script(kOk);
  EXPECT_EQ(StoredTrails().size(), 1u);
  // A new name: the copy.
  signal(CTrailOptionsScreen::kDuplicate);
  Host::Script(kYes);
  screentest::RunOnUi([options] {
    GetTextEntryData()->result = u"Ridge copy";
    options->Message(PegMessage(kPegMsgCurrent, options));
  });
  EXPECT_EQ(Details(u"Ridge copy").points.size(), 5u);
  CloseInfo(host);
  EXPECT_TRUE(Details(u"Ridge").drawn) << "field 9 bit 0 stored on close";

  // Delete: the screen goes and nothing is written back.
  OpenInfo(host, u"Ridge");
  options = dynamic_cast<CTrailOptionsScreen*>(ShowPage(1));
  ASSERT_NE(options, nullptr);
  screentest::RunOnUi([this] { info->SetVisible(false); });
  signal(CTrailOptionsScreen::kDelete);
  Host::Script(kYes);
  EXPECT_TRUE(TrailFlags().deleted);
  EXPECT_NE(host.Stack().front(), 34);
  EXPECT_EQ(StoredTrails(), std::vector<std::u16string>{u"Ridge copy"});
}

TEST_F(TrailPages, GoShowsThePathAndStartsABacktrackAlongTheTrail) {
  StoreTrail(u"Ridge", 400);
  CAppScreenFlowMap flow(1);
  AddFactories();
  Host host(&flow, &AppLayouts());
  maptest::MainMapControl map;
  screentest::RunOnUi([&] { ASSERT_TRUE(map.Make()); });
  OpenInfo(host, u"Ridge");
  const PegRect go = info->Find(CTrailInfoScreen::kGo, true)->Rect();
  // The path view opens with the length as its title; Enter goes.
  Host::Script(Tap((go.left + go.right) / 2, (go.top + go.bottom) / 2) +
               "; snap trails_go_path; key 0x0D; idle");
  EXPECT_TRUE(CRouteManager::Instance()->IsBacktrackActive());
  EXPECT_EQ(host.Stack().front(), 23) << "closed down to the map";
  screentest::RunOnUi([&] { map.Remove(); });
  CRouteManager::Destroy();
}

}  // namespace
