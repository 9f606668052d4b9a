// What the editors' tests share: the program's layouts on the GUI engine
// over a user store, a fix or none in the position cache, the arrow keys
// of the keypad, taps at the screen's coordinates.
#pragma once

#include "editors/createfrom.h"
#include "editors/geocacheeditor.h"
#include "editors/waypointeditor.h"

#include <gtest/gtest.h>

#include "appcontrols/controlfactory.h"
#include "brenlo/applayouts.h"
#include "brenlo/appsingletons.h"
#include "brenlo/screenstage.h"
#include "items/itemholder.h"
#include "items/itemvalues.h"
#include "itemstorefixture.h"
#include "media/mediascreens.h"
#include "navcommon/position.h"
#include "navscreens/iconselection.h"
#include "navscreens/navscreentexts.h"
#include "ui/widgetbuilders.h"
#include "ui/widgetfactory.h"
#include "userdata/udsfunctions.h"

namespace editortest {

using screentest::Host;
using screentest::kTop;

// Built on the first call and kept for the whole run, so the tests share one set and the reference
// stays valid.
inline screentest::Layouts& AppLayouts() {
  static auto* l = [] {
    auto* x = new screentest::Layouts;
    x->Screen(23, screentest::Layouts::Full(), {});
    // This replaces the tables as a whole, so the program's layouts and the text entry screen are
    // added after it.
    x->tables = LayoutTables{};
    FillAppLayouts(&x->tables);
    AddCreateFromScreens(&x->tables);
    x->tables.tags = LayoutLoader::BodyLengths();
    // Where the text entry would be.
    x->Screen(84, screentest::Layouts::Full(), {{900, "Text entry 84", 10, 10, 229, 30}});
    return x;
  }();
  return *l;
}

// Takes coordinates relative to the screen's own area and shifts y by kTop. The trailing idle is
// part of the string, so scripts can be joined with "; " alone.
inline std::string Tap(int x, int y) {
  return "tap " + std::to_string(x) + " " + std::to_string(kTop + y) + "; idle";
}
// The rows' centres and the question's buttons.
inline const std::string kHere = Tap(120, 105), kOnMap = Tap(120, 155), kCoords = Tap(120, 205);
inline const std::string kYes = Tap(160, 220), kNo = Tap(80, 220), kOk = Tap(126, 220);

// The arrow keys as the device's keypad gives them, then the scripted
// test's own window messages.
inline LRESULT KeypadProc(HWND w, UINT m, WPARAM wp, LPARAM lp) {
  // Only up and down are taken over; other keys, Escape among them, go on to the scripted test's
  // procedure.
  if ((m == WM_KEYDOWN || m == WM_KEYUP) && (wp == VK_UP || wp == VK_DOWN)) {
    CScreenManager* sm = CGuiEngine::Instance()->GetScreenManager();
    // The screen manager expects the keypad's own codes, 19 for up and 21 for down, not the
    // Windows key values.
    sm->HandleInput(m == WM_KEYDOWN ? kUiKeyDown : kUiKeyUp, wp == VK_UP ? 19 : 21, 1);
    // Returning here keeps the same key press from being handled a second time by RunJobProc.
    return 0;
  }
  return screentest::RunJobProc(w, m, wp, lp);
}
inline void UseKeypad() {
  HWND w = FindWindowW(u"BrenloScreens", nullptr);
  ASSERT_NE(w, nullptr);
  SetWindowLongPtrW(w, GWL_WNDPROC, reinterpret_cast<LONG_PTR>(&KeypadProc));
}

class CreateFrom : public ItemStoreTest {
 protected:
  // The limit, the position and the two slots are shared by the whole process, so each test sets
  // them to known values. Some tests call TearDown and SetUp again between cases, so the pair must
  // stay repeatable.
  void SetUp() override {
    ItemStoreTest::SetUp();
    screentest::StartLog();
    RegisterWidgetBuilders();
    RegisterNavScreenTexts();
    JoinCreateFromMenus();
    JoinWaypointItemScreen();
    JoinGeocacheItemScreen();
    JoinIconSelection();
    JoinMediaScreens();
    // Saved before it is overwritten, for TearDown to restore.
    m_limit = UdsLimits::Instance()->WP_GC;
    UdsLimits::Instance()->WP_GC = 1000;
    GetEditedItemSlot().Reset();
    GetEditedGeocacheSlot().Reset();
    SetFix(true);
  }
  void TearDown() override {
    // A test's picker may refer to local variables of the test body, which are gone by now.
    SetMapPointPicker(nullptr);
    PositionCache().Store(ovnPositionData_t{});
    UdsLimits::Instance()->WP_GC = m_limit;
    GetEditedItemSlot().Reset();
    GetEditedGeocacheSlot().Reset();
    ItemStoreTest::TearDown();
  }
  // Each host's engine starts without factories.
  static void AddFactories() {
    CGuiEngine::Instance()->AddFactory(&WidgetFactory::Instance());
    CGuiEngine::Instance()->AddFactory(ControlFactory::Instance());
  }
  // The position is filled in either way and only the state differs, so a test without a fix still
  // has coordinates in the cache.
  static void SetFix(bool valid) {
    ovnPositionData_t fix{};
    fix.m_dLongitude = 8.54321;
    fix.m_dLatitude = 47.12345;
    fix.m_dAltitude = 432.7;
    fix.m_nFixState = valid ? OVN_FIX_STATE_VALID : OVN_FIX_STATE_NONE;
    PositionCache().Store(fix);
  }
  // Searches each top-level window for either menu class and returns null when no such menu is
  // open, which the tests assert first. The cast guards against another kind of control with the
  // same id.
  static CCreateFromMenu* Menu() {
    for (PegThing* s = PegKit::Current()->Presentation().First(); s; s = s->Next())
      for (uint16_t c : {CCreateFromMenu::kWaypointClass, CCreateFromMenu::kGeocacheClass})
        if (auto* m = dynamic_cast<CCreateFromMenu*>(s->Find(c, true))) return m;
    return nullptr;
  }
  // Gives -1 when nothing has the focus, so a lost focus shows up as a failed comparison and not
  // as a crash.
  static int Focused() {
    PegThing* c = PegKit::Current()->Presentation().CurrentThing();
    return c ? c->Id() : -1;
  }
  // Writes straight to the store in a transaction of its own. Tests that depend on the name load
  // the name cache afterwards. The position is longitude first, the same point as the fix in
  // SetFix.
  void StoreWaypoint(const char16_t* name) {
    ctx_.BeginTransOrThrow();
    WaypointDetails d;
    WaypointRecord out;
    StoreNewWaypoint(d, ctx_, name, {854321, 4712345}, u"Flag", out);
    ctx_.CommitOrThrow();
  }

  // As a member it is in force before SetUp begins and until after TearDown ends.
  ce::VirtualClockScope m_clock{5000};
  int32_t m_limit = 0;
};

}  // namespace editortest
