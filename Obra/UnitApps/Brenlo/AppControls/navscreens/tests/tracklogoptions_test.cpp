// The Track Log Options screen built from its layout over the engine's
// saved settings and nav-info component: the choices it opens with, the
// step lists by mode and units, and what leaving with button 7 stores and
// sends.
#include "navscreens/tracklogoptions.h"

#include <gtest/gtest.h>

#include <mutex>

#include "appcontrols/controlfactory.h"
#include "ce/bytes.h"
#include "controlsfixture.h"
#include "navcommon/savedsetting.h"
#include "navcommon/usersettings.h"
#include "ovncontainers.h"
#include "screenlayout.h"
#include "navengine.h"
#include "navinfo/ovnnavinfocomponent.h"
#include "ui/dropdown.h"
#include "ui/layoutloader.h"
#include "ui/widgetbuilders.h"

namespace {

// What the nav-info component depends on: detailed fixes.
class Fixes : public ovnBCComponent {
 public:
  // Answers one data id and gives null for the rest. Nothing in this class writes m_detailed, so
  // the component gets a fix with its starting values.
  ovnCData<>* GetDataPtr(ovnDataID_t id) override {
    return id == LDP_DETAILED_PVT_DATA_ID ? &m_detailed : nullptr;
  }

 private:
  ovnCData<ovnDetailedPVTData_t> m_detailed{LDP_DETAILED_PVT_DATA_ID};
};

// The nav-info component with a journal of the actions it is handed.
class JournalledNavInfo : public ovnCNavInfoComponent {
 public:
  JournalledNavInfo() : ovnCNavInfoComponent(5, nullptr) {}
  // Notes the action's id, and the settings when it carries track settings, then lets the real
  // component act on it. The inner block releases the lock before that call, so a reader of the
  // journal is not held up while the action runs.
  void DoAction(ovnCData<>* data) override {
    {
      std::lock_guard<std::mutex> g(m_lock);
      actions.push_back(data->GetDataID());
      if (auto* s = dynamic_cast<ovnCData<ovnTrackSettings_t>*>(data)) s->Load(settings);
    }
    ovnCNavInfoComponent::DoAction(data);
  }
  std::vector<ovnDataID_t> Actions() {
    std::lock_guard<std::mutex> g(m_lock);
    return actions;
  }
  ovnTrackSettings_t Settings() {
    std::lock_guard<std::mutex> g(m_lock);
    return settings;
  }
  // Empties only the list of ids. Settings() still gives the last ones received, so after Clear it
  // is the list that shows whether new ones came.
  void Clear() {
    std::lock_guard<std::mutex> g(m_lock);
    actions.clear();
  }

 private:
  std::mutex m_lock;
  std::vector<ovnDataID_t> actions;
  ovnTrackSettings_t settings;
};

// Screen 54: the control record of class 3171 with its three selectors
// (tag 5; 2 and 3 with their layout entries, 4 empty) and button 7.
struct TrackLogLayout : layouttest::ScreenLayout {
  TrackLogLayout() {
    std::vector<const LayoutRecord*> children{Selector(2, 52, {753, 442}),
                                              Selector(3, 118, {779, 453, 454, 478, 473}),
                                              Selector(4, 162, {})};
    // Record() points at the body made last, so the button's fields are written and its record is
    // made before any other Body() call.
    std::vector<uint8_t>& button = Body(28, {125, 235, 217, 264});
    ce::put_le16(&button[8], 7);
    ce::put_le32(&button[12], 0x200);
    children.push_back(Record(18));
    Screen(54,
           {Control(CTrackLogOptionsControl::kClassId, 3171, {0, 0, 239, 296}, List(children))});
  }
  const LayoutRecord* Selector(uint16_t id, SHORT top, const std::vector<uint32_t>& ids) {
    // Entry ids start at byte 528, four bytes each, with their count at 1008, which leaves room
    // for (1008 - 528) / 4 = 120. Selector 3 with five ids fills bytes 528 to 547. Selector 4 has
    // a count of 0 and gets its steps from the control.
    std::vector<uint8_t>& b = Body(1072, {5, top, 234, static_cast<SHORT>(top + 39)});
    ce::put_le16(&b[8], id);
    for (size_t i = 0; i < ids.size(); ++i) ce::put_le32(&b[528 + 4 * i], ids[i]);
    ce::put_le16(&b[1008], static_cast<uint16_t>(ids.size()));
    return Record(5);
  }
};

class Manager : public ovnCManager {
 public:
  int32_t InitPlatform(const WCHAR*) override { return 0; }
  int32_t OnSetSavedSettingsPath(int32_t) override { return 0; }
  int32_t TerminatePlatform() override { return 0; }
  int32_t Configuration() override { return 0; }
};

class TrackLog : public ctest::KitFixture {
 protected:
  // The order matters: the folders come before the settings file kept in them, parent first since
  // CreateDirectoryW makes one level, and the component table, ended by its null entry, is in
  // place before Initialize runs.
  void SetUp() override {
    KitFixture::SetUp();
    CreateDirectoryW(u"\\HDD", nullptr);
    CreateDirectoryW(u"\\HDD\\USER", nullptr);
    m_settings = new navtest::JournalledSettings(u"\\HDD\\USER\\tracklog.dat");
    m_nav = new JournalledNavInfo();
    m_table[0] = {OVN_OWNER_SAVED_SETTINGS, m_settings};
    m_table[1] = {OVN_OWNER_LDP, new Fixes()};
    m_table[2] = {OVN_OWNER_NAVINFO, m_nav};
    m_table[3] = {0, nullptr};
    g_pComponentTable = m_table;
    ASSERT_EQ(ovnCManager::Initialize(&m_manager, nullptr), 0);
    CGuiEngine* e = CGuiEngine::Instance();
    e->SetLayoutReader(&m_reader);
    e->AddFactory(ControlFactory::Instance());
    RegisterWidgetBuilders();
    JoinTrackLogOptions();
  }
  // The window goes before the engine it is shown on, then the manager, and only then the pointer
  // to a table that dies with the fixture. The unit settings are one shared object, so the
  // defaults are put back for the next test.
  void TearDown() override {
    if (m_host) {
      screen->Remove(m_host, false);
      delete m_host;
    }
    CGuiEngine::Destroy();
    ovnCManager::Terminate(&m_manager);
    g_pComponentTable = nullptr;
    CUnitSettings::Instance()->SetDefaults();
  }
  // Waits until the value reads back byte for byte, since a screen opened too early could show the
  // old choices. The size is compared first, so std::equal does not run past the buffer, and the
  // buffer of each try is freed here.
  void Store(ovnDataID_t id, const std::vector<uint8_t>& v) {
    ASSERT_TRUE(StoreSavedSettingBytes(id, v.data(), uint32_t(v.size()), 0, 0));
    ASSERT_TRUE(navtest::WaitFor([&] {
      uint8_t* b = nullptr;
      uint32_t n = 0;
      const bool ok = ReadSavedSettingBytes(id, &b, &n, 0) && n == v.size() &&
                      std::equal(v.begin(), v.end(), b);
      delete[] b;
      return ok;
    }));
  }
  void StoreLog(uint16_t display, uint16_t mode, uint16_t step) {
    std::vector<uint8_t> v(6);
    ce::put_le16(&v[0], display);
    ce::put_le16(&v[2], mode);
    ce::put_le16(&v[4], step);
    Store(kTrackLogSettingId, v);
  }
  void StoreUnits(int32_t units) {
    std::vector<uint8_t> v(16, 0);
    ce::put_le32(&v[0], static_cast<uint32_t>(units));
    Store(SS_UNIT_SETTINGS_ID, v);
  }
  // `shownFirst` false: the window shown only after its controls are made,
  // as the program opens its screens.
  void Open(bool shownFirst = true) {
    m_host = new PegWindow({0, 0, 239, 296}, 0);
    m_host->SetId(54);
    if (shownFirst) screen->Add(m_host);
    LayoutLoader loader(m_host);
    ASSERT_TRUE(loader.Load(nullptr, &m_map));
    if (!shownFirst) screen->Add(m_host);
    m_control = dynamic_cast<CTrackLogOptionsControl*>(m_host->Find(3171, false));
    ASSERT_NE(m_control, nullptr);
    Run();
  }
  CDropDownList* Child(WORD id) { return dynamic_cast<CDropDownList*>(m_control->Find(id, false)); }
  // The user's choice in selector `id`: the entry, then its signal 12.
  void Choose(WORD id, int index) {
    // The selection is changed first and the signal sent by hand afterwards, so the control finds
    // the new entry when it handles the signal.
    Child(id)->SelectIndex(index);
    m_control->Message(PegMessage(PegSignalType(id, kPegSigListSelect), m_control));
    Run();
  }
  void Leave() {
    m_control->Message(PegMessage(PegSignalType(7, kPegSigClicked), m_control));
    Run();
  }
  int Entries(WORD id) {
    int n = 0;
    while (Child(id)->GetItem(n)) ++n;
    return n;
  }
  bool Recording() {
    // No shared track or no active one counts as not recording, so the waits can call this before
    // a track exists.
    ovnCActiveTrack* t = m_nav->GetSharedTrack() ? m_nav->GetSharedTrack()->GetTrack() : nullptr;
    return t && t->IsRecording();
  }

  cetest::TempDeviceRoot m_root{"tracklog"};
  Manager m_manager;
  ovnComponentEntry_t m_table[4] = {};
  navtest::JournalledSettings* m_settings = nullptr;
  JournalledNavInfo* m_nav = nullptr;
  TrackLogLayout m_layout;
  // Members are built in the order declared, so m_layout has to stand above the reader that takes
  // its tables and root.
  LayoutReader m_reader{&m_layout.tables, m_layout.Root()};
  ovnCNamedObjectMap m_map;
  PegWindow* m_host = nullptr;
  CTrackLogOptionsControl* m_control = nullptr;
};

TEST_F(TrackLog, OpensWithTheStoredChoicesAndTheirStepList) {
  Open();
  // Nothing stored: shown, Auto (Continuous), no step list.
  EXPECT_EQ(Child(2)->GetSelectedIndex(), 1);
  EXPECT_EQ(Child(3)->GetSelectedIndex(), kLogAutoContinuous);
  EXPECT_FALSE(Child(4)->IsVisible());
  EXPECT_FALSE(Child(4)->Style() & kPegStyleEnabled);
  // The program adds the screen's window after its controls are made:
  // showing it again leaves the step list hidden.
  screen->Remove(m_host, false);
  delete m_host;
  Open(false);
  EXPECT_TRUE(Child(3)->IsVisible());
  EXPECT_FALSE(Child(4)->IsVisible());
  screen->Remove(m_host, false);
  delete m_host;
  // The deleted window must not reach TearDown, which removes and deletes whatever m_host still
  // holds.
  m_host = nullptr;

  StoreLog(0, kLogByTime, 2);
  Open();
  EXPECT_EQ(Child(2)->GetSelectedIndex(), 0);
  EXPECT_EQ(Child(3)->GetSelectedIndex(), kLogByTime);
  EXPECT_TRUE(Child(4)->IsVisible());
  EXPECT_EQ(Entries(4), 5);
  EXPECT_EQ(Child(4)->GetSelectedIndex(), 2) << "10 seconds";
  EXPECT_EQ(Child(4)->GetSelected()->Id(), 3);
}

TEST_F(TrackLog, TheStepListFollowsTheModeAndTheUnits) {
  StoreUnits(kUnitsNautical);
  StoreLog(1, kLogByDistance, 5);
  Open();
  EXPECT_EQ(Entries(4), 8);
  EXPECT_EQ(Child(4)->GetSelectedIndex(), 5);
  // Leaving By distance drops the step: on return the list has its eight entries again but starts
  // at 0, not at the stored 5.
  Choose(3, kLogAutoCoarse);
  EXPECT_FALSE(Child(4)->IsVisible());
  Choose(3, kLogByDistance);
  EXPECT_TRUE(Child(4)->IsVisible());
  EXPECT_TRUE(Child(4)->Style() & kPegStyleEnabled);
  EXPECT_EQ(Entries(4), 8);
  EXPECT_EQ(Child(4)->GetSelectedIndex(), 0) << "the first entry after a switch";
  Choose(3, kLogByTime);
  EXPECT_EQ(Entries(4), 5);
}

TEST_F(TrackLog, LeavingWithOffAfterContinuousStopsTheLoggingAndKeepsTheChoice) {
  ovnCData<ovnTripPauseData_t> start(NAVINFO_TRACK_START_ID);
  ovnCManager::DoAction(NAVINFO_TRACK_START_ID, &start);
  ASSERT_TRUE(navtest::WaitFor([&] { return Recording(); }));
  // The start sent above is in the journal too; without clearing, it would stand first in the list
  // compared after Leave.
  m_nav->Clear();
  Open();
  Choose(2, 0);
  Choose(3, kLogOff);
  Leave();
  // The settings go first, then a second action that leaving with another mode does not send. Off
  // shares code 1 with Auto (Continuous), so m_nRecording at 0 is what tells the two apart.
  EXPECT_EQ(m_nav->Actions(), (std::vector<ovnDataID_t>{0x04002003u, 0x04002000u}));
  EXPECT_EQ(m_nav->Settings().m_nRecording, 0u);
  EXPECT_EQ(m_nav->Settings().m_nMode, 1u);
  EXPECT_EQ(m_nav->Settings().m_nPointsBetweenSaves, 30);
  EXPECT_TRUE(navtest::WaitFor([&] { return !Recording(); })) << "the active track stops";
  // The stored choice may become readable only some time after Leave, so it is read until the mode
  // is Off. The display flag comes from the same read.
  TrackLogScreenSettings kept;
  ASSERT_TRUE(navtest::WaitFor(
      [&] { return TrackLogScreenSettings::Read(&kept) && kept.mode == kLogOff; }));
  EXPECT_EQ(kept.display, 0);
}

TEST_F(TrackLog, LeavingWithByTimeAfterByDistanceSendsOnlyTheSettings) {
  StoreUnits(kUnitsMetric);
  StoreLog(1, kLogByDistance, 3);
  Open();
  Choose(3, kLogByTime);
  Choose(4, 4);
  Leave();
  EXPECT_EQ(m_nav->Actions(), (std::vector<ovnDataID_t>{0x04002003u}));
  // Time codes start at 11, so the fifth entry gives 11 + 4 = 15.
  EXPECT_EQ(m_nav->Settings().m_nMode, 15u) << "60 seconds";
  EXPECT_EQ(m_nav->Settings().m_nDistanceUnits, 0u);
  EXPECT_EQ(m_nav->Settings().m_nRecording, 1u);

  m_nav->Clear();
  // Off is chosen and left again on the same open screen. The choice standing when button 7 is
  // clicked decides what is sent, so passing through Off adds no action.
  Choose(3, kLogOff);
  Choose(3, kLogAutoCoarse);
  Leave();
  EXPECT_EQ(m_nav->Settings().m_nMode, 0u);
  EXPECT_EQ(m_nav->Actions(), (std::vector<ovnDataID_t>{0x04002003u})) << "never Off on leaving";
}

// Distance codes are 3 + step, from 3 to 10, and time codes 11 + step, from 11 to 15. The ranges
// touch: distance step 8 would give 11, the first time code, so a step past the table falls back
// to the mode's first. Off and the Auto modes ignore the step: step 3 with Auto (Continuous) still
// gives 1.
TEST(TrackLogSettings, StepCodesByModeUnitsAndAMissingStep) {
  struct Case {
    uint16_t mode;
    int step;
    int32_t units;
    uint32_t code, unitSystem, recording;
  } cases[] = {
      {kLogOff, -1, 0, 1, 0, 0},
      {kLogAutoCoarse, -1, 1, 0, 2, 1},
      {kLogAutoContinuous, 3, 3, 1, 1, 1},
      {kLogByTime, 0, 2, 11, 2, 1},
      {kLogByTime, 4, 4, 15, 1, 1},
      {kLogByDistance, 7, 0, 10, 0, 1},
      // Without a step selection the mode's first step, never a code
      // outside the tables.
      {kLogByTime, -1, 0, 11, 0, 1},
      {kLogByDistance, -1, 0, 3, 0, 1},
      {kLogByTime, 9, 0, 11, 0, 1},
      {kLogByDistance, 8, 7, 3, 0, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode * 100 + c.step);
    const ovnTrackSettings_t t = TrackSettingsFor(c.mode, c.step, c.units);
    EXPECT_EQ(t.m_nMode, c.code);
    EXPECT_EQ(t.m_nDistanceUnits, c.unitSystem);
    EXPECT_EQ(t.m_nRecording, c.recording);
    EXPECT_EQ(t.m_fInterval, 1.0f);
  }
}

}  // namespace
