// The alarm clock, sunrise and sunset screens and the colour chooser.
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "appcontrols/brenloalarms.h"
#include "appscreens/alarmclock.h"
#include "kx/mapview/palette.h"
#include "navcommon/usersettings.h"
#include "peg/pegcontrols.h"
#include "peg/pegscreen.h"
#include "peg/pegstring.h"
#include "ui/layoutloader.h"

namespace {

// Lets the user set an alarm time, place an alarm around sunrise or sunset, and choose one of
// twelve colours. Each control loads its children from a layout node, keeps the edited values in
// those children, and acts in Message when a click signal arrives. The time and the colour leave
// through the shared records, while the sun alarm goes straight to CBrenloAlarms. The clock edits
// one column at a time: the focus signal of a prompt selects it, and keys, presses and the lower
// catcher then step it.
constexpr WORD kSetButton = 1;
constexpr WORD kHourId = 2, kMinuteId = 3, kAmPmId = 4, kHighlightId = 6;
constexpr WORD kLowerCatcher = 8, kRightCatcher = 9;

// The table is static, so the array outlives this call whatever the string table keeps of it. The
// count passed below must match the number of entries.
void RegisterScreenTexts() {
  static const PegStringEntry kTexts[] = {
      {443, u"am"}, {810, u"pm"}, {910, u"SunRise"}, {911, u"SunSet"}, {871, u"Select Color"}};
  PegAddStringTable(kTexts, 5);
}
const WCHAR* Text(WORD id, const WCHAR* fallback) {
  const WCHAR* t = PegLookupString(id);
  return t != nullptr ? t : fallback;
}

// The message type carries both the control's id and the signal, so one comparison tests both.
bool IsSignal(const PegMessage& m, WORD id, BYTE signal) {
  return m.type == PegSignalType(id, signal);
}

// Prompts and catchers report becoming current (signal 1) when moved to
// with the keys or touched.
void ReportFocus(PegThing* t) {
  if (t == nullptr) return;
  // Adds the focus signal to the mask instead of replacing it, so signals the layout already asked
  // for still arrive.
  t->SetSignals(static_cast<WORD>(t->SignalMask() | (1u << kPegSigFocusIn)));
  EnableControl(t);
}

bool IsUpDown(const PegMessage& m) {
  return m.type == kPegMsgKeyDown && (m.param == kPegKeyUp || m.param == kPegKeyDown ||
                                      m.param == kPegKeyUpAlt || m.param == kPegKeyDownAlt);
}

// The column highlight: a bitmap over the selected field whose pen presses
// and Up and Down keys go to the screen, which steps the field under them
// (the keys would otherwise only move the focus off the field).
class CColumnHighlight : public CIconButton {
 public:
  // The same bitmap serves all three button states, so a press does not change how the highlight
  // looks.
  explicit CColumnHighlight(const PegRect& r) : CIconButton(r, 311, 311, 311, kHighlightId, 1) {}
  int Message(const PegMessage& m) override {
    if ((m.type == kPegMsgPointerDown || IsUpDown(m)) && Parent() != nullptr)
      return Parent()->Message(m);
    return CIconButton::Message(m);
  }
};

// FieldUnder recognises the field from these same edges, so the two must be changed together.
PegRect ColumnRect(int field) {
  static constexpr SHORT kLeft[3] = {90, 125, 155}, kRight[3] = {120, 155, 185};
  return {kLeft[field], 77, kRight[field], 137};
}

}  // namespace

CAlarmClockControl::CAlarmClockControl(uint16_t id, const PegRect& rect, ovnCNamedObjectMap* map,
                                       const LayoutNode* node)
    : CBaseControl(id, rect, 0, nullptr, nullptr),
      m_layout(node),
      m_record(GetAlarmClockRecord(map)) {
  RegisterScreenTexts();
  // Opening the screen marks the record as being edited. In this file only the set button's click
  // turns the status to 0, so leaving without it keeps 2.
  if (m_record != nullptr) m_record->status = 2;
}

CAlarmClockControl::~CAlarmClockControl() {
  // An attached highlight belongs to the control tree. Only one that RemoveHighlight(false) has
  // detached has no other owner and is deleted here.
  if (m_highlight != nullptr && m_highlight->Parent() == nullptr) delete m_highlight;
}

bool CAlarmClockControl::CreateChildren() {
  if (m_layout == nullptr) return false;
  LayoutLoader loader(this);
  if (!loader.Load(m_layout, nullptr)) return false;
  m_hour = dynamic_cast<PegPrompt*>(Find(kHourId, false));
  m_minute = dynamic_cast<PegPrompt*>(Find(kMinuteId, false));
  m_ampm = dynamic_cast<PegPrompt*>(Find(kAmPmId, false));
  // All three prompts must be in the layout even for 24-hour time, because this test comes before
  // the am/pm prompt is removed.
  if (m_hour == nullptr || m_minute == nullptr || m_ampm == nullptr) return false;
  const ProfileRecord* profile = CProfileSettings::Instance()->Active();
  // A non-zero time format has no am/pm part. The pointer is cleared along with the prompt, and
  // ShowsPm and ToggleAmPm test it for null.
  if (profile != nullptr && profile->TimeFormat() != 0) {
    Destroy(m_ampm);
    m_ampm = nullptr;
  }
  // Entries may be null here (the removed am/pm prompt, or a catcher the layout lacks);
  // ReportFocus passes over them.
  for (PegThing* t : {static_cast<PegThing*>(m_hour), static_cast<PegThing*>(m_minute),
                      static_cast<PegThing*>(m_ampm), Find(kLowerCatcher, false),
                      Find(kRightCatcher, false), Find(kSetButton, false)})
    ReportFocus(t);
  return true;
}

bool CAlarmClockControl::Initialize() {
  if (!CreateChildren()) return false;
  ShowStoredTime();
  return true;
}

// Writes two digits with a leading zero: 7 becomes "07". Values are expected in 0-99, since higher
// digits are dropped.
void CAlarmClockControl::SetNumber(PegPrompt* p, int v) {
  char16_t text[8];
  text[0] = static_cast<char16_t>(u'0' + v / 10 % 10);
  text[1] = static_cast<char16_t>(u'0' + v % 10);
  text[2] = 0;
  p->DataSet(text);
  p->Invalidate();
}

// Reads the leading digits back, so the prompt's text is the only store of a value being edited:
// "07" gives 7. A null or empty text gives 0.
int CAlarmClockControl::Number(const PegPrompt* p) {
  int v = 0;
  for (const WCHAR* t = p->DataGet(); t && *t >= u'0' && *t <= u'9'; ++t) v = v * 10 + (*t - u'0');
  return v;
}

// Any text other than the current "am" text counts as pm. Without the prompt the answer is false.
bool CAlarmClockControl::ShowsPm() const {
  if (m_ampm == nullptr || m_ampm->DataGet() == nullptr) return false;
  return std::u16string(m_ampm->DataGet()) != Text(443, u"am");
}

void CAlarmClockControl::ShowStoredTime() {
  if (m_record != nullptr) m_time = m_record->time;
  // A record whose hour, minute or second is out of range is shown as midnight, so SetNumber gets
  // values it can print in two digits.
  if (m_time.m_nHour > 23 || m_time.m_nMinute > 59 || m_time.m_nSecond > 59)
    m_time.m_nHour = m_time.m_nMinute = m_time.m_nSecond = 0;
  SetNumber(m_minute, m_time.m_nMinute);
  if (Is24Hour()) {
    SetNumber(m_hour, m_time.m_nHour);
  } else {
    SetNumber(m_hour, TwelveHour(m_time.m_nHour));
    m_ampm->DataSet(m_time.m_nHour < 12 ? Text(443, u"am") : Text(810, u"pm"));
  }
}

void CAlarmClockControl::FocusHighlight() {
  if (PegThing* h = Highlight())
    if (PegPresentationManager* pm = Presentation()) pm->SetCurrentThing(h);
}

// With destroy false the highlight is only taken off the screen and the object stays in
// m_highlight, for a later call or the destructor to delete.
void CAlarmClockControl::RemoveHighlight(bool destroy) {
  if (m_highlight == nullptr) return;
  if (m_highlight->Parent() != nullptr) Remove(m_highlight);
  if (destroy) {
    delete m_highlight;
    m_highlight = nullptr;
  }
  Invalidate();
}

void CAlarmClockControl::Select(Field f) {
  // Selecting the field that is already selected counts as a step up, so repeated taps on the hour
  // advance it.
  if (m_selected[f] && Highlight() != nullptr) {
    StepUp(f);
    return;
  }
  // The old highlight goes before the new one is made, so m_highlight never loses track of an
  // object it still has to delete.
  RemoveHighlight(true);
  m_highlight = new CColumnHighlight(ColumnRect(f));
  Add(m_highlight);
  for (bool& s : m_selected) s = false;
  // The flag is set before the focus moves, so the selection is already complete when the
  // highlight becomes current.
  m_selected[f] = true;
  FocusHighlight();
}

void CAlarmClockControl::ToggleAmPm() {
  if (m_ampm == nullptr) return;
  m_ampm->DataSet(ShowsPm() ? Text(443, u"am") : Text(810, u"pm"));
  m_ampm->Invalidate();
}

void CAlarmClockControl::StepUp(Field f) {
  if (f == kAmPm) {
    ToggleAmPm();
  } else if (f == kMinute) {
    const int v = Number(m_minute);
    // Minutes wrap from 59 to 0 without carrying into the hour.
    SetNumber(m_minute, v >= 59 ? 0 : v + 1);
  } else if (Is24Hour()) {
    const int v = Number(m_hour);
    SetNumber(m_hour, v >= 23 ? 0 : v + 1);
  } else {
    // 11 -> 12 passes noon or midnight; 12 -> 1 does not.
    const int v = Number(m_hour);
    if (v == 11) ToggleAmPm();
    SetNumber(m_hour, v >= 12 ? 1 : v + 1);
  }
  // Stepping puts the focus back on the highlight, so that the next Up or Down key reaches this
  // screen through it.
  FocusHighlight();
}

void CAlarmClockControl::StepDown(Field f) {
  if (f == kAmPm) {
    ToggleAmPm();
  } else if (f == kMinute) {
    const int v = Number(m_minute);
    SetNumber(m_minute, v <= 0 ? 59 : v - 1);
  } else if (Is24Hour()) {
    const int v = Number(m_hour);
    SetNumber(m_hour, v <= 0 ? 23 : v - 1);
  } else {
    const int v = Number(m_hour);
    // The mirror of StepUp: 12 pm goes down to 11 am, so the half of the day changes when leaving
    // 12, while 1 goes to 12 within the same half.
    if (v == 12) ToggleAmPm();
    SetNumber(m_hour, v <= 1 ? 12 : v - 1);
  }
  FocusHighlight();
}

// Tells the column from the highlight's edges. The am/pm rectangle, 155 to 185, fails the first
// two tests on its right edge and passes the third. Returns -1 when no column fits, which callers
// must test before casting to Field.
int CAlarmClockControl::FieldUnder(const PegRect& r) const {
  if (r.left > 89 && r.right <= 120) return kHour;
  if (r.left > 124 && r.right <= 155) return kMinute;
  if (r.left > 154 && r.right <= 185) return kAmPm;
  return -1;
}

int CAlarmClockControl::Message(const PegMessage& m) {
  if (IsSignal(m, kHourId, kPegSigFocusIn)) {
    Select(kHour);
  } else if (IsSignal(m, kMinuteId, kPegSigFocusIn)) {
    Select(kMinute);
  } else if (IsSignal(m, kAmPmId, kPegSigFocusIn)) {
    Select(kAmPm);
  } else if (IsSignal(m, kLowerCatcher, kPegSigFocusIn)) {
    // The lower catcher steps the highlighted field down. With nothing highlighted it selects the
    // last column instead, which is the minute in 24-hour mode and am/pm otherwise.
    if (PegThing* h = Highlight()) {
      const int f = FieldUnder(h->Rect());
      if (f >= 0) StepDown(static_cast<Field>(f));
    } else {
      Select(Is24Hour() ? kMinute : kAmPm);
    }
  } else if (IsSignal(m, kRightCatcher, kPegSigFocusIn)) {
    if (PegMessageQueue* q = MessageQueue()) {
      // Passes the move on as the set button's own focus signal. It is posted, so it is handled
      // after the current message and takes the branch below.
      PegMessage set(PegSignalType(kSetButton, kPegSigFocusIn), this, kSetButton);
      q->Post(set);
    }
  } else if (IsSignal(m, kSetButton, kPegSigFocusIn)) {
    RemoveHighlight(true);
    if (PegThing* set = Find(kSetButton, false))
      if (PegPresentationManager* pm = Presentation()) pm->SetCurrentThing(set);
    // With the flags cleared, coming back to a field selects it first instead of stepping it.
    for (bool& s : m_selected) s = false;
  } else if (IsSignal(m, kSetButton, kPegSigClicked)) {
    int hour = Number(m_hour);
    // In 12-hour mode the shown hour means nothing without its half of the day, so both go into
    // the conversion.
    if (!Is24Hour()) hour = StoredHour(hour, ShowsPm());
    ovnGPSTime_t fresh;
    fresh.m_nHour = static_cast<uint8_t>(hour);
    fresh.m_nMinute = static_cast<uint8_t>(Number(m_minute));
    if (m_record != nullptr) {
      m_record->time = fresh;
      // The status is set after the time, and the click still goes on to the base at the end of
      // this method.
      m_record->status = 0;
    }
  } else if (IsUpDown(m) && Highlight() != nullptr) {
    const int f = FieldUnder(Highlight()->Rect());
    if (f >= 0) {
      if (m.param == kPegKeyUp || m.param == kPegKeyUpAlt)
        StepUp(static_cast<Field>(f));
      else
        StepDown(static_cast<Field>(f));
      // The key ends here. Passed on to the base, it could also move the focus off the field.
      return 0;
    }
  } else if (m.type == kPegMsgPointerDown) {
    if (PegThing* h = Highlight()) {
      const PegRect r = h->Rect();
      const int x = m.point.x, y = m.point.y;
      // Only x is compared with the highlight, so a press above or below it in the same column
      // still counts. The edges themselves are outside.
      if (x > r.left && x < r.right) {
        const int f = FieldUnder(r);
        if (f == kAmPm) {
          ToggleAmPm();
          FocusHighlight();
        } else if (f >= 0) {
          // The column runs from 77 to 137: a press at y 99 steps up and one at 100 steps down.
          // The am/pm column toggles for either half.
          if (y < 100)
            StepUp(static_cast<Field>(f));
          else
            StepDown(static_cast<Field>(f));
        }
        return 0;
      }
      // The press may have come through CColumnHighlight::Message, which is then still running, so
      // the highlight is detached but not deleted.
      RemoveHighlight(false);
    }
  }
  return CBaseControl::Message(m);
}

// ---------------------------------------------------------------------------

CSunAlarmControl::CSunAlarmControl(uint16_t id, const PegRect& rect, const LayoutNode* node,
                                   uint8_t event)
    : CBaseControl(id, rect, 0, nullptr, nullptr), m_layout(node), m_event(event) {
  RegisterScreenTexts();
}

bool CSunAlarmControl::CreateChildren() {
  if (m_layout == nullptr) return false;
  LayoutLoader loader(this);
  return loader.Load(m_layout, nullptr);
}

// Turns the two list positions into signed seconds: index 1 with side 0 gives -1800, half an hour
// before the event. Any offset index other than 0, 1 or 2 means a full hour.
int32_t CSunAlarmControl::OffsetFor(int offsetIndex, int sideIndex) {
  const int32_t seconds = offsetIndex == 0   ? 900
                          : offsetIndex == 1 ? 1800
                          : offsetIndex == 2 ? 2700
                                             : 3600;
  return sideIndex == 0 ? -seconds : seconds;
}

int CSunAlarmControl::Message(const PegMessage& m) {
  if (IsSignal(m, 3, kPegSigClicked)) {
    auto* offsets = dynamic_cast<PegComboBox*>(Find(1, false));
    auto* side = dynamic_cast<PegComboBox*>(Find(2, false));
    // A list missing from the layout counts as index 3 or side 1, which together give 3600 seconds
    // after the event.
    const int32_t offset =
        OffsetFor(offsets ? offsets->Selected() : 3, side ? side->Selected() : 1);
    // The glue names an unnamed sunrise or sunset alarm with this text, in
    // the current language: the same text finds the previous one.
    const WCHAR* name = m_event == 1 ? Text(911, u"SunSet") : Text(910, u"SunRise");
    CBrenloAlarms* glue = CBrenloAlarms::Instance();
    ovnAlarmEntry_t entry;
    // The previous alarm of this name is removed before the new one is added, so the new one
    // replaces it.
    if (glue->FindAlarm(name, entry)) glue->RemoveAlarm(name);
    glue->AddSunMoonAlarm(offset, nullptr, m_event, 0.0, 0.0, 1);
  }
  return CBaseControl::Message(m);
}

// ---------------------------------------------------------------------------

const int32_t kSwatchPalette[12] = {8, 9, 10, 11, 12, 13, 14, 16, 17, 18, 19, 15};

PegColour SwatchColour(int32_t paletteIndex) {
  return static_cast<PegColour>(kxMapPaletteGet(paletteIndex) & 0xFFFF);
}

// Returns the palette index, not the position, of the swatch with the smallest sum of channel
// differences. On a tie the earlier swatch wins, because only a smaller distance replaces the
// best.
int32_t FindNearestPaletteColour(uint8_t red, uint8_t green, uint8_t blue) {
  int32_t best = kSwatchPalette[0];
  // The largest possible sum is 3 * 255 = 765, so the first swatch always beats this bound.
  int bound = 768;
  for (int32_t index : kSwatchPalette) {
    const PegColour c = SwatchColour(index);
    const int r = (c >> 11) & 0x1F, g = (c >> 5) & 0x3F, b = c & 0x1F;
    // The 5- and 6-bit channels are scaled by 8, 4 and 8, so a full channel reads 248 or 252. Pure
    // white against a white swatch is therefore 7 + 3 + 7 = 17 away, not 0.
    const int d = std::abs(red - 8 * r) + std::abs(green - 4 * g) + std::abs(blue - 8 * b);
    if (d < bound) {
      bound = d;
      best = index;
      if (d == 0) break;
    }
  }
  return best;
}

CColourSwatch::CColourSwatch(const PegRect& rect, WORD normal, WORD pressed, WORD third, WORD id,
                             DWORD style, PegColour fill)
    : CIconButton(rect, normal, pressed, third, id, style), m_fill(fill) {}

void CColourSwatch::Draw() {
  // The button is drawn first and the fill goes over it, 7 pixels in from each edge, which leaves
  // the frame visible. The children are drawn last so the fill does not cover them.
  CIconButton::Draw();
  PegScreen* screen = Screen();
  if (screen == nullptr) return;
  const PegRect r = Rect();
  const PegPoint corners[4] = {{static_cast<SHORT>(r.left + 7), static_cast<SHORT>(r.top + 7)},
                               {static_cast<SHORT>(r.left + 7), static_cast<SHORT>(r.bottom - 7)},
                               {static_cast<SHORT>(r.right - 7), static_cast<SHORT>(r.bottom - 7)},
                               {static_cast<SHORT>(r.right - 7), static_cast<SHORT>(r.top + 7)}};
  PegBrush brush;
  brush.line = brush.fill = m_fill;
  brush.filled = true;
  brush.width = 1;
  screen->BeginDraw(this);
  screen->Polygon(corners, 4, brush);
  screen->EndDraw();
  DrawChildren();
}

CColourChooserControl::CColourChooserControl(uint16_t id, const PegRect& rect,
                                             const LayoutNode* node, ovnCNamedObjectMap* map)
    : CBaseControl(id, rect, 0, map, node), m_layout(node) {
  RegisterScreenTexts();
}

// Two rows of six, 38 pixels apart and 34 in size. Swatch 7 has column 1 in the second row: left 8
// + 38 = 46, top 71.
PegRect CColourChooserControl::SwatchRect(int i) {
  const SHORT left = static_cast<SHORT>(8 + 38 * (i % 6));
  const SHORT top = static_cast<SHORT>(i < 6 ? 33 : 71);
  return {left, top, static_cast<SHORT>(left + 34), static_cast<SHORT>(top + 34)};
}

bool CColourChooserControl::CreateChildren() {
  if (m_layout == nullptr) return false;
  LayoutLoader loader(this);
  if (!loader.Load(m_layout, ObjectMap())) return false;
  const CColourChoice* choice = GetColourChoice(ObjectMap());
  for (int i = 0; i < 12; ++i) {
    // Swatches take ids 3 to 14, so id minus 3 is the position. Message relies on this both to
    // recognise them and to store the choice.
    auto* swatch = new CColourSwatch(SwatchRect(i), 316, 317, 317, static_cast<WORD>(i + 3),
                                     0x80000001, SwatchColour(kSwatchPalette[i]));
    EnableControl(swatch);
    Add(swatch);
    // A recorded position outside 0-11 matches no swatch and leaves m_current as it was.
    if (choice != nullptr && choice->position == i) m_current = swatch;
  }
  return true;
}

int CColourChooserControl::Message(const PegMessage& m) {
  // The focus is not moved here. A click signal of id 1 is posted instead, so the branch below
  // runs after this message has been dealt with.
  if (m.type == kPegMsgCurrent) {
    if (PegMessageQueue* q = MessageQueue())
      q->Post(PegMessage(PegSignalType(1, kPegSigClicked), this, 1));
  } else if (IsSignal(m, 1, kPegSigClicked)) {
    // Opened over another screen the chooser first becomes current with the
    // tap on a swatch: that swatch stays the current one, or the tap would
    // choose the recorded colour.
    PegPresentationManager* pm = Presentation();
    const PegThing* now = pm != nullptr ? pm->CurrentThing() : nullptr;
    const bool swatch =
        now != nullptr && now->Parent() == this && now->Id() >= 3 && now->Id() <= 14;
    if (m_current != nullptr && pm != nullptr && !swatch) pm->SetCurrentThing(m_current);
    return 0;
  } else if (m.type > PegSignalType(2, 15) && m.type <= PegSignalType(14, 15) &&
             (m.type - kPegMsgFirstSignal) % 16 == kPegSigClicked) {
    PegPresentationManager* pm = Presentation();
    PegThing* current = pm != nullptr ? pm->CurrentThing() : nullptr;
    if (CColourChoice* choice = GetColourChoice(ObjectMap()); choice && current)
      choice->position = current->Id() - 3;
    if (PegMessageQueue* q = MessageQueue())
      q->Post(PegMessage(kPegMsgKeyDown, nullptr, kPegKeyCancel));
    return 0;
  }
  return CBaseControl::Message(m);
}
