// Long-press keys and man overboard.
#include "navscreens/keyhold.h"

#include <exception>

#include "appcontrols/brenloalarms.h"
#include "brenlo/screencontroller.h"
#include "brenlo/soundcue.h"
#include "mapscreens/mapcontrol.h"
#include "navcommon/position.h"
#include "navmenu/navcommands.h"
#include "navscreens/navscreentexts.h"
#include "peg/pegstring.h"
#include "standins/route.h"
#include "standins/routemanager.h"
#include "ui/guiengine.h"

namespace {

// Tells short presses from long ones in the window's message stream and runs the long-press
// actions. FilterMessage holds back the key-down of a long-press key while a timer runs: a release
// in time delivers the key-down late, and expiry posts kMobHoldMessage with the key instead.
// HoldAction maps such a key to its action, and shell shortcuts reach the same actions without a
// timer. Init must come first, since it supplies the window, the hold time and the sink for
// delayed key-downs.
constexpr uint16_t kMapScreen = 23;
constexpr uint16_t kModalMapId = 3125;
constexpr SHORT kOpenMainMenu = 25, kOpenGoTo = 24;
constexpr WORD kMsgBecameCurrent = kPegMsgCurrent;
constexpr WPARAM kShellEnter = 2, kShellMenu = 30, kShellGoTo = 31;

void RaiseOnEngine(int kind, uint32_t vk, uint32_t data) {
  CGuiEngine::Instance()->RaiseInputEvent(kind, vk, data);
}

CUiPresentation* Presentation() {
  CScreenManager* sm = CGuiEngine::Instance()->GetScreenManager();
  return sm ? sm->GetPresentationManager() : nullptr;
}

void CloseToMap() {
  if (CUiPresentation* p = Presentation()) CScreenManager::CloseScreensUntil(p, kMapScreen);
}

// The map controls alive on the screens.
void CollectMaps(PegThing* t, std::vector<CMapControlBase*>* out) {
  // Each child is listed before its own children, at any depth. A null root gives an empty list.
  for (PegThing* c = t ? t->First() : nullptr; c; c = c->Next()) {
    if (auto* map = dynamic_cast<CMapControlBase*>(c)) out->push_back(map);
    CollectMaps(c, out);
  }
}
std::vector<CMapControlBase*> LiveMaps() {
  std::vector<CMapControlBase*> maps;
  CollectMaps(PegThing::Presentation(), &maps);
  return maps;
}

void PostToKit(PegThing* target, WORD type, SHORT param) {
  if (PegMessageQueue* q = PegThing::MessageQueue()) q->Post(PegMessage(type, target, param));
}

// The request that opens a screen by key, handed to the screen on top.
void PostOpenRequest(SHORT key) {
  // Stays null when a link in the chain is missing; the request is then posted without a target.
  PegThing* top = nullptr;
  if (CScreenController* c = GetScreenController())
    if (CUiPresentation* p = c->Presentation())
      if (CUiObject* screen = p->TopScreen()) top = screen->GetKitObject();
  PostToKit(top, kMsgOpenByKey, key);
}

// The character TranslateMessage makes of a long-press key's key-down.
WPARAM CharacterOf(WPARAM vk) { return vk == 13 || vk == 27 ? vk : 0; }

// Map units with the position keeper's rounding.
void CurrentMapUnits(int32_t out[2]) {
  PositionTriple here;
  GetCurrentPosition(&here, nullptr);
  out[0] = RoundToMapUnit(here.longitude);
  out[1] = RoundToMapUnit(here.latitude);
}

}  // namespace

CKeyHoldHandler& CKeyHoldHandler::Instance() {
  static CKeyHoldHandler handler;
  return handler;
}

void CKeyHoldHandler::Init(HWND window, uint32_t holdMs, uint32_t timerId) {
  // A new window starts with no key held and holds enabled.
  m_activeTimer = 0;
  m_pending = 0;
  m_savedParam = 0;
  m_heldKey = 0;
  m_enabled = 1;
  m_fired = 0;
  m_heldCharacter = 0;
  m_window = window;
  m_holdMs = holdMs;
  m_timerId = timerId;
  // A sink that is already set survives a second Init.
  if (!m_raise) m_raise = &RaiseOnEngine;
  RegisterNavScreenTexts();
}

bool CKeyHoldHandler::IsLongPressKey(uint32_t vk) {
  // HoldAction has a case for each of these keys. A key added here alone would lose its key-down
  // on a long press and do nothing.
  switch (vk) {
    case 13:
    case 18:
    case 27:
    case 112:
    case 113:
    case 235: return true;
    default: return false;
  }
}

void CKeyHoldHandler::StartTimer() {
  // StopTimer also wipes the fields Arm has just set, so Arm relies on no timer being active here.
  // FilterMessage keeps to that by arming only while m_pending is 0.
  if (m_activeTimer) StopTimer();
  m_activeTimer = SetTimer(m_window, m_timerId, m_holdMs, nullptr);
}

void CKeyHoldHandler::StopTimer() {
  if (m_activeTimer) KillTimer(m_window, m_activeTimer);
  m_activeTimer = 0;
  // The held key and its lParam go with the timer, so callers must read them first.
  // m_heldCharacter stays, because its character may still be waiting in the queue.
  m_pending = 0;
  m_savedParam = 0;
  m_heldKey = 0;
}

bool CKeyHoldHandler::Arm(uint32_t vk, LPARAM lParam) {
  if (!IsLongPressKey(vk)) return false;
  m_savedParam = static_cast<uint32_t>(lParam);
  m_pending = kMobHoldMessage;
  m_heldKey = vk;
  // Unlike HoldCharacterOf, this overwrites with 0 too: arming key 112 forgets a 13 left from an
  // earlier Enter.
  m_heldCharacter = CharacterOf(vk);
  StartTimer();
  // Every Enter that is not dropped marks where it went down.
  if (vk == 13) CurrentMapUnits(m_mob);
  return true;
}

// The kit sees an event only where *kitEvent is written. An armed key-down returns true without
// writing it, which is how the press is held back.
bool CKeyHoldHandler::FilterMessage(UINT message, WPARAM* wParam, LPARAM* lParam, int* kitEvent) {
  switch (message) {
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN:
      if (m_fired) {  // repeats of a key whose action ran
        HoldCharacterOf(*wParam);
        return false;
      }
      PlaySoundCue(kCueKeyClick);
      if (m_pending) {  // every key-down while a hold runs
        HoldCharacterOf(*wParam);
        return false;
      }
      if (!Arm(static_cast<uint32_t>(*wParam), *lParam)) *kitEvent = kEventKeyDown;
      return true;
    case WM_KEYUP:
    case WM_SYSKEYUP:
      // With a hold time of 800 ms, a release after 300 ms finds m_pending set, so the key-down is
      // raised here and the key-up follows through *kitEvent. After 900 ms the timer has cleared
      // m_pending, so the else branch ends the dropping of repeats and only the key-up goes on.
      if (m_pending && static_cast<uint32_t>(*wParam) == m_heldKey) {
        // A short press: its key-down now, with the first key-down's lParam.
        *lParam = static_cast<LPARAM>(m_savedParam);
        // Copied because StopTimer sets m_heldKey to 0.
        const uint32_t key = m_heldKey;
        StopTimer();
        if (m_raise) m_raise(kEventKeyDown, key, static_cast<uint32_t>(*lParam));
      } else {
        m_fired = 0;
      }
      *kitEvent = kEventKeyUp;
      return true;
    case WM_TIMER:
      if (*wParam == m_timerId && m_pending) {
        // Posted before StopTimer, which would clear the key it carries. m_fired then makes
        // FilterMessage drop key-downs until a key-up resets it.
        PostMessageW(m_window, kMobHoldMessage, m_heldKey, 0);
        StopTimer();
        m_fired = 1;
      }
      // Reached for any timer message, not just the hold timer's, so the hold does not cost the
      // engine its tick.
      if (CGuiEngine::Instance()->Mode() == 1) *kitEvent = kEventTick;
      return true;
    case kShellShortcutMessage: return OnShellShortcut(*wParam, *lParam);
    default: return false;
  }
}

bool CKeyHoldHandler::OnShellShortcut(WPARAM code, LPARAM kind) {
  if (kind != kShellShortcutKind) return false;
  switch (code) {
    case kShellEnter:
      // As after a long press, key-downs are now dropped until a key-up clears the flag.
      m_fired = 1;
      // The shell's request marks where the unit is now.
      CurrentMapUnits(m_mob);
      ManOverBoard();
      return true;
    case kShellMenu:
      m_fired = 1;
      MenuAction();
      return true;
    case kShellGoTo:
      m_fired = 1;
      GoToAction();
      return true;
    default: return false;
  }
}

void CKeyHoldHandler::HoldCharacterOf(WPARAM vk) {
  // A key without a character dropped meanwhile (an arrow typed while
  // Enter is held) leaves the held key's character to be swallowed: it may
  // still be queued behind that key.
  if (const WPARAM character = CharacterOf(vk)) m_heldCharacter = character;
}

bool CKeyHoldHandler::SwallowsCharacter(WPARAM character) {
  // Zero stands for no character and is never swallowed. A stored 13 swallows one 13 and is
  // cleared, so the next 13 gets through.
  if (character == 0 || character != m_heldCharacter) return false;
  m_heldCharacter = 0;
  return true;
}

void CKeyHoldHandler::HoldAction(WPARAM key) {
  switch (key) {
    case 13: ManOverBoard(); break;
    case 18:
    case 112: MenuAction(); break;
    case 27: CloseToMap(); break;
    case 113:
    case 235: GoToAction(); break;
    default: break;
  }
}

void CKeyHoldHandler::ManOverBoard() {
  const WCHAR* found = PegLookupString(741);
  const std::u16string name = found ? found : u"Man Over Board!";
  CRoute route;
  route.ResetNames(nullptr);
  // Both points carry the same name and the position saved in m_mob, so the route begins and ends
  // at the mark, however far the unit has moved since.
  for (int i = 0; i < 2; ++i) {
    CRoutePoint point;
    point.kind = kRoutePointPosition;
    point.name = name;
    point.longitude = m_mob[0];
    point.latitude = m_mob[1];
    route.Append(point);
  }
  CRouteManager::Instance()->StartRoute(&route, false);
  CBrenloAlarms::Instance()->SetRouteAlarms(&route, true);
  if (CMapControlBase* map = CurrentMapControl()) PostToKit(map, kMsgBecameCurrent, 0);
  CloseToMap();
}

void CKeyHoldHandler::MenuAction() {
  // Two live maps are taken to mean that the modal map is open. Its cancel key goes by a direct
  // Message call, so the modal map has handled it before CloseToMap starts closing screens.
  if (LiveMaps().size() == 2)
    if (PegPresentationManager* pm = PegThing::Presentation())
      if (PegThing* modal = pm->Find(kModalMapId, true))
        modal->Message(PegMessage(kPegMsgKeyDown, modal, kPegKeyCancel));
  CloseToMap();
  PostOpenRequest(kOpenMainMenu);
}

void CKeyHoldHandler::GoToAction() {
  const std::vector<CMapControlBase*> maps = LiveMaps();
  // The direct route needs exactly one live map, of type CMapControl, with its cursor shown and
  // its widget current. Anything else falls through to the request for the Go To screen.
  auto* map = maps.size() == 1 ? dynamic_cast<CMapControl*>(maps.front()) : nullptr;
  if (map && map->IsMapCursorShown() && map->Widget() &&
      (map->Widget()->Status() & kPegStatCurrent)) {
    try {
      GoToCommand();
    } catch (...) {
      return;  // the route is not started: no repaint
    }
    PostToKit(map, kMsgBecameCurrent, 0);
    map->Invalidate(map->Rect());
    return;
  }
  if (maps.size() == 2)
    if (PegPresentationManager* pm = PegThing::Presentation())
      if (PegThing* modal = pm->Find(kModalMapId, true))
        modal->Message(PegMessage(kPegMsgKeyDown, modal, kPegKeyCancel));
  CloseToMap();
  PostOpenRequest(kOpenGoTo);
}
