// The map screen's control; see mapcontrol.h.
#include "mapscreens/mapcontrol.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <mutex>

#include "brenlo/appsingletons.h"
#include "ce/codepage.h"
#include "kx/mapview/overlay.h"
#include "lineoverlaycache.h"
#include "mapscreens/mapimagemanager.h"
#include "mapscreens/mapmenu.h"
#include "navcommon/savedsetting.h"
#include "navcommon/usersettings.h"
#include "ovnguidancerecords.h"
#include "ovnmanager.h"
#include "kx/mapview/map_view.h"
#include "kx/mapview/palette.h"
#include "kx/raster/canvas.h"
#include "kx/raster/styles.h"
#include "navcommon/coordtext.h"
#include "peg/pegresource.h"
#include "sensors/magneticdeclination.h"
#include "standins/routemanager.h"
#include "ui/placesearchclient.h"

namespace {

double Declination(float latitude, float longitude, float year) {
  return CalcMagneticDeclination(latitude, longitude, year);
}

MadeControl MakeMapControl(const ControlArgs& args) {
  return {new CMapControl(args.id, args.rect, args.node, args.map), &InitializeBaseControl};
}

// What all map controls share.
struct Module {
  CMapControl* main = nullptr;
  CMapWidget* widget = nullptr;
  int32_t live = 0;
  bool suspended = false;
  bool startupStarted = false;  // once per process
};
Module& M() {
  static Module m;
  return m;
}

constexpr ovnDataID_t kFollowedSettings[] = {0x0D011066, 0x0D011067, 0x0D011068,
                                             0x0D011069, 0x0D011071, 0x0D011077};
// Delivered as 0x4002 they refresh the settings (the last two without a
// subscription: a profile page sends them itself).
bool RefreshesSettings(ovnDataID_t id) {
  for (ovnDataID_t s : kFollowedSettings)
    if (s == id) return true;
  return id == 0x0D01106C || id == 0x0D01106D;
}

// Shared by all map controls: the guidance's last off-road record and the
// target index of the last one handled.
ovnCData<ovnOffRoadTarget_t>& OffRoadData() {
  static auto* data = new ovnCData<ovnOffRoadTarget_t>(GUIDANCE_OFFROAD_DATA_ID);
  return *data;
}
int32_t g_storedTargetIndex = 0;

void PostToKit(const PegMessage& m) {
  if (PegMessageQueue* q = PegThing::MessageQueue()) q->Post(m);
}

OverlayRoute ActiveRoute() {
  OverlayRoute out;
  CRouteManager* routes = CRouteManager::Instance();
  out.kind = routes->routeKind;
  PositionArray positions;  // the current position first
  routes->GetActiveRoutePositions(&positions);
  for (const kxPosition_t& p : positions) out.positions.emplace_back(p.x, p.y);
  return out;
}

// A kit bitmap in the map view's form: the kit's 16-bit pixels are shared,
// not copied. The record stays for the process, since the symbol
// registries and the overlays keep it, and follows the kit bitmap when that
// changes. Other depths: none.
const kxBitmap_t* MapBitmapOf(const PegBitmap* b) {
  static std::mutex lock;
  static std::map<const PegBitmap*, kxBitmap_t> made;
  if (b == nullptr || b->data == nullptr || b->bpp != 16) return nullptr;
  const kxBitmap_t now{
      static_cast<uint8_t>((b->flags & kPegBitmapColourKey) ? kBitmapColourKey : 0),
      16,
      b->width,
      b->height,
      b->transparent,
      const_cast<BYTE*>(b->data)};
  std::lock_guard<std::mutex> g(lock);
  auto [it, fresh] = made.try_emplace(b, now);
  kxBitmap_t& m = it->second;
  if (!fresh && (m.flags != now.flags || m.width != now.width || m.height != now.height ||
                 m.colourKey != now.colourKey || m.pixels != now.pixels))
    m = now;
  return &m;
}

// An image of the kit's table for the overlays.
const kxBitmap_t* OverlayBitmapOfImage(int32_t image) {
  return MapBitmapOf(PegGetBitmap(static_cast<DWORD>(image)));
}

MapPanelMaker g_panelMaker = nullptr;

}  // namespace

void SetMapPanelMaker(MapPanelMaker maker) { g_panelMaker = maker; }

bool& MapPanelRedrawFlag() {
  static bool flag = true;
  return flag;
}

CMapControl::CMapControl(uint16_t id, const PegRect& rect, const LayoutNode* node,
                         ovnCNamedObjectMap* map, int32_t mode)
    : CMapControlBase(id, rect, 1, map, node) {
  m_keys.mode = mode;
  if (M().main == nullptr) M().main = this;
  if (ovnBCComponent* p = ovnCManager::GetComponent(kUnitSettings)) {
    m_settingsPublisher = p;
    for (ovnDataID_t setting : kFollowedSettings) SubscribeTo(p, setting, 251);
  }
  if (ovnBCComponent* p = ovnCManager::GetComponent(GUIDANCE_OFFROAD_DATA_ID))
    if (SubscribeTo(p, GUIDANCE_OFFROAD_DATA_ID, 251) == 0) m_guidancePublisher = p;
  ++M().live;
}

CMapControl::~CMapControl() {
  if (m_settingsPublisher != nullptr)
    for (ovnDataID_t setting : kFollowedSettings) UnsubscribeFrom(m_settingsPublisher, setting);
  if (m_guidancePublisher != nullptr)
    UnsubscribeFrom(m_guidancePublisher, GUIDANCE_OFFROAD_DATA_ID);
  --M().live;
  HideTitle();
  // The overlays go before the widget's view, which the kit destroys with
  // the children.
  DetachFromView();
  if (M().main == this) M().main = nullptr;
  if (m_ownsWidget) M().widget = nullptr;
}

bool CMapControl::Initialize() {
  if (M().widget != nullptr) {
    // Another map control shows the one widget; a modal control borrows it
    // in RunModal.
    return true;
  }
  const PegRect r = Rect();
  m_widget = new CMapWidget(kWidgetId, r, &m_database, r.Width(), r.Height());
  m_widget->SetDeclinationCallback(&Declination);
  m_widget->SetLabelFont(PegGetFont(kLabelFont));
  m_widget->SetLabelBackground(PegGetBitmap(kLabelBackground));
  m_widget->ShowNorthArrow(true);
  m_widget->ShowPositionMarker(true);
  Add(m_widget);
  M().widget = m_widget;
  m_ownsWidget = true;
  const int32_t variant = GetProductVariant();
  if (g_panelMaker && m_keys.mode == kMapModeMain && (variant < 1 || variant > 3)) {
    CMapWidget* w = m_widget;
    if (PegThing* panel = g_panelMaker(r, ObjectMap(), [w] { return w->GetZoomText(); }))
      m_widget->Add(panel);
  }

  ApplySetUp();
  SetOverlayBitmapLookup(&OverlayBitmapOfImage);

  m_activeTrack.FollowNavInfo();
  // The overlays once: the settings make them when they differ from the
  // control's defaults.
  if (!RefreshSettings()) RebuildOverlays();
  // The focus (and with it the overlays a current map shows) before the
  // first drawing, which then need not be made again.
  AskForFocus();
  return true;
}

ovnConsumerCallback_t CMapControl::GetConsumerCallback(ovnDataID_t id) {
  return id == GUIDANCE_OFFROAD_DATA_ID || RefreshesSettings(id) ? &OnDataDelivered : nullptr;
}

// The publisher's thread: a copy and a message, nothing else.
void CMapControl::OnDataDelivered(ovnBCComponent* consumer, ovnBCComponent*, ovnDataID_t id,
                                  ovnCData<>* data) {
  auto* control = dynamic_cast<CMapControl*>(consumer);
  PegMessageQueue* q = PegThing::MessageQueue();
  if (control == nullptr || q == nullptr) return;
  if (id == GUIDANCE_OFFROAD_DATA_ID) {
    if (data != nullptr) OffRoadData().SetData(data);
    q->MergePost(PegMessage(kMsgOffRoad, control));
    return;
  }
  // One pending message per setting: the parameter tells them apart.
  PegMessage m(kMsgSettingDelivered, control, static_cast<SHORT>(id & 0xFFFF));
  m.words[0] = static_cast<LONG>(id);
  q->MergePost(m);
}

int32_t CMapControl::StoredTargetIndex() { return g_storedTargetIndex; }

bool CMapControl::RefreshSettings() {
  if (m_widget == nullptr) return false;
  CProfileSettings* profiles = CProfileSettings::Instance();
  profiles->Load();
  ProfileRecord none;
  const ProfileRecord* p = profiles->Active() != nullptr ? profiles->Active() : &none;
  auto i32 = [p](int at) { return static_cast<int32_t>(ce::get_le32(p->bytes + at)); };
  // The map turns with the heading when the profile says so.
  m_widget->SetOrientationMode(p->bytes[88] != 0 ? 1 : 2);
  CUnitSettings* units = CUnitSettings::Instance();
  units->Load();
  m_widget->SetTrueNorth(units->trueNorth != 0);
  LoadNorthArrowSet(*this, units->trueNorth != 0 ? 2 : p->bytes[88] != 0 ? 1 : 0);
  switch (units->unitsType) {
    case kUnitsMetric: m_widget->SetLabelMode(0); break;
    case kUnitsStatuteFeet: m_widget->SetLabelMode(1); break;
    case kUnitsNauticalFeet: m_widget->SetLabelMode(3); break;
    case kUnitsNautical: m_widget->SetLabelMode(2); break;
    default: m_widget->SetLabelMode(4); break;
  }
  // The profile's map detail (low, medium, high) as the view's detail level.
  const int32_t detail = i32(72);
  m_widget->SetDetailLevel(detail == 0 ? 4 : detail == 1 ? 2 : 0);
  // Points of interest: every first-level category of the current map
  // database, or none.
  std::vector<uint32_t> categories;
  if (p->bytes[176] != 0) {
    CPlaceSearchClient client;
    const int32_t n = client.RefreshCategories(true)
                          ? client.Results(CPlaceSearchClient::kCategories).GetCount()
                          : 0;
    for (int32_t c = 1; c <= n; ++c) categories.push_back(static_cast<uint32_t>(c));
  }
  m_widget->SetPoiCategories(categories);
  uint8_t trackLog[6] = {1, 0, 2, 0, 0, 0};
  ReadSavedSettingExact(kTrackLogSetting, trackLog, sizeof trackLog, 0);
  const bool activeTrack = trackLog[0] == 1;
  const bool targetLine = p->bytes[92] != 0, savedTracks = p->bytes[85] != 0,
             names = p->bytes[76] != 0;
  const int32_t geocaches = i32(80);
  const bool changed = activeTrack != m_showActiveTrack || targetLine != m_showTargetLine ||
                       savedTracks != m_showSavedTracks || names != m_showWaypointNames ||
                       geocaches != m_geocacheMode;
  m_showActiveTrack = activeTrack, m_showTargetLine = targetLine, m_showSavedTracks = savedTracks;
  m_showWaypointNames = names, m_geocacheMode = geocaches;
  const bool rebuilt = changed && m_ownsWidget;
  if (rebuilt) RebuildOverlays();
  m_widget->Invalidate();
  return rebuilt;
}

void CMapControl::RebuildSavedTracks() {
  // A new overlay runs a load pass: trails saved or switched on since.
  Detach(m_savedTracks.get());
  m_savedTracks.reset();
  if (m_showSavedTracks) {
    m_savedTracks = std::make_unique<SavedTracksOverlay>();
    Attach(m_savedTracks.get(), kSavedTracksList, CMapOverlayItem::kKindPointLists);
  }
}

void CMapControl::RebuildItems() {
  // Waypoints and geocaches as the caches hold them now.
  Detach(m_waypoints.get());
  m_waypoints = std::make_unique<WaypointsOverlay>(m_showWaypointNames);
  Attach(m_waypoints.get(), kItemsList, CMapOverlayItem::kKindSinglePoints);
  Detach(m_geocaches.get());
  m_geocaches.reset();
  if (m_geocacheMode != 2) {
    m_geocaches = std::make_unique<GeocachesOverlay>();
    Attach(m_geocaches.get(), kItemsList, CMapOverlayItem::kKindSinglePoints);
  }
}

void CMapControl::RebuildOverlays() {
  if (!m_ownsWidget) return;
  RebuildSavedTracks();
  Detach(&m_activeTrack);
  if (m_showActiveTrack) Attach(&m_activeTrack, kActiveTrackList, CMapOverlayItem::kKindPointLists);
  ShowRoute(ActiveRoute());
  RebuildItems();
  if (m_widget != nullptr && m_widget->View() != nullptr) m_widget->View()->Invalidate();
}

void CMapControl::OnOffRoadTarget() {
  ovnOffRoadTarget_t target;
  OffRoadData().Load(target);
  if (target.m_nTargetIndex == g_storedTargetIndex) return;
  g_storedTargetIndex = target.m_nTargetIndex;
  // The target line leads to the new point.
  if (CMapControl* main = M().main; main != nullptr && main->RouteShown())
    main->ShowRoute(ActiveRoute());
}

void CMapControl::ApplySetUp() {
  LoadSpecialSymbols(*this);
  LoadObjectSymbols(*this);
  SetUpColoursAndStyles(*this, LoadedMapImagePaths());
  // Parks of the loaded maps take the park style of shaded maps where the
  // maps bring terrain (the view decides; without terrain nothing changes).
  if (m_widget != nullptr && m_widget->View() != nullptr)
    m_widget->View()->StyleLayersByName(false);
  LoadBitmapTables(*this);
  LoadNorthArrowSet(*this, 0);
  LoadScaleTexts(*this);
  InstallSavedTrackLineStyle(*this);
}

void CMapControl::Attach(kxIOverlaySource* source, int32_t list, int32_t kind) {
  if (m_widget == nullptr || m_widget->View() == nullptr) return;
  // The saved tracks, thousands of points, and the route's line, long
  // wide segments, are drawn once per view: neither changes until it is
  // made anew.
  // A thousand waypoints' screen points are kept per view too.
  std::unique_ptr<CMapOverlayItem> object;
  if (source == m_savedTracks.get() || source == m_routeLine.get())
    object = std::make_unique<CLineOverlayCache>(source);
  else if (source == m_waypoints.get())
    object = std::make_unique<CPointOverlayCache>(m_waypoints.get());
  else if (source == m_geocaches.get())
    object = std::make_unique<CPointOverlayCache>(m_geocaches.get());
  else
    object = std::make_unique<CPlainOverlayItem>(source, kind);
  m_widget->View()->AddOverlay(object.get(), list);
  m_attached.push_back({std::move(object), source, list});
}

const CMapOverlayItem* CMapControl::OverlayItem(const kxIOverlaySource* source) const {
  for (const Attached& a : m_attached)
    if (a.source == source) return a.object.get();
  return nullptr;
}

void CMapControl::Detach(const kxIOverlaySource* source) {
  for (auto it = m_attached.begin(); it != m_attached.end();) {
    if (it->source == source) {
      if (m_widget != nullptr && m_widget->View() != nullptr)
        m_widget->View()->RemoveOverlay(it->object.get(), it->list);
      it = m_attached.erase(it);
    } else {
      ++it;
    }
  }
}

void CMapControl::DetachFromView() {
  if (m_widget == nullptr || m_widget->View() == nullptr) return;
  for (Attached& a : m_attached) m_widget->View()->RemoveOverlay(a.object.get(), a.list);
}

void CMapControl::Reattach() {
  if (m_widget == nullptr || m_widget->View() == nullptr) return;
  for (Attached& a : m_attached) m_widget->View()->AddOverlay(a.object.get(), a.list);
}

void CMapControl::ShowOverlays() {
  if (!m_ownsWidget) {
    if (M().main != nullptr && M().main != this) M().main->ShowOverlays();
    return;
  }
  if (m_widget == nullptr || m_widget->View() == nullptr) return;
  m_widget->SetRasterMode(CMapImageManager::Instance().ImageMapsLoaded());
  RebuildSavedTracks();
  // The route overlays are made again only for another route.
  const OverlayRoute route = ActiveRoute();
  const std::pair<int32_t, int32_t> last =
      route.positions.empty() ? std::pair<int32_t, int32_t>{0, 0} : route.positions.back();
  if (route.positions.size() < 2 || !RouteShown() || last != m_lastRoutePosition) ShowRoute(route);
  RebuildItems();
  m_widget->View()->Invalidate();
  m_widget->Invalidate();
}

void CMapControl::DetachRoute() {
  for (const kxIOverlaySource* s : {static_cast<const kxIOverlaySource*>(m_routeLine.get()),
                                    static_cast<const kxIOverlaySource*>(m_routeMarkers.get()),
                                    static_cast<const kxIOverlaySource*>(m_routeEnds.get()),
                                    static_cast<const kxIOverlaySource*>(m_target.get())})
    if (s != nullptr) Detach(s);
  m_routeLine.reset();
  m_routeMarkers.reset();
  m_routeEnds.reset();
  m_target.reset();
}

void CMapControl::ShowRoute(const OverlayRoute& route) {
  DetachRoute();
  m_lastRoutePosition =
      route.positions.empty() ? std::pair<int32_t, int32_t>{0, 0} : route.positions.back();
  // The map view renders again with the overlays it has now.
  if (m_widget != nullptr && m_widget->View() != nullptr) m_widget->View()->Invalidate();
  if (m_widget != nullptr) m_widget->Invalidate();
  const int32_t count = static_cast<int32_t>(route.positions.size());
  if (count < 2) return;
  m_routeLine = std::make_unique<RouteLineOverlay>(route);
  m_routeMarkers = std::make_unique<RouteMarkersOverlay>(m_routeLine.get());
  m_routeEnds = std::make_unique<RouteEndsOverlay>(route);
  const int32_t target = TargetPointIndex(&g_storedTargetIndex, count);
  m_target =
      std::make_unique<TargetLineOverlay>(route.positions[static_cast<size_t>(target)].first,
                                          route.positions[static_cast<size_t>(target)].second);
  Attach(m_routeLine.get(), kRouteList, CMapOverlayItem::kKindPointLists);
  if (route.kind == 2 || route.kind == 3)
    Attach(m_routeMarkers.get(), kMarkersList, CMapOverlayItem::kKindSinglePoints);
  if (m_showTargetLine) Attach(m_target.get(), kTargetList, CMapOverlayItem::kKindPointLists);
  Attach(m_routeEnds.get(), kEndsList, CMapOverlayItem::kKindSinglePoints);
}

void CMapControl::CloseWith(int32_t result) {
  m_keys.result = result;
  PostToKit(PegMessage(kMsgClose, this));
}

void CMapControl::AskForFocus() {
  if (PegMessageQueue* q = MessageQueue()) q->MergePost(PegMessage(kMsgTakeFocus, this));
}

void CMapControl::TakeFocus() {
  PegPresentationManager* pm = Presentation();
  if (pm == nullptr || m_widget == nullptr || !IsVisible() || m_widget->Parent() != this) return;
  // Only while nothing of another screen holds the focus: the current
  // object is none, or one of this control's ancestors.
  PegThing* current = pm->CurrentThing();
  for (PegThing* t = Parent(); current != nullptr && t != nullptr && t != current; t = t->Parent())
    if (t->Parent() == nullptr || t->Parent() == pm) return;
  if (current == nullptr || current != m_widget) pm->SetCurrentThing(m_widget);
}

int CMapControl::Message(const PegMessage& m) {
  if (M().suspended) return 0;
  switch (m.type) {
    case kMsgTakeFocus: TakeFocus(); return 0;
    case kMsgSettingDelivered:
      if (!RefreshesSettings(static_cast<ovnDataID_t>(m.words[0]))) break;
      RefreshSettings();
      return 0;
    case kMsgOffRoad: OnOffRoadTarget(); break;
    case kPegMsgShow: AskForFocus(); break;
    case kPegMsgHide:
    case kPegMsgNotCurrent:
      KillTimer(kStartupTimer);
      m_keys.enterPressed = false;
      MapPanelRedrawFlag() = false;
      if (m.type == kPegMsgNotCurrent) AskForFocus();
      break;
    case kPegMsgCurrent:
      ShowOverlays();
      if (m_focusChild != nullptr && Presentation() != nullptr)
        Presentation()->SetCurrentThing(m_focusChild);
      if (m_keys.mode != kMapModeRegion) MapPanelRedrawFlag() = true;
      Invalidate();
      break;
    case kPegMsgTimer:
      if (m.param == kStartupTimer) {
        KillTimer(kStartupTimer);
        PostToKit(MapNavigationRequest(this, kRequestMainMenu));
      }
      return 0;
    case PegSignalType(5, kPegSigClicked):
      KillTimer(kStartupTimer);
      CloseWith(2);
      return 0;
    case PegSignalType(6, kPegSigClicked):
      KillTimer(kStartupTimer);
      CloseWith(1);
      return 0;
    case kPegMsgKeyDown:
    case kPegMsgKeyUp: {
      if (m_widget == nullptr) break;
      bool listed = false;
      const int handled = HandleMapKey(m_widget, this, &m_keys, m, &listed);
      if (listed) {
        KillTimer(kStartupTimer);
        // A key before the first draw ends the wait too: the draw must not
        // start it afterwards.
        M().startupStarted = true;
      }
      if (m.type == kPegMsgKeyDown && m.param == 13 && m_keys.mode == kMapModeRegion &&
          m_focusChild != nullptr && Presentation() != nullptr)
        Presentation()->SetCurrentThing(m_focusChild);
      if (handled == 0) return 0;
      break;
    }
    default: break;
  }
  return CMapControlBase::Message(m);
}

void CMapControl::Draw() {
  if (M().suspended) return;
  if (!M().startupStarted) {
    M().startupStarted = true;
    SetTimer(kStartupTimer, kStartupTicks, 0);
  }
  // The cursor area ends where the data-field panel's data begins.
  if (m_widget != nullptr)
    for (const PegThing* c = m_widget->First(); c != nullptr; c = c->Next())
      if (const auto* panel = dynamic_cast<const MapPanelArea*>(c)) {
        m_widget->SetCursorAreaBottom(panel->DataTop() - m_widget->Rect().top);
        break;
      }
  if (m_widget != nullptr && m_widget->HasCursor() && m_widget->ViewChanged()) UpdateCursorLabel();
  // Back on top after a screen over it closed.
  if ((Status() & kPegStatCurrent) == 0) AskForFocus();
  CMapControlBase::Draw();
}

namespace {

// The entry of the first item of a point overlay near a point; null when
// none.
const MapItemEntry* FirstNear(CMapWidget* w, ItemsOverlay* overlay, PegPoint at) {
  std::vector<kxOverlayItem_t> found;
  if (overlay == nullptr || !w->FindOverlayItemsNear(overlay, at.x, at.y, 10, &found))
    return nullptr;
  const size_t i = static_cast<size_t>(found.front().extra);
  return i < overlay->Entries().size() ? &overlay->Entries()[i] : nullptr;
}

// Each item near the point, as the map items give them.
std::vector<MapItem> ItemsNear(CMapWidget* w, ItemsOverlay* overlay, int32_t kind, PegPoint at) {
  std::vector<MapItem> out;
  std::vector<kxOverlayItem_t> found;
  if (overlay == nullptr || !w->FindOverlayItemsNear(overlay, at.x, at.y, 10, &found)) return out;
  for (const kxOverlayItem_t& f : found) {
    const size_t i = static_cast<size_t>(f.extra);
    if (i >= overlay->Entries().size()) continue;
    const MapItemEntry& e = overlay->Entries()[i];
    out.push_back({kind, e.name, e.position});
    if (out.size() == kMapItemsAtMost) break;
  }
  return out;
}

std::u16string Widened(const char* name) {
  std::u16string wide;
  for (const char* c = name; c != nullptr && *c != 0; ++c)
    wide += static_cast<char16_t>(static_cast<uint8_t>(*c));
  return wide;
}

}  // namespace

void CMapControl::UpdateCursorLabel() {
  CMapControl* owner = m_ownsWidget ? this : M().main;
  if (m_widget == nullptr || owner == nullptr) return;
  const PegPoint at = m_widget->GetCursorPoint();
  const MapItemEntry* e = FirstNear(m_widget, owner->Geocaches(), at);
  if (e == nullptr) e = FirstNear(m_widget, owner->Waypoints(), at);
  if (e != nullptr) {
    m_widget->SetCursorLabel(reinterpret_cast<const WCHAR*>(e->name.c_str()), true);
    return;
  }
  // Nothing while the map is dragged: the label waits for the next draw.
  kxCObjectPicker* picker = m_widget->SelectAt(at.x, at.y, true);
  std::u16string name;
  for (int32_t i = 0; picker != nullptr && i < picker->Count() && name.empty(); ++i)
    if (const kxCMapObjectItem* item = picker->GetItem(i)) name = Widened(item->GetName());
  m_widget->SetCursorLabel(reinterpret_cast<const WCHAR*>(name.c_str()), true);
}

std::vector<MapItem> GetMapItemsAt(double longitude, double latitude) {
  CMapControl* main = M().main;
  CMapWidget* w = M().widget;
  PegPoint at{0, 0};
  if (main == nullptr || w == nullptr || !w->PositionToPoint(longitude, latitude, &at)) return {};
  std::vector<MapItem> objects;
  kxCObjectPicker* picker = w->SelectAt(at.x, at.y, false);
  for (int32_t i = 0; picker != nullptr && i < picker->Count(); ++i)
    if (const kxCMapObjectItem* item = picker->GetItem(i))
      objects.push_back({2, Widened(item->GetName()), {longitude, latitude}});
  return CollectMapItems(ItemsNear(w, main->Geocaches(), 0, at),
                         ItemsNear(w, main->Waypoints(), 1, at), objects);
}

bool CMapControl::IsMapCursorShown() const { return m_widget != nullptr && m_widget->HasCursor(); }

bool CMapControl::GetMapCenter(double* longitude, double* latitude) const {
  if (m_widget == nullptr || !m_widget->GetCursorPosition(longitude, latitude)) return false;
  // Just inside the date line.
  *longitude = std::fmax(-179.99999, std::fmin(179.99999, *longitude));
  return true;
}

namespace {

// The widget's height sample at a position; false when there is none.
bool WidgetHeightAt(CMapWidget* w, double longitude, double latitude, double* metres) {
  PegPoint at{0, 0};
  if (w == nullptr || !w->PositionToPoint(longitude, latitude, &at)) return false;
  const double h = w->GetHeightAt(at.x, at.y);
  if (!(h > CMapWidget::kNoHeight)) return false;
  if (metres != nullptr) *metres = h;
  return true;
}

// The screens' terrain heights (GetMapElevationAt of navcommon) come from
// the one map widget.
bool MapElevation(double longitude, double latitude, int16_t* height) {
  double metres = 0;
  if (!WidgetHeightAt(M().widget, longitude, latitude, &metres)) return false;
  if (height != nullptr)
    *height = static_cast<int16_t>(std::clamp(std::lround(metres), -32768L, 32767L));
  return true;
}

}  // namespace

bool CMapControl::GetMapElevationAt(double longitude, double latitude, double* metres) const {
  return WidgetHeightAt(m_widget, longitude, latitude, metres);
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

// The renderer draws the map's objects from the process-wide registries; a
// bitmap the map view cannot take leaves the built-in symbol in place.
void CMapControl::SetSpecialSymbol(int32_t symbol, const PegBitmap* bitmap) {
  m_special[symbol] = bitmap;
  if (const kxBitmap_t* b = MapBitmapOf(bitmap)) kxCMapViewImpl::SetSymbolSet(symbol, b);
}

void CMapControl::SetObjectSymbol(uint16_t typeCode, const PegBitmap* bitmap, uint32_t value) {
  m_objects[typeCode] = bitmap;
  if (const kxBitmap_t* b = MapBitmapOf(bitmap))
    kxCMapViewImpl::SetSymbol(typeCode, b, static_cast<int32_t>(value));
}

void CMapControl::SetPaletteEntry(int32_t index, uint16_t rgb565) {
  kxCMapViewImpl::SetMapColor(index, rgb565);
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

bool JoinMapControlClass() {
  CMapImageManager::Instance().SetMapViewGuard(
      [] {
        SetMapSuspended(true);
        SuspendMapView();
      },
      [] {
        ResumeMapView();
        SetMapSuspended(false);
      });
  SetMapElevationSource(&MapElevation);
  // The map's Enter opens its Options menu.
  RegisterMapMenuTexts();
  const bool menu = JoinMapMenuClass();
  return ControlFactory::JoinClass(kMapControlClass, &MakeMapControl) && menu;
}

CMapControl* MainMapControl() { return M().main; }
CMapWidget* TheMapWidget() { return M().widget; }
int32_t LiveMapControls() { return M().live; }
void SetMapSuspended(bool on) { M().suspended = on; }
bool MapSuspended() { return M().suspended; }

bool SuspendMapView() {
  CMapWidget* w = M().widget;
  if (w == nullptr || !w->HasView()) return false;
  // The renderer's lists go with the view; the control keeps its overlays
  // and puts them into the next one.
  w->ReleaseView();
  return true;
}

bool ResumeMapView() {
  CMapWidget* w = M().widget;
  if (w == nullptr || !w->RebuildView()) return false;
  if (PegMessageQueue* q = PegThing::MessageQueue())
    q->PurgeTypes({kPegMsgPointerDown, kPegMsgPointerUp, kPegMsgKeyDown, kPegMsgKeyUp});
  w->SetRasterMode(CMapImageManager::Instance().ImageMapsLoaded());
  if (CMapControl* main = M().main) {
    main->Reattach();
    main->ApplySetUp();
    main->ShowOverlays();
  }
  return true;
}

std::vector<std::string> LoadedMapImagePaths() {
  // As the engine has them: with the empty map standing in for the base
  // map, the second entry is still the engine's second image.
  return CMapImageManager::Instance().LoadedPaths();
}
