// What the trail screen tests share: the program's layouts with the Tracks
// menu and stand-ins for the name entry (84) and the track log options
// (54), taps in window coordinates, the screens found on the kit, the name
// entry confirmed as its OK does, and the notebook's pages.
#pragma once

#include <string>
#include <vector>

#include "appcontrols/controlfactory.h"
#include "appscreens/alarmclock.h"
#include "brenlo/applayouts.h"
#include "brenlo/screenstage.h"
#include "lists/itemlist.h"
#include "navscreens/navmenus.h"
#include "navscreens/navscreentexts.h"
#include "navscreens/textentry.h"
#include "peg/pegkit.h"
#include "trails/trailscreens.h"
#include "ui/guiengine.h"
#include "ui/notebook.h"
#include "ui/widgetbuilders.h"
#include "ui/widgetfactory.h"

namespace trailtest {

using screentest::Host;
using screentest::kTop;

// `rootControls`: what the first screen (23) holds.
inline screentest::Layouts* MakeLayouts(std::vector<screentest::Layouts::Control> rootControls) {
  auto* x = new screentest::Layouts;
  // The root descriptor; the program's tables replace the others.
  x->Screen(23, screentest::Layouts::Full(), {}, std::move(rootControls));
  x->tables = LayoutTables{};
  FillAppLayouts(&x->tables);
  AddTrailScreens(&x->tables);
  x->tables.tags = LayoutLoader::BodyLengths();
  x->Screen(84, screentest::Layouts::Full(), {{900, "Text entry 84", 10, 10, 229, 30}});
  x->Screen(54, screentest::Layouts::Full(), {{900, "Track log 54", 10, 10, 229, 30}});
  return x;
}
inline screentest::Layouts& AppLayouts() {
  static screentest::Layouts* l = MakeLayouts({});
  return *l;
}
// The main map on the first screen.
inline screentest::Layouts& MapLayouts() {
  static screentest::Layouts* l =
      MakeLayouts({{kMapControlClass, kMapControlClass, 0, 0, 239, 296}});
  return *l;
}

inline std::string Tap(int x, int y) {
  return "tap " + std::to_string(x) + " " + std::to_string(kTop + y) + "; idle";
}
inline std::string TapIn(const PegRect& r) {
  return Tap((r.left + r.right) / 2, (r.top + r.bottom) / 2);
}
inline const std::string kYes = Tap(160, 220), kNo = Tap(80, 220), kOk = Tap(126, 220);

// The texts drawn since the last look, a wrapped text joined again.
inline bool Has(Host& host, const std::u16string& text) {
  return Host::Joined(host.Drawn()).find(text) != std::u16string::npos;
}

// The error log started, the texts and the screen classes the trail
// screens open joined.
inline void JoinScreens() {
  screentest::StartLog();
  RegisterWidgetBuilders();
  RegisterNavScreenTexts();
  RegisterListTexts();
  JoinAppScreens();
  JoinNavMenus();
  JoinTrailScreens();
}

inline void AddFactories() {
  CGuiEngine::Instance()->AddFactory(&WidgetFactory::Instance());
  CGuiEngine::Instance()->AddFactory(ControlFactory::Instance());
}

// The first control of that type and id on a screen or one of its child
// screens.
template <class T>
T* Find(uint16_t id) {
  for (PegThing* s = PegKit::Current()->Presentation().First(); s; s = s->Next()) {
    if (auto* t = dynamic_cast<T*>(s->Find(id, true))) return t;
    for (PegThing* c = s->First(); c; c = c->Next())
      if (auto* t = dynamic_cast<T*>(c->Find(id, true))) return t;
  }
  return nullptr;
}

// The name entry's OK with `text` typed: screen 84 steps back with 216.
inline void ConfirmEntry(const std::u16string& text) {
  screentest::RunOnUi([text] {
    GetTextEntryData()->result = text;
    for (CScreenWindow* w : GetScreenController()->Windows())
      if (w->GetId() == 84) {
        CUiMessage back(kMsgBack);
        back.SetParam(216);
        w->Message(back);
        break;
      }
  });
}

// Every screen over the first one closed, the top one first.
inline void CloseDownToMap(Host& host) {
  for (int id : host.Stack())
    if (id != 23) host.Post(screentest::kClose, static_cast<WPARAM>(id), 0);
  ASSERT_EQ(host.Stack(), std::vector<int>{23});
}

// The notebook's page `index` made current, as a tap on its tab does.
inline PegThing* ShowPage(int index) {
  PegThing* page = nullptr;
  screentest::RunOnUi([index, &page] {
    for (PegThing* s = PegKit::Current()->Presentation().First(); s; s = s->Next())
      if (auto* book = dynamic_cast<CNotebook*>(s->Find(1, true))) {
        book->SelectPage(index);
        page = book->GetPage(static_cast<UCHAR>(index));
      }
  });
  Host::Script("idle");
  return page;
}

}  // namespace trailtest
