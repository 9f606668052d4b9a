// The map control's keys; see mapcontrolkeys.h.
#include "mapscreens/mapcontrolkeys.h"

#include "mapscreens/mapmenu.h"
#include "navmenu/navmenu.h"
#include "peg/pegthing.h"
#include "ui/mapwidget.h"

namespace {

constexpr SHORT kKeyEnter = 13;
constexpr SHORT kKeyZoomIn = 5;
constexpr SHORT kKeyZoomOut = 6;
// The Enter key's character after the key table: it follows every Enter
// press. Passed on, the screen under the map took it for its own key 2 and
// opened another screen (found in the program).
constexpr SHORT kEnterCharacter = 2;
// The kit's close message, which ends a modal run.
constexpr WORD kMsgClose = 6;

// Widget pan directions of the arrows and the diagonals; 0 for other keys.
int32_t PanDirection(SHORT key) {
  switch (key) {
    case kPegKeyUp: return 4;
    case kPegKeyDown: return 5;
    case kPegKeyLeft: return 7;
    case kPegKeyRight: return 6;
    case 36: return 9;   // up-right
    case 37: return 11;  // down-right
    case 38: return 10;  // down-left
    case 39: return 8;   // up-left
    default: return 0;
  }
}

void Post(const PegMessage& m) {
  if (PegMessageQueue* q = PegThing::MessageQueue()) q->Post(m);
}

void CloseWith(PegThing* control, MapKeyState* state, int32_t result) {
  state->result = result;
  Post(PegMessage(kMsgClose, control));
}

}  // namespace

PegMessage MapNavigationRequest(PegThing* from, SHORT request) {
  // Up to the screen: the object right under the presentation manager
  // (posted to none, the request would reach only the presentation).
  PegThing* screen = from;
  PegPresentationManager* pm = PegThing::Presentation();
  while (screen != nullptr && screen->Parent() != nullptr && screen->Parent() != pm)
    screen = screen->Parent();
  return PegMessage(kMapMsgNavigate, screen, request);
}

int HandleMapKey(CMapWidget* widget, PegThing* control, MapKeyState* state, const PegMessage& m,
                 bool* listed) {
  if (listed != nullptr) *listed = false;
  const SHORT key = m.param;
  if (key == kEnterCharacter && (m.type == kPegMsgKeyDown || m.type == kPegMsgKeyUp)) return 0;
  if (m.type == kPegMsgKeyUp) {
    if (key == kKeyEnter) {
      if (state->enterPressed) {
        Post(MapNavigationRequest(control, kMapRequestMenu));
      }
      state->enterPressed = false;
      return 0;
    }
    if (PanDirection(key) != 0) {
      // A reset ends the step growth of held keys.
      widget->MoveCursor(PanDirection(key), true);
      control->Invalidate();
      return 0;
    }
    return -1;
  }
  if (m.type != kPegMsgKeyDown) return -1;
  const bool mapKey = key == kPegKeyCancel || key == kKeyZoomIn || key == kKeyZoomOut ||
                      key == kKeyEnter || PanDirection(key) != 0;
  if (listed != nullptr) *listed = mapKey;
  if (key == kPegKeyCancel) {
    if (!widget->HasCursor()) {
      // Without a map there is no cursor to hide, and a modal screen would
      // keep the keys for good: ESC leaves it as with the cursor shown.
      if (!widget->HasView() && state->mode != kMapModeMain) CloseWith(control, state, 1);
      return 0;
    }
    widget->LeaveCursorMode();
    if (state->mode == kMapModeMain)
      control->Invalidate();
    else
      CloseWith(control, state, 1);
    return 0;
  }
  if (key == kKeyZoomIn || key == kKeyZoomOut) {
    if (key == kKeyZoomIn)
      widget->ZoomIn();
    else
      widget->ZoomOut();
    control->Invalidate();
    return 0;
  }
  if (key == kKeyEnter) {
    SizeMapMenu(BuildNavigationMenu(nullptr, true, nullptr), nullptr);
    switch (state->mode) {
      // The release asks for the menu; the screen under the map must not
      // take the press as its own Enter.
      case kMapModeMain: state->enterPressed = true; return 0;
      case kMapModePick: CloseWith(control, state, 2); return 0;
      default: return -1;
    }
  }
  if (const int32_t direction = PanDirection(key); direction != 0) {
    widget->MoveCursor(direction, false);
    control->Invalidate();
    return 0;
  }
  return -1;
}
