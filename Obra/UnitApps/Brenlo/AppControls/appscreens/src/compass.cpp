// The compass screen.
#include "appscreens/compass.h"

#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "appscreens/bearing.h"
#include "brenlo/appsingletons.h"
#include "ce/bytes.h"
#include "ce/clock.h"
#include "ce/codepage.h"
#include "coords/sunmoon.h"
#include "navcommon/savedsetting.h"
#include "navcommon/usersettings.h"
#include "navscreens/datafieldpanel.h"
#include "ovnmanager.h"
#include "peg/pegresource.h"
#include "peg/pegscreen.h"
#include "peg/pegstring.h"
#include "sensors/magneticdeclination.h"
#include "sensors/sensormanager.h"
#include "settings/fieldpick.h"
#include "standins/routemanager.h"
#include "ui/icontext.h"
#include "ui/layoutloader.h"

namespace {

// Shows a turning compass rose with travel, target, sun and moon marks and two data fields the
// user can change. Subscribed position and target data land in process-wide stores; each timer
// tick works out heading, bearing and sky azimuths from them and invalidates the screen, and Draw
// paints the result. Picking a field opens a chooser whose answer comes back through a shared slot
// that Message looks at first. Becoming current starts the timer and subscriptions; losing that
// state stops them and saves the field kinds.
bool g_compassShown = false;
// Progress through the two hidden key sequences.
int g_sequence[2] = {0, 0};
constexpr SHORT kSequences[2][6] = {{606, 607, 606, 607, 608, 609}, {608, 609, 608, 609, 606, 607}};

constexpr WORD kFocusHolder = 3;
constexpr const char* kPickClient = "Compass";
// The click signal of control 5: the flow map opens the data-field chooser.
constexpr WORD kOpenChooser = PegSignalType(5, kPegSigClicked);
// Posted to itself once made: take the focus from the screen.
constexpr WORD kCompassMsgTakeFocus = kPegMsgFirstUser + 0x0C31;

// Shown while the compass gives no reading.
int16_t g_lastCompassHeading = 0;

const PegBitmap* Image(WORD id) { return PegGetBitmap(id); }

void RegisterRoseTexts() {
  static const PegStringEntry kTexts[] = {{748, u"N"}, {589, u"E"},       {855, u"S"},
                                          {971, u"W"}, {464, u"BEARING"}, {661, u"HEADING"}};
  PegAddStringTable(kTexts, 6);
}

PegBrush Solid(PegColour c, bool filled) {
  PegBrush b;
  b.line = b.fill = c;
  b.filled = filled;
  b.width = 1;
  return b;
}

}  // namespace

bool CompassShown() { return g_compassShown; }

// Without an active profile the answer is no, and the heading then comes from the course over
// ground.
bool ElectronicCompassInUse() {
  const int32_t v = GetProductVariant();
  const ProfileRecord* profile = CProfileSettings::Instance()->Active();
  return (v == 3 || v == 5) && profile != nullptr && profile->bytes[100] != 0;
}

// Made on first use and never deleted, so the last data survives the screen and a new compass can
// show it before fresh data arrives. The same holds for the target below.
ovnCData<ovnPVTData_t>& CompassPvtData() {
  static auto* data = new ovnCData<ovnPVTData_t>(LDP_PVT_DATA_ID);
  return *data;
}
ovnCData<ovnOffRoadTarget_t>& CompassTargetData() {
  static auto* data = new ovnCData<ovnOffRoadTarget_t>(GUIDANCE_OFFROAD_DATA_ID);
  return *data;
}

CCompassControl::CCompassControl(uint16_t id, const PegRect& rect, const LayoutNode* node,
                                 ovnCNamedObjectMap* map)
    : CBaseControl(id, rect, 0, map, node), m_layout(node) {
  RegisterRoseTexts();
  g_compassShown = true;
  // Key progress is process-wide, so a new screen must start both sequences from the beginning.
  g_sequence[0] = g_sequence[1] = 0;
  if (ElectronicCompassInUse()) {
    // Read before SensorsResume, because that call may create the manager. Only a manager that is
    // new gets the offset measurement.
    const bool existed = SensorManager() != nullptr;
    SensorsResume();
    // A newly opened compass measures its offsets at once.
    if (!existed && SensorManager() != nullptr) SensorManager()->MeasureCompassOffset(1);
  }
}

CCompassControl::~CCompassControl() {
  // A screen closed under it never tells the compass it is hidden: the
  // kinds are kept here too.
  SaveFieldKinds();
  KillTimer(kCompassTimer);
  UnsubscribeCompassData();
  SensorsSuspend();
  g_compassShown = false;
  // A chooser still open must not hand its kind to a compass that is gone.
  if (ovnCNamedObjectMap* map = ObjectMap())
    if (auto* link = dynamic_cast<CFieldPickClient*>(map->Find(0, kPickClient)))
      if (link->page == this) map->Erase(0, kPickClient);
}

bool CCompassControl::CreateChildren() {
  if (m_layout == nullptr) return false;
  LayoutLoader loader(this);
  if (!loader.Load(m_layout, nullptr)) return false;
  // Any of these may be missing from the layout and stay null, so later uses test them.
  m_targetName = Find(4, false);
  m_field1 = Find(1, false);
  m_field2 = Find(2, false);
  m_band = Find(6, false);
  m_symbol = Find(7, false);
  m_rose = Image(239);
  m_sun = Image(255);
  m_moon = Image(254);
  for (PegThing* f : {m_field1, m_field2}) {
    if (f == nullptr) continue;
    f->RemoveStatus(0x40);
  }
  return true;
}

bool CCompassControl::Initialize() {
  if (!CreateChildren()) return false;
  uint8_t kinds[8];
  // Two 32-bit little-endian kinds, as SaveFieldKinds writes them. If the setting cannot be read
  // at exactly this size, the members keep the values they had.
  if (ReadSavedSettingExact(SS_COMPASS_FIELDS_ID, kinds, sizeof kinds, 0)) {
    m_kind1 = static_cast<int32_t>(ce::get_le32(kinds));
    m_kind2 = static_cast<int32_t>(ce::get_le32(kinds + 4));
  }
  // Half the sun's height is added to the rose's radius, so the sky marks sit just outside the
  // rose. A rose 142 wide and a sun 16 high give 35 * 2 + 8 = 78.
  const int a = m_rose ? (m_rose->width / 4) * 2 : 0;
  m_iconRadius = static_cast<uint16_t>(a + (m_sun ? m_sun->height / 2 : 0));
  const PegRect r = Rect();
  m_centre = {static_cast<SHORT>((r.left + r.right) / 2),
              static_cast<SHORT>((r.top + r.bottom) / 2 - 15)};
  // The centre in 16.16 with half a pixel added, so that the later shift by 16 rounds to the
  // nearest pixel instead of down.
  m_fixedX = m_centre.x * 65536 + 32768;
  m_fixedY = m_centre.y * 65536 + 32768;
  // Taken once: a route started later shows with the next compass screen.
  m_routeActive = CRouteManager::Instance()->HasActiveRoute();
  if (!m_routeActive) {
    for (PegThing** t : {&m_targetName, &m_band, &m_symbol}) {
      // The pointers must be cleared with the controls, since UpdateBearing still tests
      // m_targetName.
      if (*t != nullptr) Destroy(*t);
      *t = nullptr;
    }
  }
  SubscribeCompassData();
  // The data field panel fills the two fields (label, value and unit) in
  // the kinds' numbers shared with the other screens' fields.
  m_panel = new CDataFieldPanel();
  Add(m_panel, false);
  if (auto* f = dynamic_cast<CIconText*>(m_field1)) m_panel->AddField(m_kind1, f);
  if (auto* f = dynamic_cast<CIconText*>(m_field2)) m_panel->AddField(m_kind2, f);
  m_panel->Update();
  // Clears an answer left from an earlier chooser. Otherwise ApplyFieldChoice would pick it up
  // with the next message.
  FieldPickSlotOf(kPickClient)->ready = 0;
  // Shown as it is made: the screen it belongs to opens with it.
  SetTimer(kCompassTimer, 2, 2);
  m_timerRunning = true;
  // The screen is made current after its controls: the focus is taken once
  // that is done, not at the first tick, or keys pressed before that tick
  // (a quick visit) reach the screen and never the sequences.
  if (PegMessageQueue* q = MessageQueue()) q->Post(PegMessage(kCompassMsgTakeFocus, this));
  return true;
}

// A non-null publisher pointer means subscribed, so this can be called again at no cost. A failed
// attempt leaves null and is tried again the next time the screen becomes current.
void CCompassControl::SubscribeCompassData() {
  if (m_pvtPublisher == nullptr) {
    ovnBCComponent* p = ovnCManager::GetComponent(LDP_PVT_DATA_ID);
    if (p != nullptr && SubscribeTo(p, LDP_PVT_DATA_ID, 251) == 0) m_pvtPublisher = p;
  }
  if (m_targetPublisher == nullptr) {
    ovnBCComponent* p = ovnCManager::GetComponent(GUIDANCE_OFFROAD_DATA_ID);
    if (p != nullptr && SubscribeTo(p, GUIDANCE_OFFROAD_DATA_ID, 251) == 0) m_targetPublisher = p;
  }
}

void CCompassControl::UnsubscribeCompassData() {
  if (m_pvtPublisher != nullptr) UnsubscribeFrom(m_pvtPublisher, LDP_PVT_DATA_ID);
  if (m_targetPublisher != nullptr) UnsubscribeFrom(m_targetPublisher, GUIDANCE_OFFROAD_DATA_ID);
  // Clearing both makes a second call do nothing, as happens when the screen is left and then
  // destroyed.
  m_pvtPublisher = m_targetPublisher = nullptr;
}

ovnConsumerCallback_t CCompassControl::GetConsumerCallback(ovnDataID_t id) {
  return id == LDP_PVT_DATA_ID || id == GUIDANCE_OFFROAD_DATA_ID ? &OnCompassData : nullptr;
}

// Only stores the data and touches no screen. The next timer tick reads it.
void CCompassControl::OnCompassData(ovnBCComponent*, ovnBCComponent*, ovnDataID_t id,
                                    ovnCData<>* data) {
  if (data == nullptr) return;
  if (id == LDP_PVT_DATA_ID) CompassPvtData().SetData(data);
  if (id == GUIDANCE_OFFROAD_DATA_ID) CompassTargetData().SetData(data);
}

// With true north selected the correction is zero, so true bearings are shown unchanged.
double CCompassControl::Declination(const ovnPVTData_t& pvt) {
  if (CUnitSettings::Instance()->trueNorth != 0) return 0.0;
  return CalcMagneticDeclination(static_cast<float>(pvt.m_Position.m_dLatitude),
                                 static_cast<float>(pvt.m_Position.m_dLongitude), 2009.0f);
}

int16_t CCompassControl::Corrected(double degrees, double declination) {
  int v = static_cast<int>(std::floor(degrees - declination + 0.5));
  v %= 360;
  if (v < 0) v += 360;
  return static_cast<int16_t>(v);
}

void CCompassControl::UpdateHeading() {
  ovnPVTData_t pvt;
  CompassPvtData().Load(pvt);
  // Both a fix and a speed above 0.4 are needed. This decides whether DrawPointers shows the
  // travel pointer.
  m_moving = pvt.m_Position.m_nFixState != OVN_FIX_STATE_NONE && pvt.m_fSpeed > 0.4f;
  const double declination = Declination(pvt);
  CSensorManager* sensors = SensorManager();
  // While the sensor is measuring its offsets, or is not in use, the course is shown instead.
  if (!m_compassOff && sensors != nullptr && !sensors->m_measuring) {
    // Magnetic as the unit measures it: the declination is not applied.
    double degrees = 0;
    if (SensorCompassHeading(&degrees)) g_lastCompassHeading = Corrected(degrees, 0);
    m_heading = g_lastCompassHeading;
  } else {
    // Adding 0.5 makes the later cut to int round. Course 2 with declination 10 gives -7.5, then
    // 352.5, shown as 352.
    double h = pvt.m_fCourse - declination + 0.5;
    if (h < 0) h += 360;
    if (h > 360) h -= 360;
    m_heading = static_cast<int16_t>(static_cast<int>(h) % 360);
  }
  UpdateSkyAzimuths(pvt, declination);
}

void CCompassControl::UpdateSkyAzimuths(const ovnPVTData_t& pvt, double declination) {
  // Both marks are hidden first, so returning early without a valid date leaves none from an older
  // position.
  m_sunAzimuth = m_moonAzimuth = kBelowHorizon;
  if (pvt.m_Time.m_nYear == 0) return;
  ovnSunMoonAzEl sky{};
  constexpr double kRad = M_PI / 180.0;
  const ovnGPSTime_t& t = pvt.m_Time;
  const ovnCalendarDate_t date{static_cast<int16_t>(t.m_nYear), t.m_nMonth, t.m_nDay};
  const ovnTimeOfDay_t time{t.m_nHour, t.m_nMinute, t.m_nSecond};
  // The position goes in as radians, longitude before latitude, while the azimuths that come back
  // are used as degrees. A body at elevation 0 still counts as up.
  ovnSunMoonPosition(&sky, pvt.m_Position.m_dLongitude * kRad, pvt.m_Position.m_dLatitude * kRad,
                     date, time);
  if (sky.moonElevation >= 0) m_moonAzimuth = Corrected(sky.moonAzimuth, declination);
  if (sky.sunElevation >= 0) m_sunAzimuth = Corrected(sky.sunAzimuth, declination);
}

void CCompassControl::UpdateBearing() {
  ovnOffRoadTarget_t target;
  CompassTargetData().Load(target);
  ovnPVTData_t pvt;
  CompassPvtData().Load(pvt);
  // The bearing gets the same declination correction as a heading taken from the course.
  m_bearing = Corrected(target.m_Data.m_nBearingToTarget, Declination(pvt));
  if (m_routeActive && m_targetName != nullptr) {
    if (auto* p = dynamic_cast<PegPrompt*>(m_targetName)) {
      const std::u16string name =
          ce::from_ansi(target.m_pszTargetName != nullptr ? target.m_pszTargetName : "");
      p->DataSet(name.c_str());
    }
  }
}

void CCompassControl::SaveFieldKinds() {
  uint8_t kinds[8];
  ce::put_le32(kinds, static_cast<uint32_t>(m_kind1));
  ce::put_le32(kinds + 4, static_cast<uint32_t>(m_kind2));
  StoreSavedSettingBytes(SS_COMPASS_FIELDS_ID, kinds, sizeof kinds, 1, 0);
}

void CCompassControl::TakeFocusFromScreen() {
  // The kit makes the screen current, not its controls: while the focus
  // rests on the compass's own screen, the focus holder takes it, so the
  // keys reach the compass.
  PegPresentationManager* pm = Presentation();
  if (pm == nullptr || pm->CurrentThing() != Parent()) return;
  if (PegThing* holder = Find(kFocusHolder, false)) pm->SetCurrentThing(holder);
}

bool CCompassControl::WatchSequence(SHORT key) {
  // Both sequences follow every key independently, and each counter rests between 0 and 5 from one
  // key to the next.
  for (int s = 0; s < 2; ++s) {
    int& at = g_sequence[s];
    if (at > 5) at = 0;
    // A key that breaks the run may begin it again.
    at = key == kSequences[s][at] ? at + 1 : key == kSequences[s][0] ? 1 : 0;
    if (at == 6) {
      at = 0;
      if (PegMessageQueue* q = MessageQueue())
        q->Post(PegMessage(0x400C, Parent(), static_cast<SHORT>(s == 0 ? 20 : 26)));
      return true;
    }
  }
  return true;
}

// Ends a field choice: takes focus status and highlight off both fields and gives the focus to the
// holder.
void CCompassControl::FocusHolder() {
  PegThing* holder = Find(kFocusHolder, false);
  for (PegThing* f : {m_field1, m_field2}) {
    if (f == nullptr) continue;
    f->RemoveStatus(kPegStatFocus);
    if (f->Style() & kPegStyleHighlight) {
      f->SetStyle(f->Style() & ~static_cast<DWORD>(kPegStyleHighlight));
      f->Invalidate();
    }
  }
  if (holder == nullptr) return;
  holder->AddStatus(kPegStatFocus);
  if (PegPresentationManager* pm = Presentation()) {
    // Walks up from the current control, so focus on a child of a field counts too. Focus anywhere
    // else, such as on another screen, is not moved.
    for (PegThing* t = pm->CurrentThing(); t; t = t->Parent())
      if (t == m_field1 || t == m_field2) {
        pm->SetCurrentThing(holder);
        break;
      }
  }
}

void CCompassControl::StartFieldChoice(int field) {
  PegThing* box = field == 1 ? m_field1 : m_field2;
  if (box == nullptr) return;
  if (PegThing* holder = Find(kFocusHolder, false)) holder->RemoveStatus(kPegStatFocus);
  for (PegThing* f : {m_field1, m_field2})
    if (f) f->AddStatus(kPegStatFocus);
  if (PegThing* other = field == 1 ? m_field2 : m_field1;
      other && (other->Style() & kPegStyleHighlight)) {
    other->SetStyle(other->Style() & ~static_cast<DWORD>(kPegStyleHighlight));
    other->Invalidate();
  }
  box->SetStyle(box->Style() | kPegStyleHighlight);
  box->Invalidate();
  if (PegPresentationManager* pm = Presentation()) pm->SetCurrentThing(box);
  PutFieldPickClient(ObjectMap(), kPickClient, this);
  // Must be set before the chooser covers the compass: kPegMsgNotCurrent keeps the field's
  // highlight only while this is non-zero.
  m_choosing = field;
  FieldPickSlot* slot = FieldPickSlotOf(kPickClient);
  // The slot carries the present kind to the chooser and the chosen one back. Until ready is set,
  // ApplyFieldChoice leaves it alone.
  slot->type = field == 1 ? m_kind1 : m_kind2;
  slot->ready = 0;
  if (PegMessageQueue* q = MessageQueue()) {
    PegMessage open(kOpenChooser, Parent() ? Parent() : this, 5);
    open.source = this;
    q->Post(open);
  }
}

// Takes over the chooser's answer once. Clearing ready and the map entry first keeps the next
// message from applying it again.
void CCompassControl::ApplyFieldChoice() {
  FieldPickSlot* slot = FieldPickSlotOf(kPickClient);
  if (!slot->ready) return;
  slot->ready = 0;
  if (ovnCNamedObjectMap* map = ObjectMap()) map->Erase(0, kPickClient);
  const int field = m_choosing;
  m_choosing = 0;
  // An answer that arrives while no field is being chosen is dropped.
  if (field != 1 && field != 2) return;
  int32_t& kind = field == 1 ? m_kind1 : m_kind2;
  auto* box = dynamic_cast<CIconText*>(field == 1 ? m_field1 : m_field2);
  // The panel is told the old kind and the new one, so the member may change only after this call.
  if (m_panel && box) m_panel->ChangeField(kind, box, slot->type);
  kind = slot->type;
  FocusHolder();
  Invalidate();
}

int CCompassControl::Message(const PegMessage& m) {
  // Has to run before the switch. On return from the chooser it applies the pick and clears
  // m_choosing; otherwise kPegMsgCurrent would treat the visit as one without a pick.
  ApplyFieldChoice();
  switch (m.type) {
    case kPegMsgCurrent:
      // Back from a chooser left without a pick.
      if (m_choosing != 0) {
        m_choosing = 0;
        FocusHolder();
      }
      g_compassShown = true;
      // Makes the next tick enable the sensors again.
      m_started = false;
      if (!m_timerRunning) SetTimer(kCompassTimer, 2, 2);
      m_timerRunning = true;
      SubscribeCompassData();
      if (m_panel) m_panel->Subscribe();
      break;
    case kPegMsgNotCurrent:
      g_compassShown = false;
      KillTimer(kCompassTimer);
      m_timerRunning = false;
      SaveFieldKinds();
      UnsubscribeCompassData();
      if (m_panel) m_panel->Unsubscribe();
      // The chooser covering it keeps the field's highlight for its answer.
      if (m_choosing == 0) FocusHolder();
      break;
    case kPegMsgTimer:
      if (m.param == kCompassTimer) {
        // A tick that arrives while the screen is hidden or being drawn changes nothing, so Draw
        // never sees values change halfway.
        if (!IsVisible() || m_drawing) return 0;
        // Checked on every tick, so a change of profile takes effect without reopening the screen.
        m_compassOff = !ElectronicCompassInUse();
        if (!m_compassOff && !m_started) {
          if (CSensorManager* sensors = SensorManager()) {
            sensors->Enable(1);
            m_started = true;
          } else {
            // Without a sensor manager this tick falls back to the course, and the next one tries
            // again.
            m_compassOff = true;
          }
        }
        UpdateHeading();
        UpdateBearing();
        TakeFocusFromScreen();
        Invalidate();
        return 0;
      }
      break;
    case kCompassMsgTakeFocus: TakeFocusFromScreen(); return 0;
    case PegSignalType(1, kPegSigClicked): StartFieldChoice(1); return 0;
    case PegSignalType(2, kPegSigClicked): StartFieldChoice(2); return 0;
    case PegSignalType(kFocusHolder, kPegSigClicked):
      // A click on the focus holder enters the fields, starting with the first.
      if (m_field1) {
        for (PegThing* f : {m_field1, m_field2})
          if (f) f->AddStatus(kPegStatFocus);
        if (PegPresentationManager* pm = Presentation()) pm->SetCurrentThing(m_field1);
      }
      return 0;
    case kPegMsgKeyDown:
      if (m.param == kPegKeyCancel) {
        if ((m_field1 && (m_field1->Status() & kPegStatFocus)) ||
            (m_field2 && (m_field2->Status() & kPegStatFocus))) {
          // A field holds the focus: it goes back to the holder, and the
          // key on to the base.
          FocusHolder();
          break;
        }
        // With no field focused, Cancel is treated as leaving: kinds are saved and data and timer
        // stopped before the key goes on to the base.
        SaveFieldKinds();
        UnsubscribeCompassData();
        KillTimer(kCompassTimer);
        m_timerRunning = false;
        break;
      }
      if (m.param == 19 || m.param == 20 || m.param == 21 || m.param == 22 || m.param >= 600)
        return WatchSequence(m.param) ? 0 : 0;
      break;
    default: break;
  }
  return CBaseControl::Message(m);
}

void CCompassControl::Draw() {
  const uint64_t now = ce::clock_now_ms();
  if (m_drawing) return;
  // At most one drawing every 500 ms, measured from the start of the last one. The first drawing
  // is let through.
  if (m_everDrawn && now - m_lastDrawing < 500) {
    // Held back, not dropped: the next tick draws it.
    m_drawPending = true;
    return;
  }
  m_drawPending = false;
  m_everDrawn = true;
  m_lastDrawing = now;
  // Guards against drawing within drawing, and makes timer ticks stand back until it is cleared at
  // the end.
  m_drawing = true;
  // The fields take their new texts before they are drawn with the rest.
  if (m_panel) m_panel->Update();
  CBaseControl::Draw();
  PegScreen* screen = Screen();
  if (screen != nullptr) {
    screen->BeginDraw(this);
    DrawPointers();
    // SkyMarkPoint counts angles anticlockwise from the right, hence the added 90. With heading 30
    // and the moon at 120 the angle is 0, so the mark is on the right, a quarter turn clockwise
    // from the top.
    if (m_moonAzimuth != kBelowHorizon) DrawSkyMark(m_heading - m_moonAzimuth + 90, m_moon);
    if (m_sunAzimuth != kBelowHorizon) DrawSkyMark(m_heading - m_sunAzimuth + 90, m_sun);
    screen->EndDraw();
  }
  ++m_drawings;
  m_drawing = false;
}

void CCompassControl::DrawPointers() {
  // The rose turns against the heading: facing 90, its north mark moves to the left.
  DrawCompassRose(m_centre, -m_heading, false, 0);
  PegScreen* screen = Screen();
  auto pointer = [&](WORD id, int angle, int lift) {
    const PegBitmap* b = Image(id);
    if (b == nullptr) return;
    // The pivot lies lift pixels below the middle of the image, so the pointer stands that far out
    // from the centre and swings around it.
    PegPoint pivot{static_cast<SHORT>(b->width / 2), static_cast<SHORT>(b->height / 2 + lift)};
    const PegBitmap* turned = RotateBitmap(b, angle, &pivot);
    screen->Bitmap(
        {static_cast<SHORT>(m_centre.x - pivot.x), static_cast<SHORT>(m_centre.y - pivot.y)},
        turned);
    // Frees only a turned copy. When RotateBitmap hands back the source itself, nothing is
    // deleted.
    FreeRotatedBitmap(turned, b);
  };
  if (m_moving) pointer(248, 0, 10);
  // RotateBitmap turns anticlockwise for positive angles. Heading 30 and bearing 75 give -45,
  // which points 45 degrees clockwise from the top.
  if (m_routeActive) pointer(253, m_heading - m_bearing, 60);
}

// Returns the top-left corner that centres the image on its mark. With a centre at y 100.5, radius
// 77 and angle 90, the mark lies at y 23; an image 15 high then starts at 23 - 8 = 15.
PegPoint CCompassControl::SkyMarkPoint(int32_t fixedX, int32_t fixedY, uint16_t radius, int angle,
                                       int width, int height) {
  const int t = BearingIndex(angle);
  const int64_t x = (int64_t{fixedX} + int64_t{radius} * BearingCosine(t)) >> 16;
  const int64_t y = (int64_t{fixedY} - int64_t{radius} * BearingSine(t)) >> 16;
  return {static_cast<SHORT>(x - (width + 1) / 2), static_cast<SHORT>(y - (height + 1) / 2)};
}

void CCompassControl::DrawSkyMark(int angle, const PegBitmap* bitmap) {
  if (bitmap == nullptr) return;
  Screen()->Bitmap(
      SkyMarkPoint(m_fixedX, m_fixedY, m_iconRadius, angle, bitmap->width, bitmap->height), bitmap);
}

void DrawCompassRose(PegPoint c, int angle, bool band, int bandOffset) {
  PegScreen* screen = PegThing::Screen();
  if (screen == nullptr) return;
  // The white square wipes the previous rose, so the optional band must be drawn after it and
  // before the rose bitmap.
  screen->Rectangle({static_cast<SHORT>(c.x - 70), static_cast<SHORT>(c.y - 70),
                     static_cast<SHORT>(c.x + 70), static_cast<SHORT>(c.y + 70)},
                    Solid(0xFFFF, true));
  if (band)
    screen->Rectangle({static_cast<SHORT>(c.x + bandOffset - 34), static_cast<SHORT>(c.y - 70),
                       static_cast<SHORT>(c.x + bandOffset + 33), static_cast<SHORT>(c.y + 70)},
                      Solid(0xB7CE, true));
  const PegBitmap* rose = PegGetBitmap(239);
  if (rose == nullptr) return;
  screen->Bitmap(
      {static_cast<SHORT>(c.x - rose->width / 2), static_cast<SHORT>(c.y - rose->height / 2)},
      rose);
  const int R = rose->width / 2 - 1;
  // Ticks at the tens that have neither a letter nor a number image, each repeated in four
  // quadrants, 24 in all.
  for (int b : {10, 20, 40, 50, 70, 80}) {
    // Only the place within a quarter turn matters, since the loop adds the other three. Angle -30
    // with tick 10 gives 340, then 70 + 90 = 160, drawn at 160, 250, 340 and 70.
    const int k = BearingIndex(angle + b) % 90 + 90;
    for (int q = 0; q < 4; ++q) {
      const int i = BearingIndex(k + 90 * q);
      auto at = [&](int r) {
        return PegPoint{static_cast<SHORT>(c.x + ((int64_t{r} * BearingSine(i)) >> 16)),
                        static_cast<SHORT>(c.y - ((int64_t{r} * BearingCosine(i)) >> 16))};
      };
      const PegPoint a = at(R - 10), e = at(R);
      screen->Line(a.x, a.y, e.x, e.y, Solid(0xFFFF, false));
    }
  }
  const uint16_t R2 = static_cast<uint16_t>(rose->width / 2 - 5);
  const auto A = static_cast<int16_t>(angle);
  // North has its own plate and a letter in colour 0. The other three share bitmap 926, whose size
  // also guides the centring of all four letters.
  DrawBitmapAtBearing(c, R2, A, PegGetBitmap(927));
  for (int q = 1; q < 4; ++q)
    DrawBitmapAtBearing(c, R2, static_cast<int16_t>(A + 90 * q), PegGetBitmap(926));
  const PegBitmap* ref = PegGetBitmap(926);
  static constexpr WORD kLetters[4] = {748, 589, 855, 971};
  // A letter without a registered text is left out, as DrawTextAtBearing returns on null.
  for (int q = 0; q < 4; ++q)
    DrawTextAtBearing(c, R2, static_cast<int16_t>(A + 90 * q), PegLookupString(kLetters[q]),
                      q == 0 ? 0 : 0xFFFF, ref);
  static constexpr struct {
    WORD image;
    int at;
  } kMarks[] = {{244, 30},  {247, 60},  {240, 120}, {241, 150},
                {242, 210}, {243, 240}, {245, 300}, {246, 330}};
  // The images sit 8 pixels further in than the letters and are placed around the dial without
  // being turned themselves.
  for (const auto& mark : kMarks)
    DrawBitmapAtBearing(c, static_cast<uint16_t>(R2 - 8), static_cast<int16_t>(A + mark.at),
                        PegGetBitmap(mark.image));
}

namespace {
// The bitmap must stay the first member, because FreeRotatedBitmap casts its address back to the
// whole record. The vector owns the pixels that the bitmap points to.
struct Rotated {
  PegBitmap bitmap;
  std::vector<uint32_t> pixels;
};
}  // namespace

// Returns a new 32-bit copy turned anticlockwise, to be released with FreeRotatedBitmap. For a
// zero angle, missing data or a depth other than 16 bits it returns the source and leaves the
// pivot as it was.
const PegBitmap* RotateBitmap(const PegBitmap* source, int angle, PegPoint* pivot) {
  const int t = BearingIndex(angle);
  if (source == nullptr || t == 0 || source->bpp != 16 || source->data == nullptr) return source;
  const int64_t s = BearingSine(t), c = BearingCosine(t);
  const int w = source->width, h = source->height;
  // Forward map (x, y) -> (x c + y s, -x s + y c), moved so that the
  // turned rectangle's top-left bound is (0, 0).
  auto fx = [&](int64_t x, int64_t y) { return x * c + y * s; };
  auto fy = [&](int64_t x, int64_t y) { return -x * s + y * c; };
  // The four turned corners give the bounds in 16.16. The smallest values are subtracted later, so
  // the output starts at (0, 0).
  const int64_t xs[4] = {fx(0, 0), fx(w, 0), fx(0, h), fx(w, h)};
  const int64_t ys[4] = {fy(0, 0), fy(w, 0), fy(0, h), fy(w, h)};
  const int64_t minX = *std::min_element(xs, xs + 4), maxX = *std::max_element(xs, xs + 4);
  const int64_t minY = *std::min_element(ys, ys + 4), maxY = *std::max_element(ys, ys + 4);
  // The pivot lands on whole pixels; what its rounding up adds shifts the
  // sampling grid with it.
  int64_t f = 0, e = 0;
  if (pivot != nullptr) {
    const int64_t px = fx(pivot->x, pivot->y) - minX, py = fy(pivot->x, pivot->y) - minY;
    // Rounds up to a whole pixel and keeps the difference. A pivot at 10.25 becomes 11 with a
    // shift of 0.75, and the sampling below moves by the same amount, so the image does not jitter
    // as it turns.
    const int64_t qx = (px + 65535) >> 16, qy = (py + 65535) >> 16;
    f = (qx << 16) - px;
    e = (qy << 16) - py;
    pivot->x = static_cast<SHORT>(qx);
    pivot->y = static_cast<SHORT>(qy);
  }
  // The shift is part of the size; without it the last column or row could be cut off.
  const int ow = static_cast<int>((maxX - minX + f + 65535) >> 16),
            oh = static_cast<int>((maxY - minY + e + 65535) >> 16);
  auto* out = new Rotated;
  out->pixels.assign(static_cast<size_t>(ow) * oh, 0);
  const auto* src = reinterpret_cast<const uint16_t*>(source->data);
  const bool keyed = (source->flags & kPegBitmapColourKey) != 0;
  const auto key = static_cast<uint16_t>(source->transparent);
  // The kit's 32-bit pixel holds 8-bit channels: the 565 mix is widened.
  auto widen = [](uint32_t r5, uint32_t g6, uint32_t b5) {
    return (r5 * 255 / 31) << 16 | (g6 * 255 / 63) << 8 | (b5 * 255 / 31);
  };
  for (int y = 0; y < oh; ++y) {
    for (int x = 0; x < ow; ++x) {
      // The pixel's centre back into the source: (X c - Y s, X s + Y c),
      // 16.16, between the centres of the four source pixels around it
      // (a quarter turn so moves every pixel whole).
      const int64_t X = (int64_t{x} << 16) + 32768 - f + minX,
                    Y = (int64_t{y} << 16) + 32768 - e + minY;
      // Half a pixel is taken off so that whole values fall on source pixel centres, as the
      // weights below need.
      const int64_t sx = ((X * c - Y * s) >> 16) - 32768, sy = ((X * s + Y * c) >> 16) - 32768;
      // The shift rounds towards minus infinity, so a point just left of the image gets index -1
      // and is caught by the bounds test, not mistaken for column 0.
      const int64_t ix = sx >> 16, iy = sy >> 16;
      const int64_t ax = sx & 0xFFFF, ay = sy & 0xFFFF;
      // The share of each neighbour by its closeness: a quarter pixel to the right gives 49152 and
      // 16384 of 65536. Each product is cut down, so the four may add up to slightly less.
      const int64_t weight[4] = {((65536 - ax) * (65536 - ay)) >> 16, (ax * (65536 - ay)) >> 16,
                                 ((65536 - ax) * ay) >> 16, (ax * ay) >> 16};
      int64_t clear = 0, opaque = 0, r = 0, g = 0, b = 0;
      for (int k = 0; k < 4; ++k) {
        const int64_t nx = ix + (k & 1), ny = iy + (k >> 1);
        // Neighbours outside the source and those in the key colour both count as clear, which
        // softens the outer edge as well as the keyed one. The bounds are tested first, so src is
        // never read outside.
        if (nx < 0 || ny < 0 || nx >= w || ny >= h || (keyed && src[ny * w + nx] == key)) {
          clear += weight[k];
          continue;
        }
        const uint16_t p = src[ny * w + nx];
        opaque += weight[k];
        r += weight[k] * ((p >> 11) & 0x1F);
        g += weight[k] * ((p >> 5) & 0x3F);
        b += weight[k] * (p & 0x1F);
      }
      uint32_t& to = out->pixels[static_cast<size_t>(y) * ow + x];
      // From 65280 of 65536 on the pixel is treated as empty. Testing opaque for zero also
      // protects the division in mix.
      if (clear >= 65280 || opaque == 0) {
        to = widen((key >> 11) & 0x1F, (key >> 5) & 0x3F, key & 0x1F);
        continue;
      }
      // Opaque weights scaled to a whole: the colour of the opaque
      // neighbours only, the alpha their share.
      const auto mix = [&](int64_t sum) {
        // Two opaque neighbours of weight 16384 with reds 10 and 20 give 491520 / 32768 = 15, so
        // clear pixels do not darken the edge.
        return static_cast<uint32_t>(std::min<int64_t>(sum / opaque, 63));
      };
      // With nothing clear the alpha is forced to 255, because cut-off weights could fall just
      // short. Otherwise half coverage, 32768, gives 128, and the limit of 65535 keeps the result
      // within a byte.
      const uint32_t alpha =
          clear == 0 ? 0xFF : static_cast<uint32_t>(std::min<int64_t>(opaque, 65535) >> 8);
      to = alpha << 24 |
           widen(std::min<uint32_t>(mix(r), 31), mix(g), std::min<uint32_t>(mix(b), 31));
    }
  }
  // The bitmap points into the vector's buffer, so the pixels must not be resized after this.
  out->bitmap = PegBitmap{kPegBitmapAlpha,
                          32,
                          static_cast<WORD>(ow),
                          static_cast<WORD>(oh),
                          0,
                          source->transparent,
                          reinterpret_cast<const BYTE*>(out->pixels.data())};
  return &out->bitmap;
}

void FreeRotatedBitmap(const PegBitmap* rotated, const PegBitmap* source) {
  // The source belongs to the caller, so this can follow every RotateBitmap call, whether or not a
  // copy was made.
  if (rotated == nullptr || rotated == source) return;
  delete reinterpret_cast<const Rotated*>(rotated);
}
