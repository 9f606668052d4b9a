// The modal map screens; see mapmodal.h.
#include "mapscreens/mapmodal.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>

#include "mapscreens/mapcontrol.h"
#include "mapscreens/routeoverlays.h"
#include "navcommon/coordtext.h"
#include "navcommon/messagebox.h"
#include "peg/pegresource.h"
#include "peg/pegscreen.h"
#include "peg/pegstring.h"
#include "ui/mapwidget.h"

namespace {

// Runs map screens that borrow the application's one map widget from the main map control. Open
// builds a second control over the main one and notes the zoom, RunModal moves the widget into it,
// loops until a close message and hands the widget back, and Close restores the zoom and destroys
// the control. The functions that pick a position, show one or show a path wrap that sequence, so
// they must read the result before Close. Positions travel as longitude and latitude in units of
// 0.00001 degree and become degrees only for the widget and the overlay.
constexpr WORD kRegionButton = 5, kRegionNormal = 849, kRegionPressed = 850;
constexpr int32_t kTitleHeight = 30, kTitleShift = 20;
constexpr int32_t kPathStyle = 30;

double Degrees(int32_t units) { return OverlayDegrees(units); }

const WCHAR* Text(WORD id) { return PegLookupString(id); }

// The modal control over the main one, the widget's zoom level noted.
struct Modal {
  std::unique_ptr<CMapControl> control;
  int32_t zoom = 0;
};

// On false nothing has been built, so callers return at once and need no Close. The new control
// takes the main control's rectangle and so covers it exactly.
bool Open(Modal* m) {
  CMapControl* main = MainMapControl();
  CMapWidget* w = TheMapWidget();
  PegPresentationManager* pm = PegThing::Presentation();
  if (main == nullptr || w == nullptr || pm == nullptr) return false;
  m->control = std::make_unique<CMapControl>(kModalMapControlClass, main->Rect(), nullptr, nullptr,
                                             kMapModeShow);
  m->control->Initialize();
  // Noted before a caller fits a box or the user zooms, so that Close can undo both.
  m->zoom = w->GetZoomLevel();
  return true;
}

// Call this after RunModal has returned, when the widget hangs under the main control again. It
// also ends the cursor mode that the callers entered, so cursor readings have to be taken earlier.
void Close(Modal* m) {
  CMapWidget* w = TheMapWidget();
  if (w != nullptr) {
    w->LeaveCursorMode();
    w->SetZoomLevel(m->zoom);
    w->Invalidate();
  }
  m->control.reset();
}

double Metres(const std::pair<int32_t, int32_t>& a, const std::pair<int32_t, int32_t>& b) {
  // Great circle on the mean sphere.
  constexpr double kRadius = 6371008.8, kRad = 3.14159265358979323846 / 180.0;
  // Each pair holds longitude first and latitude second. From (0, 0) to (0, 100000), one degree of
  // latitude, the result is about 111195 metres.
  const double la = a.second * 1e-5 * kRad, lb = b.second * 1e-5 * kRad;
  const double dl = (b.first - a.first) * 1e-5 * kRad;
  const double h = std::sin((lb - la) / 2) * std::sin((lb - la) / 2) +
                   std::cos(la) * std::cos(lb) * std::sin(dl / 2) * std::sin(dl / 2);
  // Rounding can lift the root just above 1 for points on opposite sides of the globe, and asin
  // would then give NaN; the min prevents that.
  return 2 * kRadius * std::asin(std::min(1.0, std::sqrt(h)));
}

}  // namespace

double FloorToDouble(double x) {
  const double t = std::trunc(x);
  if (t == x) return x;
  return x > 0 ? t : std::trunc(x - 1);
}

// Rounds to the nearest unit. For -1.234567 the sum -123456.7 + 0.5 is floored to -123457, nudged
// to -123457.1 and cut by the cast to -123457. The nudge of 0.1 away from zero keeps the cast from
// landing one unit short.
int32_t DegreesToMapUnits(double degrees) {
  double y = FloorToDouble(degrees * 100000 + 0.5);
  y = degrees >= 0 ? y + 0.1 : y - 0.1;
  return static_cast<int32_t>(y);
}

// --- Title bar ---

MapTitleBar::MapTitleBar(const PegRect& rect)
    : PegThing(rect), m_background(PegGetBitmap(kTitleBackground)), m_font(PegGetFont(kTitleFont)) {
  AddStatus(kPegStatTransparent);
}

// Without copy only the pointer is kept, so the caller's text must outlive the title bar or the
// next SetText. With copy at most 127 units are taken and the rest is dropped. A null text clears
// the title, and Draw then shows the background alone.
void MapTitleBar::SetText(const WCHAR* text, bool copy) {
  if (!copy || text == nullptr) {
    m_text = text;
    return;
  }
  size_t n = 0;
  while (text[n] != 0 && n < 127) ++n;
  std::copy(text, text + n, m_buffer);
  m_buffer[n] = 0;
  m_text = m_buffer;
}

void MapTitleBar::Draw() {
  PegScreen* s = Screen();
  if (s == nullptr) return;
  s->BeginDraw(this);
  const PegRect r = Rect();
  // The width test matters for the tiling loop below: with a step of 0 it would never end.
  if (m_background != nullptr && m_background->width > 0)
    for (int x = r.left; x <= r.right; x += m_background->width)
      s->Bitmap({static_cast<SHORT>(x), r.top}, m_background);
  if (m_text != nullptr && m_text[0] != 0 && m_font != nullptr) {
    const int w = r.right - r.left;
    const int tw = s->TextWidth(m_text, m_font);
    // Centres the text vertically: for top 0, bottom 30 and a text height of 12 this gives 30 - 15
    // - 6 = 9.
    const int y = r.bottom - (r.bottom - r.top) / 2 - s->TextHeight(m_font) / 2;
    int x = r.left;
    // A text wider than the bar starts at the left edge, so its end is cut rather than its
    // beginning.
    if (tw < w) x += (w - tw + 1) / 2;
    // Outlined: four copies in the outline colour round the text.
    const PegColour outline = 0xFFFF;
    const int offsets[4][2] = {{1, 0}, {1, 2}, {0, 1}, {2, 1}};
    for (const auto& o : offsets)
      s->DrawText({static_cast<SHORT>(x + o[0]), static_cast<SHORT>(y + o[1])}, m_text, outline,
                  m_font);
    // Drawn last and at (1, 1), the middle of the four offsets, so each outline copy shows by one
    // pixel above, below, left or right of it.
    s->DrawText({static_cast<SHORT>(x + 1), static_cast<SHORT>(y + 1)}, m_text, 0, m_font);
  }
  s->EndDraw();
}

// --- Bitmap button ---

MapBitmapButton::MapBitmapButton(const PegRect& rect, WORD id, const PegBitmap* normal,
                                 const PegBitmap* pressed)
    : PegThing(rect, id), m_normal(normal), m_pressedBitmap(pressed) {
  AddStatus(kPegStatFocusBits);
}

void MapBitmapButton::Draw() {
  PegScreen* s = Screen();
  if (s == nullptr) return;
  s->BeginDraw(this);
  const PegBitmap* b = m_pressed ? m_pressedBitmap : m_normal;
  if (b != nullptr) s->Bitmap({Rect().left, Rect().top}, b);
  DrawChildren();
  s->EndDraw();
}

void MapBitmapButton::RepaintParent() {
  if (Parent() != nullptr) Parent()->Invalidate();
}

// Tells the parent of a click through the queue instead of a direct call, so the parent handles it
// after this button has finished its own message. Without a queue or a parent the click is
// dropped.
void MapBitmapButton::Signal() {
  if (PegMessageQueue* q = MessageQueue(); q != nullptr && Parent() != nullptr) {
    PegMessage m(PegSignalType(Id(), kPegSigClicked), Parent());
    m.source = this;
    q->Post(m);
  }
}

// A click needs a press and a release on this button; the press is remembered in m_pressed, which
// also selects the bitmap in Draw. Handled messages return 0, and the rest goes on to PegThing.
int MapBitmapButton::Message(const PegMessage& m) {
  switch (m.type) {
    case kPegMsgPointerDown:
      m_pressed = true;
      RepaintParent();
      return 0;
    case kPegMsgPointerUp:
      // A release with no press before it is swallowed without a signal.
      if (m_pressed) {
        m_pressed = false;
        RepaintParent();
        Signal();
      }
      return 0;
    case kPegMsgPaint:
      Invalidate();
      RepaintParent();
      return 0;
    case kPegMsgKeyDown:
      if (m.param == kPegKeyCancel) {
        // Dropping the press here means that a later release of key 13 sends no click. The break
        // still passes the cancel key to the base class.
        m_pressed = false;
        RepaintParent();
        break;
      }
      // Repeated key-down messages only set the flag again, so holding the key gives one click,
      // sent on release.
      if (m.param == 13) {
        m_pressed = true;
        RepaintParent();
        return 0;
      }
      break;
    case kPegMsgKeyUp:
      if (m.param == 13) {
        if (m_pressed) {
          m_pressed = false;
          RepaintParent();
          Signal();
        }
        Invalidate();
        return 0;
      }
      break;
    default: break;
  }
  return PegThing::Message(m);
}

// --- Path overlay ---

PositionLineOverlay::PositionLineOverlay(const std::vector<std::pair<int32_t, int32_t>>& positions,
                                         int32_t colour)
    : kxIOverlaySource(kOverlayPolylines), m_colour(colour) {
  // The positions are converted and stored here, so later changes to the caller's vector do not
  // reach the overlay.
  for (const auto& [lon, lat] : positions) m_points.push_back({Degrees(lon), Degrees(lat)});
}

// Ignores its arguments and offers the whole line to every query. NextItem then hands out one
// item, clears the flag and returns false until the next Query.
bool PositionLineOverlay::Query(const double*, int32_t, const double*) {
  m_pending = true;
  return true;
}

bool PositionLineOverlay::NextItem(kxOverlayItem_t* item) {
  if (!m_pending) return false;
  m_pending = false;
  item->points = m_points;
  item->style = kPathStyle;
  item->colour = m_colour;
  return true;
}

// --- The modal run ---

void CMapControl::ShowTitle(const WCHAR* text, bool copy) {
  // Needs the widget in this control, which is why RunModal sets m_widget before it asks for a
  // title.
  if (m_widget == nullptr) return;
  // The north arrow and the cursor area move only when the bar is made. Later calls just change
  // the text; shifting again would push them down further than HideTitle moves them back.
  if (m_title == nullptr) {
    const PegRect r = Rect();
    m_title = new MapTitleBar({r.left, r.top, r.right, static_cast<SHORT>(r.top + kTitleHeight)});
    m_widget->Add(m_title);
    m_widget->ShiftNorthArrow(kTitleShift);
    m_widget->ShiftCursorAreaTop(kTitleShift);
  }
  m_title->SetText(text, copy);
}

void CMapControl::HideTitle() {
  // No bar means no shift was made, so there is nothing to undo and a second call does no harm.
  if (m_title == nullptr) return;
  if (m_widget != nullptr) {
    m_widget->ShiftNorthArrow(-kTitleShift);
    m_widget->ShiftCursorAreaTop(-kTitleShift);
    // Taken off the widget before the delete below, so the widget keeps no pointer to a dead child
    // when it goes back to the main control.
    m_widget->Remove(m_title, false);
  }
  delete m_title;
  m_title = nullptr;
}

void CMapControl::RunModal(const int32_t* centreOn, const int32_t* cursorAt, bool cursorSymbol,
                           const WCHAR* title, int32_t mode) {
  CMapControl* main = MainMapControl();
  CMapWidget* w = TheMapWidget();
  PegPresentationManager* pm = Presentation();
  // The main control cannot borrow the widget from itself, so that case ends here along with the
  // missing objects.
  if (main == nullptr || w == nullptr || pm == nullptr || main == this) return;
  // What had the keys before (the screen that opened this one) gets them
  // back when the user left without a choice: given to the main map's
  // widget under that screen, they reached nothing the user saw. After a
  // choice the caller goes on (closing its screens down to the map), and
  // the widget has them as before.
  PegThing* before = pm->CurrentThing();
  // The widget leaves its old parent before it joins this control; after the loop the same steps
  // run in reverse.
  main->Remove(w, false);
  m_widget = w;
  Add(w, false);
  pm->Add(this);
  m_keys.mode = mode;
  // Cleared for each run, so a screen closed without a choice reports none and not the result of
  // an earlier run.
  m_keys.result = kMapModalNone;
  if (title != nullptr) ShowTitle(title, true);
  // Through the position, not its screen point: one far off screen has
  // none the kit's coordinates can hold.
  if (centreOn != nullptr) w->CentreOnPosition(Degrees(centreOn[0]), Degrees(centreOn[1]));
  if (cursorAt != nullptr) w->SetCursorPosition(Degrees(cursorAt[1]), Degrees(cursorAt[0]));
  w->SetCursorSymbol(cursorSymbol);
  // Keys go to the focus child if the caller set one, as ShowMapRegion does with its button, and
  // otherwise to the map widget.
  pm->SetCurrentThing(m_focusChild != nullptr ? m_focusChild : w);
  Invalidate();
  // Only a close message aimed at this control ends the loop; one for another target leaves it
  // running.
  RunModalLoop([this](const PegMessage& m) { return m.type == kMsgClose && m.target == this; });
  // Has to come before m_widget is cleared, because it takes back the title's shifts through that
  // pointer.
  HideTitle();
  Remove(w, false);
  m_widget = nullptr;
  pm->Remove(this, false);
  main->Add(w, false);
  bool attached = false;
  // The screen that had the keys may have been taken out of the tree during the loop. Walking up
  // its parents shows whether it still hangs under the presentation manager; if not, the widget
  // gets the keys.
  for (PegThing* t = before; t != nullptr && !attached; t = t->Parent()) attached = t == pm;
  const bool back = attached && before != this && m_keys.result != kMapModalSelected;
  pm->SetCurrentThing(back ? before : w);
  main->Invalidate();
}

// Fills out, name and height only when the user selected a position; each of them may be null. The
// name also stays as it was when no named object lies at the cursor, so callers should preset it.
int32_t PickPositionOnMap(int32_t out[2], char* name, size_t nameSize, const int32_t* start,
                          float* height) {
  Modal m;
  if (!Open(&m)) return kMapModalNone;
  CMapWidget* w = TheMapWidget();
  int32_t from[2] = {0, 0};
  if (start != nullptr) {
    from[0] = start[0], from[1] = start[1];
  } else {
    // Without a start the screen opens at the present cursor position, or at 0, 0 if the widget
    // cannot give one.
    double lon = 0, lat = 0;
    if (w->GetCursorPosition(&lon, &lat))
      from[0] = DegreesToMapUnits(lon), from[1] = DegreesToMapUnits(lat);
  }
  w->EnterCursorMode();
  m.control->RunModal(from, from, true, Text(kPickTitleText), kMapModePick);
  const int32_t result = m.control->Result();
  if (result == kMapModalSelected) {
    double lon = 0, lat = 0;
    if (w->GetCursorPosition(&lon, &lat) && out != nullptr)
      out[0] = DegreesToMapUnits(lon), out[1] = DegreesToMapUnits(lat);
    // Read while cursor mode is still on, since Close leaves it. The same point serves both the
    // object search and the height.
    const PegPoint at = w->GetCursorPoint();
    if (name != nullptr && nameSize > 0) {
      kxCObjectPicker* picker = w->SelectAt(at.x, at.y, false);
      const kxCMapObjectItem* item =
          picker != nullptr && picker->Count() > 0 ? picker->GetItem(0) : nullptr;
      if (item != nullptr && item->GetName() != nullptr) {
        // Bounded by the caller's buffer.
        std::strncpy(name, item->GetName(), nameSize - 1);
        // strncpy writes no terminator when the name fills the buffer. With nameSize 4, "Lake" is
        // stored as "Lak" and the terminator goes to index 3.
        name[nameSize - 1] = 0;
      }
    }
    // The sample as it is, without the no-data test of GetMapElevationAt.
    if (height != nullptr) *height = static_cast<float>(w->GetHeightAt(at.x, at.y));
  }
  Close(&m);
  return result;
}

int32_t ShowPositionOnMap(const int32_t position[2]) {
  Modal m;
  // The null test stands first, so no modal control is built for a missing position.
  if (position == nullptr || !Open(&m)) return kMapModalNone;
  TheMapWidget()->EnterCursorMode();
  m.control->RunModal(position, position, false, Text(kShowTitleText), kMapModeShow);
  const int32_t result = m.control->Result();
  Close(&m);
  return result;
}

void RegisterMapModalTexts() {
  // The pick screen's hint too: without it the screen opened without a word
  // of what to do.
  static const PegStringEntry kTexts[] = {{kShowTitleText, u"Press ESC to exit"},
                                          {kPickTitleText, u"Enter to select, ESC to cancel"}};
  // An id that already has a text keeps it; only missing ones are added. The array is static, so
  // the entries passed by address stay valid after the return.
  for (const PegStringEntry& e : kTexts)
    if (!PegHasString(e.id)) PegAddStringTable(&e, 1);
}

// Adds up the legs between neighbouring positions, so fewer than two give 0.00. Label mode 0 means
// kilometres, 1 and 4 miles, and the other values nautical miles. One degree of latitude, about
// 111.195 km, reads "60.03 " plus the unit in mode 2.
std::u16string PathLengthTitle(const std::vector<std::pair<int32_t, int32_t>>& positions,
                               int32_t labelMode) {
  float km = 0;
  for (size_t i = 1; i < positions.size(); ++i)
    km += static_cast<float>(Metres(positions[i - 1], positions[i])) * 0.001f;
  double value = km;
  WORD unit = kKmText;
  if (labelMode == 1 || labelMode == 4) {
    value = km * 0.6215022866597162;
    unit = kMilesText;
  } else if (labelMode != 0) {
    value = km * 0.5398780945933315;
    unit = kNauticalText;
  }
  char number[64];
  std::snprintf(number, sizeof number, "%.2f ", value);
  std::u16string out(number, number + std::strlen(number));
  if (const WCHAR* u = Text(unit)) out += reinterpret_cast<const char16_t*>(u);
  return out.substr(0, 145);
}

int32_t ShowPathOnMap(const std::vector<std::pair<int32_t, int32_t>>& positions, int32_t colour,
                      const WCHAR* title) {
  if (MainMapControl() == nullptr || TheMapWidget() == nullptr || positions.size() < 2)
    return kMapModalNone;
  // The box starts from the first position and not from zeros, which would stretch it to 0, 0 for
  // a path elsewhere.
  double west = Degrees(positions[0].first), east = west;
  double south = Degrees(positions[0].second), north = south;
  for (const auto& [lon, lat] : positions) {
    west = std::min(west, Degrees(lon)), east = std::max(east, Degrees(lon));
    south = std::min(south, Degrees(lat)), north = std::max(north, Degrees(lat));
  }
  // Declared outside the if because title points into it until ShowMapRegion returns.
  std::u16string made;
  if (title == nullptr) {
    made = PathLengthTitle(positions, TheMapWidget()->LabelMode());
    title = reinterpret_cast<const WCHAR*>(made.c_str());
  }
  return ShowMapRegion(west, south, east, north, positions, colour, title);
}

int32_t ShowMapRegion(double lonA, double latA, double lonB, double latB,
                      const std::vector<std::pair<int32_t, int32_t>>& positions, int32_t colour,
                      const WCHAR* title) {
  Modal m;
  if (!Open(&m)) return kMapModalNone;
  CMapWidget* w = TheMapWidget();
  CMapControl* main = MainMapControl();
  // Must follow Open, which has noted the user's zoom by now.
  w->FitBox(lonA, latA, lonB, latB);
  // The overlay lives on the stack and the main control is given its address, so it must be
  // detached before this function returns.
  PositionLineOverlay line(positions, colour);
  main->Attach(&line, CMapControl::kPathList, CMapOverlayItem::kKindPointLists);
  const PegBitmap* normal = PegGetBitmap(kRegionNormal);
  // With the bitmap missing the button gets no extent but still exists and takes the keys.
  const int bw = normal != nullptr ? normal->width : 0, bh = normal != nullptr ? normal->height : 0;
  const PegRect wr = w->Rect();
  const int left = (wr.right - wr.left - bw + 1) / 2;
  auto* button = new MapBitmapButton(
      {static_cast<SHORT>(left), 40, static_cast<SHORT>(left + bw), static_cast<SHORT>(40 + bh)},
      kRegionButton, normal, PegGetBitmap(kRegionPressed));
  // Set before RunModal, which reads it when it hands out the keys.
  m.control->SetFocusChild(button);
  w->Add(button);
  w->EnterCursorMode();
  // The cursor starts at the path's last position; without positions it is left where it is.
  int32_t last[2] = {0, 0};
  if (!positions.empty()) last[0] = positions.back().first, last[1] = positions.back().second;
  m.control->RunModal(nullptr, positions.empty() ? nullptr : last, false, title, kMapModeRegion);
  const int32_t result = m.control->Result();
  // RunModal has given the widget back to the main map by now, so a button left on it would stay
  // there.
  w->Remove(button, false);
  delete button;
  main->Detach(&line);
  Close(&m);
  return result;
}
