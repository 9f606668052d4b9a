#include "textjournal.h"

#include <cxxabi.h>
#include <errno.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "ce/utf.h"
#include "ce/winmsg.h"
#include "peg/pegkit.h"
#include "peg/pegwindowbind.h"

namespace {

struct Hooked {
  WNDPROC previous;
  PegKit* kit;
};

std::map<HWND, Hooked>& Hooks() {
  static std::map<HWND, Hooked> hooks;
  return hooks;
}

UINT JournalMessage() {
  static const UINT m = RegisterWindowMessageW(u"TrekTextJournal");
  return m;
}

std::string Name(const char* mangled, WORD id) {
  if (!mangled) return "-";
  int status = 0;
  std::unique_ptr<char, void (*)(void*)> plain(
      abi::__cxa_demangle(mangled, nullptr, nullptr, &status), std::free);
  return std::string(status == 0 && plain ? plain.get() : mangled) + "#" + std::to_string(id);
}

std::string Name(const PegThing* t) { return t ? Name(typeid(*t).name(), t->Id()) : "-"; }

void Write(HWND window, PegKit& kit, const std::string& folder) {
  PegScreen& screen = kit.Screen();
  PegPresentationManager& pm = kit.Presentation();
  screen.ClearJournal();
  pm.Invalidate();
  pm.DrawPending();
  // Rectangles in device screen coordinates, as a tap takes them.
  const PegPoint origin = PegWindowBinding(window).Origin(screen.Width(), screen.Height());
  POINT at{origin.x, origin.y};
  ClientToScreen(window, &at);
  std::string out;
  std::vector<const PegThing*> screens;  // top first
  for (PegThing* c = pm.First(); c; c = c->Next()) {
    out += "screen " + Name(c) + "\n";
    screens.push_back(c);
  }
  out += "focus " + Name(pm.CurrentThing()) + "\n";
  std::string holders;
  for (const PegThing* t = pm.CurrentThing(); t && t != &pm; t = t->Parent())
    holders += (holders.empty() ? "" : " < ") + Name(t);
  out += "within " + holders + "\n";
  // A text of a screen that one above covers whole is not seen.
  auto covered = [&](const PegTextRecord& r) {
    const PegThing* top = r.owner;
    while (top && top->Parent() && top->Parent() != &pm) top = top->Parent();
    for (const PegThing* s : screens) {
      if (s == top) return false;
      if ((s->Rect() & r.shown) == r.shown) return true;
    }
    return false;
  };
  for (const PegTextRecord& r : screen.TextJournal()) {
    if (r.shown.IsEmpty() || r.text.empty() || covered(r)) continue;
    out += "text " + std::to_string(r.shown.left + at.x) + " " +
           std::to_string(r.shown.top + at.y) + " " + std::to_string(r.shown.right + at.x) + " " +
           std::to_string(r.shown.bottom + at.y) + "\t" + Name(r.ownerType, r.ownerId) + "\t" +
           ce::to_utf8(r.text) + "\n";
  }
  const std::string path = folder + "/" + program_invocation_short_name + ".txt";
  {
    std::ofstream f(path + ".tmp", std::ios::binary | std::ios::trunc);
    f << out;
    if (!f) return;
  }
  std::rename((path + ".tmp").c_str(), path.c_str());
}

LRESULT Procedure(HWND window, UINT message, WPARAM wp, LPARAM lp) {
  auto it = Hooks().find(window);
  if (it == Hooks().end()) return DefWindowProcW(window, message, wp, lp);
  if (message == JournalMessage()) {
    if (const char* folder = std::getenv("TREK_TEXT_JOURNAL"))
      Write(window, *it->second.kit, folder);
    return 0;
  }
  const WNDPROC previous = it->second.previous;
  if (message == WM_DESTROY) Hooks().erase(it);
  return CallWindowProcW(previous, window, message, wp, lp);
}

}  // namespace

void InstallTextJournal(HWND window, PegKit* kit) {
  const char* folder = std::getenv("TREK_TEXT_JOURNAL");
  if (!folder || !*folder || !window || !kit || Hooks().count(window)) return;
  JournalMessage();
  const auto previous = reinterpret_cast<WNDPROC>(GetWindowLongPtrW(window, GWL_WNDPROC));
  Hooks()[window] = {previous, kit};
  SetWindowLongPtrW(window, GWL_WNDPROC, reinterpret_cast<LONG_PTR>(&Procedure));
}
