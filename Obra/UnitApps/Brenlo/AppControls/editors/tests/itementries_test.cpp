// The values of the item screens' Info page that open a screen of their
// own: coordinates, elevation, date and symbol, each as a user sets it and
// then read back from the store; the compass points of the direction.
#include "coords/datum.h"
#include "editorfixture.h"
#include "navcommon/coordtext.h"
#include "navcommon/dateselection.h"
#include "navcommon/displayformat.h"
#include "navcommon/usersettings.h"
#include "navmenu/navcommands.h"
#include "navscreens/iconselection.h"
#include "navscreens/textentry.h"
#include "peg/pegscreen.h"
#include "ui/icontext.h"
#include "userdata/udsfunctions.h"

namespace {

using namespace editortest;
using screentest::Host;

class ItemEntries : public CreateFrom {
 protected:
  static CWaypointEditor* Editor() {
    for (PegThing* s = PegKit::Current()->Presentation().First(); s; s = s->Next())
      if (auto* e = dynamic_cast<CWaypointEditor*>(s->Find(CWaypointEditor::kClassId, true)))
        return e;
    return nullptr;
  }
  static std::string TapOn(WORD child) {
    PegThing* c = Editor() ? Editor()->Find(child, true) : nullptr;
    if (!c) return "idle";
    const PegRect& r = c->Rect();
    return Tap((r.left + r.right) / 2, (r.top + r.bottom) / 2);
  }
  // The child screen over the item screen gets its answer, then Back
  // closes it; the page has the keys again after the user's touch.
  static void Answer(Host& host, int screen, std::function<void()> answer) {
    ASSERT_EQ(host.Children(106), std::vector<int>{screen});
    screentest::RunOnUi([screen, answer] {
      PegPresentationManager& pm = PegKit::Current()->Presentation();
      pm.SetCurrentThing(pm.First()->Find(static_cast<WORD>(screen), false));
      answer();
    });
    Host::Script("key 0x1B; idle");
    ASSERT_TRUE(host.Children(106).empty());
    screentest::RunOnUi([] {
      PegKit::Current()->Presentation().SetCurrentThing(Editor()->Find(CItemInfoPage::kSave));
    });
  }
  // Create -> Waypoint -> Coordinates: made at the fix's position with its
  // values open to entry.
  void OpenNew(Host& host) {
    host.Post(screentest::kOpen, 107, 0);
    Host::Script(kCoords);
    ASSERT_EQ(host.Stack().front(), 106);
    ASSERT_NE(Editor(), nullptr);
  }
};

TEST_F(ItemEntries, CoordinatesAndElevationComeBackFromTheTextEntryAndAreStored) {
  CUnitSettings::Instance()->SetDefaults();
  WCHAR lat[kCoordTextChars] = {}, lon[kCoordTextChars] = {};
  ASSERT_TRUE(FormatPositionForEntry(46.25, 7.75, lat, lon));
  double speed = 1, distance = 1, height = 1;
  GetUnitFactors(&speed, &distance, &height);
  CAppScreenFlowMap flow(1);
  AddFactories();
  Host host(&flow, &AppLayouts());
  OpenNew(host);
  struct Case {
    WORD child;
    const char16_t* title;
    std::u16string entered;
  };
  for (const Case& c : {Case{CItemInfoPage::kFirstCoord, u"Enter Latitude", lat},
                        Case{CItemInfoPage::kSecondCoord, u"Enter Longitude", lon},
                        Case{CItemInfoPage::kElevation, u"Enter Elevation", u"1500"}}) {
    SCOPED_TRACE(c.child);
    Host::Script(TapOn(c.child));
    EXPECT_EQ(GetTextEntryData()->title, c.title);
    EXPECT_FALSE(GetTextEntryData()->mask.empty());
    const std::u16string text = c.entered;
    Answer(host, 84, [text] { GetTextEntryData()->result = text; });
  }
  EXPECT_NEAR(Editor()->Latitude(), 46.25, 1e-5);
  EXPECT_NEAR(Editor()->Longitude(), 7.75, 1e-5);
  EXPECT_NEAR(Editor()->Elevation(), 1500 / height, 1e-6);
  Host::Script("snap editors_waypoint_entries");
  Host::Script(TapOn(CItemInfoPage::kSave));
  const WaypointRecord stored = FindWaypointByName(ctx_, u"WP0001");
  ASSERT_FALSE(stored.IsNull());
  CItem* item = CWaypointNameCache::Instance().FindByName(u"WP0001");
  ASSERT_NE(item, nullptr);
  CItemHolder reread(item);
  EXPECT_EQ(reread.GetData().latitude, 4625000);
  EXPECT_EQ(reread.GetData().longitude, 775000);
  // The store keeps whole metres.
  EXPECT_NEAR(reread.GetData().elevation, 1500 / height, 0.5);
}

TEST_F(ItemEntries, AnUnchangedEntryChangesNothingAndAnElevationThatIsNoNumberIsIgnored) {
  CAppScreenFlowMap flow(1);
  AddFactories();
  Host host(&flow, &AppLayouts());
  OpenNew(host);
  const double before = Editor()->Elevation();
  for (const char16_t* entered : {u"", u"abc"}) {
    Host::Script(TapOn(CItemInfoPage::kElevation));
    const std::u16string text = *entered ? std::u16string(entered) : GetTextEntryData()->initial;
    Answer(host, 84, [text] { GetTextEntryData()->result = text; });
    EXPECT_EQ(Editor()->Elevation(), before);
    EXPECT_EQ(Editor()->Entry(), CItemInfoPage::kNoEntry);
  }
}

TEST_F(ItemEntries, ThePickedDateAndSymbolAreShownAndStored) {
  // The device's clock for the fix's time of day, put back afterwards.
  struct Clock {
    SYSTEMTIME was{};
    Clock() { GetSystemTime(&was); }
    ~Clock() { SetSystemTime(&was); }
  } clock;
  const SYSTEMTIME morning{2026, 7, 2, 14, 9, 30, 5, 0};
  ASSERT_TRUE(SetLocalTime(&morning));
  CAppScreenFlowMap flow(1);
  AddFactories();
  Host host(&flow, &AppLayouts());
  OpenNew(host);
  ovnCNamedObjectMap* map = Editor()->Objects();
  ASSERT_NE(map, nullptr);
  Host::Script(TapOn(CItemInfoPage::kDate));
  Answer(host, 102, [map] { GetDateSelection(*map)->Pick(3, 7, 2025); });
  EXPECT_TRUE(Host::Has(host.Drawn(), u"07/03/2025"));
  Host::Script(TapOn(CItemInfoPage::kSymbol));
  IconSelectionData* pick = GetIconSelectionData(*map);
  EXPECT_EQ(pick->selected[0], 8);  // the new waypoint's symbol preselected
  EXPECT_EQ(IconSetMode(), 0);
  // The icon grid (screen 52): Back keeps the symbol; a tap on the
  // thirteenth icon (second row, sixth column) takes it.
  ASSERT_EQ(host.Children(106), std::vector<int>{52});
  EXPECT_TRUE(Host::Has(host.Drawn(), u"Select Icon"));
  Host::Script("snap editors_symbol_grid; key 0x1B; idle");
  ASSERT_TRUE(host.Children(106).empty());
  EXPECT_EQ(Editor()->Symbol(), 8);
  Host::Script(TapOn(CItemInfoPage::kSymbol));
  ASSERT_EQ(host.Children(106), std::vector<int>{52});
  // The preselected symbol has the focus as the grid opens.
  EXPECT_EQ(Focused(), CIconSelectionControl::kFirstIcon + 8);
  Host::Script(Tap(2 + 5 * 34 + 17, 25 + 34 + 17));
  EXPECT_TRUE(host.Children(106).empty());
  EXPECT_EQ(pick->selected[0], 12);
  // The page hears the grid close and takes the answer at once.
  EXPECT_EQ(Editor()->Symbol(), 12);
  Host::Script("snap editors_waypoint_date_symbol");
  Host::Script(TapOn(CItemInfoPage::kSave));
  CItem* item = CWaypointNameCache::Instance().FindByName(u"WP0001");
  ASSERT_NE(item, nullptr);
  CItemHolder reread(item);
  SYSTEMTIME s{};
  FileTimeToSystemTime(&reread.GetData().created, &s);
  // The picked day at the current position's time of day.
  EXPECT_EQ((std::vector<int>{s.wYear, s.wMonth, s.wDay, s.wHour, s.wMinute}),
            (std::vector<int>{2025, 7, 3, 9, 30}));
  EXPECT_EQ(reread.GetData().symbol, 12);
}

// The waypoint list opens the waypoint screen over it as its child: an
// entry the Info page asks for opens through the waypoint screen's own
// flow row, over it.
TEST_F(ItemEntries, AnEntryFromTheScreenAListOpenedOpensOverThatScreen) {
  CAppScreenFlowMap flow(1);
  AddFactories();
  Host host(&flow, &AppLayouts());
  host.Post(screentest::kOpen, 97, 0);
  Host::Script("idle");
  ASSERT_EQ(host.Stack().front(), 97);
  host.Post(screentest::kSend, kMsgFlowEvent, 10);
  Host::Script("idle");
  ASSERT_EQ(host.Children(97), std::vector<int>{106});
  ASSERT_NE(Editor(), nullptr);
  Host::Script(TapOn(CItemInfoPage::kName));
  // The screens over the waypoint screen, itself over the list.
  std::vector<int> over;
  screentest::RunOnUi([&over] {
    for (PegThing* s = PegKit::Current()->Presentation().First(); s; s = s->Next())
      for (PegThing* c = s->First(); c; c = c->Next())
        if (c->Type() == CUiWindow::kMadeFromId && c->Id() == 106)
          for (PegThing* d = c->First(); d; d = d->Next())
            if (d->Type() == CUiWindow::kMadeFromId) over.push_back(d->Id());
  });
  EXPECT_EQ(over, std::vector<int>{84});
}

TEST_F(ItemEntries, TheFirstCoordinateShowsItsGridZoneByTheUsersFormat) {
  ovnPositionData_t fix{};
  fix.m_dLatitude = 31.0;
  fix.m_dLongitude = 77.0;
  fix.m_nFixState = OVN_FIX_STATE_VALID;
  PositionCache().Store(fix);
  struct Case {
    int32_t format;
    const char16_t* caption;
  };
  for (const Case& c : {Case{1411, u"1A"}, Case{1426, u" "}, Case{1024, u"1"}, Case{0, u" "}}) {
    SCOPED_TRACE(c.format);
    CUnitSettings::Instance()->SetDefaults();
    CUnitSettings::Instance()->coordinateFormat = c.format;
    CAppScreenFlowMap flow(1);
    AddFactories();
    Host host(&flow, &AppLayouts());
    OpenNew(host);
    std::u16string caption, first;
    screentest::RunOnUi([&] {
      auto* field = dynamic_cast<CIconText*>(Editor()->Find(CItemInfoPage::kFirstCoord, true));
      ASSERT_NE(field, nullptr);
      caption = field->SideText();
      first = field->DataGet();
    });
    if (first.find(u"Invalid") != std::u16string::npos)
      EXPECT_EQ(caption, u"") << "no zone beside an invalid position";
    else
      EXPECT_EQ(caption, c.caption);
    if (c.format == 1411) {
      EXPECT_EQ(first.find(u"Invalid"), std::u16string::npos) << "31 N 77 E lies in zone 1A";
      EXPECT_TRUE(Host::Has(host.Drawn(), u"1A"));
    }
  }
  CUnitSettings::Instance()->SetDefaults();
}

// The Swedish and Finnish grids show the northing first; an entry in
// either field is read back in the grid's own order, so a new northing
// moves the item north only.
TEST_F(ItemEntries, NorthingFirstGridsShowTheNorthingFirstAndReadTheEntryBack) {
  struct Case {
    int32_t format;
    int16_t datum;
    double latitude, longitude;
  };
  for (const Case& c :
       {Case{640, kDatumRt90, 59.33, 18.06}, Case{768, kDatumFinland, 60.17, 24.94}}) {
    SCOPED_TRACE(c.format);
    CUnitSettings::Instance()->SetDefaults();
    CUnitSettings::Instance()->coordinateFormat = c.format;
    CUnitSettings::Instance()->datum = c.datum;
    ovnPositionData_t fix{};
    fix.m_dLatitude = c.latitude;
    fix.m_dLongitude = c.longitude;
    fix.m_nFixState = OVN_FIX_STATE_VALID;
    PositionCache().Store(fix);
    WCHAR east[kCoordTextChars] = {}, north[kCoordTextChars] = {};
    ASSERT_TRUE(FormatPositionForEntry(c.latitude, c.longitude, east, north));
    WCHAR east2[kCoordTextChars] = {}, north2[kCoordTextChars] = {};
    ASSERT_TRUE(FormatPositionForEntry(c.latitude + 0.01, c.longitude, east2, north2));
    CAppScreenFlowMap flow(1);
    AddFactories();
    Host host(&flow, &AppLayouts());
    OpenNew(host);
    auto shown = [](WORD child) {
      auto* p = dynamic_cast<PegPrompt*>(Editor()->Find(child, true));
      return p && p->DataGet() ? std::u16string(p->DataGet()) : std::u16string();
    };
    std::u16string first, second;
    screentest::RunOnUi([&] {
      first = shown(CItemInfoPage::kFirstCoord);
      second = shown(CItemInfoPage::kSecondCoord);
    });
    EXPECT_EQ(first, std::u16string(north));
    EXPECT_EQ(second, std::u16string(east));
    Host::Script(TapOn(CItemInfoPage::kFirstCoord));
    const std::u16string entered = north2;
    Answer(host, 84, [entered] { GetTextEntryData()->result = entered; });
    EXPECT_NEAR(Editor()->Latitude(), c.latitude + 0.01, 1e-3);
    EXPECT_NEAR(Editor()->Longitude(), c.longitude, 1e-3);
    screentest::RunOnUi([&] { first = shown(CItemInfoPage::kFirstCoord); });
    EXPECT_EQ(first, std::u16string(north2));
    TearDown();
    SetUp();
  }
  CUnitSettings::Instance()->SetDefaults();
}

// A coordinate the format gives stands four pixels from the field's right
// edge on its foot, the grid zone ten pixels before it on its line; a
// position the format cannot give is centred in its field.
TEST_F(ItemEntries, CoordinateTextsStandAtTheFieldsRightFootOrCentredWhenInvalid) {
  struct Case {
    int32_t format;
    double latitude, longitude;
    const char16_t* zone;  // null: centred, no zone
  };
  for (const Case& c : {Case{0, 47.12345, 8.54321, u" "}, Case{1411, 31.0, 77.0, u"1A"},
                        Case{256, 47.12345, 8.54321, nullptr}}) {
    SCOPED_TRACE(c.format);
    CUnitSettings::Instance()->SetDefaults();
    CUnitSettings::Instance()->coordinateFormat = c.format;
    ovnPositionData_t fix{};
    fix.m_dLatitude = c.latitude;
    fix.m_dLongitude = c.longitude;
    fix.m_nFixState = OVN_FIX_STATE_VALID;
    PositionCache().Store(fix);
    CAppScreenFlowMap flow(1);
    AddFactories();
    Host host(&flow, &AppLayouts());
    OpenNew(host);
    Host::Script("snap editors_coordinates_" + std::to_string(c.format));
    screentest::RunOnUi([&] {
      // What the fields draw once more, from the screen's journal.
      PegScreen& screen = PegKit::Current()->Screen();
      screen.ClearJournal();
      for (WORD id : {CItemInfoPage::kFirstCoord, CItemInfoPage::kSecondCoord}) {
        SCOPED_TRACE(id);
        auto* field = dynamic_cast<CIconText*>(Editor()->Find(id, true));
        ASSERT_NE(field, nullptr);
        field->Draw();
        const std::u16string text = TrimBlank(field->DataGet());
        ASSERT_FALSE(text.empty());
        EXPECT_EQ(text.find(u"Invalid") != std::u16string::npos, c.zone == nullptr);
        const PegTextRecord* value = nullptr;
        const PegTextRecord* zone = nullptr;
        for (const PegTextRecord& r : screen.TextJournal()) {
          if (r.owner != field) continue;
          if (r.text == text) value = &r;
          if (c.zone && id == CItemInfoPage::kFirstCoord && r.text == c.zone) zone = &r;
        }
        ASSERT_NE(value, nullptr);
        const PegRect& f = field->Rect();
        const PegRect& v = value->rect;
        if (c.zone) {
          EXPECT_EQ(f.right - v.right, 5);
          EXPECT_EQ(v.bottom, f.bottom);
          if (id == CItemInfoPage::kFirstCoord) {
            ASSERT_NE(zone, nullptr);
            EXPECT_EQ(v.left - zone->rect.right, 11);
            EXPECT_EQ(zone->rect.top, v.top);
          }
        } else {
          const int left = v.left - f.left, right = f.right - v.right;
          const int top = v.top - f.top, bottom = f.bottom - v.bottom;
          EXPECT_TRUE(right - left == 0 || right - left == 1) << left << " " << right;
          EXPECT_TRUE(bottom - top == 0 || bottom - top == 1) << top << " " << bottom;
        }
      }
    });
    TearDown();
    SetUp();
  }
  CUnitSettings::Instance()->SetDefaults();
}

TEST(CompassPoint, EachBearingHasItsPointAndTheBoundsBelongToTheNextPoint) {
  struct Case {
    double bearing;
    WORD text;
  };
  for (const Case& c : {Case{0, 748}, Case{22.4, 748}, Case{22.5, 752}, Case{90, 589},
                        Case{157.5, 855}, Case{200, 855}, Case{247.5, 971}, Case{300, 774},
                        Case{337.5, 748}, Case{359.9, 748}, Case{360, 748}}) {
    SCOPED_TRACE(c.bearing);
    EXPECT_EQ(CompassPointText(c.bearing), c.text);
  }
}

}  // namespace
