// Data field panel.
#include "navscreens/datafieldpanel.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "ce/time.h"
#include "ce/wstr.h"
#include "navcommon/coordtext.h"
#include "navcommon/displayformat.h"
#include "navcommon/position.h"
#include "navcommon/usersettings.h"
#include "navscreens/gpstexts.h"
#include "ovnmanager.h"
#include "sensors/magneticdeclination.h"
#include "standins/routemanager.h"
#include "ui/icontext.h"

namespace {

// Subscription order; the publisher slots follow it.
constexpr ovnDataID_t kIds[5] = {LDP_DETAILED_PVT_DATA_ID, NAVINFO_TRIP_COMPUTER_DATA_ID,
                                 GUIDANCE_OFFROAD_DATA_ID, GUIDANCE_PTP_LEG_PROGRESS_ID,
                                 GUIDANCE_PTP_SPEED_MADE_GOOD_ID};
constexpr const WCHAR* kDashes = u"-------";

bool RouteActive() { return CRouteManager::Instance()->HasActiveRoute(); }

int32_t TimeFormat() {
  const ProfileRecord* p = CProfileSettings::Instance()->Active();
  return p ? p->TimeFormat() : 1;
}

// Whole degrees 0-359 of a direction less the declination, rounded.
int Corrected(float degrees, double declination) {
  float b = static_cast<float>(degrees - declination) + 0.5f;
  if (b < 0) b += 360.0f;
  return static_cast<int>(b) % 360;
}

// Both north references end in the degree sign: the kit's built-in fonts draw
// U+00AE as the registered sign.
std::u16string Degrees(int value) { return GpsText(u"%02d\u00B0", value); }

int Height(const PegRect& r) { return r.bottom - r.top; }

}  // namespace

void PlaceFieldText(CIconText* w, int x, int y) {
  const DWORD style = w->Style();
  if ((style & kPegTextLeft) == 0)
    w->SetStyle((style & ~static_cast<DWORD>(kPegTextRight)) | kPegTextLeft);
  w->SetTextInset(0);
  const int base = w->GetTextArea().left - w->Rect().left;
  w->SetTextInset(static_cast<int16_t>(x - base));
  // The screens' offsets count on fonts with blank rows under the digits;
  // these fonts' lines reach down to their descent, so a line ends at the
  // frame's foot at the lowest.
  const int lowest = Height(w->Rect()) - GetFontHeightById(w->FontId()) + 1;
  w->SetTextYOffset(static_cast<int16_t>(std::min(y, lowest)));
}

double FieldDeclination(double latitude, double longitude) {
  if (CUnitSettings::Instance()->trueNorth != 0) return 0.0;
  return CalcMagneticDeclination(static_cast<float>(latitude), static_cast<float>(longitude),
                                 2009.0f);
}

CDataFieldPanel::CDataFieldPanel() : PegThing({0, 0, 0, 0}, 0, 1) {
  InitializeCriticalSection(&m_lock);
  RegisterGpsScreenTexts();
  if (ProfileRecord* p = CProfileSettings::Instance()->Active())
    if (p->TimeFormat() < 0 || p->TimeFormat() > 2) p->SetTimeFormat(0);
  Subscribe();
  Update();
}

CDataFieldPanel::~CDataFieldPanel() {
  Unsubscribe();
  UnsubscribeFromAll();
  DeleteCriticalSection(&m_lock);
}

bool CDataFieldPanel::AddField(int32_t type, CIconText* widget) {
  const uint32_t n = ++m_sequence;
  if (type == 0 || widget == nullptr) return false;
  m_fields[n] = {type, widget};
  // A new field is written whole at the next update, delivery or not.
  m_refreshAll = true;
  return true;
}

bool CDataFieldPanel::ChangeField(int32_t oldType, CIconText* widget, int32_t newType) {
  for (auto& [n, f] : m_fields)
    if (f.type == oldType && f.widget == widget) {
      f.type = newType;
      m_refreshAll = true;
      return true;
    }
  return false;
}

int32_t CDataFieldPanel::FieldType(const CIconText* widget) const {
  for (const auto& [n, f] : m_fields)
    if (f.widget == widget) return f.type;
  return -1;
}

bool CDataFieldPanel::Subscribed(ovnDataID_t id) const {
  for (int i = 0; i < kIds; ++i)
    if (::kIds[i] == id) return m_publishers[i] != nullptr;
  return false;
}

void CDataFieldPanel::Subscribe() {
  for (int i = 0; i < kIds; ++i) {
    if (m_publishers[i] != nullptr) continue;
    ovnBCComponent* p = ovnCManager::GetComponent(::kIds[i]);
    if (p == nullptr) continue;
    m_publishers[i] = p;
    SubscribeTo(p, ::kIds[i], OVN_DEFAULT_PRIORITY);
  }
  if (!m_timerStarted) {
    SetTimer(kTimer, 10, 10);
    m_timerStarted = true;
  }
}

void CDataFieldPanel::Unsubscribe() {
  for (int i = 0; i < kIds; ++i) {
    if (m_publishers[i] == nullptr) continue;
    UnsubscribeFrom(m_publishers[i], ::kIds[i]);
    m_publishers[i] = nullptr;
  }
  if (m_timerStarted) {
    KillTimer(kTimer);
    m_timerStarted = false;
  }
}

ovnConsumerCallback_t CDataFieldPanel::GetConsumerCallback(ovnDataID_t) { return &OnData; }

void CDataFieldPanel::OnData(ovnBCComponent* consumer, ovnBCComponent*, ovnDataID_t id,
                             ovnCData<>* data) {
  auto* self = static_cast<CDataFieldPanel*>(consumer);
  if (self == nullptr || data == nullptr) return;
  ovnCData<>* copy = nullptr;
  switch (id) {
    case LDP_DETAILED_PVT_DATA_ID: copy = &self->m_pvt; break;
    case GUIDANCE_OFFROAD_DATA_ID: copy = &self->m_offRoad; break;
    case NAVINFO_TRIP_COMPUTER_DATA_ID: copy = &self->m_tripData; break;
    case GUIDANCE_PTP_LEG_PROGRESS_ID: copy = &self->m_dmgData; break;
    case GUIDANCE_PTP_SPEED_MADE_GOOD_ID: copy = &self->m_vmgData; break;
    default: return;
  }
  copy->SetData(data);
  EnterCriticalSection(&self->m_lock);
  self->m_mask |= id;
  // One waiting notice serves every delivery before it is handled: the mask
  // keeps which records came.
  if (PegMessageQueue* q = MessageQueue()) {
    PegMessage m(0x4002, static_cast<PegThing*>(self));
    m.words[0] = static_cast<LONG>(id);
    q->MergePost(m);
  }
  LeaveCriticalSection(&self->m_lock);
}

uint32_t CDataFieldPanel::ChangeMask() {
  EnterCriticalSection(&m_lock);
  const uint32_t m = m_mask;
  LeaveCriticalSection(&m_lock);
  return m;
}

namespace {

// True when the thing's screen is the top one: a screen opened over it
// must not be painted over by the panel's own refresh.
bool OnTopScreen(PegThing* t) {
  PegPresentationManager* pm = PegThing::Presentation();
  if (pm == nullptr || t == nullptr) return true;
  while (t->Parent() != nullptr && t->Parent() != pm) t = t->Parent();
  return t->Parent() != pm || pm->First() == t;
}

}  // namespace

int CDataFieldPanel::Message(const PegMessage& m) {
  // A paint still waiting in the queue draws the newest records when it
  // comes, so the deliveries and ticks before it share it (a burst of fixes
  // at the start painted the screen once per record).
  auto redraw = [this, &m] {
    if (!OnTopScreen(this)) return;
    if (PegThing* p = Parent()) {
      PegMessage copy = m;
      copy.type = kPegMsgPaint;
      copy.target = p;
      copy.param = 0;
      if (PegMessageQueue* q = MessageQueue()) q->MergePost(copy);
    }
  };
  if (m.type == 0x4002) {
    redraw();
    return 0;
  }
  if (m.type == kPegMsgTimer && m.param == static_cast<SHORT>(kTimer)) {
    // Visible is enough: the kit makes the screen current, not its children.
    if (IsVisible()) {
      EnterCriticalSection(&m_lock);
      m_mask |= kTimerBit;
      LeaveCriticalSection(&m_lock);
      redraw();
    }
  }
  return PegThing::Message(m);
}

CDataFieldPanel::Text CDataFieldPanel::FormatHeight(float metres) const {
  if (m_fix.m_PVT.m_Position.m_nFixState != OVN_FIX_STATE_VALID) return {u"00", 0};
  float factor = 1.0f;
  int code = kUnitMetres;
  switch (CUnitSettings::Instance()->unitsType) {
    case 1:
    case 4:
      factor = 3.28084f;
      code = kUnitFeet;
      break;
    case 2:
      factor = 1.09361f;
      code = kUnitYards;
      break;
    default: break;
  }
  return {GpsText(u"%02d", static_cast<int>(metres * factor)), code};
}

CDataFieldPanel::Text CDataFieldPanel::FormatDistance(float metres) const {
  if (m_fix.m_PVT.m_Position.m_nFixState != OVN_FIX_STATE_VALID) return {u"00", 0};
  double factor = 1.0;
  const int code = SelectDistanceUnit(static_cast<int32_t>(metres), &factor);
  if (code < 1 || code > 6) return {kDashes, code};
  if (code == kUnitKilometres || code == kUnitMiles || code == kUnitNauticalMiles)
    return {GpsText(u"%.1f", metres * factor), code};
  return {GpsText(u"%02d", static_cast<int>(metres * factor)), code};
}

void CDataFieldPanel::RelativeBearing(int x, int y, std::u16string* value,
                                      std::u16string* caption) {
  if (x < y && y - x <= 179) {
    *value = GpsText(u"%02d\u00B0", y - x);
    *caption = u"R";
    return;
  }
  if (x >= y && x - y <= 179) {
    *value = GpsText(u"%02d\u00B0", x - y);
    *caption = u"L";
    return;
  }
  const int y1 = y > 180 ? 360 - y : y;
  const int x1 = x <= 180 ? x : 360 - x;
  const int sx = x <= 180 ? x1 : -x1;
  const int sy = y > 180 ? -y1 : y1;
  const int angle = y1 < x1 ? sx - sy : sy - sx;
  *value = GpsText(u"%02d\u00B0", std::abs(angle));
  if (x1 < y1)
    *caption = y > 180 ? u"L" : u"R";
  else
    *caption = x <= 180 ? u"L" : u"R";
}

WORD CDataFieldPanel::ChooseValueFont(CIconText* widget, const WCHAR* text, bool hasUnit,
                                      int32_t type) {
  const PegRect& r = widget->Rect();
  const int w = r.right - r.left + 1, h = r.bottom - r.top + 1;
  int label = 0, margin = 5;
  if (hasUnit || type == kFieldFirstCoordinate || type == kFieldSecondCoordinate) {
    if (h > 50) {
      label = GetFontHeightById(39) - 3;
      margin = 0;
    } else {
      label = GetFontHeightById(40);
    }
  } else {
    label = h > 50 ? GetFontHeightById(39) - 3 : GetFontHeightById(40);
  }
  for (WORD font : {47, 46, 45, 44})
    if (GetTextWidthByFontId(text, font) < w - margin && GetFontHeightById(font) < h - label)
      return font;
  return 43;
}

void CDataFieldPanel::SetFieldText(CIconText* w, const WCHAR* value, int32_t type, int unitKind,
                                   const WCHAR* second) {
  w->DataSet(value);
  WORD font = ChooseValueFont(w, value, unitKind != 0, type);
  if (second != nullptr) font = std::min(font, ChooseValueFont(w, second, unitKind != 0, type));
  w->SetFont(font);
  const PegRect& r = w->Rect();
  const int tw = GetTextWidthByFontId(value, font), th = GetFontHeightById(font);
  int y = (r.bottom - r.top) - th;
  y += font == 43 || font == 45 ? -2 : font == 47 ? 3 : 1;
  const int x = (r.right - r.left) - (unitKind == 1 ? 15 : 0) - tw - 4;
  PlaceFieldText(w, x, y);
  if (unitKind == 0) w->SetBitmap(3, 0);
}

void CDataFieldPanel::SetSpeedIcon(CIconText* w) const {
  const bool tall = Height(w->Rect()) >= 49;
  switch (CUnitSettings::Instance()->unitsType) {
    case 0: w->SetBitmap(3, tall ? 321 : 322); break;
    case 3:
    case 4: w->SetBitmap(3, tall ? 323 : 324); break;
    case 1:
    case 2: w->SetBitmap(3, tall ? 414 : 415); break;
    default: break;
  }
}

void CDataFieldPanel::SetDistanceIcon(CIconText* w, int code) const {
  static constexpr WORD kIcons[7][2] = {{0, 0},     {328, 329}, {319, 320}, {259, 260},
                                        {412, 413}, {422, 423}, {470, 471}};
  if (code < 0 || code > 6) return;
  w->SetBitmap(3, kIcons[code][Height(w->Rect()) >= 49 ? 0 : 1]);
}

void CDataFieldPanel::Update() {
  if (m_fields.empty()) return;
  GetUnitFactors(&m_speedFactor, &m_distanceFactor, &m_heightFactor);
  // The bits this update answers; a delivery from here on stays for the next.
  EnterCriticalSection(&m_lock);
  const uint32_t mask = m_mask;
  m_mask = 0;
  LeaveCriticalSection(&m_lock);
  m_pvt.Load(m_fix);
  m_offRoad.Load(m_target);
  m_tripData.Load(m_trip);
  ovnGuidanceDMG_t dmg;
  if (m_dmgData.Load(dmg) == 0) m_dmg = dmg;
  ovnGuidanceVMG_t vmg;
  if (m_vmgData.Load(vmg) == 0) m_vmg = vmg;
  const double declination =
      FieldDeclination(m_fix.m_PVT.m_Position.m_dLatitude, m_fix.m_PVT.m_Position.m_dLongitude);
  SYSTEMTIME now{};
  GetLocalTime(&now);
  for (auto& [n, f] : m_fields) {
    CIconText* w = f.widget;
    w->RemoveStatus(kPegStatVisible);
    UpdateField(f.type, w, mask, declination, now);
    w->AddStatus(kPegStatVisible);
  }
  m_refreshAll = false;
}

void CDataFieldPanel::UpdateField(int32_t type, CIconText* w, uint32_t mask, double declination,
                                  const SYSTEMTIME& now) {
  const bool fix = m_fix.m_PVT.m_Position.m_nFixState == OVN_FIX_STATE_VALID;
  const bool pvtFresh =
      m_refreshAll || (mask & LDP_DETAILED_PVT_DATA_ID) == LDP_DETAILED_PVT_DATA_ID;
  const bool targetFresh =
      m_refreshAll || (mask & GUIDANCE_OFFROAD_DATA_ID) == GUIDANCE_OFFROAD_DATA_ID;
  w->SetCaptionLook(35, 0, -1, 0);
  std::u16string value = kDashes, second;
  int unit = 0;
  bool hasSecond = false;
  const ovnOffRoadGuidanceData_t& g = m_target.m_Data;
  auto labelled = [w](WORD label) {
    w->SetCaption(u"");
    w->SetSecondTextId(label);
  };
  auto distance = [&](float metres) {
    const Text t = FormatDistance(metres);
    value = t.text;
    unit = t.unit == 0 ? 0 : 1;
    SetDistanceIcon(w, t.unit);
  };
  auto twelveHour = [&](int hour, int minute) {
    value = GpsText(u"%02d:%02d", hour % 12 == 0 ? 12 : hour % 12, minute);
    w->SetBitmap(3, hour < 12 ? 32 : 426);
    if (Height(w->Rect()) < 49) w->SetBitmap(3, hour < 12 ? 33 : 427);
    unit = 1;
  };
  const bool routed = RouteActive();
  ovnPositionData_t cached;
  const bool positioned = GetCachedPosition(&cached) == 0 && cached.m_nFixState != 0;
  switch (type) {
    case kFieldBlank: w->SetSecondTextId(598); break;
    case kFieldSpeed:
      if (!pvtFresh) return;
      labelled(541);
      if (fix) {
        value = GpsText(u"%.1f", m_fix.m_PVT.m_fSpeed * m_speedFactor);
        SetSpeedIcon(w);
        unit = 1;
      }
      break;
    case kFieldDestination: {
      labelled(563);
      if (!(fix && routed)) {
        value = u"---";
        break;
      }
      std::u16string caption;
      const int course = static_cast<int>(m_fix.m_PVT.m_fCourse) % 360;
      RelativeBearing(course, ((g.m_nBearingToTarget % 360) + 360) % 360, &value, &caption);
      const WORD captionFont = Height(w->Rect()) < 60 ? 34 : 41;
      const int x =
          (w->Rect().right - w->Rect().left) -
          GetTextWidthByFontId(value.c_str(), ChooseValueFont(w, value.c_str(), false, type)) -
          GetTextWidthByFontId(value.c_str(), captionFont) - 14;
      const int y = (w->Rect().bottom - w->Rect().top) - GetFontHeightById(captionFont) + 1;
      w->SetCaption(caption.c_str());
      w->SetCaptionLook(captionFont, static_cast<int16_t>(x), static_cast<int16_t>(y), 0);
      break;
    }
    case kFieldBearing:
      labelled(464);
      if (routed && fix)
        value = Degrees(Corrected(static_cast<float>(g.m_nBearingToTarget), declination));
      break;
    case kFieldDistanceToNext:
      labelled(578);
      if (routed && fix) distance(static_cast<float>(g.m_nDistToTarget));
      break;
    case kFieldDistanceToEnd:
      labelled(577);
      if (routed && fix) distance(static_cast<float>(g.m_nDistToDest));
      break;
    case kFieldTimeToNext:
    case kFieldTimeToEnd: {
      if (!targetFresh) return;
      labelled(type == kFieldTimeToNext ? 928 : 927);
      const int32_t s =
          static_cast<int32_t>(type == kFieldTimeToNext ? g.m_nTimeToTarget : g.m_nTimeToDest);
      if (routed && fix && s != -1)
        value = GpsText(u"%02d:%02d:%02d", s / 3600, static_cast<int>(s / 60.0) % 60, s % 60);
      break;
    }
    case kFieldElevation:
      if (!pvtFresh) return;
      labelled(597);
      if (fix) {
        const Text t = FormatHeight(static_cast<float>(m_fix.m_PVT.m_Position.m_dAltitude));
        value = t.text;
        unit = t.unit == 0 ? 0 : 1;
        SetDistanceIcon(w, t.unit);
      }
      break;
    case kFieldTime: {
      labelled(924);
      const int32_t format = TimeFormat();
      if (format < 0 || format > 2) break;
      if (positioned) {
        if (format == 0)
          twelveHour(now.wHour, now.wMinute);
        else
          value = GpsText(u"%02d:%02d:%02d", now.wHour, now.wMinute, now.wSecond);
      } else {
        value = format == 0 ? u"--:--" : u"--:--:--";
      }
      break;
    }
    case kFieldDate: {
      labelled(543);
      if (positioned) {
        FILETIME ft{};
        SystemTimeToFileTime(&now, &ft);
        value = FormatDate(ft, false);
      } else {
        value = u"--/--/--";
      }
      break;
    }
    case kFieldAverageSpeed:
      labelled(455);
      value = GpsText(u"%.1f", m_trip.GetAverageSpeed() * m_speedFactor);
      SetSpeedIcon(w);
      unit = 1;
      break;
    case 12:
      w->SetSecondTextId(732);
      value = GpsText(u"%.1f", m_trip.GetMaxSpeed() * m_speedFactor);
      SetSpeedIcon(w);
      unit = 1;
      break;
    case kFieldHeading:
      if (!pvtFresh) return;
      labelled(661);
      if (fix) value = Degrees(Corrected(m_fix.m_PVT.m_fCourse, declination));
      break;
    case kFieldDmg:
      labelled(582);
      if (routed && fix) distance(static_cast<float>(m_dmg));
      break;
    case kFieldEta: {
      labelled(621);
      const int32_t format = TimeFormat();
      if (!(routed && fix) || format < 0 || format > 2) break;
      FILETIME utc{}, local{};
      GetSystemTimeAsFileTime(&utc);
      const int32_t seconds = static_cast<int32_t>(g.m_nTimeToDest);
      const uint64_t t = (static_cast<uint64_t>(utc.dwHighDateTime) << 32 | utc.dwLowDateTime) +
                         static_cast<uint64_t>(static_cast<int64_t>(seconds) * 10000000);
      utc.dwLowDateTime = static_cast<DWORD>(t);
      utc.dwHighDateTime = static_cast<DWORD>(t >> 32);
      FileTimeToLocalFileTime(&utc, &local);
      SYSTEMTIME eta{};
      FileTimeToSystemTime(&local, &eta);
      if (format == 0)
        twelveHour(eta.wHour, eta.wMinute);
      else
        value = GpsText(u"%02d:%02d", eta.wHour, eta.wMinute);
      break;
    }
    case kFieldXte:
      labelled(987);
      if (routed && fix) distance(static_cast<float>(g.m_nCrossTrack));
      break;
    case kFieldAccuracy:
      if (!pvtFresh) return;
      labelled(422);
      if (fix) distance(m_fix.m_fEPE);
      break;
    case kFieldFirstCoordinate:
    case kFieldSecondCoordinate: {
      if (!pvtFresh) return;
      const int32_t code = CUnitSettings::Instance()->coordinateFormat;
      WORD label;
      if (code >= 0 && code <= 2)
        label = type == kFieldFirstCoordinate ? 691 : 698;
      else if ((code >= 256 && code <= 386) || (code >= 1152 && code <= 1294))
        label = 992;
      else
        label = type == kFieldFirstCoordinate ? 988 : 986;
      labelled(label);
      if (fix) {
        WCHAR first[64] = {}, other[64] = {};
        FormatPosition(m_fix.m_PVT.m_Position.m_dLatitude, m_fix.m_PVT.m_Position.m_dLongitude,
                       first, other);
        value = type == kFieldFirstCoordinate ? first : other;
        second = type == kFieldFirstCoordinate ? other : first;
        hasSecond = true;
      }
      break;
    }
    case kFieldVmg:
      labelled(968);
      if (routed) {
        value = GpsText(u"%.1f", m_vmg * m_speedFactor);
        SetSpeedIcon(w);
        unit = 1;
      }
      break;
    default: return;  // 15, 21-23 and unknown types keep their texts
  }
  SetFieldText(w, value.c_str(), type, unit, hasSecond ? second.c_str() : nullptr);
}
