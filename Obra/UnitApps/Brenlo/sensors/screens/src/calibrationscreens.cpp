// The compass calibration's start screen and the true north screen.
#include "sensors/calibrationscreens.h"

#include <algorithm>
#include <cmath>

#include "appcontrols/controlfactory.h"
#include "appscreens/compass.h"
#include "navcommon/displayformat.h"
#include "navcommon/messagebox.h"
#include "peg/pegkit.h"
#include "peg/pegmessage.h"
#include "peg/pegscreen.h"
#include "peg/pegstring.h"
#include "peg/pegwidgets.h"
#include "sensors/sensormanager.h"

namespace {

// Two timer-driven screens redraw a compass rose from live readings: a timer message invalidates
// the screen, and its Draw calls CalibrationHeadingVector for a fresh vector. The start screen
// shows the vector as a circle, can bring back the factory calibration and hands the start signal
// to its parent. The other turns the vector into a needle and, on OK, writes it into the compass
// rotation and saves it. SetChildText, FitToLines and SensorText place the wording, swapping a
// prompt for a wrapping box when the text is too wide. Children must be loaded before any text is
// set or focus is given.
constexpr WORD kMsgTimer = 32, kMsgClose = 33;
constexpr WORD kQuestionBox = 59, kInfoBox = 66, kBoxText = 302;
const char kUserFile[] = "SensorUserCalib.bin";
const char kFactoryFile[] = "SensorFactCalib.bin";

PegBrush Brush(PegColour line, PegColour fill) {
  PegBrush b;
  b.line = line;
  b.fill = fill;
  b.filled = true;
  return b;
}

// Cuts towards zero, so offsets either side of the dial centre mirror each other: 37.2 gives 37
// and -37.2 gives -37, where a floor would give -38.
SHORT Trunc(double v) { return static_cast<SHORT>(std::trunc(v)); }

// The barometer's sensors are not read while the compass is calibrated.
void EnableAirSensors(bool on) {
  if (CSensorManager* m = SensorManager()) {
    m->Model(kSensorPressure)->m_enabled = on;
    m->Model(kSensorTemperature)->m_enabled = on;
  }
}

// The font goes in before the text because SetChildText measures the text in the prompt's current
// font and passes that font on to a box it creates. If the child found is not a prompt, its font
// stays as it is and just the text is set.
void SetInstruction(PegThing* screen, uint16_t child, uint16_t textId, const char16_t* english) {
  if (auto* prompt = dynamic_cast<PegPrompt*>(screen->Find(child, true))) prompt->SetFont(39);
  SetChildText(screen, child, SensorText(textId, english));
}

void Info(uint16_t id, const char16_t* english) {
  ShowMessageBox(kInfoBox, kBoxText, SensorText(id, english).c_str());
}

bool Ask(uint16_t id, const char16_t* english) {
  return ShowMessageBox(kQuestionBox, kBoxText, SensorText(id, english).c_str()) == kBoxYes;
}

void FocusChild(PegThing* screen, uint16_t child) {
  if (PegThing* c = screen->Find(child, true))
    if (PegKit* kit = PegKit::Current()) kit->Presentation().SetCurrentThing(c);
}

// To the screen itself: after a message box the current object may be
// another screen's.
void PostClose(PegThing* screen) {
  if (PegMessageQueue* q = screen->MessageQueue()) q->Post(PegMessage(kMsgClose, screen, 3));
}

// The offset moves the point down, while the bias moves it both ways: left 0, width 240 and bias 1
// give x = 121. Halves are integer divisions, so an odd size loses its half pixel.
PegPoint Centre(const PegRect& r, int16_t offset, int bias) {
  return {static_cast<SHORT>(r.left + r.Width() / 2 + bias),
          static_cast<SHORT>(r.top + offset + r.Height() / 2 + bias)};
}

}  // namespace

// An empty string in the table counts as missing, so the caller gets the English wording rather
// than a blank label.
std::u16string SensorText(uint16_t id, const char16_t* english) {
  const WCHAR* t = PegLookupString(id);
  return t && *t ? std::u16string(t) : std::u16string(english);
}

// Each child is tested before its own children, and one that has the id but is not a prompt is
// still searched. That is how the value text inside a frame of the same id is reached. The owner
// must not be null; null is returned when nothing matches.
PegPrompt* FindPrompt(const PegThing* owner, uint16_t id) {
  // Depth first, in layout order: a frame may share its value text's id.
  for (PegThing* c = owner->First(); c; c = c->Next()) {
    if (auto* p = dynamic_cast<PegPrompt*>(c); p && c->Id() == id) return p;
    if (PegPrompt* p = FindPrompt(c, id)) return p;
  }
  return nullptr;
}

namespace {

PegTextBox* FindTextBox(const PegThing* owner, uint16_t id) {
  for (PegThing* c = owner->First(); c; c = c->Next()) {
    if (auto* b = dynamic_cast<PegTextBox*>(c); b && c->Id() == id) return b;
    if (PegTextBox* b = FindTextBox(c, id)) return b;
  }
  return nullptr;
}

// Instructions carry the device's own line breaks as the two characters
// "\n"; the box wraps them for its own font.
std::u16string Unbroken(const std::u16string& text) {
  // Both characters of a break become one space, so "unit\nand" stored with a literal backslash
  // reads "unit and". A real newline character passes through unchanged, as does a backslash at
  // the very end.
  std::u16string out;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == u'\\' && i + 1 < text.size() && text[i + 1] == u'n') {
      out += u' ';
      ++i;
    } else {
      out += text[i];
    }
  }
  return out;
}

}  // namespace

void FitToLines(PegTextBox* box) {
  PegThing* parent = box->Parent();
  PegRect r = box->Rect();
  // The box grows but never shrinks. Three lines of 20 need 64; with top 100 the bottom becomes
  // 163, because the bottom edge counts as part of the height. The parent's bottom edge is the
  // limit, so a long text can still be cut off there.
  const int need = static_cast<int>(box->Lines().size()) * box->LineHeight() + 4;
  if (need <= r.Height()) return;
  r.bottom = static_cast<SHORT>(r.top + need - 1);
  if (parent) r.bottom = std::min(r.bottom, parent->Rect().bottom);
  box->Resize(r);
}

// A prompt draws one line: a text that does not fit it (an instruction)
// is put in a wrapping text box of the prompt's place, font and colours.
void SetChildText(PegThing* screen, uint16_t id, const std::u16string& given) {
  const std::u16string text = Unbroken(given);
  // Boxes are looked for first because an earlier call may have replaced the prompt with a box
  // under the same id. From then on the box is reused, even for a text short enough for a prompt.
  if (PegTextBox* box = FindTextBox(screen, id)) {
    box->DataSet(text.c_str());
    FitToLines(box);
    box->Invalidate();
    return;
  }
  PegPrompt* prompt = FindPrompt(screen, id);
  if (prompt == nullptr) return;
  const PegScreen* s = prompt->Screen();
  // A newline rules out the prompt whatever the width. Otherwise two spare pixels are required: in
  // a client width of 100, a text of 98 stays in the prompt and one of 99 moves to a box. Without
  // a screen to measure with, the text is taken to fit.
  const bool fits = text.find(u'\n') == std::u16string::npos &&
                    (s == nullptr || s->TextWidth(text.c_str(), prompt->Font()) + 2 <=
                                         prompt->ClientRect().Width());
  PegThing* parent = prompt->Parent();
  if (fits || parent == nullptr) {
    // The text is a local string whose buffer ends with this call, so the copy style must be set
    // before DataSet receives the pointer.
    prompt->SetStyle(prompt->Style() | kPegStyleCopyText);
    prompt->DataSet(text.c_str());
    prompt->Invalidate();
    return;
  }
  // Place, style, font and the four colours are all taken from the prompt before Destroy; after
  // that its pointer must not be used. The box joins the same parent, which may be a nested frame
  // rather than the screen, and FitToLines needs that parent for its limit.
  auto* box = new PegTextBox(prompt->Rect(), text.c_str(), id, prompt->Style() & ~kPegStyleCopyText,
                             prompt->FontId());
  for (BYTE slot = 0; slot < 4; ++slot) box->SetColour(slot, prompt->GetColour(slot));
  parent->Destroy(prompt);
  parent->AddToEnd(box);
  FitToLines(box);
  box->Invalidate();
}

// Every call takes a new reading, so a redraw costs a sensor update. False means there is no
// manager, the update failed or no heading could be computed; callers must then not rely on h1 and
// h2.
bool CalibrationHeadingVector(double* h1, double* h2) {
  CSensorManager* m = SensorManager();
  if (m == nullptr || !m->Update(-1, nullptr)) return false;
  return m->Compass()->ComputeHeadingVector(h1, h2, m->Accelerometer(), 0.7, BacklightLevel(),
                                            CompassPowerState());
}

CCompassCalibrationStartScreen::CCompassCalibrationStartScreen(uint16_t id, const PegRect& rect,
                                                               ovnCNamedObjectMap* map,
                                                               const LayoutNode* node)
    : CBaseControl(id, rect, 0, map, node) {
  // Switched off for the lifetime of the screen; the destructor switches them on again.
  EnableAirSensors(false);
}

CCompassCalibrationStartScreen::~CCompassCalibrationStartScreen() {
  KillTimer(kTimer);
  EnableAirSensors(true);
}

bool CCompassCalibrationStartScreen::Initialize() {
  // A missing layout node or a failed load ends here, before the timer is started, so a half-built
  // screen is never refreshed.
  if (Node() == nullptr || !LoadChildren()) return false;
  SetInstruction(this, 4, 806,
                 u"Place unit on a horizontal surface away from metal objects and press Start");
  SetTimer(kTimer, 20, 20);
  return true;
}

PegPoint CCompassCalibrationStartScreen::DialCentre() const {
  return Centre(Rect(), kDialOffset, 1);
}

// The factory calibration becomes the user's only when it was read whole:
// a short or missing factory file would otherwise be saved over the user's
// own calibration.
void CCompassCalibrationStartScreen::Reset() {
  if (!Ask(829, u"Reset Factory Settings?")) return;
  CSensorManager* m = SensorManager();
  if (m == nullptr) return;
  if (m->ReadCalibration(kFactoryFile) && m->WriteCalibration(kUserFile)) return;
  // When the read worked but the write failed, the factory values are already in force in memory.
  // Loading the user's file again brings memory back in line with what is stored, and the factory
  // data is the fallback. Success shows no message.
  if (!m->ReadCalibration(kUserFile)) m->ReadFactoryCalibration(kFactoryFile);
  Info(481, u"Calibration failure. Please try again");
}

int CCompassCalibrationStartScreen::Message(const PegMessage& msg) {
  if (msg.type == kMsgTimer && msg.param == static_cast<SHORT>(kTimer)) {
    if (IsVisible() && !m_busy) Invalidate();
  } else if (msg.type == kMsgClose && msg.param == 3) {
    KillTimer(kTimer);
  } else if (msg.type == kResetSignal) {
    // While the flag is set, timer messages do not invalidate and Draw returns at once, so nothing
    // reads the sensors for the dial while the boxes are open and the calibration is being
    // exchanged. The Invalidate afterwards catches up on skipped redraws.
    m_busy = true;
    Reset();
    m_busy = false;
    Invalidate();
  } else if (msg.type == kStartSignal) {
    // The screen window's flow row opens the run.
    if (PegThing* screen = Parent()) return screen->Message(msg);
  }
  return CBaseControl::Message(msg);
}

void CCompassCalibrationStartScreen::Draw() {
  if (!IsVisible() || m_busy) return;
  m_busy = true;
  // Cleared before the focus moves, so the focus is given once, at the first real drawing, and a
  // later redraw does not take it back from the user.
  if (m_focusPending) {
    m_focusPending = false;
    FocusChild(this, 2);
  }
  // The children are painted first, because the rose and the circle must lie on top of them.
  CBaseControl::Draw();
  if (PegScreen* screen = Screen()) {
    const PegPoint c = DialCentre();
    screen->BeginDraw(this);
    DrawCompassRose(c, 0, false, 0);
    double h1 = 0, h2 = 0;
    // The circle moves against the vector: h1 = 0.6 and h2 = 0.8 put it 37 pixels left of and 49
    // above the centre. If no vector can be had, the rose stays empty.
    if (CalibrationHeadingVector(&h1, &h2))
      screen->Circle(c.x - Trunc(62 * h1), c.y - Trunc(62 * h2), 10, Brush(0, 0xC618));
    screen->EndDraw();
  }
  m_busy = false;
}

CTrueNorthScreen::CTrueNorthScreen(uint16_t id, const PegRect& rect, ovnCNamedObjectMap* map,
                                   const LayoutNode* node)
    : CBaseControl(id, rect, 0, map, node) {
  EnableAirSensors(false);
}

CTrueNorthScreen::~CTrueNorthScreen() { StopTimer(); }

// The flag makes repeated calls harmless: saving, the close message and the destructor may each
// come here in turn.
void CTrueNorthScreen::StopTimer() {
  if (m_timerRunning) KillTimer(kTimer);
  m_timerRunning = false;
}

bool CTrueNorthScreen::Initialize() {
  if (Node() == nullptr || !LoadChildren()) return false;
  SetInstruction(
      this, 2, 807,
      u"Place unit on a horizontal surface and rotate it until arrow will point to North");
  SetTimer(kTimer, 2, 2);
  m_timerRunning = true;
  return true;
}

PegPoint CTrueNorthScreen::DialCentre() const { return Centre(Rect(), kDialOffset, -1); }

// The direction the unit faces becomes north: the heading vector measured
// now is written into the rotation's first two rows as a plane rotation.
void CTrueNorthScreen::SetNorth() {
  CSensorManager* m = SensorManager();
  double h1 = 0, h2 = 0;
  if (m == nullptr || !CalibrationHeadingVector(&h1, &h2)) {
    // The timer is still running and no close is posted, so the user can try again on the same
    // screen.
    Info(481, u"Calibration failure. Please try again");
    return;
  }
  // A reference into the live model, so the change takes effect at once. A vector of (0, 1) gives
  // the identity; (0.6, 0.8) gives the rows 0.8, 0.6 and -0.6, 0.8. The third row and column are
  // left alone.
  CMatrix& r = m->Compass()->m_rotation;
  r.Row(0)[0] = h2;
  r.Row(0)[1] = h1;
  r.Row(1)[0] = -h1;
  r.Row(1)[1] = h2;
  // Stopped before the file is written and the boxes open, so no timer redraw reads the sensors
  // meanwhile.
  StopTimer();
  if (m->WriteCalibration(kUserFile)) {
    Info(482, u"Calibration successful");
  } else {
    // What is stored stays in force; a rotation that was not saved would
    // be lost at the next start anyway.
    if (!m->ReadCalibration(kUserFile)) m->ReadFactoryCalibration(kFactoryFile);
    Info(481, u"Calibration failure. Please try again");
  }
  // Reached whether or not the save worked; a failed measurement has returned earlier.
  PostClose(this);
}

int CTrueNorthScreen::Message(const PegMessage& msg) {
  if (msg.type == kMsgTimer && msg.param == static_cast<SHORT>(kTimer)) {
    if (IsVisible()) {
      if (m_focusPending) {
        m_focusPending = false;
        FocusChild(this, 3);
      }
      Invalidate();
    }
  } else if (msg.type == kMsgClose && msg.param == 3) {
    StopTimer();
  } else if (msg.type == kOkSignal) {
    SetNorth();
  } else if (msg.type == kCancelSignal) {
    PostClose(this);
  }
  return CBaseControl::Message(msg);
}

void CTrueNorthScreen::Draw() {
  if (!IsVisible()) return;
  CBaseControl::Draw();
  PegScreen* screen = Screen();
  if (screen == nullptr) return;
  const PegPoint c = DialCentre();
  screen->BeginDraw(this);
  DrawCompassRose(c, 0, false, 0);
  if (SensorsProbe()) {
    double h1 = 0, h2 = 1;
    // Both values are set again because a failed call may have changed them. The needle then
    // points straight up.
    if (!CalibrationHeadingVector(&h1, &h2)) h1 = 0, h2 = 1;
    // The outline starts and ends at the tip. For the vector (0, 1) the tip is 84 above the
    // centre, the shoulders are 11 to each side at 34 above, and the tail corners 11 to each side
    // at 67 below. Other vectors turn the same shape, as each side offset uses the vector's
    // perpendicular.
    const PegPoint needle[6] = {
        {static_cast<SHORT>(c.x - Trunc(84 * h1)), static_cast<SHORT>(c.y - Trunc(84 * h2))},
        {static_cast<SHORT>(c.x - Trunc(34 * h1 + 11 * h2)),
         static_cast<SHORT>(c.y - Trunc(34 * h2 - 11 * h1))},
        {static_cast<SHORT>(c.x - Trunc(11 * h2 - 67 * h1)),
         static_cast<SHORT>(c.y - Trunc(-67 * h2 - 11 * h1))},
        {static_cast<SHORT>(c.x - Trunc(-67 * h1 - 11 * h2)),
         static_cast<SHORT>(c.y - Trunc(-67 * h2 + 11 * h1))},
        {static_cast<SHORT>(c.x - Trunc(34 * h1 - 11 * h2)),
         static_cast<SHORT>(c.y - Trunc(34 * h2 + 11 * h1))},
        {static_cast<SHORT>(c.x - Trunc(84 * h1)), static_cast<SHORT>(c.y - Trunc(84 * h2))},
    };
    screen->Polygon(needle, 6, Brush(0x05E0, 0x07E0));
    // Drawn after the needle so that the hub covers its middle.
    screen->Circle(c.x, c.y, 6, Brush(0xC618, 0));
  }
  screen->EndDraw();
}

namespace {

MadeControl MakeStart(const ControlArgs& a) {
  return {new CCompassCalibrationStartScreen(a.id, a.rect, a.map, a.node), &InitializeBaseControl};
}
MadeControl MakeTrueNorth(const ControlArgs& a) {
  return {new CTrueNorthScreen(a.id, a.rect, a.map, a.node), &InitializeBaseControl};
}

}  // namespace

// Ties each class id to its maker, through which the factory can build the screen from a layout
// node.
void RegisterCalibrationScreens() {
  ControlFactory::JoinClass(CCompassCalibrationStartScreen::kClassId, &MakeStart);
  ControlFactory::JoinClass(CTrueNorthScreen::kClassId, &MakeTrueNorth);
}
