// The alarm switch and offset pages as a user meets them: the program's
// layouts opened over a filled alarm record, scripted taps on the
// headless frame buffer, the record read back.
#include "settings/alarmpages.h"

#include <gtest/gtest.h>

#include "appcontrols/controlfactory.h"
#include "appscreens/alarmclock.h"
#include "appscreens/sharedrecords.h"
#include "brenlo/appflowmap.h"
#include "brenlo/screencontroller.h"
#include "brenlo/screenstage.h"
#include "ce/bytes.h"
#include "navengine.h"
#include "profilestage.h"
#include "settingsstage.h"
#include "ui/dropdown.h"
#include "ui/guiengine.h"
#include "ui/widgetbuilders.h"

namespace {

using profiletest::AppLayouts;
using screentest::Host;
using settingstest::Find;
using settingstest::Pick;
using settingstest::TapAt;

class AlarmPages : public ::testing::Test {
 protected:
  void SetUp() override {
    m_engine.Start(false);
    RegisterWidgetBuilders();
    JoinAlarmPages();
    JoinAppScreens();
    CGuiEngine::Instance()->AddFactory(ControlFactory::Instance());
  }
  void TearDown() override { m_engine.Stop(); }
  // The record the opener fills, in the UI's named-object map.
  static CAlarmClockRecord* Record() {
    return GetAlarmClockRecord(GetScreenController()->GetObjectMap());
  }
  static void SetOffset(CAlarmClockRecord* r, uint8_t on, int16_t minutes) {
    r->offset[0] = on;
    r->offset[1] = 0;
    ce::put_le16(r->offset + 2, static_cast<uint16_t>(minutes));
  }
  static int16_t Minutes(const CAlarmClockRecord* r) {
    return static_cast<int16_t>(ce::get_le16(r->offset + 2));
  }
  static std::u16string Shown(WORD screen, WORD id) {
    auto* row = Find<CDropDownList>(screen, id);
    return row && row->DataGet() ? std::u16string(row->DataGet()) : u"<none>";
  }
  static void Tap(WORD screen, WORD id) {
    PegThing* t = Find<PegThing>(screen, id);
    ASSERT_NE(t, nullptr) << id;
    Host::Script(TapAt(t->Rect()) + "; wait 300; idle");
  }
  cetest::TempDeviceRoot m_root{"alarmpages"};
  navtest::Engine m_engine;
};

// Found in the Part's own order: the choices were selected before their
// entries were made, so the stored offset neither showed nor counted.
TEST_F(AlarmPages, TheOffsetPageShowsTheStoredOffsetAndWritesThePickedOne) {
  CAppScreenFlowMap map;
  Host host(&map, &AppLayouts());
  struct Case {
    int16_t stored;
    const char16_t* offset;
    const char16_t* side;
    bool sideShown;
  } cases[] = {{-30, u"30 Min", u"Before", true},
               {60, u"1 Hour", u"After", true},
               {0, u"Exactly", u"Before", false}};
  CAlarmClockRecord* r = Record();
  ASSERT_NE(r, nullptr);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.stored);
    r->kind = 1;
    r->title = u"Sunrise Alarm";
    SetOffset(r, 1, c.stored);
    host.Post(screentest::kOpen, 50, 0);
    Host::Script("wait 200; idle");
    ASSERT_EQ(host.Stack().front(), 50);
    EXPECT_EQ(r->status, 2);
    EXPECT_EQ(Shown(50, 2), c.offset);
    EXPECT_EQ(Shown(50, 3), c.side);
    auto* side = Find<CDropDownList>(50, 3);
    ASSERT_NE(side, nullptr);
    EXPECT_EQ(side->IsVisible(), c.sideShown);
    EXPECT_EQ((side->Style() & kPegStyleEnabled) != 0, c.sideShown);
    EXPECT_TRUE(Host::Has(host.Drawn(), u"Sunrise Alarm"));
    if (c.stored == -30) Host::Script("snap alarm_offset_page");
    Tap(50, CAlarmOffsetPage::kSet);
    EXPECT_EQ(host.Stack().front(), 23) << "the set key closes the page";
    EXPECT_EQ(r->status, 0);
    EXPECT_EQ(r->offset[0], 1);
    EXPECT_EQ(Minutes(r), c.stored);
  }
  // "1 Hour" and "After" picked: +60 minutes, on; "Exactly" hides the side.
  SetOffset(r, 0, -15);
  host.Post(screentest::kOpen, 50, 0);
  ASSERT_EQ(host.Stack().front(), 50);
  EXPECT_EQ(Shown(50, 2), u"15 Min");
  Pick(50, 2, 3);
  Pick(50, 3, 1);
  EXPECT_EQ(Shown(50, 2), u"1 Hour");
  EXPECT_EQ(Shown(50, 3), u"After");
  Tap(50, CAlarmOffsetPage::kSet);
  EXPECT_EQ(r->offset[0], 1);
  EXPECT_EQ(Minutes(r), 60);
  host.Post(screentest::kOpen, 50, 0);
  Pick(50, 2, 0);
  EXPECT_FALSE(Find<CDropDownList>(50, 3)->IsVisible());
  Tap(50, CAlarmOffsetPage::kSet);
  EXPECT_EQ(Minutes(r), 0);
}

TEST_F(AlarmPages, TheSwitchPageLeadsOnOrSwitchesTheAlarmOff) {
  CAppScreenFlowMap map;
  Host host(&map, &AppLayouts());
  CAlarmClockRecord* r = Record();
  ASSERT_NE(r, nullptr);
  // Off for a sunset alarm clears only its enabled byte.
  r->kind = 2;
  r->onLink = 102;
  SetOffset(r, 1, 15);
  host.Post(screentest::kOpen, 49, 0);
  ASSERT_EQ(host.Stack().front(), 49);
  EXPECT_EQ(r->status, 2);
  const auto drawn = host.Drawn();
  EXPECT_TRUE(Host::Has(drawn, u"On"));
  EXPECT_TRUE(Host::Has(drawn, u"Off"));
  Host::Script("snap alarm_switch_page");
  Tap(49, CAlarmSwitchPage::kOff);
  EXPECT_EQ(host.Stack().front(), 23);
  EXPECT_EQ(r->status, 1);
  EXPECT_EQ(r->offset[0], 0);
  EXPECT_EQ(Minutes(r), 15) << "the minutes stay for the next time";

  // On leads to the offset page; once that is set, the switch page goes too.
  host.Post(screentest::kOpen, 49, 0);
  Tap(49, CAlarmSwitchPage::kOn);
  ASSERT_EQ(host.Stack().front(), 50);
  Tap(50, CAlarmOffsetPage::kSet);
  Host::Script("wait 500; idle");
  EXPECT_EQ(host.Stack().front(), 23);
  EXPECT_EQ(r->status, 0);
  EXPECT_EQ(r->offset[0], 1);

  // For the alarm clock On opens its screen.
  r->kind = 0;
  r->onLink = 101;
  host.Post(screentest::kOpen, 49, 0);
  Tap(49, CAlarmSwitchPage::kOn);
  EXPECT_EQ(host.Stack().front(), 76);
}

}  // namespace
