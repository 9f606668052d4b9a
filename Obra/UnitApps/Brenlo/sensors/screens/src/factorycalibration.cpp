// The five-position factory calibration: steady samples per position, the
// horizontal compass fit after the fourth, the vertical axis and the
// accelerometer from the extremes of the position means after the fifth.
#include "sensors/factorycalibration.h"

#include <cfloat>
#include <cstdio>
#include <cstdlib>

#include "appcontrols/controlfactory.h"
#include "navcommon/displayformat.h"
#include "navcommon/messagebox.h"
#include "numerics/leastsquares.h"
#include "peg/pegkit.h"
#include "peg/pegmessage.h"
#include "peg/pegscreen.h"
#include "peg/pegstring.h"
#include "peg/pegwidgets.h"
#include "sensors/calibration.h"
#include "sensors/calibrationscreens.h"
#include "sensors/sensormanager.h"
#include "ui/textboxes.h"

namespace {

// Runs the calibration as a state machine that a UI timer advances one step at a time. The start
// signal opens the collection and releases each position; Step then prepares the position, takes
// one sample per step and closes it once enough are in. After a position m_busy stays set, so
// ticks do nothing until the next start signal, while m_newPosition has Draw change the
// instruction. After the last position Finish computes the remaining ranges, writes the factory
// file and resets the state for another run. Closing during a run asks first and reloads the
// stored calibration.
constexpr WORD kMsgTimer = 32, kMsgClose = 33;
constexpr WORD kQuestionBox = 59, kInfoBox = 66, kBoxText = 302;
constexpr uint16_t kInstruction = 4, kHint = 5, kCounter = 7, kStartButton = 3;
constexpr WORD kLightGroundImage = 442;  // images.bin: a light fill
const char kUserFile[] = "SensorUserCalib.bin";
const char kFactoryFile[] = "SensorFactCalib.bin";

// Indexed by the number of finished positions, so the order must match the run: the first four are
// face up, which the horizontal fit relies on, and the last is face down.
const char16_t* const kInstructions[CFactoryCalibrationScreen::kPositions] = {
    u"Starting position:\nFace UP\nHead away from you,\nto the North",
    u"Rotate unit 90 deg\naround vertical axis\nFace UP\nHead right\nto the West",
    u"Rotate unit 180 deg\naround vertical axis\nFace UP\nHead toward you\nto the South",
    u"Rotate unit 270 deg\naround vertical axis\nFace UP\nHead left\nto the East",
    u"Tilt face down\nFace Down\nHead toward you",
};

// Steadiness against the previous reading, in raw counts.
constexpr int32_t kCompassZStep = 40, kCompassXYStep = 160, kAccelXYStep = 80;

// The instruction and the hint are text boxes of several lines; the
// counter a prompt.
void ShowText(PegThing* screen, uint16_t id, const std::u16string& text) {
  // A text box takes the text as it is, keeping its line breaks. Anything else goes through
  // SetChildText, which may itself put a box in a prompt's place.
  if (auto* box = dynamic_cast<PegTextBox*>(screen->Find(id, true))) {
    box->DataSet(text.c_str());
    FitToLines(box);
    box->Invalidate();
    return;
  }
  SetChildText(screen, id, text);
}

void ShowInfo(const std::u16string& text) { ShowMessageBox(kInfoBox, kBoxText, text.c_str()); }

// The user's calibration has priority; the factory file is read when that fails.
void ReloadStored(CSensorManager* m) {
  if (!m->ReadCalibration(kUserFile)) m->ReadCalibration(kFactoryFile);
}

}  // namespace

CFactoryCalibrationScreen::CFactoryCalibrationScreen(uint16_t id, const PegRect& rect,
                                                     ovnCNamedObjectMap* map,
                                                     const LayoutNode* node)
    : CBaseControl(id, rect, 0, map, node) {
  // DBL_MAX in the first element means that no horizontal fit is stored; Finish tests for it
  // before using the array.
  m_saved[0] = DBL_MAX;
  // The screen may be opened before the sensors are, so it opens them itself if there is no
  // manager yet.
  if (SensorManager() == nullptr) SensorsOpen(false);
  if (CSensorManager* m = SensorManager()) {
    // The run reads only the compass and the accelerometer.
    m->Model(kSensorPressure)->m_enabled = 0;
    m->Model(kSensorTemperature)->m_enabled = 0;
  }
  // Samples are read from the timer steps here, so the background reader is halted for the
  // lifetime of the screen; the destructor resumes it.
  StopReaderThread();
}

CFactoryCalibrationScreen::~CFactoryCalibrationScreen() {
  KillTimer(kTimer);
  SensorsResume();
}

bool CFactoryCalibrationScreen::Initialize() {
  if (Node() == nullptr || !LoadChildren()) return false;
  if (PegThing* text = Find(kInstruction, true)) text->SetColour(2, 4);
  // The blue and black instructions on a light ground, not on the dark page.
  for (uint16_t id : {kInstruction, kHint})
    if (auto* box = dynamic_cast<CFramedTextBox*>(Find(id, true)))
      box->SetFrameImage(kFrameCentre, kLightGroundImage);
  ShowText(this, kInstruction, kInstructions[0]);
  // Set before the text, because ShowText sizes the box by its line height and line count.
  if (auto* hint = dynamic_cast<PegTextBox*>(Find(kHint, true))) hint->SetFont(39);
  ShowText(this, kHint,
           u"Press Start and place unit properly. Data collection will starts after first "
           u"beep. After second beep continue with next step");
  return true;
}

// A position begins: the unit settles, a beep; the first position of a run
// also starts the compass problem and clears every extreme.
void CFactoryCalibrationScreen::StartPosition() {
  // Not checked for null here or in the sampling and closing methods: Step has already done so,
  // and they must be reached through it.
  CSensorManager* m = SensorManager();
  WaitMs(kSettleMs);
  PlayFixSound();
  m_samples = 0;
  m_positionStart = false;
  // Later positions leave here, since the extremes and the compass problem have to build up over
  // the whole run. Clearing them each time would leave just the last position to calibrate from.
  if (!m_firstPosition) return;
  m->MeasureCompassOffset(1);
  for (int a = 0; a < 3; ++a) {
    m_prevCompass[a] = m->Compass()->m_raw[a];
    m_prevAccel[a] = m->Accelerometer()->m_raw[a];
  }
  CVectorSensorModel* compass = m->Compass();
  compass->CreateFitter(kModelEllipse);
  // The flag stays on while samples are collected; EndPosition turns it off just around the
  // horizontal fit. The fitter may be missing, so each use is guarded.
  if (compass->m_fitter) compass->m_fitter->m_misalignment = 1;
  m_saved[0] = DBL_MAX;
  for (int32_t i = 0; i < kSensorCount; ++i) m->Model(i)->ResetExtremes();
  m_firstPosition = false;
}

// One sample of the position; false when it was rejected (`result` -1).
// A reading that cannot be had now is tried again at the next step: the
// UI thread never loops for it.
bool CFactoryCalibrationScreen::TakeSample(int32_t* result) {
  CSensorManager* m = SensorManager();
  // The result stays 0 here, which tells a failed reading from a rejected one.
  if (!m->Update(-1, nullptr)) return false;
  const int32_t* c = m->Compass()->m_raw;
  const int32_t* a = m->Accelerometer()->m_raw;
  const int32_t* pc = m_prevCompass;
  const int32_t* pa = m_prevAccel;
  // Each limit is exclusive: a compass z change of 39 passes and 40 does not. The x and y changes
  // are added, so 100 and 60 reach 160 and fail. The accelerometer's z axis is not tested.
  const bool steady = std::abs(pc[2] - c[2]) < kCompassZStep &&
                      std::abs(pc[0] - c[0]) + std::abs(pc[1] - c[1]) < kCompassXYStep &&
                      std::abs(pa[0] - a[0]) + std::abs(pa[1] - a[1]) < kAccelXYStep;
  // Updated even when the sample is about to be rejected. The next one is compared with the latest
  // reading, so a unit that was moved is accepted again as soon as two successive readings agree.
  for (int k = 0; k < 3; ++k) {
    m_prevCompass[k] = c[k];
    m_prevAccel[k] = a[k];
  }
  // The first sample of a position is the reference of the next.
  if (m_samples > 0 && !steady) {
    *result = -1;
    return false;
  }
  // The statistics and the fitter take in the same reading under one lock, so no other holder of
  // the lock can change it in between.
  m->Lock();
  m->AccumulateAll();
  // The face-down position has index 4 and is kept out of the horizontal fit; it still counts in
  // the statistics that bound the vertical axis.
  if (m_position < 4) m->Compass()->FeedFitter();
  m->Unlock();
  ++m_samples;
  char text[40];
  std::snprintf(text, sizeof text, "%d (%d)", m_samples, c[0]);
  SetChildText(this, kCounter, std::u16string(text, text + std::char_traits<char>::length(text)));
  return true;
}

// The 16 samples of a position are in: the position's means join the
// extremes; after the fourth the horizontal fit, after the fifth the end.
void CFactoryCalibrationScreen::EndPosition() {
  CSensorManager* m = SensorManager();
  CVectorSensorModel* compass = m->Compass();
  m_newPosition = true;
  m_samples = 0;
  // Counted up before the tests below, so 4 means that four positions are complete, not that the
  // fifth is.
  ++m_position;
  m_positionStart = true;
  PlayFixSound();
  if (m_position == 4) {
    m_saved[0] = DBL_MAX;
    if (compass->m_fitter) compass->m_fitter->m_misalignment = 0;
    // Both steps must succeed before anything is saved; otherwise the DBL_MAX mark set above
    // remains. Ranges go to elements 0 to 2 and zero offsets to 3 to 5, where Finish picks up the
    // x and y values.
    if (compass->ComputeRangeFromExtremes() && FitCompassCalibration(false)) {
      for (int a = 0; a < 3; ++a) {
        m_saved[a] = compass->m_range[a];
        m_saved[3 + a] = compass->m_zeroOffset[a];
        m_saved[6 + a] = compass->m_referenceOffset[a];
      }
    }
    if (compass->m_fitter) compass->m_fitter->m_misalignment = 1;
  }
  for (int32_t i = 0; i < kSensorCount; ++i) {
    CSensorModel* model = m->Model(i);
    double mean[3];
    // An axis without samples passes DBL_MAX instead of a mean that no sample supports.
    for (int a = 0; a < 3; ++a) mean[a] = model->m_count[a] > 0 ? model->m_mean[a] : DBL_MAX;
    model->UpdateExtremes(mean[0], mean[1], mean[2]);
    // Cleared after the means are taken, so that the next position's means come from its own
    // samples alone.
    model->ClearStatistics();
  }
  if (m_position == kPositions) Finish();
}

void CFactoryCalibrationScreen::Finish() {
  CSensorManager* m = SensorManager();
  CVectorSensorModel* compass = m->Compass();
  bool ok = true;
  for (int32_t i = 0; i < kSensorCount; ++i) {
    // The compass is handled separately below, and a disabled sensor has collected nothing, so its
    // range must not decide the outcome.
    if (i == kSensorCompass || !m->Model(i)->m_enabled) continue;
    // The call stands before "&& ok" so that it runs for every enabled sensor, even after an
    // earlier one has failed.
    ok = m->Model(i)->ComputeRangeFromExtremes() && ok;
  }
  // Just x and y are taken back from the fit; z follows from the extremes.
  if (m_saved[0] != DBL_MAX) {
    for (int a = 0; a < 2; ++a) {
      compass->m_range[a] = m_saved[a];
      compass->m_zeroOffset[a] = m_saved[3 + a];
    }
  }
  // The vertical axis is never fitted: face up and face down bound it.
  compass->m_range[2] = (compass->m_maximum[2] - compass->m_minimum[2]) / 2;
  // The offset is the midpoint and the range half the span: extremes of -300 and 500 give an
  // offset of 100 and a range of 400.
  compass->m_zeroOffset[2] = (compass->m_maximum[2] + compass->m_minimum[2]) / 2;
  std::u16string message;
  if (ok) {
    // An axis whose offset could not be measured keeps its earlier reference.
    for (int a = 0; a < 3; ++a)
      if (compass->m_measuredOffset[a] != kNoReading)
        compass->m_referenceOffset[a] = compass->m_measuredOffset[a];
    CSensorModel* temperature = m->Model(kSensorTemperature);
    // The temperature is taken before the next line changes that model's zero offset. Compass and
    // accelerometer store the same value.
    compass->m_drift[2] = m->Accelerometer()->m_drift[2] = temperature->GetValue(0);
    temperature->m_zeroOffset[0] = temperature->m_raw[0];
    if (!m->WriteFactoryCalibration(kFactoryFile)) ShowInfo(u"Cann't save calibration");
    m->ReadFactoryCalibration(kFactoryFile);
    message = SensorText(482, u"Calibration successful");
  } else {
    // Nothing is written on this path, so the factory file keeps its earlier content.
    message = SensorText(481, u"Calibration failure. Please try again");
  }
  ShowInfo(message);
  m_position = 0;
  // The timer is still alive while the message box is open, but Message set m_busy before calling
  // Step, so its ticks are ignored until then.
  KillTimer(kTimer);
  m_running = false;
  m_firstPosition = true;
}

// One call does a small piece of work and returns to the message loop. The call that opens a
// position also takes its first sample, so with 16 samples the 17th call at the earliest closes
// it; failed and rejected readings add further calls. Returns -1 for a rejected sample, otherwise
// 0.
int32_t CFactoryCalibrationScreen::Step() {
  if (SensorManager() == nullptr) return 0;
  if (m_positionStart) StartPosition();
  if (m_samples < m_perPosition) {
    int32_t result = 0;
    TakeSample(&result);
    return result;
  }
  EndPosition();
  return 0;
}

int CFactoryCalibrationScreen::Message(const PegMessage& msg) {
  if (msg.type == kMsgTimer && msg.param == static_cast<SHORT>(kTimer)) {
    if (IsVisible() && !m_busy) {
      m_busy = true;
      Step();
      // A finished position waits for Start: later steps are ignored.
      m_busy = m_newPosition;
      Invalidate();
    }
  } else if (msg.type == kMsgClose && msg.param == 3) {
    // A position count above zero also asks, since finished positions would be lost.
    if (m_running || m_position != 0) {
      m_busy = true;
      const bool yes = ShowMessageBox(kQuestionBox, kBoxText,
                                      SensorText(485, u"Cancel Calibration?").c_str()) == kBoxYes;
      if (!yes) {
        m_busy = false;
        // Returning here keeps the close message from the base class, so the screen stays open.
        return 0;
      }
    }
    KillTimer(kTimer);
    m_running = false;
    // Values changed in memory by an unfinished run are replaced with the stored ones.
    if (CSensorManager* m = SensorManager()) ReloadStored(m);
  } else if (msg.type == kCancelSignal) {
    // Cancel posts the same close message, so it passes through the question above.
    if (PegMessageQueue* q = MessageQueue()) q->Post(PegMessage(kMsgClose, this, 3));
  } else if (msg.type == kStartSignal) {
    // True for the first start of a run; for later positions the collection and timer are already
    // active, and just the lines below apply, which release the next position.
    if (!m_running) {
      if (CSensorManager* m = SensorManager()) {
        m->BeginCollection(m_perPosition, 0);
        SetTimer(kTimer, kStepTicks, kStepTicks);
        m_running = true;
        m_position = 0;
        m->Enable(1);
        m->MeasureCompassOffset(1);
      }
    }
    m_busy = false;
    m_samples = 0;
    m_positionStart = true;
  }
  return CBaseControl::Message(msg);
}

void CFactoryCalibrationScreen::Draw() {
  if (!IsVisible()) return;
  CBaseControl::Draw();
  if (m_newPosition) {
    // While Finish shows its box the position equals kPositions, one past the table, so the first
    // instruction is shown, ready for a new run.
    ShowText(this, kInstruction, kInstructions[m_position < kPositions ? m_position : 0]);
    SetChildText(this, kCounter, u"0");
    m_newPosition = false;
    if (m_focusPending) {
      m_focusPending = false;
      if (PegThing* start = Find(kStartButton, true))
        if (PegKit* kit = PegKit::Current()) kit->Presentation().SetCurrentThing(start);
    }
    return;
  }
  PegScreen* screen = Screen();
  if (screen == nullptr || m_positionStart || m_samples <= 0) return;
  const PegRect& r = Rect();
  PegBrush bar;
  bar.line = 0xF800;
  bar.fill = 0xB800;
  bar.filled = true;
  // Multiplied before dividing, because the integer quotient of samples and total would be 0 until
  // the end: 4 of 16 across 240 pixels gives 60.
  const int width = m_samples * r.Width() / m_perPosition;
  screen->BeginDraw(this);
  screen->Rectangle({r.left, 27, static_cast<SHORT>(r.left + width), 32}, bar);
  screen->EndDraw();
}

namespace {

MadeControl MakeFactory(const ControlArgs& a) {
  return {new CFactoryCalibrationScreen(a.id, a.rect, a.map, a.node), &InitializeBaseControl};
}

}  // namespace

// Until this has run, this screen's maker is not known to the control factory.
void RegisterFactoryCalibrationScreen() {
  ControlFactory::JoinClass(CFactoryCalibrationScreen::kClassId, &MakeFactory);
}
