// The navigation data fields page and the data-field picker as a user
// meets them: the program's layouts, a receiver publishing fixes, scripted
// taps, the texts drawn read back, snapshots; the picker's tables and the
// result store its other clients share.
#include "settings/navfields.h"

#include <gtest/gtest.h>

#include "brenlo/appflowmap.h"
#include "brenlo/applayouts.h"
#include "brenlo/screenstage.h"
#include "ce/bytes.h"
#include "navcommon/savedsetting.h"
#include "navcommon/usersettings.h"
#include "navengine.h"
#include "profilestage.h"
#include "settingsstage.h"
#include "peg/pegkit.h"
#include "appcontrols/controlfactory.h"
#include "ui/guiengine.h"
#include "ui/icontext.h"
#include "ui/widgetbuilders.h"

namespace {

using profiletest::AppLayouts;
using screentest::Host;
using settingstest::Find;
using settingstest::TapAt;

// The two lookups have to be inverses over the whole table: two entries that shared a control id
// but not a type would fail here, because one id can give back only one type.
TEST(FieldPickTables, EveryPickerControlMapsToOneTypeAndBack) {
  for (const FieldPickEntry& e : FieldPickerTable) {
    EXPECT_EQ(FieldPickTypeOf(e.id), e.type);
    EXPECT_EQ(FieldPickControlOf(e.type), e.id);
    // The UTF-16 caption is viewed as bytes. On a little-endian target a first ASCII letter gives
    // a nonzero first byte, while an empty caption starts with 0 and so equals the empty string.
    EXPECT_STRNE(reinterpret_cast<const char*>(FieldTypeCaption(e.type, 0)), "");
  }
  EXPECT_EQ(FieldPickTypeOf(15), 0);  // the bottom bar
  // Zero means no match in both directions. Types 0 and 15 have no picker control, so a caller has
  // to test for 0 before it looks up a widget with the result.
  EXPECT_EQ(FieldPickControlOf(0), 0);
  EXPECT_EQ(FieldPickControlOf(15), 0);
  ASSERT_NE(FieldPickSlotOf("Satellite"), nullptr);
  // Addresses are compared, not contents: the slot has to lie inside the shared store, since a
  // client writes its current type through this pointer and reads the pick back from it.
  EXPECT_EQ(FieldPickSlotOf("Satellite"), &GetFieldPickResult().satellite);
  EXPECT_EQ(FieldPickSlotOf("MapControl"), &GetFieldPickResult().mapControl);
  EXPECT_EQ(FieldPickSlotOf("Compass"), &GetFieldPickResult().compass);
  EXPECT_EQ(FieldPickSlotOf("NavInfo"), &GetFieldPickResult().navInfo);
  EXPECT_EQ(FieldPickSlotOf("Map"), nullptr);
  EXPECT_EQ(FieldPickSlotOf(nullptr), nullptr);
}

TEST(FieldPickTables, PositionCaptionsFollowTheGrid) {
  struct Case {
    int32_t format;
    const char16_t* first;
    const char16_t* second;
  };
  // A format is the system times 128 plus a sub-selection: 1287 is system 10 with sub-selection 7,
  // and 2 is system 0 with sub-selection 2, which therefore shares its captions with 0.
  for (const Case& c :
       {Case{0, u"LAT", u"LONG"}, Case{2, u"LAT", u"LONG"}, Case{128, u"Y", u"X"},
        Case{256, u"ZONE", u"ZONE"}, Case{384, u"ZONE", u"ZONE"}, Case{1152, u"ZONE", u"ZONE"},
        Case{1287, u"ZONE", u"ZONE"}, Case{512, u"Y", u"X"}, Case{1664, u"Y", u"X"}}) {
    SCOPED_TRACE(c.format);
    EXPECT_EQ(std::u16string(FieldTypeCaption(19, c.format)), c.first);
    EXPECT_EQ(std::u16string(FieldTypeCaption(20, c.format)), c.second);
  }
  // Heading keeps its caption under a grid format. Type 15 has to give an empty string rather than
  // null, because a u16string cannot be built from a null pointer.
  EXPECT_EQ(std::u16string(FieldTypeCaption(13, 1287)), u"HEADING");
  EXPECT_EQ(std::u16string(FieldTypeCaption(15, 0)), u"");
}

// The receiver: publishes fixes as the location provider does.
class Receiver : public ovnBCComponent {
 public:
  ovnCData<>* GetDataPtr(ovnDataID_t id) override {
    if (id == LDP_DETAILED_PVT_DATA_ID) return &m_detailed;
    return id == LDP_PVT_DATA_ID ? &m_pvt : nullptr;
  }
  void Fix(double lat, double lon, float speed) {
    ovnPVTData_t p;
    p.m_Position.m_dLatitude = lat;
    p.m_Position.m_dLongitude = lon;
    p.m_Position.m_nFixState = OVN_FIX_STATE_VALID;
    p.m_fSpeed = speed;
    // Read back as 272 in the picker, which rounds to whole degrees.
    p.m_fCourse = 271.6f;
    // Both records are stored before either id is published, so a consumer woken by the first
    // publication already finds the same fix in the other record.
    m_pvt.Store(p);
    ovnDetailedPVTData_t d;
    d.m_PVT = p;
    m_detailed.Store(d);
    Publish(LDP_PVT_DATA_ID);
    Publish(LDP_DETAILED_PVT_DATA_ID);
  }

 private:
  ovnCData<ovnPVTData_t> m_pvt{LDP_PVT_DATA_ID};
  ovnCData<ovnDetailedPVTData_t> m_detailed{LDP_DETAILED_PVT_DATA_ID};
};

class NavFields : public ::testing::Test {
 protected:
  void SetUp() override {
    CreateDirectoryW(u"\\HDD", nullptr);
    CreateDirectoryW(u"\\HDD\\USER", nullptr);
    m_settings = new navtest::JournalledSettings(u"\\HDD\\USER\\navsettings.dat");
    m_receiver = new Receiver;
    m_table[0] = {OVN_OWNER_SAVED_SETTINGS, m_settings};
    m_table[1] = {OVN_OWNER_LDP, m_receiver};
    m_table[2] = {0, nullptr};
    g_pComponentTable = m_table;
    ASSERT_EQ(ovnCManager::Initialize(&m_manager, nullptr), 0);
    CUnitSettings::Instance()->SetDefaults();
    RegisterWidgetBuilders();
    JoinNavFieldScreens();
    CGuiEngine::Instance()->AddFactory(ControlFactory::Instance());
    // The pick results are process-wide and outlive a test, so a ready flag left by an earlier one
    // is wiped here.
    GetFieldPickResult() = FieldPickResult{};
  }
  // The manager stops before the table pointer is cleared, and the pointer may not outlive the
  // fixture, whose member array it refers to.
  void TearDown() override {
    ovnCManager::Terminate(&m_manager);
    g_pComponentTable = nullptr;
    CUnitSettings::Instance()->SetDefaults();
  }
  static bool Highlighted(WORD screen, WORD id) {
    PegThing* t = Find<PegThing>(screen, id);
    return t != nullptr && (t->Style() & kPegStyleHighlight) != 0;
  }
  // Stores reach the component on its thread, and an earlier store may be
  // there first: the stored layout once it is `want` (or the last seen).
  static std::array<int32_t, 4> Stored(const std::array<int32_t, 4>& want) {
    std::array<int32_t, 4> seen{};
    // The lambda writes into seen, so on a timeout the caller's comparison still prints the last
    // layout that was read.
    navtest::WaitFor([&] {
      seen = LoadNavInfoLayout();
      return seen == want;
    });
    return seen;
  }

  cetest::TempDeviceRoot m_root{"navfields"};
  settingstest::Manager m_manager;
  ovnComponentEntry_t m_table[3] = {};
  navtest::JournalledSettings* m_settings = nullptr;
  Receiver* m_receiver = nullptr;
};

TEST_F(NavFields, APickReplacesTheTappedSlotOnlyAndLeavingStoresTheLayout) {
  CAppScreenFlowMap map;
  Host host(&map, &AppLayouts());
  host.Post(screentest::kOpen, 79, 0);
  ASSERT_EQ(host.Stack().front(), 79);
  // No stored layout: latitude, longitude, speed and bearing, dashes
  // until the receiver has a fix.
  auto drawn = host.Drawn();
  for (const char16_t* caption : {u"LAT", u"LONG", u"CURRENT SPEED", u"BEARING"})
    EXPECT_TRUE(Host::Has(drawn, caption)) << ce::to_utf8(caption);
  EXPECT_TRUE(Host::Has(drawn, u"-------"));
  m_receiver->Fix(48.8584, 2.2945, 10.0f);
  // The walk over the widgets runs on the UI thread. Each top-level one is invalidated so that the
  // texts read next come from a repaint with the new fix.
  screentest::RunOnUi([] {
    for (PegThing* s = PegKit::Current()->Presentation().First(); s; s = s->Next()) s->Invalidate();
  });
  drawn = host.Drawn();
  EXPECT_TRUE(Host::Has(drawn, u"48")) << ce::to_utf8(Host::Joined(drawn));
  // 10 m/s is 36,000 m an hour; divided by 1609.344 m that is 22.37, shown with one decimal.
  EXPECT_TRUE(Host::Has(drawn, u"22.4"));  // 10 m/s in mph
  Host::Script("snap navfields_defaults");

  // Slot 3 (speed) opens the picker with speed's item highlighted.
  auto* slot3 = Find<CIconText>(79, 3);
  ASSERT_NE(slot3, nullptr);
  Host::Script(TapAt(slot3->Rect()));
  ASSERT_EQ(host.Stack().front(), 80);
  // The highlight follows the tapped slot: type 1 is in slot 3, while type 19 is on the page too,
  // in slot 1, and stays plain.
  EXPECT_TRUE(Highlighted(80, FieldPickControlOf(1)));
  EXPECT_FALSE(Highlighted(80, FieldPickControlOf(19)));
  drawn = host.Drawn();
  EXPECT_TRUE(Host::Has(drawn, u"HEADING"));
  EXPECT_TRUE(Host::Has(drawn, u"272"));  // the course, live in the picker
  Host::Script("snap navfields_picker");
  ASSERT_NE(GetScreenController()->GetObjectMap(), nullptr);
  EXPECT_NE(GetScreenController()->GetObjectMap()->Find(0, "NavInfo"), nullptr);

  // Heading picked: the picker closes, slot 3 shows heading, the others
  // stay, and the client's record is gone.
  auto* heading = Find<CIconText>(80, FieldPickControlOf(13));
  ASSERT_NE(heading, nullptr);
  Host::Script(TapAt(heading->Rect()));
  ASSERT_EQ(host.Stack().front(), 79);
  Host::Script("idle");
  // slot3 was found before the picker opened, so its use here relies on page 79 staying alive
  // underneath.
  auto* page = dynamic_cast<CNavInfoFieldsPage*>(slot3->Parent());
  ASSERT_NE(page, nullptr);
  EXPECT_EQ(page->SlotType(1), 19);
  EXPECT_EQ(page->SlotType(2), 20);
  EXPECT_EQ(page->SlotType(3), 13);
  EXPECT_EQ(page->SlotType(4), 3);
  EXPECT_EQ(slot3->SecondTextId(), 661u) << "the heading's label";
  EXPECT_EQ(GetScreenController()->GetObjectMap()->Find(0, "NavInfo"), nullptr);
  // The page has taken the pick and the flag is down again; where no client screen takes the pick,
  // as in the next test, it stays at 1.
  EXPECT_EQ(GetFieldPickResult().navInfo.ready, 0);
  Host::Script("snap navfields_picked");

  // Leaving stores the four types.
  host.Post(screentest::kClose, 79, 0);
  const std::array<int32_t, 4> want{19, 20, 13, 3};
  EXPECT_EQ(Stored(want), want);
}

TEST_F(NavFields, AStoredLayoutShowsAndEachOtherClientGetsItsOwnPick) {
  ASSERT_TRUE(StoreNavInfoLayout({8, 9, 10, 24}));
  // The settings component takes the store on its own thread; a page opened too early could still
  // show the default fields.
  ASSERT_TRUE(navtest::WaitFor([] { return LoadNavInfoLayout()[0] == 8; }));
  CAppScreenFlowMap map;
  Host host(&map, &AppLayouts());
  host.Post(screentest::kOpen, 79, 0);
  auto drawn = host.Drawn();
  for (const char16_t* caption : {u"ELEVATION", u"TIME", u"DATE", u"VMG"})
    EXPECT_TRUE(Host::Has(drawn, caption)) << ce::to_utf8(caption);
  EXPECT_FALSE(Host::Has(drawn, u"LAT"));
  host.Post(screentest::kClose, 79, 0);

  // The satellite, map and compass screens: each inserts its record and
  // its type, opens 80, and finds its own slot filled.
  struct Client {
    const char* name;
    int32_t current;
    int32_t picked;
    bool highlighted;
  };
  for (const Client& c : {Client{"Satellite", 8, 13, true}, Client{"MapControl", 0, 4, false},
                          Client{"Compass", 24, 17, true}}) {
    SCOPED_TRACE(c.name);
    GetFieldPickResult() = FieldPickResult{};
    // The current type and the client record are both in place before 80 opens, because the picker
    // takes its highlight and the slot to fill from them.
    FieldPickSlotOf(c.name)->type = c.current;
    screentest::RunOnUi([&] {
      ASSERT_TRUE(GetScreenController()->EnsureObjectMap());
      ASSERT_TRUE(PutFieldPickClient(GetScreenController()->GetObjectMap(), c.name, nullptr));
    });
    host.Post(screentest::kOpen, 80, 0);
    ASSERT_EQ(host.Stack().front(), 80);
    const uint16_t current = FieldPickControlOf(c.current);
    // MapControl starts with type 0, which has no control, so current is 0; the first operand then
    // keeps 0 from being looked up as a widget id.
    EXPECT_EQ(current != 0 && Highlighted(80, current), c.highlighted);
    auto* item = Find<CIconText>(80, FieldPickControlOf(c.picked));
    ASSERT_NE(item, nullptr);
    Host::Script(TapAt(item->Rect()));
    EXPECT_NE(host.Stack().front(), 80);
    EXPECT_EQ(FieldPickSlotOf(c.name)->ready, 1);
    EXPECT_EQ(FieldPickSlotOf(c.name)->type, c.picked);
    EXPECT_EQ(GetFieldPickResult().navInfo.ready, 0);
    EXPECT_EQ(GetScreenController()->GetObjectMap()->Find(0, c.name), nullptr);
  }
}

}  // namespace
