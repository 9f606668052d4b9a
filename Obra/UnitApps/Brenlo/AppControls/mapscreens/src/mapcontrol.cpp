// The map screen's control; see mapcontrol.h.
#include "mapscreens/mapcontrol.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <mutex>

#include "brenlo/appsingletons.h"
#include "kx/mapview/overlay.h"
#include "kx/mapview/palette.h"
#include "kx/raster/canvas.h"
#include "kx/raster/styles.h"
#include "navcommon/coordtext.h"
#include "peg/pegresource.h"
#include "sensors/magneticdeclination.h"
#include "standins/routemanager.h"

namespace {

double Declination(float latitude, float longitude, float year) {
  return CalcMagneticDeclination(latitude, longitude, year);
}

MadeControl MakeMapControl(const ControlArgs& args) {
  return {new CMapControl(args.id, args.rect, args.node, args.map), &InitializeBaseControl};
}

// The map image manager keeps no list of what the engine loaded yet: the
// fixed colours and styles alone until it does.
std::vector<std::string> LoadedImagePaths() { return {}; }

OverlayRoute ActiveRoute() {
  OverlayRoute out;
  CRouteManager* routes = CRouteManager::Instance();
  out.kind = routes->routeKind;
  PositionArray positions;  // the current position first
  routes->GetActiveRoutePositions(&positions);
  for (const kxPosition_t& p : positions) out.positions.emplace_back(p.x, p.y);
  return out;
}

// An image of the kit's table in the map view's form for the overlays: the
// kit's 16-bit pixels are shared, not copied, and the record is made again
// when the table holds another bitmap under the id. Other depths: none.
const kxBitmap_t* OverlayBitmapOfImage(int32_t image) {
  struct Made {
    const PegBitmap* from;
    kxBitmap_t bitmap;
  };
  static std::mutex lock;
  static std::map<int32_t, Made> made;
  const PegBitmap* b = PegGetBitmap(static_cast<DWORD>(image));
  if (b == nullptr || b->data == nullptr || b->bpp != 16) return nullptr;
  std::lock_guard<std::mutex> g(lock);
  Made& m = made[image];
  if (m.from != b) {
    m.from = b;
    m.bitmap =
        kxBitmap_t{static_cast<uint8_t>((b->flags & kPegBitmapColourKey) ? kBitmapColourKey : 0),
                   16,
                   b->width,
                   b->height,
                   b->transparent,
                   const_cast<BYTE*>(b->data)};
  }
  return &m.bitmap;
}

MapPanelMaker g_panelMaker = nullptr;

}  // namespace

void SetMapPanelMaker(MapPanelMaker maker) { g_panelMaker = maker; }

CMapControl::CMapControl(uint16_t id, const PegRect& rect, const LayoutNode* node,
                         ovnCNamedObjectMap* map, int32_t mode)
    : CMapControlBase(id, rect, 1, map, node) {
  m_keys.mode = mode;
}

CMapControl::~CMapControl() {
  // The overlays go before the widget's view, which the kit destroys with
  // the children.
  if (m_widget != nullptr && m_widget->View() != nullptr)
    for (Attached& a : m_attached) m_widget->View()->RemoveOverlay(a.object.get(), a.list);
}

bool CMapControl::Initialize() {
  const PegRect r = Rect();
  m_widget = new CMapWidget(kWidgetId, r, &m_database, r.Width(), r.Height());
  m_widget->SetDeclinationCallback(&Declination);
  m_widget->SetLabelFont(PegGetFont(kLabelFont));
  Add(m_widget);
  const int32_t variant = GetProductVariant();
  if (g_panelMaker && m_keys.mode == kMapModeMain && (variant < 1 || variant > 3)) {
    CMapWidget* w = m_widget;
    if (PegThing* panel = g_panelMaker(r, ObjectMap(), [w] { return w->GetZoomText(); }))
      m_widget->Add(panel);
  }

  LoadSpecialSymbols(*this);
  LoadObjectSymbols(*this);
  SetUpColoursAndStyles(*this, LoadedImagePaths());
  LoadBitmapTables(*this);
  LoadNorthArrowSet(*this, 0);
  LoadScaleTexts(*this);
  InstallSavedTrackLineStyle(*this);
  SetOverlayBitmapLookup(&OverlayBitmapOfImage);

  m_savedTracks = std::make_unique<SavedTracksOverlay>();
  Attach(m_savedTracks.get(), kSavedTracksList);
  Attach(&m_activeTrack, kActiveTrackList);
  Attach(&m_waypoints, kItemsList);
  Attach(&m_geocaches, kItemsList);
  ShowRoute(ActiveRoute());
  return true;
}

void CMapControl::Attach(kxIOverlaySource* source, int32_t list) {
  if (m_widget == nullptr || m_widget->View() == nullptr) return;
  auto object = std::make_unique<kxCOverlayObject>(source);
  m_widget->View()->AddOverlay(object.get(), list);
  m_attached.push_back({std::move(object), list});
}

void CMapControl::DetachRoute() {
  const kxIOverlaySource* mine[] = {m_routeLine.get(), m_routeMarkers.get(), m_routeEnds.get(),
                                    m_target.get()};
  for (auto it = m_attached.begin(); it != m_attached.end();) {
    const kxIOverlaySource* s = it->object->Source();
    if (s != nullptr && std::find(std::begin(mine), std::end(mine), s) != std::end(mine)) {
      if (m_widget->View() != nullptr) m_widget->View()->RemoveOverlay(it->object.get(), it->list);
      it = m_attached.erase(it);
    } else {
      ++it;
    }
  }
  m_routeLine.reset();
  m_routeMarkers.reset();
  m_routeEnds.reset();
  m_target.reset();
}

void CMapControl::ShowRoute(const OverlayRoute& route) {
  DetachRoute();
  // The map view renders again with the overlays it has now.
  if (m_widget != nullptr && m_widget->View() != nullptr) m_widget->View()->Invalidate();
  if (m_widget != nullptr) m_widget->Invalidate();
  const int32_t count = static_cast<int32_t>(route.positions.size());
  if (count < 2) return;
  m_routeLine = std::make_unique<RouteLineOverlay>(route);
  m_routeMarkers = std::make_unique<RouteMarkersOverlay>(m_routeLine.get());
  m_routeEnds = std::make_unique<RouteEndsOverlay>(route);
  int32_t k = 1;
  const int32_t target = TargetPointIndex(&k, count);
  m_target =
      std::make_unique<TargetLineOverlay>(route.positions[static_cast<size_t>(target)].first,
                                          route.positions[static_cast<size_t>(target)].second);
  Attach(m_routeLine.get(), kRouteList);
  Attach(m_routeEnds.get(), kRouteList);
  Attach(m_target.get(), kRouteList);
  Attach(m_routeMarkers.get(), kMarkersList);
}

int CMapControl::Message(const PegMessage& m) {
  if (m_widget != nullptr && (m.type == kPegMsgKeyDown || m.type == kPegMsgKeyUp)) {
    bool listed = false;
    if (HandleMapKey(m_widget, this, &m_keys, m, &listed) == 0) return 0;
  }
  return CMapControlBase::Message(m);
}

bool CMapControl::IsMapCursorShown() const { return m_widget != nullptr && m_widget->HasCursor(); }

bool CMapControl::GetMapCenter(double* longitude, double* latitude) const {
  if (m_widget == nullptr || !m_widget->GetCursorPosition(longitude, latitude)) return false;
  // Just inside the date line.
  *longitude = std::fmax(-179.99999, std::fmin(179.99999, *longitude));
  return true;
}

bool CMapControl::GetMapElevationAt(double longitude, double latitude, double* metres) const {
  int16_t h = 0;
  // Heights at or below -999999 mean none; the engine's 16-bit reading
  // never reaches that, so a reading is a height.
  if (!::GetMapElevationAt(longitude, latitude, &h)) return false;
  *metres = h;
  return true;
}

std::vector<std::u16string> CMapControl::NamedPlacesAt(double longitude, double latitude) const {
  std::vector<std::u16string> out;
  PegPoint at{0, 0};
  if (m_widget == nullptr || !m_widget->PositionToPoint(longitude, latitude, &at)) return out;
  kxCObjectPicker* picker = m_widget->SelectAt(at.x, at.y, false);
  for (int32_t i = 0; picker != nullptr && i < picker->Count(); ++i) {
    const kxCMapObjectItem* item = picker->GetItem(i);
    const char* name = item != nullptr ? item->GetName() : nullptr;
    if (name == nullptr || name[0] == 0) continue;
    std::u16string wide;
    for (const char* c = name; *c != 0; ++c)
      wide += static_cast<char16_t>(static_cast<uint8_t>(*c));
    out.push_back(std::move(wide));
  }
  return out;
}

void CMapControl::SetSpecialSymbol(int32_t symbol, const PegBitmap* bitmap) {
  m_special[symbol] = bitmap;
}

void CMapControl::SetObjectSymbol(uint16_t typeCode, const PegBitmap* bitmap, uint32_t value) {
  (void)value;
  m_objects[typeCode] = bitmap;
}

void CMapControl::SetPaletteEntry(int32_t index, uint16_t rgb565) {
  kxMapPaletteSet(index, rgb565);
}

void CMapControl::SetLineStyle(int32_t style, const uint32_t (&words)[kMapLineStyleWords]) {
  if (m_widget == nullptr || m_widget->View() == nullptr) return;
  kxLineStyle_t def{};
  static_assert(sizeof(def) == sizeof(words));
  std::memcpy(&def, words, sizeof(def));
  m_widget->View()->SetLineStyle(style, def);
  // The definitions are built at the view's next rebuild.
  m_widget->View()->InvalidateStyles(1);
}

void CMapControl::SetAreaStyle(int32_t style, const uint32_t (&words)[kMapAreaStyleWords]) {
  if (m_widget == nullptr || m_widget->View() == nullptr) return;
  // Words: two colours, 24 widths, the dash mask, the fill pattern's
  // number, 24 kinds, the last entry, the colour mode.
  kxAreaStyle_t def{};
  def.colour0 = static_cast<int32_t>(words[0]);
  def.colour1 = static_cast<int32_t>(words[1]);
  for (int i = 0; i < 24; ++i) def.width[i] = static_cast<int32_t>(words[2 + i]);
  def.dashMask = static_cast<int32_t>(words[26]);
  def.fillPattern = kxGetFillPattern(static_cast<int32_t>(words[27]));
  for (int i = 0; i < 24; ++i) def.kind[i] = static_cast<int32_t>(words[28 + i]);
  def.lastEntry = static_cast<int32_t>(words[52]);
  def.colourMode = static_cast<int32_t>(words[53]);
  m_widget->View()->SetAreaStyle(style, def);
  m_widget->View()->InvalidateStyles(1);
}

void CMapControl::SetMarkerBitmap(MapMarkerGroup group, int32_t index, const PegBitmap* bitmap) {
  if (m_widget == nullptr) return;
  m_widget->SetMarkerBitmap(static_cast<CMapWidget::MarkerSet>(group), index, bitmap);
}

void CMapControl::SetFixedNorthArrow(const PegBitmap* bitmap) {
  if (m_widget != nullptr) m_widget->SetNorthUpBitmap(bitmap);
}

void CMapControl::SetScaleText(int32_t level, int32_t slot, const std::u16string& text) {
  if (m_widget != nullptr) m_widget->SetZoomText(level - 1, slot, text);
}

bool JoinMapControlClass() { return ControlFactory::JoinClass(kMapControlClass, &MakeMapControl); }
