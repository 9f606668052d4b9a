/*
 * Lets an outside program read what the kit has on screen and open or close screens, through two
 * registered window messages. InstallTextJournal puts Procedure in front of the window's own
 * procedure, which still gets the other messages. A journal message makes Write redraw everything,
 * gather lines from the screen stack, the drawn texts, the object tree and the kit's logs, and
 * replace the result file. An open message goes to Open. The hooks, the opener and the box
 * reporters are function statics that these steps share.
 */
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
#include "peg/pegstring.h"
#include "peg/pegbitmaplog.h"
#include "peg/pegkit.h"
#include "peg/pegrecords.h"
#include "peg/pegwindowbind.h"
#include "ui/guiengine.h"
#include "ui/screenatlas.h"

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
  // The same name yields the same number in every program, which is how a broadcast from outside
  // is recognised here.
  static const UINT m = RegisterWindowMessageW(u"TrekTextJournal");
  return m;
}

UINT OpenMessage() {
  static const UINT m = RegisterWindowMessageW(u"TrekOpenScreen");
  return m;
}

struct Opener {
  int32_t program = kAtlasApplication;
  std::function<void(int32_t, bool)> open;
};
Opener& TheOpener() {
  static Opener o;
  return o;
}

// An installed opener takes every request. Otherwise the engine's root window serves it, and
// without a controller even a close does nothing.
void Open(int32_t id, bool close) {
  if (TheOpener().open) {
    TheOpener().open(id, close);
    return;
  }
  CUiRootWindow* root = CGuiEngine::Instance()->GetRootWindow();
  UiScreenController* c = root ? root->GetController() : nullptr;
  if (!c) return;
  if (close)
    root->CloseScreen(static_cast<uint16_t>(id));
  else
    c->OpenScreen(id, 0, nullptr);
}

std::string Name(const char* mangled, WORD id) {
  if (!mangled) return "-";
  int status = 0;
  // __cxa_demangle allocates with malloc, hence free. "9CUiWindow" with id 7 gives "CUiWindow#7";
  // a name that cannot be demangled is kept as it is.
  std::unique_ptr<char, void (*)(void*)> plain(
      abi::__cxa_demangle(mangled, nullptr, nullptr, &status), std::free);
  return std::string(status == 0 && plain ? plain.get() : mangled) + "#" + std::to_string(id);
}

std::string Name(const PegThing* t) { return t ? Name(typeid(*t).name(), t->Id()) : "-"; }

std::string Box(const PegRect& r, const POINT& at) {
  return std::to_string(r.left + at.x) + " " + std::to_string(r.top + at.y) + " " +
         std::to_string(r.right + at.x) + " " + std::to_string(r.bottom + at.y);
}

std::vector<AtlasBoxReporter>& BoxReporters() {
  static std::vector<AtlasBoxReporter> reporters;
  return reporters;
}

// Every object under `t`, holders first: "thing L T R B<TAB>TYPE#ID<TAB>HOLDER<TAB>shown|hidden",
// then "box L T R B<TAB>TYPE#ID" where it draws its texts in less than its rectangle.
void Things(const PegThing* t, const POINT& at, std::string& out) {
  for (const PegThing* c = t->First(); c; c = c->Next()) {
    out += "thing " + Box(c->Rect(), at) + "\t" + Name(c) + "\t" + Name(t) + "\t" +
           (c->IsVisible() ? "shown" : "hidden") + "\n";
    PegRect box = kPegEmptyRect;
    // The first reporter that accepts the object wins, so the order of the AddAtlasBoxReporter
    // calls matters.
    for (AtlasBoxReporter report : BoxReporters())
      if (report(*c, &box)) {
        out += "box " + Box(box, at) + "\t" + Name(c) + "\n";
        break;
      }
    Things(c, at, out);
  }
}

// The characters of `text` that the font has no glyph for, as U+XXXX words.
std::string Lacking(const std::u16string& text, const PegFont* font) {
  std::string out;
  for (char16_t c : text) {
    if (c == u'\n' || c == u'\r' || PegFontPageFor(font, c)) continue;
    char code[16];
    std::snprintf(code, sizeof code, "U+%04X", static_cast<unsigned>(c));
    // Every code has the same six-character form, so this search matches only whole codes and
    // lists each character once.
    if (out.find(code) == std::string::npos) out += (out.empty() ? "" : " ") + std::string(code);
  }
  return out;
}

void Write(HWND window, PegKit& kit, const std::string& folder) {
  PegScreen& screen = kit.Screen();
  PegPresentationManager& pm = kit.Presentation();
  // Cleared before the forced redraw, so the journal holds the texts of this drawing and no older
  // ones.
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
    // Going top first, the text's own screen ends the search, so only screens above it count. One
    // of them alone must contain the visible part: 10 40 100 60 is hidden by a screen 0 0 239 296,
    // but not by one that starts at row 50.
    for (const PegThing* s : screens) {
      if (s == top) return false;
      if ((s->Rect() & r.shown) == r.shown) return true;
    }
    return false;
  };
  for (const PegTextRecord& r : screen.TextJournal()) {
    if (r.shown.IsEmpty() || r.text.empty() || covered(r)) continue;
    out += "text " + Box(r.shown, at) + "\t" + Name(r.ownerType, r.ownerId) + "\t" +
           ce::to_utf8(r.text) + "\n";
    // The atlas's view of the same text: its whole rectangle, its owner's
    // rectangle and what its font lacks.
    out += "drawn " + Box(r.rect, at) + "\t" + Box(r.owner ? r.owner->Rect() : r.rect, at) + "\t" +
           Name(r.ownerType, r.ownerId) + "\t" + Lacking(r.text, r.font) + "\t" +
           ce::to_utf8(r.text) + "\n";
  }
  for (const PegThing* s : screens) {
    out += "thing " + Box(s->Rect(), at) + "\t" + Name(s) + "\t-\tshown\n";
    Things(s, at, out);
  }
  for (const auto& [id, found] : PegTakeBitmapLog())
    out += "image " + std::to_string(id) + (found ? " found" : " missing") + "\n";
  // Text ids looked up since the last journal that no string table holds:
  // a label that shows nothing.
  for (WORD id : PegMissedStringIds()) out += "string " + std::to_string(id) + " missing\n";
  PegForgetMissedStrings();
  // The program's name in the path keeps programs that answer the same broadcast from overwriting
  // each other's file.
  const std::string path = folder + "/" + program_invocation_short_name + ".txt";
  {
    // The inner block closes the stream before the rename. If the stream has failed, the previous
    // journal stays in place.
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
  if (message == OpenMessage()) {
    // The low 15 bits of wp are the screen id and 0x8000 asks for a close: 0x0007 opens screen 7,
    // 0x8007 closes it. lp must match this program's number, since a broadcast reaches others too.
    if (static_cast<int32_t>(lp) == TheOpener().program)
      Open(static_cast<int32_t>(wp & 0x7FFF), (wp & 0x8000) != 0);
    return 0;
  }
  const WNDPROC previous = it->second.previous;
  // The previous procedure was copied out first because the erase invalidates the entry; it still
  // gets WM_DESTROY.
  if (message == WM_DESTROY) Hooks().erase(it);
  return CallWindowProcW(previous, window, message, wp, lp);
}

}  // namespace

void InstallTextJournal(HWND window, PegKit* kit) {
  const char* folder = std::getenv("TREK_TEXT_JOURNAL");
  // A known window is refused, because a second install would record Procedure as its own previous
  // procedure and make it call itself without end.
  if (!folder || !*folder || !window || !kit || Hooks().count(window)) return;
  JournalMessage();
  OpenMessage();
  PegEnableBitmapLog(true);
  const auto previous = reinterpret_cast<WNDPROC>(GetWindowLongPtrW(window, GWL_WNDPROC));
  // Stored before the switch, so the first message that reaches Procedure already finds its entry.
  Hooks()[window] = {previous, kit};
  SetWindowLongPtrW(window, GWL_WNDPROC, reinterpret_cast<LONG_PTR>(&Procedure));
}

void SetAtlasScreenOpener(int32_t program, std::function<void(int32_t id, bool close)> opener) {
  // Replaces the program number and the function together; an empty function brings back the root
  // window path in Open.
  TheOpener() = {program, std::move(opener)};
}

void AddAtlasBoxReporter(AtlasBoxReporter reporter) {
  if (reporter != nullptr) BoxReporters().push_back(reporter);
}
