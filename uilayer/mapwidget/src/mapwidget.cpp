// The map widget; see mapwidget.h.
#include "ui/mapwidget.h"

#include <algorithm>
#include <atomic>
#include <cmath>

#include "ovnerrorlog.h"
#include "peg/pegscreen.h"
#include "ui/mappositionfollower.h"

namespace {

// Shows a map view in a widget: messages become view operations, and Draw puts the view's image on
// the screen with the markers, cursor and label over it. Message is the way in: the pen goes on to
// OnPen, direction keys to MoveCursor, and what the base class gets through Pass is offered to the
// position follower too. Place, zoom, detail and draw mode are also kept in members, so MakeView
// can build a new view from them at any time. m_view may be null, and then map operations leave
// the map alone. Widget points and view points differ by Origin, which both conversions apply.
constexpr int32_t kSteps[11] = {3, 3, 3, 6, 6, 9, 9, 12, 15, 18, 24};
// Just short of 180 and 90 degrees, so a clamped place never lies exactly on the date line or a
// pole.
constexpr double kLonLimit = 179.99999, kLatLimit = 89.99999;
// Label mode -> place of its text in a zoom level's record.
constexpr int32_t kTextSlot[5] = {0, 1, 4, 2, 3};
constexpr double kEyes[2] = {0.0, 45.0};
constexpr double kEyeScale = 70.0;
constexpr WORD kSignalClicked = 4;

// The result tells whether anything was changed; ClampCursor uses it to leave a cursor that is in
// range on its exact pixel.
bool Clamp(double* lon, double* lat) {
  const double l = std::clamp(*lon, -kLonLimit, kLonLimit);
  const double a = std::clamp(*lat, -kLatLimit, kLatLimit);
  const bool changed = l != *lon || a != *lat;
  *lon = l, *lat = a;
  return changed;
}

// The step of a direction key (4..11) as (dx, dy); false for others.
bool DirectionStep(int32_t direction, int32_t s, int32_t* dx, int32_t* dy) {
  // Directions 4 to 7 are up, down, right and left, 8 to 11 the diagonals. Screen y grows
  // downwards, so up is -1: direction 8 with a step of 6 gives (-6, -6).
  static constexpr int32_t kDx[8] = {0, 0, 1, -1, -1, 1, -1, 1};
  static constexpr int32_t kDy[8] = {-1, 1, 0, 0, -1, -1, 1, 1};
  if (direction < 4 || direction > 11) return false;
  *dx = kDx[direction - 4] * s;
  *dy = kDy[direction - 4] * s;
  return true;
}

// 0 lies outside the directions 4 to 11 and makes Message hand the key to the base class.
int32_t KeyDirection(int key) {
  switch (key) {
    case kPegKeyUp: return 4;
    case kPegKeyDown: return 5;
    case kPegKeyRight: return 6;
    case kPegKeyLeft: return 7;
    default: return 0;
  }
}

}  // namespace

// The canvas gets at least 32 pixels more than the widget each way, whatever is asked for: 100 by
// 100 for a widget of 200 by 260 becomes 232 by 292.
CMapWidget::CMapWidget(uint16_t id, const PegRect& rect, IMapWidgetDatabase* database,
                       int32_t canvasWidth, int32_t canvasHeight)
    : CBaseControl(id, rect, 1, nullptr, nullptr),
      m_database(database),
      m_canvasW(std::max(canvasWidth, rect.Width() + 32)),
      m_canvasH(std::max(canvasHeight, rect.Height() + 32)) {
  SetStyle(Style() | 0x40000000);
  // An unset slot points at m_empty, and SetMarkerBitmap puts that back for null, so a lookup in
  // m_markers gives no null pointer.
  for (auto& set : m_markers) set.fill(&m_empty);
  for (auto& level : m_zoomTexts) level.fill(u"n/a");
  m_position.longitude = kDefaultLongitude;
  m_position.latitude = kDefaultLatitude;
  double x1 = 0, y1 = 0, x2 = 0, y2 = 0;
  if (m_database != nullptr && m_database->SecondImageBounds(&x1, &y1, &x2, &y2)) {
    m_position.longitude = (x1 + x2) / 2;
    // The bounds have y growing to the south, hence the sign: y from -51 to -49 gives latitude 50.
    m_position.latitude = -(y1 + y2) / 2;
  }
  MakeView({m_position.latitude, m_position.longitude, 0}, m_zoom);
  m_north = {static_cast<SHORT>(rect.Width() - 30), 15};
  m_cursor = GetCursorPoint();
  // Made last: the follower subscribes in its constructor, and records may arrive from then on.
  m_feeder = std::make_unique<CMapPositionFollower>(this);
}

CMapWidget::~CMapWidget() {
  // Ends the subscription first, while the rest of the widget still stands.
  m_feeder.reset();
  KillTimer(kPenTimer);
  KillTimer(kOverlayTimer);
}

// Replaces the view. The old one is gone before the new one is tried, so after a failure there is
// no view at all and the result is false.
bool CMapWidget::MakeView(const kxMapCentre_t& centre, int32_t zoom) {
  m_view.reset();
  kxIMapViewSource* source = m_database != nullptr ? m_database->Source() : nullptr;
  if (source == nullptr) return false;
  const kxViewRect_t viewport{0, 0, Rect().Width(), Rect().Height()};
  const kxViewRect_t canvas{0, 0, m_canvasW, m_canvasH};
  m_view = std::make_unique<kxCMapView>(0, viewport, canvas, source, m_database->Images(), centre,
                                        zoom, m_orientation == 1, 0, kEyes, kEyeScale);
  kxCMapViewImpl* v = m_view->impl();
  // A view without an implementation, pixels or engine is dropped here. The other methods rely on
  // this: they test m_view alone and then use impl() unchecked.
  if (v == nullptr || v->Image().pixels == nullptr || v->Engine() == nullptr) {
    m_view.reset();
    return false;
  }
  // A new view starts without the old one's settings, so they are set again from the members.
  // Categories are passed on only once a caller has set them, because an empty list means hide
  // all, not unset.
  v->SetDrawMode(m_rasterMode ? 2 : 1);
  v->SetDetailLevel(m_detail);
  if (m_poiSet) ApplyPoiCategories();
  return true;
}

void CMapWidget::SetDetailLevel(int32_t level) {
  // Kept even without a view, for the next MakeView; 7 becomes 4.
  m_detail = std::clamp(level, 0, 4);
  if (!m_view) return;
  m_view->impl()->SetDetailLevel(m_detail);
  Invalidate();
}

void CMapWidget::SetPoiCategories(const std::vector<uint32_t>& categories) {
  m_poi = categories;
  m_poiSet = true;
  if (!m_view) return;
  ApplyPoiCategories();
  Invalidate();
}

void CMapWidget::ApplyPoiCategories() {
  // An empty list hides every category: the view needs an array for that.
  const uint32_t none = 0;
  m_view->impl()->ShowCategories(m_poi.empty() ? &none : m_poi.data(),
                                 static_cast<int32_t>(m_poi.size()), false);
}

void CMapWidget::SetRasterMode(bool imageMaps) {
  m_rasterMode = imageMaps;
  if (!m_view) return;
  m_view->impl()->SetDrawMode(imageMaps ? 2 : 1);
  m_view->impl()->Invalidate();
  Invalidate();
}

// The part of the widget the cursor may move in before the map scrolls. A negative m_areaBottom
// means none was set, and the usual inset applies; a set one is taken as it is. With an inset of
// 20 and no top offset, 200 by 260 gives 20 to 180 across and 20 to 240 down.
PegRect CMapWidget::InnerRect() const {
  const int32_t bottom = m_areaBottom >= 0 ? m_areaBottom : Rect().Height() - kInset;
  return {static_cast<SHORT>(kInset), static_cast<SHORT>(kInset + m_areaTop),
          static_cast<SHORT>(Rect().Width() - kInset), static_cast<SHORT>(bottom)};
}

// Where the widget's corner lies in the view's larger canvas. Add it to a widget point before
// asking the view, subtract it from a point the view gives: with an origin of 16, widget x 100 is
// view x 116.
PegPoint CMapWidget::Origin() const {
  if (!m_view) return {0, 0};
  const kxPoint_t o = m_view->impl()->ScreenOffset();
  return {static_cast<SHORT>(o.x), static_cast<SHORT>(o.y)};
}

// --- Messages ---

int CMapWidget::Message(const PegMessage& m) {
  // From screen to widget coordinates: with the widget's left at 20, a pen at 100 is at 80. Only
  // the pointer cases use it.
  const PegPoint at{static_cast<SHORT>(m.point.x - Rect().left),
                    static_cast<SHORT>(m.point.y - Rect().top)};
  switch (m.type) {
    case kPegMsgShow:
    case kPegMsgCurrent:
      KillTimer(kPenTimer);
      KillTimer(kOverlayTimer);
      // The pen is ignored until timer kPenTimer ends after five ticks, or until the pen is lifted
      // once.
      m_penReady = false;
      m_overlays = true;
      SetTimer(kPenTimer, 5, 5);
      SetTimer(kOverlayTimer, 10, 10);
      return Pass(m);
    case kPegMsgHide:
    case kPegMsgNotCurrent: return Pass(m);
    case kPegMsgPointerMove:
      if (m_dragging) OnPen(2, at);
      return 0;
    case kPegMsgPointerDown:
      if (!m_penReady) return 0;
      m_dragging = true;
      if (PegPresentationManager* p = Presentation()) p->CapturePointer(this);
      // Detaches the view from the position before the press reaches it; HasCursor is true from
      // here on.
      if (m_view) m_view->impl()->StopFollowing();
      m_cursorShown = true;
      OnPen(0, at);
      return 0;
    case kPegMsgPointerUp: {
      // Remembered before it is cleared, so lifting a pen whose press was ignored sends the view
      // no end of a drag.
      const bool was = m_dragging;
      m_dragging = false;
      if (PegPresentationManager* p = Presentation()) p->ReleasePointer(this);
      KillTimer(kPenTimer);
      m_penReady = true;
      if (was) OnPen(1, at);
      return 0;
    }
    case kPegMsgTimer:
      if (m.param == kPenTimer) {
        KillTimer(kPenTimer);
        m_penReady = true;
        return 0;
      }
      if (m.param == kOverlayTimer) {
        KillTimer(kOverlayTimer);
        m_overlays = false;
        Invalidate();
        return 0;
      }
      return Feed(m);
    case kPegMsgKeyDown:
    case kPegMsgKeyUp:
      if (const int32_t d = KeyDirection(m.param)) {
        // Letting the key go is passed on as a reset, which starts the acceleration again.
        MoveCursor(d, m.type == kPegMsgKeyUp);
        Invalidate();
        return 0;
      }
      return CBaseControl::Message(m);
    default: break;
  }
  // Each child has 16 signal numbers: the quotient is its id, the remainder the signal. An offset
  // of 16 * 2 + 4 = 36 is child 2 clicked, so the map zooms out. Other signals fall through to
  // Pass.
  if (m.type >= kPegMsgFirstSignal && (m.type - kPegMsgFirstSignal) % 16 == kSignalClicked) {
    switch ((m.type - kPegMsgFirstSignal) / 16) {
      case 1: ZoomIn(); break;
      case 2: ZoomOut(); break;
      case 3: ReturnToPosition(); break;
      case 4: SetProjectionMode(!IsProjectionMode()); break;
      // Signals of children the map control added go to it.
      default: return Parent() != nullptr ? Parent()->Message(m) : 0;
    }
    Invalidate();
    return 0;
  }
  return Pass(m);
}

// Redraws only when the follower took the message and moved the position.
int CMapWidget::Feed(const PegMessage& m) {
  if (m_feeder && m_feeder->Handle(m) == 1) Invalidate();
  return 0;
}

// The base class goes first and its result is returned. Position messages reach the follower this
// way; it ignores other types, so any message may be offered.
int CMapWidget::Pass(const PegMessage& m) {
  const int result = CBaseControl::Message(m);
  Feed(m);
  return result;
}

// The kind is 0 for pen down, 1 for up and 2 for a move. The cursor goes where the pen is, so a
// later zoom is centred on the last point touched.
void CMapWidget::OnPen(int32_t kind, PegPoint at) {
  if (!m_view) return;
  // The view drags by the pen's travel over the window, which the canvas
  // origin would hide as it follows the drag.
  m_view->impl()->OnPen(kind, at.x, at.y);
  m_cursor = at;
  RestartOverlayTimer();
  m_viewChanged = true;
  Invalidate();
}

// Killed and set again, so the ten ticks count from the latest action. Until they end m_overlays
// stays true, which SelectAt takes as busy.
void CMapWidget::RestartOverlayTimer() {
  KillTimer(kOverlayTimer);
  SetTimer(kOverlayTimer, 10, 10);
  m_overlays = true;
}

// --- Map operations ---

bool CMapWidget::HasCursor() const { return m_view && m_view->impl()->IsDetached(); }

void CMapWidget::EnterCursorMode() {
  if (!m_view) return;
  // Asked before StopFollowing, which makes HasCursor true. A map that followed starts with the
  // cursor on the position; one already detached keeps its cursor.
  if (!HasCursor()) PositionToPoint(m_position.longitude, m_position.latitude, &m_cursor);
  m_view->impl()->StopFollowing();
  m_cursorShown = true;
  Invalidate();
}

void CMapWidget::LeaveCursorMode() {
  if (!m_view) return;
  m_view->impl()->ReturnToPosition();
  m_cursorShown = false;
  Invalidate();
}

bool CMapWidget::IsProjectionMode() const {
  return m_view && m_view->impl()->IsPerspectiveActive();
}

void CMapWidget::SetProjectionMode(bool on) {
  if (!m_view) return;
  m_view->impl()->SetPerspective(on);
  Invalidate();
}

int32_t CMapWidget::GetZoomLevel() const {
  // Without a view the last known level still answers, and RebuildView starts from it.
  return m_view ? m_view->impl()->GetZoomLevel() : m_zoom;
}

void CMapWidget::SetZoomLevel(int32_t level) {
  // A level out of range is ignored, not clamped. 1 is the nearest, 24 the widest.
  if (!m_view || level < 1 || level > 24) return;
  m_view->impl()->SetZoomLevel(level);
  // Read back from the view, so m_zoom holds the level it really took.
  m_zoom = m_view->impl()->GetZoomLevel();
  Invalidate();
}

void CMapWidget::ZoomIn() {
  if (!m_view || GetZoomLevel() <= 1) return;
  kxCMapViewImpl* v = m_view->impl();
  if (HasCursor()) {
    const PegPoint centre{static_cast<SHORT>(Rect().Width() / 2),
                          static_cast<SHORT>(Rect().Height() / 2)};
    const PegPoint o = Origin();
    const kxPoint_t anchor{m_cursor.x + o.x, m_cursor.y + o.y};
    // The view brings the anchor's place to the middle, so the cursor is put there too and still
    // marks the same place: in a widget of 200 by 260, a cursor at (60, 90) ends at (100, 130). A
    // cursor already in the middle needs no anchor.
    v->ZoomIn(m_cursor.x == centre.x && m_cursor.y == centre.y ? nullptr : &anchor);
    m_cursor = centre;
    RestartOverlayTimer();
    m_viewChanged = true;
  } else {
    v->ZoomIn(nullptr);
  }
  m_zoom = v->GetZoomLevel();
  Invalidate();
}

void CMapWidget::ZoomOut() {
  // The counterpart of ZoomIn, with the same anchor and cursor handling, up to level 24.
  if (!m_view || GetZoomLevel() >= 24) return;
  kxCMapViewImpl* v = m_view->impl();
  if (HasCursor()) {
    const PegPoint centre{static_cast<SHORT>(Rect().Width() / 2),
                          static_cast<SHORT>(Rect().Height() / 2)};
    const PegPoint o = Origin();
    const kxPoint_t anchor{m_cursor.x + o.x, m_cursor.y + o.y};
    v->ZoomOut(m_cursor.x == centre.x && m_cursor.y == centre.y ? nullptr : &anchor);
    m_cursor = centre;
    RestartOverlayTimer();
    m_viewChanged = true;
  } else {
    v->ZoomOut(nullptr);
  }
  m_zoom = v->GetZoomLevel();
  Invalidate();
}

// True only if the map was detached, so a caller can tell whether there was anything to return
// from.
bool CMapWidget::ReturnToPosition() {
  if (!HasCursor()) return false;
  LeaveCursorMode();
  return true;
}

void CMapWidget::MoveCursor(int32_t direction, bool reset) {
  if (!m_view) return;
  kxCMapViewImpl* v = m_view->impl();
  // The key was let go: the view's panning ends and the next press starts with the smallest step.
  if (reset) {
    v->PanByKey(direction, true, 0);
    m_stepIndex = 0;
    return;
  }
  int32_t dx = 0, dy = 0;
  // While the key is held the steps grow from 3 to 24 pixels; the index stops at 10, so from the
  // eleventh step on each is 24. An unknown direction leaves the index alone.
  if (!DirectionStep(direction, kSteps[m_stepIndex], &dx, &dy)) return;
  m_stepIndex = std::min(m_stepIndex + 1, 10);
  // The first move away from a followed position starts at that position, not at an old cursor
  // point.
  if (!HasCursor()) {
    PositionToPoint(m_position.longitude, m_position.latitude, &m_cursor);
    v->StopFollowing();
  }
  int32_t x = m_cursor.x + dx, y = m_cursor.y + dy;
  if (!m_cursorFree) {
    const PegRect in = InnerRect();
    // How far the new point lies past the inner rectangle, signed. With a bottom of 240, a cursor
    // at 238 and a step of 24, y is 262 and oy is 22: the map pans by 22 and the cursor stops at
    // 240.
    const int32_t ox = x < in.left ? x - in.left : (x > in.right ? x - in.right : 0);
    const int32_t oy = y < in.top ? y - in.top : (y > in.bottom ? y - in.bottom : 0);
    // The overflow scrolls the map instead; the cursor stays on the edge.
    if (ox != 0) v->PanByKey(ox > 0 ? 6 : 7, false, std::abs(ox));
    if (oy != 0) v->PanByKey(oy > 0 ? 5 : 4, false, std::abs(oy));
    x -= ox, y -= oy;
  }
  m_cursor = {static_cast<SHORT>(x), static_cast<SHORT>(y)};
  ClampCursor();
  m_cursorShown = true;
  RestartOverlayTimer();
  m_viewChanged = true;
  Invalidate();
}

void CMapWidget::ClampCursor() {
  double lon = 0, lat = 0;
  // Goes by way of the map place, since the limits are in degrees. The pixel is written only when
  // the place was out of range.
  if (!PointToPosition(m_cursor.x, m_cursor.y, &lon, &lat)) return;
  if (Clamp(&lon, &lat)) PositionToPoint(lon, lat, &m_cursor);
}

// A map that follows has its cursor in the middle whatever m_cursor holds, so m_cursor counts only
// once the view is detached.
PegPoint CMapWidget::GetCursorPoint() const {
  if (HasCursor()) return m_cursor;
  return {static_cast<SHORT>((Rect().Width() + 1) / 2),
          static_cast<SHORT>((Rect().Height() + 1) / 2)};
}

bool CMapWidget::GetCursorPosition(double* longitude, double* latitude) const {
  const PegPoint p = GetCursorPoint();
  if (!PointToPosition(p.x, p.y, longitude, latitude)) return false;
  Clamp(longitude, latitude);
  return true;
}

// Takes latitude first, while the conversions take longitude first. It doesn't detach the view, so
// call EnterCursorMode before it if the cursor is to show at this place.
void CMapWidget::SetCursorPosition(double latitude, double longitude) {
  if (!PositionToPoint(longitude, latitude, &m_cursor)) return;
  m_viewChanged = true;
  Invalidate();
}

bool CMapWidget::PositionToPoint(double longitude, double latitude, PegPoint* out) const {
  if (!m_view) return false;
  int32_t x = 0, y = 0;
  m_view->impl()->MapToScreen(longitude, latitude, &x, &y);
  // Clamped before the narrowing to SHORT: a far place at 40000 becomes 32767 and stays on its
  // side, where a plain cast would wrap to -25536.
  const PegPoint o = Origin();
  *out = {static_cast<SHORT>(std::clamp(x - o.x, -32768, 32767)),
          static_cast<SHORT>(std::clamp(y - o.y, -32768, 32767))};
  return true;
}

bool CMapWidget::PointToPosition(int32_t x, int32_t y, double* longitude, double* latitude) const {
  if (!m_view) return false;
  const PegPoint o = Origin();
  m_view->impl()->ScreenToMap(x + o.x, y + o.y, longitude, latitude);
  return true;
}

void CMapWidget::CentreOnPoint(int32_t x, int32_t y) {
  if (!m_view) return;
  const PegPoint o = Origin();
  m_view->impl()->CentreOnScreenPoint(x + o.x, y + o.y);
  Invalidate();
}

void CMapWidget::CentreOnPosition(double longitude, double latitude) {
  if (!m_view) return;
  m_view->impl()->CentreOn(latitude, longitude);
  m_view->impl()->UpdateTransform();
  Invalidate();
}

// Centres on the box, then tries the levels from the nearest outwards and stops at the first that
// has corner A inside the inner rectangle. If none does, the view stays at 24.
void CMapWidget::FitBox(double lonA, double latA, double lonB, double latB) {
  if (!m_view) return;
  kxCMapViewImpl* v = m_view->impl();
  v->CentreOn((latA + latB) * 0.5, (lonA + lonB) * 0.5);
  const PegRect in = InnerRect();
  for (int32_t level = 1; level <= 24; ++level) {
    v->SetZoomLevel(level);
    // Each level needs its transform before PositionToPoint can measure with it.
    v->UpdateTransform();
    PegPoint a{0, 0};
    PositionToPoint(lonA, latA, &a);
    if (in.Contains(a)) break;
  }
  m_zoom = v->GetZoomLevel();
  Invalidate();
}

void CMapWidget::FitPositions(const double* positions, int32_t count) {
  // Pairs of longitude and latitude, with count the number of pairs. One position has no extent to
  // fit and changes nothing. The pairs (10, 50) and (12, 48) give west 10, north 50, east 12,
  // south 48.
  if (positions == nullptr || count < 2) return;
  double west = positions[0], east = west, south = positions[1], north = south;
  for (int32_t i = 1; i < count; ++i) {
    west = std::min(west, positions[2 * i]);
    east = std::max(east, positions[2 * i]);
    south = std::min(south, positions[2 * i + 1]);
    north = std::max(north, positions[2 * i + 1]);
  }
  FitBox(west, north, east, south);
}

void CMapWidget::SetPosition(double latitude, double longitude, double heading) {
  // Kept even without a view, so RebuildView can start at the newest position.
  m_position = {longitude, latitude, heading};
  if (!m_view) return;
  m_view->impl()->FollowPosition(latitude, longitude, static_cast<int32_t>(std::lround(heading)));
  Invalidate();
}

void CMapWidget::SetOrientationMode(int32_t mode) {
  m_orientation = mode;
  if (!m_view) return;
  // Mode 2 keeps north up; the markers test for the same value.
  m_view->impl()->SetHeadingUp(mode != 2);
  Invalidate();
}

void CMapWidget::SetLabelMode(int32_t mode) {
  // The distance unit picks the scale texts only: the view's draw mode is
  // the raster mode's, which a units change must not take away.
  m_labelMode = std::clamp(mode, 0, 4);
}

void CMapWidget::SetZoomText(int32_t zoomIndex, int32_t mode, const std::u16string& text) {
  // The index counts from 0 and the zoom levels from 1, so index 4 holds the texts of level 5.
  if (zoomIndex < 0 || zoomIndex >= 24 || mode < 0 || mode >= 5) return;
  m_zoomTexts[zoomIndex][mode] = text.substr(0, 16);
}

std::u16string CMapWidget::GetZoomText() const {
  const int32_t level = std::clamp(GetZoomLevel(), 1, 24);
  // The label mode isn't the place in the record: level 5 in mode 2 reads m_zoomTexts[4][4].
  return m_zoomTexts[level - 1][kTextSlot[m_labelMode]];
}

void CMapWidget::SetCursorLabel(const WCHAR* text, bool copy) {
  // Without copy only the pointer is kept, so the caller's text must outlive its use here. Null
  // takes the label away.
  if (!copy || text == nullptr) {
    m_label = text;
    return;
  }
  size_t n = 0;
  while (text[n] != 0) ++n;
  m_labelBuffer.assign(text, text + n);
  m_labelBuffer.push_back(0);
  m_label = m_labelBuffer.data();
}

void CMapWidget::SetCursorLabelFromBytes(const char* text) {
  m_labelBuffer.clear();
  // Each byte becomes one character. Going through unsigned char keeps high bytes positive: 0xE9
  // becomes 0x00E9. A null text gives an empty label, which DrawLabel skips.
  for (const char* p = text; p != nullptr && *p != 0; ++p)
    m_labelBuffer.push_back(static_cast<WCHAR>(static_cast<unsigned char>(*p)));
  m_labelBuffer.push_back(0);
  m_label = m_labelBuffer.data();
}

// Only the pointer is kept: the bitmap must stay alive as long as it is set. A bad set or index is
// ignored.
void CMapWidget::SetMarkerBitmap(MarkerSet set, int32_t index, const PegBitmap* bitmap) {
  if (set < 0 || set > 2 || index < 0 || index >= 16) return;
  m_markers[set][index] = bitmap != nullptr ? bitmap : &m_empty;
}

// Drops the view and its canvas only. Position, zoom and settings stay for RebuildView.
void CMapWidget::ReleaseView() {
  m_view.reset();
  Invalidate();
}

bool CMapWidget::RebuildView() {
  // Reduced to less than a full turn before it is narrowed to 16 bits: 725 becomes 5.
  const int32_t rotation = static_cast<int32_t>(std::lround(m_position.heading)) % 360;
  const bool made =
      MakeView({m_position.latitude, m_position.longitude, static_cast<int16_t>(rotation)}, m_zoom);
  Invalidate();
  return made;
}

kxCObjectPicker* CMapWidget::SelectAt(int32_t x, int32_t y, bool busy) {
  // Busy from a touch, pan or zoom until timer 98 ends it: the label stays
  // pending, and the redraw at the timer's end looks it up.
  if (!m_view || (busy && (m_dragging || m_overlays))) return nullptr;
  m_viewChanged = false;
  const PegPoint o = Origin();
  return m_view->impl()->FindObjectsNear(x + o.x, y + o.y, 0.1f);
}

double CMapWidget::GetHeightAt(int32_t x, int32_t y) {
  if (!m_view) return kNoHeight - 0.9;
  const PegPoint o = Origin();
  return m_view->impl()->GetTerrainHeight(x + o.x, y + o.y);
}

int32_t CMapWidget::GetMapColor(int32_t index) const {
  return m_view ? m_view->impl()->GetMapColor(index) : 0;
}

bool CMapWidget::FindOverlayItemsNear(kxIOverlaySource* overlay, int32_t x, int32_t y,
                                      int32_t radius, std::vector<kxOverlayItem_t>* found) {
  // False means no search was made, not that nothing was found.
  if (!m_view || overlay == nullptr || m_view->impl()->Renderer() == nullptr) return false;
  const PegPoint o = Origin();
  return kxFindOverlayPoints(*m_view->impl()->Renderer(), *overlay, x + o.x, y + o.y, radius,
                             found);
}

// --- Drawing ---

int32_t CMapWidget::Sector(double degrees) {
  // Sixteen sectors of 22.5 degrees, north in sector 4. Adding 11 centres each sector on its
  // direction, and a * 10 / 225 divides by 22.5 in whole numbers. So 12 gives 23, then 1, then
  // sector 5; -12 gives -1, wraps to 359, then 15, then 19 % 16 = 3.
  int32_t a = static_cast<int32_t>(std::lround(degrees) + 11) % 360;
  if (a < 0) a += 360;
  return (a * 10 / 225 + 4) % 16;
}

const PegBitmap* CMapWidget::PositionMarker() const {
  if (m_markerSelector != -16) return m_markers[kPositionMarkers][0];
  if (m_orientation == 2) return m_markers[kPositionMarkers][Sector(m_position.heading)];
  if (!HasCursor()) return m_markers[kPositionMarkers][4];
  // On a detached map the marker turns against the map: heading 90 on a map rotated by 90 gives 0,
  // sector 4, straight up. HasCursor was true, so m_view is set here.
  return m_markers[kPositionMarkers][Sector(m_position.heading - m_view->impl()->GetRotation())];
}

const PegBitmap* CMapWidget::NorthArrow() const {
  if (m_markerSelector != -16) return m_markers[kNorthArrows][0];
  // With north up and true north the arrow can't turn, so one fixed picture serves. Otherwise the
  // map's rotation picks the sector, with the declination added when true north is off.
  if (m_orientation == 2 && m_trueNorth) return m_northUp;
  double angle = m_view ? m_view->impl()->GetRotation() : 0;
  if (!m_trueNorth && m_declination != nullptr)
    angle += m_declination(static_cast<float>(m_position.latitude),
                           static_cast<float>(m_position.longitude), 2009.0f);
  return m_markers[kNorthArrows][Sector(angle)];
}

const PegBitmap* CMapWidget::CursorArrow() const {
  if (m_markerSelector != -16) return m_markers[kCursorArrows][0];
  PegPoint p{0, 0};
  if (!PositionToPoint(m_position.longitude, m_position.latitude, &p))
    return m_markers[kCursorArrows][0];
  const double dx = m_cursor.x - p.x, dy = p.y - m_cursor.y;  // y up
  // Slot 0 has no direction: the cursor is on the position.
  if (std::abs(dx) < 1 && std::abs(dy) < 1) return m_markers[kCursorArrows][0];
  // 1 north, then clockwise in eight steps of 45 degrees.
  const double ax = std::abs(dx), ay = std::abs(dy);
  // An axis wins when the other difference is at most 0.414214 of it, the tangent of 22.5 degrees;
  // the rest is diagonal. For dx 100, dy 30 is east, slot 3, and dy 50 is north-east, slot 2.
  const bool axisX = ay <= ax * 0.198912 || (ay < ax * 0.668178 && ay <= ax * 0.414214);
  const bool axisY = ax <= ay * 0.198912 || (ax < ay * 0.668178 && ax <= ay * 0.414214);
  int32_t index = 0;
  if (axisY)
    index = dy > 0 ? 1 : 5;
  else if (axisX)
    index = dx > 0 ? 3 : 7;
  else
    index = dy > 0 ? (dx > 0 ? 2 : 8) : (dx > 0 ? 4 : 6);
  return m_markers[kCursorArrows][index];
}

void CMapWidget::DrawCentred(const PegBitmap* b, int32_t x, int32_t y) {
  if (b == nullptr || b->width == 0 || b->height == 0) {
    // A pack without the marker, cursor or north-arrow images: said once,
    // not at every frame.
    static std::atomic<bool> told{false};
    if (!told.exchange(true))
      ovnErrorLogPost(__FILE__, __LINE__, "map widget: a marker bitmap is missing from the pack");
    return;
  }
  // The point is in widget coordinates: a bitmap 7 wide at x 100 starts at 97.
  Screen()->Bitmap({static_cast<SHORT>(Rect().left + x - b->width / 2),
                    static_cast<SHORT>(Rect().top + y - b->height / 2)},
                   b);
}

void CMapWidget::DrawLabel() {
  if (m_label == nullptr || m_labelFont == nullptr || m_label[0] == 0) return;
  PegScreen* s = Screen();
  const int32_t w = s->TextWidth(m_label, m_labelFont);
  const int32_t h = s->TextHeight(m_labelFont);
  int32_t x = m_cursor.x - w / 2;
  // Keeps the label inside the widget: 60 wide with the cursor at 20 would start at -10 and starts
  // at 0. The inner max keeps the upper bound from falling below 0 when the text is wider than the
  // widget, since std::clamp needs ordered bounds.
  x = std::clamp(x, 0, std::max(0, Rect().Width() - w));
  const int32_t y = m_cursor.y - h - 10;
  if (m_labelBack != nullptr && m_labelBack->width > 0 && m_labelBack->height > 0) {
    const PegRect band{static_cast<SHORT>(Rect().left + x), static_cast<SHORT>(Rect().top + y),
                       static_cast<SHORT>(Rect().left + x + w - 1),
                       static_cast<SHORT>(Rect().top + y + h - 1)};
    // Limits drawing to the label's band, so the last tile and a tall bitmap are cut at its edges.
    s->BeginDraw(this, band);
    for (int32_t bx = band.left; bx <= band.right; bx += m_labelBack->width)
      s->Bitmap({static_cast<SHORT>(bx), band.top}, m_labelBack);
    s->EndDraw();
  }
  s->DrawText({static_cast<SHORT>(Rect().left + x), static_cast<SHORT>(Rect().top + y)}, m_label,
              ColourValue(1), m_labelFont);
}

void CMapWidget::Draw() {
  PegScreen* s = Screen();
  if (!m_view || s == nullptr || !IsVisible()) {
    CBaseControl::Draw();
    return;
  }
  s->BeginDraw(this);
  kxCMapViewImpl* v = m_view->impl();
  int16_t origin[2] = {0, 0};
  const kxImage_t* image = v->Draw(origin, 1);
  if (image != nullptr && image->pixels != nullptr) {
    // Wraps the view's own 16-bit pixels without copying them, so it is good only for this
    // drawing.
    const PegBitmap canvas{
        0, 16, image->width, image->height, 0, 0, reinterpret_cast<const BYTE*>(image->pixels)};
    // The canvas is larger than the widget, so it is moved left and up by the origin to bring the
    // right part into the widget.
    s->Bitmap(
        {static_cast<SHORT>(Rect().left - origin[0]), static_cast<SHORT>(Rect().top - origin[1])},
        &canvas);
  }
  if (HasCursor()) ClampCursor();
  // What comes later covers what came before: north arrow, position, cursor with its label, then
  // the children.
  if (m_northShown) DrawCentred(NorthArrow(), m_north.x, m_north.y);
  if (m_markerShown) {
    PegPoint p{0, 0};
    if (PositionToPoint(m_position.longitude, m_position.latitude, &p))
      DrawCentred(PositionMarker(), p.x, p.y);
  }
  if (m_cursorShown && HasCursor()) {
    DrawCentred(CursorArrow(), m_cursor.x, m_cursor.y);
    DrawLabel();
  }
  // Children the map control added (a title, a button) are drawn too.
  DrawChildren();
  s->EndDraw();
  ClearInvalid();
}
