// The settings menu as a user meets it: the program's layouts, scripted
// taps, the shell calls they make, and the menu closing when a screen it
// did not open covers it.
#include "settings/settingsmenu.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "appcontrols/controlfactory.h"
#include "brenlo/appflowmap.h"
#include "brenlo/applayouts.h"
#include "brenlo/screenstage.h"
#include "ce/bytes.h"
#include "deckapp/deckapp.h"
#include "navengine.h"
#include "profilestage.h"
#include "settingsstage.h"
#include "peg/pegkit.h"
#include "peg/pegresource.h"
#include "peg/pegstring.h"
#include "settings/navfields.h"
#include "ui/guiengine.h"
#include "ui/widgetbuilders.h"

namespace {

using profiletest::AppLayouts;
using screentest::Host;

class SettingsMenu : public ::testing::Test {
 protected:
  void SetUp() override {
    BrenloShell::ResetNoShellState(0);
    BrenloShell::ForgetShowScreenCalls();
    m_engine.Start(false);
    RegisterWidgetBuilders();
    JoinSettingsMenu();
    JoinNavFieldScreens();
    CGuiEngine::Instance()->AddFactory(ControlFactory::Instance());
  }
  void TearDown() override { m_engine.Stop(); }
  static void Tap(WORD id) {
    PegThing* item = settingstest::Find<PegThing>(35, id);
    ASSERT_NE(item, nullptr) << id;
    Host::Script(settingstest::TapAt(item->Rect()));
  }
  cetest::TempDeviceRoot m_root{"settingsmenu"};
  navtest::Engine m_engine;
};

TEST_F(SettingsMenu, ShellItemsAskTheShellAndTheMenuStays) {
  CAppScreenFlowMap map;
  Host host(&map, &AppLayouts());
  host.Post(screentest::kOpen, 35, 0);
  ASSERT_EQ(host.Stack().front(), 35);
  const auto drawn = host.Drawn();
  for (const char16_t* t : {u"Settings", u"Navigation", u"Volume & Brightness", u"Memory",
                            u"Connectivity", u"About", u"Diagnostics"})
    EXPECT_TRUE(Host::Has(drawn, t)) << ce::to_utf8(t);
  Host::Script("snap settings_menu");
  struct Case {
    WORD item;
    int32_t screen;
  };
  const DWORD pid = GetCurrentProcessId();
  size_t expected = 0;
  for (const Case& c : {Case{3, 4}, Case{4, 1}, Case{5, 2}, Case{7, 6}}) {
    SCOPED_TRACE(c.item);
    Tap(c.item);
    const auto calls = BrenloShell::RecordedShowScreenCalls();
    ASSERT_EQ(calls.size(), ++expected);
    EXPECT_EQ(calls.back().processId, pid);
    EXPECT_EQ(calls.back().screen, c.screen);
    EXPECT_EQ(host.Stack().front(), 35);
  }
  // About handed the version over first.
  BrenloShell::SHVersion v{};
  ASSERT_TRUE(BrenloShell::LastReportedVersion(v));
  EXPECT_EQ(ce::get_le32(v.bytes), pid);
  // Volume & Brightness hands over to the shell's brightness page; the
  // menu stays for it too.
  Tap(2);
  EXPECT_EQ(host.Stack().front(), 35);
  EXPECT_EQ(BrenloShell::RecordedShowScreenCalls().size(), expected);
}

TEST_F(SettingsMenu, AScreenItDidNotOpenClosesItOneItOpenedDoesNot) {
  CAppScreenFlowMap map;
  Host host(&map, &AppLayouts());
  host.Post(screentest::kOpen, 35, 0);
  ASSERT_EQ(host.Stack().front(), 35);
  // A shell screen was asked for: whatever covers the menu then is that
  // screen's doing, and the menu stays.
  Tap(CSettingsMenu::kMemory);
  host.Post(screentest::kOpen, 79, 0);
  Host::Script("wait 300; idle");
  auto stack = host.Stack();
  EXPECT_EQ(std::count(stack.begin(), stack.end(), 35), 1);
  host.Post(screentest::kClose, 79, 0);
  Host::Script("wait 300; idle");
  ASSERT_EQ(host.Stack().front(), 35);
  // On top again, then covered by a screen it did not open: it goes.
  host.Post(screentest::kOpen, 79, 0);
  Host::Script("wait 300; idle");
  stack = host.Stack();
  EXPECT_EQ(stack.front(), 79);
  EXPECT_EQ(std::count(stack.begin(), stack.end(), 35), 0);
}

// The toolbar title is UI string 884 in the current language.
TEST_F(SettingsMenu, TheTitleIsTheUiStringOfTheCurrentLanguage) {
  static const WORD ids[] = {884};
  static const WCHAR* const texts[] = {u"Settings", u"Parametres"};
  static const PegStringTable table{ids, texts, 1, 2};
  PegAddStringTable(&table);
  PegSetLanguage(1);
  CAppScreenFlowMap map;
  Host host(&map, &AppLayouts());
  host.Post(screentest::kOpen, 35, 0);
  PegSetLanguage(0);
  ASSERT_EQ(host.Stack().front(), 35);
  CSettingsMenu* menu = nullptr;
  for (PegThing* s = PegKit::Current()->Presentation().First(); s && !menu; s = s->Next()) {
    if (s->Id() != 35) continue;
    menu = dynamic_cast<CSettingsMenu*>(s);
    for (PegThing* c = s->First(); c && !menu; c = c->Next())
      menu = dynamic_cast<CSettingsMenu*>(c);
  }
  ASSERT_NE(menu, nullptr);
  EXPECT_EQ(menu->Title(), u"Parametres");
}

}  // namespace
