// Current Location, speedometer and the active track's profile.
#include "navscreens/tripscreens.h"

#include "navscreens/speedometeroptions.h"

#include <cstring>
#include <new>

#include "appcontrols/controlfactory.h"
#include "ce/time.h"
#include "ce/wstr.h"
#include "navcommon/coordtext.h"
#include "navcommon/displayformat.h"
#include "navcommon/position.h"
#include "navcommon/savedsetting.h"
#include "navcommon/usersettings.h"
#include "navinfo/ovnactivetrackref.h"
#include "navscreens/datafieldpanel.h"
#include "navscreens/gpstexts.h"
#include "ovnmanager.h"
#include "peg/pegresource.h"
#include "peg/pegscreen.h"
#include "peg/pegstring.h"
#include "standins/routemanager.h"
#include "ui/icontext.h"

namespace {

constexpr SHORT kKeyEsc = 3;
constexpr SHORT kKeyMenu = 30;
constexpr ovnDataID_t kTripIds[3] = {LDP_PVT_DATA_ID, NAVINFO_TRIP_COMPUTER_DATA_ID,
                                     GUIDANCE_OFFROAD_DATA_ID};
constexpr WORD kMsgDelivered = 0x4002;
// Posted by the trip screens to themselves once built: each takes the keys
// (ESC stores the odometer, the speedometer's menu key opens its options)
// after the kit has made its screen current.
constexpr WORD kMsgTakeKeys = 0x4060;

bool RouteActive() { return CRouteManager::Instance()->HasActiveRoute(); }

int Width(const PegThing* t) { return t->Rect().right - t->Rect().left; }
int Height(const PegThing* t) { return t->Rect().bottom - t->Rect().top; }
int TextWidthIn(const CIconText* w, const std::u16string& text) {
  return GetTextWidthByFontId(text.c_str(), w->FontId());
}
int FontHeightOf(const CIconText* w) { return GetFontHeightById(w->FontId()); }

void SetText(CIconText* w, const std::u16string& text, int x, int y) {
  if (!w) return;
  w->DataSet(text.c_str());
  PlaceFieldText(w, x, y);
  w->Invalidate();
}

// Subscribes the IDs not yet subscribed; forgets the publishers on the way out.
void SubscribeAll(ovnBCComponent* self, ovnBCComponent* (&publishers)[3]) {
  for (int i = 0; i < 3; ++i) {
    if (publishers[i] != nullptr) continue;
    ovnBCComponent* p = ovnCManager::GetComponent(kTripIds[i]);
    if (p == nullptr) continue;
    publishers[i] = p;
    self->SubscribeTo(p, kTripIds[i], OVN_DEFAULT_PRIORITY);
  }
}
void UnsubscribeAll(ovnBCComponent* self, ovnBCComponent* (&publishers)[3]) {
  for (int i = 0; i < 3; ++i) {
    if (publishers[i] == nullptr) continue;
    self->UnsubscribeFrom(publishers[i], kTripIds[i]);
    publishers[i] = nullptr;
  }
}

// Copies a delivery into its process-wide copy; false for another ID.
bool CopyDelivery(ovnDataID_t id, ovnCData<>* data) {
  if (data == nullptr) return false;
  switch (id) {
    case LDP_PVT_DATA_ID: TripPvtCopy().SetData(data); return true;
    case NAVINFO_TRIP_COMPUTER_DATA_ID: TripRecordCopy().SetData(data); return true;
    case GUIDANCE_OFFROAD_DATA_ID: TripTargetCopy().SetData(data); return true;
    default: return false;
  }
}

void RemoveChild(PegThing* parent, PegThing*& child) {
  if (child == nullptr) return;
  delete parent->Remove(child, false);
  child = nullptr;
}

template <typename T>
T* Child(PegThing* parent, WORD id) {
  return dynamic_cast<T*>(parent->Find(id, false));
}

MadeControl MakeLocation(const ControlArgs& a) {
  return {new CCurrentLocationControl(a.id, a.rect, a.map, a.node), &InitializeBaseControl};
}
MadeControl MakeSpeedometer(const ControlArgs& a) {
  return {new CSpeedometerControl(a.id, a.rect, a.map, a.node), &InitializeBaseControl};
}

}  // namespace

// ---- Shared pieces ----------------------------------------------------------

bool ReadSavedSetting8(uint32_t out[2], ovnDataID_t id, uint16_t version) {
  ovnInt32Pair pair{};
  if (out == nullptr || !ReadSavedSettingPair(&pair, id, version)) return false;
  out[0] = static_cast<uint32_t>(pair.first);
  out[1] = static_cast<uint32_t>(pair.second);
  return true;
}

bool WriteSavedSetting8(const uint32_t value[2], ovnDataID_t id, uint8_t flag, uint16_t version) {
  return StoreSavedSettingPair({static_cast<int32_t>(value[0]), static_cast<int32_t>(value[1])}, id,
                               flag, version);
}

void COdometer::Load() {
  uint32_t pair[2] = {0, 0};
  float total = 0.0f;
  m_previous = 0.0f;
  if (ReadSavedSetting8(pair, SS_ODOMETER_ID, 0)) {
    std::memcpy(&total, &pair[0], 4);
    std::memcpy(&m_previous, &pair[1], 4);
  }
  // The running total keeps its double between visits; the stored float
  // only replaces it when it says something else (another screen, or a
  // restart).
  if (static_cast<float>(m_total) != total) m_total = total;
}

void COdometer::Store() const {
  const float total = static_cast<float>(m_total);
  uint32_t pair[2];
  std::memcpy(&pair[0], &total, 4);
  std::memcpy(&pair[1], &m_previous, 4);
  WriteSavedSetting8(pair, SS_ODOMETER_ID, 1, 0);
}

void COdometer::Add(float d) {
  m_total += d >= m_previous ? static_cast<double>(d) - m_previous : static_cast<double>(d);
  m_previous = d;
}

ovnCData<ovnPVTData_t>& TripPvtCopy() {
  static ovnCData<ovnPVTData_t> copy(LDP_PVT_DATA_ID);
  return copy;
}
ovnCData<ovnOffRoadTarget_t>& TripTargetCopy() {
  static ovnCData<ovnOffRoadTarget_t> copy(GUIDANCE_OFFROAD_DATA_ID);
  return copy;
}
ovnCData<ovnTripData_t>& TripRecordCopy() {
  static ovnCData<ovnTripData_t> copy(NAVINFO_TRIP_COMPUTER_DATA_ID);
  return copy;
}

CompassPoint CompassPointOf(float b) {
  static constexpr CompassPoint kPoints[8] = {{748, 35}, {752, 36}, {589, 37}, {867, 38},
                                              {855, 39}, {913, 40}, {971, 41}, {774, 42}};
  if (b < 22.5f || b >= 337.5f) return kPoints[0];
  return kPoints[static_cast<int>((b - 22.5f) / 45.0f) + 1];
}

std::u16string ActiveRouteTargetName() {
  if (!RouteActive()) return {};
  ovnOffRoadTarget_t target;
  TripTargetCopy().Load(target);
  std::u16string name;
  // 8-bit names (CP1252); at most 127 characters, as the screens' buffer.
  for (const char* c = target.m_pszTargetName; c && *c && name.size() < 127; ++c)
    name.push_back(static_cast<char16_t>(static_cast<unsigned char>(*c)));
  return name;
}

// ---- Current Location -------------------------------------------------------

CCurrentLocationControl::CCurrentLocationControl(uint16_t id, const PegRect& rect,
                                                 ovnCNamedObjectMap* map, const LayoutNode* node)
    : CBaseControl(id, rect, 0, map, node) {
  Subscribe();
}

CCurrentLocationControl::~CCurrentLocationControl() {
  KillTimer(kCurrentLocationTimer);
  Unsubscribe();
  UnsubscribeFromAll();
}

void CCurrentLocationControl::Subscribe() { SubscribeAll(this, m_publishers); }
void CCurrentLocationControl::Unsubscribe() { UnsubscribeAll(this, m_publishers); }

bool CCurrentLocationControl::CreateChildren() {
  if (!LoadChildren()) return false;
  m_latitude = Child<CIconText>(this, 356);
  m_longitude = Child<CIconText>(this, 357);
  m_point = Child<CIconText>(this, 354);
  m_distance = Child<CIconText>(this, 355);
  m_odometerText = Child<CIconText>(this, 360);
  m_bearing = Child<CIconText>(this, 362);
  m_time = Child<CIconText>(this, 359);
  m_date = Child<CIconText>(this, 358);
  m_band = Find(352, false);
  m_symbol = Find(353, false);
  m_arrow = Find(364, false);
  m_target = Child<PegPrompt>(this, 351);
  return m_target != nullptr;
}

bool CCurrentLocationControl::Initialize() {
  RegisterGpsScreenTexts();
  if (!CreateChildren()) return false;
  GetUnitFactors(&m_speedFactor, &m_distanceFactor, nullptr);
  const ProfileRecord* p = CProfileSettings::Instance()->Active();
  m_timeFormat = p ? p->TimeFormat() : 1;
  if (!RouteActive()) {
    PegThing* target = m_target;
    RemoveChild(this, target);
    m_target = nullptr;
    RemoveChild(this, m_band);
    RemoveChild(this, m_symbol);
  }
  Update(0);
  // Current once the kit has made the screen current: its timer and the
  // odometer start with that, and the keys come here.
  if (PegMessageQueue* q = MessageQueue()) q->Post(PegMessage(kMsgTakeKeys, this));
  return true;
}

ovnConsumerCallback_t CCurrentLocationControl::GetConsumerCallback(ovnDataID_t id) {
  for (ovnDataID_t known : kTripIds)
    if (id == known) return &OnDelivery;
  return nullptr;
}

void CCurrentLocationControl::OnDelivery(ovnBCComponent* consumer, ovnBCComponent*, ovnDataID_t id,
                                         ovnCData<>* data) {
  if (!CopyDelivery(id, data)) return;
  auto* self = static_cast<CCurrentLocationControl*>(consumer);
  // The low half of the object's address as the parameter: repeated
  // deliveries of one object merge into one pending message.
  PegMessage m(kMsgDelivered, static_cast<PegThing*>(self),
               static_cast<SHORT>(reinterpret_cast<uintptr_t>(data) & 0xFFFF));
  m.words[0] = static_cast<LONG>(id);
  if (PegMessageQueue* q = MessageQueue()) q->MergePost(m);
}

void CCurrentLocationControl::SetUnitImages() {
  const int32_t units = CUnitSettings::Instance()->unitsType;
  const WORD image = units == 0                 ? 320
                     : units == 1 || units == 2 ? 413
                     : units == 3 || units == 4 ? 423
                                                : 0;
  for (CIconText* w : {m_distance, m_odometerText})
    if (w) w->SetBitmap(3, image);
}

int CCurrentLocationControl::Message(const PegMessage& m) {
  const bool shown = (Status() & (kPegStatVisible | kPegStatCurrent)) != 0;
  switch (m.type) {
    case kPegMsgCurrent:
      SetTimer(kCurrentLocationTimer, 10, 10);
      Subscribe();
      m_odometer.Load();
      SetUnitImages();
      break;
    case kPegMsgNotCurrent:
      KillTimer(kCurrentLocationTimer);
      Unsubscribe();
      m_odometer.Store();
      break;
    case kPegMsgKeyDown:
      if (m.param == kKeyEsc) {
        KillTimer(kCurrentLocationTimer);
        Unsubscribe();
        m_odometer.Store();
      }
      break;
    case kPegMsgTimer:
      if (shown && m.param == static_cast<SHORT>(kCurrentLocationTimer)) Update(0);
      break;
    case kMsgDelivered:
      if (shown) Update(static_cast<ovnDataID_t>(m.words[0]));
      return 0;
    case kMsgTakeKeys:
      if (PegPresentationManager* pm = Presentation()) pm->SetCurrentThing(this);
      return 0;
    default: break;
  }
  return CBaseControl::Message(m);
}

void CCurrentLocationControl::Update(ovnDataID_t id) {
  if (id == NAVINFO_TRIP_COMPUTER_DATA_ID) {
    UpdateOdometer();
    return;
  }
  if (id == 0) {
    ovnPositionData_t cached;
    const bool status = GetCachedPosition(&cached) == 0 && cached.m_nFixState != 0;
    bool twelve = false;
    if (status) {
      SYSTEMTIME now{};
      GetLocalTime(&now);
      FILETIME ft{};
      SystemTimeToFileTime(&now, &ft);
      if (m_date) m_date->DataSet(FormatDate(ft, false).c_str());
      if (m_time && (m_timeFormat == 1 || m_timeFormat == 2)) {
        m_time->DataSet(GpsText(u"%02d:%02d:%02d", now.wHour, now.wMinute, now.wSecond).c_str());
        m_time->SetBitmap(3, 0);
      } else if (m_time && m_timeFormat == 0) {
        const int hour = now.wHour % 12 == 0 ? 12 : now.wHour % 12;
        m_time->DataSet(GpsText(u"%02d:%02d", hour, now.wMinute).c_str());
        m_time->SetBitmap(3, now.wHour < 12 ? 33 : 427);
        twelve = true;
      }
    } else {
      if (m_date) m_date->DataSet(u"--/--/--");
      if (m_time) m_time->DataSet(m_timeFormat == 0 ? u"--:--" : u"--:--:--");
    }
    for (CIconText* w : {m_date, m_time}) {
      if (!w || !w->DataGet()) continue;
      const std::u16string text = w->DataGet();
      const int x = w == m_time && twelve ? Width(w) - TextWidthIn(w, text) - 25
                                          : (Width(w) + 1) / 2 - TextWidthIn(w, text) / 2;
      SetText(w, text, x, Height(w) - FontHeightOf(w) + 3);
    }
    return;
  }
  // A fix or a target.
  ovnPVTData_t pvt;
  TripPvtCopy().Load(pvt);
  const bool fix = pvt.m_Position.m_nFixState == OVN_FIX_STATE_VALID;
  const bool routed = RouteActive();
  std::u16string lat = u"----------", lon = u"----------";
  if (fix) {
    WCHAR first[64] = {}, second[64] = {};
    FormatPosition(pvt.m_Position.m_dLatitude, pvt.m_Position.m_dLongitude, first, second);
    lat = first;
    lon = second;
  }
  for (auto [w, text] : {std::pair{m_latitude, lat}, std::pair{m_longitude, lon}})
    if (w) {
      w->SetCaption(u"");
      SetText(w, text, Width(w) - TextWidthIn(w, text) - 4, Height(w) - FontHeightOf(w) + 1);
    }
  ovnOffRoadTarget_t target;
  TripTargetCopy().Load(target);
  if (m_distance) {
    const std::u16string text =
        fix && routed ? GpsText(u"%4.1f", target.m_Data.m_nDistToTarget * m_distanceFactor)
                      : u"----";
    const bool fits = GetTextWidthByFontId(text.c_str(), 44) < Width(m_distance) - 14;
    m_distance->SetFont(fits ? 44 : 43);
    const int room = Width(m_distance) - TextWidthIn(m_distance, text) - 14;
    const int y = Height(m_distance) - FontHeightOf(m_distance) + 1 - (fits ? 0 : 3);
    SetText(m_distance, text, room < 0 ? 5 : Width(m_distance) - TextWidthIn(m_distance, text) - 15,
            y);
  }
  float b = 0.0f;
  std::u16string point = u"-";
  WORD arrow = 0;
  if (fix && routed) {
    b = static_cast<float>(target.m_Data.m_nBearingToTarget) -
        static_cast<float>(
            FieldDeclination(pvt.m_Position.m_dLatitude, pvt.m_Position.m_dLongitude));
    if (b < 0) b += 360.0f;
    if (b > 360) b -= 360.0f;
    const CompassPoint c = CompassPointOf(b);
    const WCHAR* name = PegLookupString(c.text);
    point = GpsText(u"%s", name ? name : u"");
    arrow = c.arrow;
  }
  // The arrow is an icon text whose right image is the point's.
  if (auto* a = dynamic_cast<CIconText*>(m_arrow))
    if (a->Bitmap(3) != arrow) {
      a->SetBitmap(3, arrow);
      a->Invalidate();
    }
  if (m_point)
    SetText(m_point, point, (Width(m_point) + 1) / 2 - TextWidthIn(m_point, point) / 2 + 10,
            Height(m_point) - FontHeightOf(m_point) + 1);
  std::u16string bearing = u"----------";
  if (routed) {
    if (fix)
      bearing = CUnitSettings::Instance()->trueNorth == 0
                    ? GpsText(u"%02d\u00B0", static_cast<int>(b + 0.5f))
                    : GpsText(u"%02d\u00B0", static_cast<int>(b));
    m_targetName = ActiveRouteTargetName();
    if (m_target) {
      m_target->DataSet(m_targetName.c_str());
      m_target->Invalidate();
    }
  }
  if (m_bearing)
    SetText(m_bearing, bearing, Width(m_bearing) - TextWidthIn(m_bearing, bearing) - 9,
            Height(m_bearing) - FontHeightOf(m_bearing) + 3);
}

void CCurrentLocationControl::UpdateOdometer() {
  ovnTripData_t trip;
  TripRecordCopy().Load(trip);
  m_odometer.Add(trip.GetDistance());
  if (!m_odometerText) return;
  const std::u16string text =
      OdometerText(static_cast<float>(m_odometer.Total() * m_distanceFactor));
  if (text.size() > 8) m_odometerText->SetFont(43);
  const int x = Width(m_odometerText) - TextWidthIn(m_odometerText, text) - 19;
  SetText(m_odometerText, text, x > 0 ? x : 0,
          Height(m_odometerText) - FontHeightOf(m_odometerText) + 3);
}

// ---- Speedometer ------------------------------------------------------------

CSpeedometerControl::CSpeedometerControl(uint16_t id, const PegRect& rect, ovnCNamedObjectMap* map,
                                         const LayoutNode* node)
    : CBaseControl(id, rect, 0, map, node) {}

CSpeedometerControl::~CSpeedometerControl() {
  Unsubscribe();
  UnsubscribeFromAll();
}

void CSpeedometerControl::Subscribe() { SubscribeAll(this, m_publishers); }
void CSpeedometerControl::Unsubscribe() { UnsubscribeAll(this, m_publishers); }

bool CSpeedometerControl::CreateChildren() {
  if (!LoadChildren()) return false;
  m_speed = Child<CIconText>(this, 3);
  m_maxSpeed = Child<CIconText>(this, 4);
  m_odometerText = Child<CIconText>(this, 5);
  m_trip = Child<CIconText>(this, 6);
  m_target = Child<PegPrompt>(this, 1);
  m_banner = Find(7, false);
  m_icon = Find(8, false);
  return true;
}

bool CSpeedometerControl::Initialize() {
  RegisterGpsScreenTexts();
  if (!CreateChildren()) return false;
  GetUnitFactors(&m_speedFactor, &m_distanceFactor, nullptr);
  if (!RouteActive()) {
    PegThing* target = m_target;
    RemoveChild(this, target);
    m_target = nullptr;
    RemoveChild(this, m_banner);
    RemoveChild(this, m_icon);
  }
  Subscribe();
  if (PegMessageQueue* q = MessageQueue()) q->Post(PegMessage(kMsgTakeKeys, this));
  return true;
}

ovnConsumerCallback_t CSpeedometerControl::GetConsumerCallback(ovnDataID_t id) {
  for (ovnDataID_t known : kTripIds)
    if (id == known) return &OnDelivery;
  return nullptr;
}

void CSpeedometerControl::OnDelivery(ovnBCComponent* consumer, ovnBCComponent*, ovnDataID_t id,
                                     ovnCData<>* data) {
  if (!CopyDelivery(id, data)) return;
  PegMessage m(kMsgDelivered, static_cast<PegThing*>(static_cast<CSpeedometerControl*>(consumer)));
  m.words[0] = static_cast<LONG>(id);
  if (PegMessageQueue* q = MessageQueue()) q->Post(m);
}

PegThing* CSpeedometerControl::Options() const {
  for (PegThing* c = First(); c; c = c->Next())
    if (dynamic_cast<CSpeedometerOptionsMenu*>(c)) return c;
  return nullptr;
}

void CSpeedometerControl::OpenOptions() {
  auto* menu = new CSpeedometerOptionsMenu(0);
  const PegRect& r = Rect();
  const PegRect size = menu->Rect();
  PegRect at;
  at.left = static_cast<SHORT>(r.left + (r.Width() - size.Width()) / 2);
  at.top = static_cast<SHORT>(r.top + (r.Height() - size.Height()) / 2);
  at.right = static_cast<SHORT>(at.left + size.Width() - 1);
  at.bottom = static_cast<SHORT>(at.top + size.Height() - 1);
  menu->Resize(at);
  Add(menu);
  if (PegPresentationManager* pm = Presentation())
    pm->SetCurrentThing(menu->Find(CSpeedometerOptionsMenu::kResetOdometer, true));
}

void CSpeedometerControl::SendReset(uint32_t mask) {
  ovnCData<ovnTripResetData_t> reset(NAVINFO_TC_RESET_ID);
  ovnTripResetData_t value;
  value.m_nMask = mask;
  reset.Store(value);
  ovnCManager::DoAction(NAVINFO_TC_RESET_ID, &reset);
}

void CSpeedometerControl::SetRightAligned(CIconText* w, const WCHAR* text) {
  if (!w) return;
  SetText(w, text, Width(w) - GetTextWidthByFontId(text, w->FontId()) - 29,
          Height(w) - FontHeightOf(w) + 1);
}

void CSpeedometerControl::ShowOdometers() {
  for (auto [w, value] : {std::pair{m_odometerText, m_odometer.Total() * m_distanceFactor},
                          std::pair{m_trip, m_odometer.Previous() * m_distanceFactor}}) {
    if (!w) continue;
    const std::u16string text = OdometerText(static_cast<float>(value));
    if (text.size() > 8) w->SetFont(43);
    const int x = Width(w) - TextWidthIn(w, text) - 19;
    SetText(w, text, x > 0 ? x : 0, Height(w) - FontHeightOf(w) + 3);
  }
}

int CSpeedometerControl::Message(const PegMessage& m) {
  switch (m.type) {
    case kPegMsgCurrent: {
      Subscribe();
      m_odometer.Load();
      const int32_t units = CUnitSettings::Instance()->unitsType;
      const WORD speed = units == 0                 ? 321
                         : units == 1 || units == 2 ? 414
                         : units == 3 || units == 4 ? 323
                                                    : 0;
      const WORD distance = units == 0                 ? 320
                            : units == 1 || units == 2 ? 413
                            : units == 3 || units == 4 ? 423
                                                       : 0;
      for (CIconText* w : {m_speed, m_maxSpeed})
        if (w) w->SetBitmap(3, speed);
      for (CIconText* w : {m_odometerText, m_trip})
        if (w) w->SetBitmap(3, distance);
      break;
    }
    case kPegMsgNotCurrent:
      Unsubscribe();
      m_odometer.Store();
      break;
    case kPegMsgKeyDown:
      if (m.param == kKeyEsc) {
        Unsubscribe();
        m_odometer.Store();
      } else if (m.param == kKeyMenu) {
        if (!Options()) OpenOptions();
        return 0;
      }
      break;
    case kMsgDelivered:
      if (Status() & (kPegStatVisible | kPegStatCurrent))
        OnData(static_cast<ovnDataID_t>(m.words[0]));
      return 0;
    case kMsgTakeKeys:
      if (PegPresentationManager* pm = Presentation()) pm->SetCurrentThing(this);
      return 0;
    case PegSignalType(kResetOdometer, kPegSigClicked):
      m_odometer.Reset();
      ShowOdometers();
      return 0;
    case PegSignalType(kResetTrip, kPegSigClicked): SendReset(0xB); return 0;
    case PegSignalType(kResetSpeed, kPegSigClicked): SendReset(0x4); return 0;
    default: break;
  }
  return CBaseControl::Message(m);
}

void CSpeedometerControl::OnData(ovnDataID_t id) {
  switch (id) {
    case GUIDANCE_OFFROAD_DATA_ID:
      if (m_target && RouteActive()) {
        const std::u16string name = ActiveRouteTargetName();
        m_target->DataSet(name.c_str());
        m_target->Invalidate();
      }
      break;
    case NAVINFO_TRIP_COMPUTER_DATA_ID: {
      ovnTripData_t trip;
      TripRecordCopy().Load(trip);
      SetRightAligned(m_maxSpeed, GpsText(u"%.1f", trip.GetMaxSpeed() * m_speedFactor).c_str());
      m_odometer.Add(trip.GetDistance());
      ShowOdometers();
      break;
    }
    case LDP_PVT_DATA_ID: {
      ovnPVTData_t pvt;
      TripPvtCopy().Load(pvt);
      const std::u16string text = pvt.m_Position.m_nFixState == OVN_FIX_STATE_VALID
                                      ? GpsText(u"%.1f", pvt.m_fSpeed * m_speedFactor)
                                      : u"--------";
      SetRightAligned(m_speed, text.c_str());
      break;
    }
    default: break;
  }
}

// ---- Active-track profile ---------------------------------------------------

ActiveTrackProfile& TrackProfile() {
  static ActiveTrackProfile profile;
  return profile;
}

void FreeActiveTrackProfile() {
  ActiveTrackProfile& p = TrackProfile();
  delete[] p.points;
  delete[] p.times;
  p.points = nullptr;
  p.times = nullptr;
  p.count = 0;
}

int32_t LocalUtcOffsetSeconds() {
  // One instant, read once: two clock reads could straddle a second.
  FILETIME utc{}, local{};
  GetSystemTimeAsFileTime(&utc);
  FileTimeToLocalFileTime(&utc, &local);
  const auto value = [](const FILETIME& f) {
    return static_cast<int64_t>((static_cast<uint64_t>(f.dwHighDateTime) << 32) | f.dwLowDateTime);
  };
  return static_cast<int32_t>((value(local) - value(utc)) / 10000000);
}

bool BuildActiveTrackProfile() {
  FreeActiveTrackProfile();
  // A consumer of its own holds the track while it is read.
  struct Reader : ovnBCComponent {};
  Reader reader;
  bool result = false;
  ovnBCComponent* navInfo = ovnCManager::GetComponent(ACTIVE_TRACK_DATA_ID);
  if (navInfo && reader.SubscribeTo(navInfo, ACTIVE_TRACK_DATA_ID, OVN_DEFAULT_PRIORITY) == 0) {
    auto* ref = dynamic_cast<ovnCActiveTrackRef*>(navInfo->GetDataPtr(ACTIVE_TRACK_DATA_ID));
    ovnCActiveTrack* track = ref ? ref->GetTrack() : nullptr;
    if (track) {
      ref->AddRef();
      track->Lock();
      const uint16_t n = track->GetPointCount();
      if (n > 1) {
        ActiveTrackProfile& p = TrackProfile();
        p.points = new (std::nothrow) ActiveTrackProfile::Point[n];
        p.times = new (std::nothrow) int32_t[n];
        if (p.points && p.times) {
          p.count = n;
          const int32_t offset = LocalUtcOffsetSeconds();
          for (uint16_t i = 0; i < n; ++i) {
            const ovnTrackPoint_t* point = track->GetPoint(i);
            p.points[i] = {point->m_fAltitude, static_cast<float>(i)};
            p.times[i] = offset + static_cast<int32_t>(point->m_nTime);
          }
          result = true;
        } else {
          FreeActiveTrackProfile();
        }
      }
      track->Unlock();
      ref->Release();
    }
  }
  if (navInfo) reader.UnsubscribeFrom(navInfo, ACTIVE_TRACK_DATA_ID);
  return result;
}

void JoinTripScreens() {
  ControlFactory::JoinClass(CCurrentLocationControl::kClassId, &MakeLocation);
  ControlFactory::JoinClass(CSpeedometerControl::kClassId, &MakeSpeedometer);
}
