// The compass calibration run: sampling by sectors, the fit per turn, the
// face-down phase and the outcome.
#include "sensors/calibrationrun.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdarg>
#include <cstdlib>

#include "appcontrols/controlfactory.h"
#include "appscreens/compass.h"
#include "ce/files.h"
#include "navcommon/displayformat.h"
#include "navcommon/messagebox.h"
#include "navcommon/usersettings.h"
#include "numerics/leastsquares.h"
#include "peg/pegkit.h"
#include "peg/pegmessage.h"
#include "peg/pegresource.h"
#include "peg/pegscreen.h"
#include "peg/pegstring.h"
#include "sensors/calibration.h"
#include "sensors/calibrationscreens.h"
#include "sensors/sensormanager.h"

namespace {

// Guides the user through a compass calibration and stores the result. The timer drives Tick,
// which turns the arrow and on every twelfth tick reads the sensors and calls Sample; after a full
// turn FitPass decides whether to go on, give up or move to FaceDown, and Finish writes or
// restores the calibration and posts the close message. The sector bins in the compass model are
// both the progress of the run and what DrawDial paints. m_busy keeps timer messages and drawing
// out while a step or a question is under way. Two counters are file globals, so only one run may
// exist.
constexpr WORD kMsgTimer = 32, kMsgClose = 33;
constexpr WORD kQuestionBox = 59, kInfoBox = 66, kBoxText = 302;
constexpr int32_t S = CCompassCalibrationScreen::kSectors;
// 18 degrees, which is also what the arrow turns in 12 ticks of 1.5 degrees: one sample for each
// sector.
constexpr int32_t kDegreesPerSector = 360 / S;
constexpr int32_t kMinSamples = S + S / 2;
// 1.5 times the sine of 18 degrees, about 0.46. Sample compares it with a movement already divided
// by m_norm.
const double kTurnThreshold = 1.5 * std::sin(2 * M_PI / S);
const char kUserFile[] = "SensorUserCalib.bin";
const char kFactoryFile[] = "SensorFactCalib.bin";
const char kLogPath[] = "\\SDMMC\\SensCalibLog.log";

// The run is single-instance: consecutive rejections and the sectors seen
// at the previous fit pass.
int32_t g_rejected = 0;
// A fit pass that finds the same count as the one before ends the run as failed.
int32_t g_lastFilled = 0;

SHORT Trunc(double v) { return static_cast<SHORT>(std::trunc(v)); }

PegBrush Brush(PegColour line, PegColour fill, bool filled) {
  PegBrush b;
  b.line = line;
  b.fill = fill;
  b.filled = filled;
  return b;
}

void ShowInfo(uint16_t id, const char16_t* english) {
  ShowMessageBox(kInfoBox, kBoxText, SensorText(id, english).c_str());
}

bool AskYesNo(uint16_t id, const char16_t* english) {
  return ShowMessageBox(kQuestionBox, kBoxText, SensorText(id, english).c_str()) == kBoxYes;
}

// A model without a fitter counts as having no observations, so callers that ask for a minimum
// need no null check of their own.
int32_t Observations(const CSensorModel* m) {
  return m->m_fitter ? m->m_fitter->Observations().Count() : 0;
}

// A sector is empty as long as its x is kNoReading; the code that looks for free sectors tests x
// alone.
void MarkEmpty(CVectorSensorModel* m) {
  m->m_bins.SetSize(S);
  for (int32_t i = 0; i < S; ++i) m->m_bins[i] = RawSample{kNoReading, kNoReading, kNoReading, 0};
}

// Changes the active profile itself and then applies it, so the old values must be saved before
// the first call.
void SetBacklight(int32_t timer, int32_t level) {
  CProfileSettings* p = CProfileSettings::Instance();
  ProfileRecord* r = p->Active();
  if (r == nullptr) return;
  r->Set32(profilefield::kBacklightTimer, timer);
  r->Set32(profilefield::kBacklightLevel, level);
  CProfileSettings::Apply(r, p->CurrentIndex());
}

// The reading of `m` and the mean of the collected face-down samples.
struct Collected {
  double sum[3] = {}, square[2] = {};
  int32_t n = 0;
  // Zero when nothing was collected, which avoids a division by zero.
  double Mean(int a) const { return n ? sum[a] / n : 0; }
};

}  // namespace

CCompassCalibrationScreen::CCompassCalibrationScreen(uint16_t id, const PegRect& rect,
                                                     ovnCNamedObjectMap* map,
                                                     const LayoutNode* node)
    : CBaseControl(id, rect, 0, map, node) {
  // The bins are emptied here already, because the screen can be drawn before the first tick and
  // would show old sectors as filled.
  if (CSensorManager* m = SensorManager()) {
    MarkEmpty(m->Compass());
    MarkEmpty(m->Accelerometer());
    m->Compass()->ResetExtremes();
    m->Accelerometer()->ResetExtremes();
  }
  // The display stays lit at full level while the user turns the unit.
  if (const ProfileRecord* r = CProfileSettings::Instance()->Active()) {
    // Read before SetBacklight overwrites them; the destructor puts them back.
    m_savedTimer = r->Get32(profilefield::kBacklightTimer);
    m_savedLevel = r->Get32(profilefield::kBacklightLevel);
    SetBacklight(0, 100);
  }
}

CCompassCalibrationScreen::~CCompassCalibrationScreen() {
  KillTimer(kTimer);
  if (m_dial)
    if (PegScreen* screen = Screen()) screen->DestroyBitmap(m_dial);
  if (CProfileSettings::Instance()->Active()) SetBacklight(m_savedTimer, m_savedLevel);
  if (m_log) std::fclose(m_log);
}

// The timer starts last, so no tick meets a screen whose children are not loaded.
bool CCompassCalibrationScreen::Initialize() {
  if (Node() == nullptr || !LoadChildren()) return false;
  if (auto* text = dynamic_cast<PegPrompt*>(Find(3, true))) text->SetFont(39);
  SetChildText(this, 3,
               SensorText(840,
                          u"Rotate the unit till entire inner region turns to\\nred. Keep arrow "
                          u"pointed at you."));
  SetTimer(kTimer, 1, 1);
  return true;
}

// The dial sits 22 pixels below the middle of the screen: top 0 and height 200 give y = 0 + 22 +
// 100 - 1 = 121.
PegPoint CCompassCalibrationScreen::DialCentre() const {
  const PegRect& r = Rect();
  return {static_cast<SHORT>(r.left + r.Width() / 2 - 1),
          static_cast<SHORT>(r.top + kDialOffset + r.Height() / 2 - 1)};
}

void CCompassCalibrationScreen::Log(const char* format, ...) {
  // The log file may be missing, for instance without a card; the run then goes on without a log.
  if (m_log == nullptr) return;
  va_list a;
  va_start(a, format);
  std::vfprintf(m_log, format, a);
  va_end(a);
}

void CCompassCalibrationScreen::LogSample() {
  CSensorManager* m = SensorManager();
  const int32_t* c = m->Compass()->m_raw;
  const int32_t* a = m->Accelerometer()->m_raw;
  Log("c: %6d %6d %6d a: %6d %6d %6d\r\n", c[0], c[1], c[2], a[0], a[1], a[2]);
}

// Sample and FaceDown measure steadiness against these copies, so they are renewed only where a
// reading becomes the new basis of comparison.
void CCompassCalibrationScreen::KeepAsPrevious() {
  CSensorManager* m = SensorManager();
  for (int a = 0; a < 3; ++a) {
    m_prevCompass[a] = m->Compass()->m_raw[a];
    m_prevAccel[a] = m->Accelerometer()->m_raw[a];
  }
}

void CCompassCalibrationScreen::FirstTick() {
  CSensorManager* m = SensorManager();
  CVectorSensorModel* compass = m->Compass();
  // Offsets and rotations of an earlier calibration are cleared before the first sample is judged.
  compass->m_referenceOffset[0] = compass->m_referenceOffset[1] = 0;
  compass->m_rotation.SetIdentity();
  m->Accelerometer()->m_rotation.SetIdentity();
  g_rejected = g_lastFilled = 0;
  m->MeasureCompassOffset(1);
  m_restartReference = true;
  m_fitPasses = 0;
  m_accepted = 0;
  MarkEmpty(compass);
  m_firstTick = false;
  for (CSensorModel* model :
       {static_cast<CSensorModel*>(compass), static_cast<CSensorModel*>(m->Accelerometer())}) {
    model->CreateFitter(kModelEllipse);
    if (model->m_fitter) model->m_fitter->m_misalignment = 1;
  }
  // Sample follows in the same tick and so compares this reading with itself: the first sample
  // shows no movement.
  KeepAsPrevious();
  if (m_log) std::fclose(m_log);
  // Opening for writing empties the log of an earlier run.
  m_log = ce_fopen(kLogPath, "wb");
}

// Steps 6-7 of a working tick: true when the sample was accepted; `ready`
// when enough sectors are covered at the end of an arrow turn.
bool CCompassCalibrationScreen::Sample(bool same, bool* ready) {
  CSensorManager* m = SensorManager();
  CVectorSensorModel* compass = m->Compass();
  CVectorSensorModel* accel = m->Accelerometer();
  const int32_t* c = compass->m_raw;
  const int32_t* p = m_prevCompass;
  const int32_t* ca = accel->m_raw;
  const int32_t* pa = m_prevAccel;
  LogSample();
  // The scale for movement. Up to 18 accepted samples it is a quarter of |x| + |y|, so 6000 and
  // 4000 give 2500; after that the measured span of x is used. It never falls below 1000, which
  // also rules out a division by zero.
  m_norm = m_accepted > S - 2 ? compass->m_maximum[0] - compass->m_minimum[0]
                              : 0.25 * (std::abs(c[0]) + std::abs(c[1]));
  if (m_norm <= 1000) m_norm = 1000;
  // At a scale of 2500 the vertical reading may change by less than 250.
  const bool zDiff = std::abs(p[2] - c[2]) / m_norm < 0.1;
  const bool acc = (std::abs(pa[0] - ca[0]) + std::abs(pa[1] - ca[1])) / 2.0 < 400;
  // The horizontal movement in units of the scale: at 2500 the limit of about 0.46 allows some
  // 1158 counts between two samples.
  const double dx = (p[0] - c[0]) / m_norm, dy = (p[1] - c[1]) / m_norm;
  const bool xyDiff = std::sqrt(dx * dx + dy * dy) < kTurnThreshold;
  double h1 = 0, h2 = 0;
  const bool heading = compass->ComputeHeadingVector(&h1, &h2, nullptr, 0.5, 4, 0);
  // One failed test is enough to reject the sample; it then changes neither extremes, sums, bins
  // nor fitters.
  const bool accepted = !same && zDiff && acc && xyDiff && heading;
  if (accepted) {
    g_rejected = 0;
    accel->UpdateExtremes(ca[0], ca[1], ca[2]);
    compass->UpdateExtremes(c[0], c[1], c[2]);
    m_compassZSum += c[2];
    m_accelZSum += ca[2];
    // atan2 gives -180 to 180 degrees; negative angles are moved up to make a full circle from 0
    // to 360.
    double h = std::atan2(-h1, h2) * 180 / M_PI;
    if (h < 0) h += 360;
    double d = 0;
    if (m_restartReference) {
      m_reference = h;
    } else {
      // Headings across north wrap round: a reference of 350 and a heading of 10 give 10 - 341 =
      // -331, and then 29.
      d = h - (m_reference - kDegreesPerSector / 2.0);
      if (d < 0) d += 360;
    }
    // Cleared only by an accepted sample, so after a rejected one the next good heading still
    // becomes the reference.
    m_restartReference = false;
    int32_t k = static_cast<int32_t>(std::trunc(d / kDegreesPerSector + 0.5));
    // A d of 355 gives 355 / 18 + 0.5 = 20.2, one past the last index, and is held at 19.
    if (k > S - 1) k = S - 1;
    // The first turn fills every other sector and the one before the last
    // waits for the third, so a lazy half turn cannot pass.
    const bool allowed = !(k == S - 2 && m_fitPasses < 2) && (m_fitPasses != 0 || k % 2 == 0) &&
                         compass->m_bins[k].x == kNoReading;
    if (allowed) {
      // The first sample of a sector stays; later ones do not replace it. The accelerometer gets
      // the same index, so both bins describe the same position of the unit.
      compass->m_bins[k] = RawSample{c[0], c[1], c[2], 0};
      accel->m_bins.SetSize(S);
      accel->m_bins[k] = RawSample{ca[0], ca[1], ca[2], 0};
    }
    // Called for each accepted sample, even if its sector was full or not yet allowed.
    compass->FeedFitter();
    accel->FeedFitter();
    ++m_accepted;
    const int32_t filled = compass->CountFilledBins();
    // Asks for the last two steps of a turn (18 or 19), more than 30 accepted samples, at least 17
    // filled sectors and 30 observations.
    if ((m_ticks / kTicksPerStep) % S > S - 3 && m_accepted > kMinSamples && filled > S - 4 &&
        Observations(compass) >= kMinSamples) {
      // The few gaps get x = 1 and from then on count as filled, so the dial is painted
      // completely. Their y and z hold no reading.
      for (int32_t i = 0; i < S; ++i)
        if (compass->m_bins[i].x == kNoReading) compass->m_bins[i].x = 1;
      *ready = true;
    }
  } else {
    ++g_rejected;
    Log("   Previous string rejected!\r\n");
    Log("   d_zavrCount=%d rcSame=%d rcAcc=%d\r\n   rcZDiff=%d rcXYDiff=%d xyNorm=%g dif0=%d "
        "dif1=%d dif2=%d\r\n",
        m_accepted, same ? 1 : 0, acc ? 1 : 0, zDiff ? 1 : 0, xyDiff ? 1 : 0, m_norm, c[0] - p[0],
        c[1] - p[1], c[2] - p[2]);
  }
  // One rejected sample is compared again with the last accepted one; after
  // two in a row the reference moves on.
  if (g_rejected != 1) KeepAsPrevious();
  return accepted;
}

CCompassCalibrationScreen::Outcome CCompassCalibrationScreen::FitPass(bool ready) {
  CSensorManager* m = SensorManager();
  CVectorSensorModel* compass = m->Compass();
  // The next turn measures its sectors from its own first accepted heading.
  m_restartReference = true;
  const bool ok = compass->ComputeRangeFromExtremes();
  // More than 20 observations also means that the fitter exists, so it can be used below without a
  // check.
  if (ok && Observations(compass) > S) {
    const bool rc = FitCompassCalibration(false);
    CFitParameterArray& q = compass->m_fitter->Parameters();
    // An index beyond the fitted parameters is logged as 0, and a zero value is not inverted.
    auto v = [&q](int i) { return i < q.Count() ? q[i].value : 0.0; };
    auto inv = [&v](int i) { return v(i) != 0 ? 1 / v(i) : 0.0; };
    Log("\r\n   NLSQ rc=%d\r\n0 = %g\r\n1 = %g\r\n3 = %g\r\n4 = %g\r\n6 = %g\r\n7 = %g\r\n\r\n",
        rc ? 1 : 0, inv(0), inv(1), v(3), v(4), v(6), v(7));
  }
  // The count also decides which sectors Sample may fill: the first turn can reach at most 9 (the
  // even ones without 18), the second 19, and the third all 20.
  ++m_fitPasses;
  if (!ok) return ready ? kReady : kFailed;
  const int32_t filled = compass->CountFilledBins();
  Outcome out = kGoOn;
  // Seventeen sectors and 30 observations are enough. Otherwise the run fails after the fifth
  // pass, or earlier when a turn has added no sector: 9 filled twice running ends it.
  if (filled > S - 4 && Observations(compass) >= kMinSamples)
    out = kReady;
  else if (m_fitPasses > 4 || filled == g_lastFilled)
    out = kFailed;
  g_lastFilled = filled;
  return out;
}

// The vertical axis: the unit lies face down while samples are collected.
// True when the fits succeed.
bool CCompassCalibrationScreen::FaceDown() {
  CSensorManager* m = SensorManager();
  CVectorSensorModel* compass = m->Compass();
  CVectorSensorModel* accel = m->Accelerometer();
  // The last reading with the face up. It is taken before the prompt and kept for repeated tries,
  // as it is the measure of whether the unit has been turned over.
  const int32_t z0 = compass->m_raw[2];
  for (;;) {
    ShowInfo(820, u"Press OK. Place unit face down and wait beep.");
    WaitMs(8000);
    if (m_accepted > 0) {
      // The mean of the accepted face-up samples becomes one end of the vertical axis; the
      // face-down mean is added below as the other.
      compass->m_maximum[2] = m_compassZSum / m_accepted;
      accel->m_maximum[2] = m_accelZSum / m_accepted;
    }
    // A repeated try must not carry over means from the one before.
    for (int32_t i = 0; i < kSensorCount; ++i) m->Model(i)->ClearStatistics();
    Log("\r\nUpside down position\r\n\r\n");
    Collected cs, as;
    // Indexed by sensor, sample and axis. Each attempt adds at most one sample, so S entries
    // suffice.
    int32_t xs[2][S][2];
    bool turned = false;
    for (int32_t attempt = 0; attempt < S; ++attempt) {
      // A failed reading uses up one of the 20 attempts. As at least 17 samples are needed, no
      // more than three attempts may be lost.
      if (!m->Update(-1, nullptr) || !compass->HasAllAxes(3)) continue;
      LogSample();
      const int32_t* c = compass->m_raw;
      const int32_t* a = accel->m_raw;
      // Less than 300 away from the face-up value means the unit has not been turned yet; the
      // second of waiting costs an attempt as well.
      if (std::abs(static_cast<int32_t>(std::trunc(z0 - c[2]))) < 300) {
        WaitMs(1000);
        continue;
      }
      // The first reading after the turn is compared with itself and so is taken.
      if (!turned) KeepAsPrevious();
      turned = true;
      if (std::abs(m_prevCompass[2] - c[2]) / m_norm < 0.1 &&
          std::abs(m_prevAccel[2] - a[2]) < 400) {
        for (int k = 0; k < 2; ++k) {
          xs[0][cs.n][k] = c[k];
          xs[1][cs.n][k] = a[k];
        }
        for (int k = 0; k < 3; ++k) {
          cs.sum[k] += c[k];
          as.sum[k] += a[k];
        }
        ++cs.n;
        ++as.n;
        KeepAsPrevious();
        compass->AccumulateMean(c[0], c[1], c[2]);
        accel->AccumulateMean(a[0], a[1], a[2]);
      }
      if (ReaderThreadRunning()) WaitMs(500);
    }
    // The scatter is worked out for the log alone and has no influence on the result.
    if (m_log && cs.n > 0) {
      double disp[2] = {};
      for (int s = 0; s < 2; ++s) {
        const Collected& col = s ? as : cs;
        double sum = 0;
        for (int32_t i = 0; i < col.n; ++i) {
          // Squared distance from the mean in the horizontal plane; the root of its average is the
          // scatter.
          const double ex = xs[s][i][0] - col.Mean(0), ey = xs[s][i][1] - col.Mean(1);
          sum += ex * ex + ey * ey;
        }
        disp[s] = std::sqrt(sum / col.n);
      }
      const double span = compass->m_range[0] + compass->m_range[1];
      // The scatter as an angle: 10 counts on a span of 2000 give 10 / 2000 * 360 * 1.414, about
      // 2.5 degrees.
      const double precision = span != 0 ? disp[0] / span * 360 * std::sqrt(2.0) : 0;
      Log("Compass disp = %g (expacted precision no better than %6.3g deg)\r\nAccel disp = %g\r\n",
          disp[0], precision, disp[1]);
    }
    if (cs.n > 0) {
      // Only the vertical mean is new here; x and y are passed as DBL_MAX in place of a value.
      compass->UpdateExtremes(DBL_MAX, DBL_MAX, cs.Mean(2));
      accel->UpdateExtremes(DBL_MAX, DBL_MAX, as.Mean(2));
    }
    PlayFixSound();
    bool success = false;
    // With 16 samples or fewer the user may start this phase again; declining leaves success
    // false.
    if (cs.n <= S - 4) {
      if (ShowMessageBox(kQuestionBox, kBoxText, u"Failure\nDo you want to repeat?") == kBoxYes)
        continue;
    } else {
      // The steps stop at the first failure, so the fit runs only when both ranges could be
      // computed.
      success = compass->ComputeRangeFromExtremes() && accel->ComputeRangeFromExtremes() &&
                FitCompassCalibration(false);
    }
    FitAccelerometerOffsets();
    return success;
  }
}

void CCompassCalibrationScreen::Finish(bool success) {
  CSensorManager* m = SensorManager();
  if (success) {
    CVectorSensorModel* compass = m->Compass();
    // An axis without a measured offset keeps the reference offset it has.
    for (int a = 0; a < 3; ++a)
      if (compass->m_measuredOffset[a] != kNoReading)
        compass->m_referenceOffset[a] = compass->m_measuredOffset[a];
    CSensorModel* temperature = m->Model(kSensorTemperature);
    // The temperature of the calibration is stored with both models, so it must be set before the
    // file is written.
    compass->m_drift[2] = m->Accelerometer()->m_drift[2] = temperature->GetValue(0);
    temperature->m_zeroOffset[0] = temperature->m_raw[0];
    // A file that cannot be written turns the run into a failure, and the branch below restores
    // the stored calibration.
    success = m->WriteCalibration(kUserFile);
  }
  if (success) {
    m->ReadCalibration(kUserFile);
    ShowInfo(482, u"Calibration successful");
  } else {
    // What the run put into the models must not stay in force.
    if (!m->ReadCalibration(kUserFile)) m->ReadFactoryCalibration(kFactoryFile);
    ShowInfo(481, u"Calibration failure. Please try again");
  }
  if (m_log) std::fclose(m_log);
  // Keeps the destructor from closing the file a second time.
  m_log = nullptr;
  if (PegMessageQueue* q = MessageQueue()) q->Post(PegMessage(kMsgClose, this, 3));
}

int32_t CCompassCalibrationScreen::Tick() {
  // A call that arrives while another tick is still working changes nothing and does not count.
  if (m_busy) return m_ticks;
  m_busy = true;
  CSensorManager* m = SensorManager();
  if (m == nullptr) return m_ticks;
  // Eleven of twelve ticks only move the arrow on.
  if (m_ticks % kTicksPerStep != 0) {
    m_busy = false;
    return ++m_ticks;
  }
  bool ready = false;
  if (m->Update(-1, nullptr)) {
    bool same = false;
    if (m_firstTick) {
      FirstTick();
    } else {
      CVectorSensorModel* c = m->Compass();
      auto repeated = [&] {
        // Only x and y are compared; a change in z alone still counts as the same reading.
        return c->m_raw[0] == m_prevCompass[0] && c->m_raw[1] == m_prevCompass[1];
      };
      same = repeated();
      // An unchanged reading gets up to three more tries and the loop ends once x or y differs. If
      // nothing changes, Sample rejects it.
      for (int i = 0; same && i < 3; ++i) {
        if (m->Update(-1, nullptr)) {
          same = repeated();
          WaitMs(100);
        }
      }
    }
    Sample(same, &ready);
  }
  Outcome out = kGoOn;
  // 240 ticks of 1.5 degrees are one full turn of the arrow. Tick 0 is left out, as nothing has
  // been collected by then.
  if (m_ticks != 0 && m_ticks % (S * kTicksPerStep) == 0) out = FitPass(ready);
  ++m_ticks;
  if (out == kGoOn) {
    m_busy = false;
    return m_ticks;
  }
  // Set before Finish posts the close message, so that Message closes the screen without asking
  // whether to cancel.
  m_done = true;
  // FaceDown runs only after a ready outcome; a failed one goes straight to Finish. m_busy stays
  // set throughout, which holds back ticks and drawing during the waits and message boxes.
  Finish(out == kReady && FaceDown());
  m_busy = false;
  return -3;
}

int CCompassCalibrationScreen::Message(const PegMessage& msg) {
  if (msg.type == kMsgTimer && msg.param == static_cast<SHORT>(kTimer)) {
    if (IsVisible() && !m_busy) {
      // The run is over and its close message is already posted, so there is nothing left to
      // redraw.
      if (Tick() == -3) return 0;
      Invalidate();
    }
  } else if (msg.type == kMsgClose && msg.param == 3) {
    if (!m_done) {
      // The arrow stands still while the question is open.
      m_busy = true;
      const bool yes = AskYesNo(485, u"Cancel Calibration?");
      m_busy = false;
      // Swallowing the message keeps the screen open and the run continues where it was.
      if (!yes) return 0;
    }
    KillTimer(kTimer);
    // Whatever the run put into the models gives way to what is stored.
    if (!m_done) {
      // The user's own calibration comes first, the factory one only if that cannot be read.
      if (CSensorManager* m = SensorManager())
        if (!m->ReadCalibration(kUserFile)) m->ReadFactoryCalibration(kFactoryFile);
      m_done = true;
    }
  } else if (msg.type == kCancelSignal) {
    // Cancel takes the way of the close message, so it meets the same question.
    if (PegMessageQueue* q = MessageQueue()) q->Post(PegMessage(kMsgClose, this, 3));
    return 0;
  }
  return CBaseControl::Message(msg);
}

void CCompassCalibrationScreen::DrawWedges(PegPoint c) {
  PegScreen* screen = Screen();
  const double r = 66, half = M_PI / S;
  // One wedge before turning, half a sector (9 degrees) to each side: (0, 66), (10, 65), the
  // centre, (-10, 65) and back to the start.
  const double shape[5][2] = {{0, 66},
                              {std::trunc(r * std::sin(half)), std::trunc(r * std::cos(half))},
                              {0, 0},
                              {std::trunc(-r * std::sin(half)), std::trunc(r * std::cos(half))},
                              {0, 66}};
  const CRawSampleArray& bins = SensorManager()->Compass()->m_bins;
  for (int32_t j = 0; j < bins.Count() && j < S; ++j) {
    if (bins[j].x == kNoReading) continue;
    // The added 180 degrees put sector 0 at the bottom of the dial; the others follow clockwise,
    // so sector 5 lies on the left.
    const double t = (360.0 * j / S + 180) * M_PI / 180;
    const double ct = std::cos(t), st = std::sin(t);
    PegPoint pts[5];
    for (int i = 0; i < 5; ++i) {
      const double x = shape[i][0], y = shape[i][1];
      // Coordinates are brought to even numbers: 187 becomes 186.
      pts[i].x = static_cast<SHORT>(2 * std::trunc((c.x - Trunc(x * ct - y * st)) / 2.0));
      pts[i].y = static_cast<SHORT>(2 * std::trunc((c.y - Trunc(y * ct + x * st)) / 2.0));
    }
    screen->Polygon(pts, 5, Brush(0xFFE0, 0xB800, true));
  }
}

void CCompassCalibrationScreen::DrawArrow(PegPoint c) {
  // Starts at the bottom like sector 0 and turns clockwise: tick 60 gives 90 degrees and an arrow
  // on the left, beside sector 5.
  const double phi = (m_ticks * m_step + 180) * M_PI / 180;
  const double s = -std::sin(phi), k = std::cos(phi);
  // The tip lies 121 pixels from the centre, the two wings at 104 and 25 to the side, the notch at
  // 107. The arrow thus stays outside the wedges, which end at 66.
  const PegPoint pts[5] = {
      {static_cast<SHORT>(c.x - Trunc(121 * s)), static_cast<SHORT>(c.y - Trunc(121 * k))},
      {static_cast<SHORT>(c.x - Trunc(104 * s + 25 * k)),
       static_cast<SHORT>(c.y - Trunc(104 * k - 25 * s))},
      {static_cast<SHORT>(c.x - Trunc(107 * s)), static_cast<SHORT>(c.y - Trunc(107 * k))},
      {static_cast<SHORT>(c.x - Trunc(104 * s - 25 * k)),
       static_cast<SHORT>(c.y - Trunc(104 * k + 25 * s))},
      {static_cast<SHORT>(c.x - Trunc(121 * s)), static_cast<SHORT>(c.y - Trunc(121 * k))},
  };
  Screen()->Polygon(pts, 5, Brush(0xFFE0, 0, true));
}

void CCompassCalibrationScreen::DrawDial(PegPoint c) {
  PegScreen* screen = Screen();
  const bool wedges = SensorManager() && SensorsProbe();
  // One bit for each sector, so a single comparison tells whether the stored dial is out of date.
  uint32_t sectors = 0;
  if (wedges) {
    const CRawSampleArray& bins = SensorManager()->Compass()->m_bins;
    for (int32_t j = 0; j < bins.Count() && j < S; ++j)
      if (bins[j].x != kNoReading) sectors |= 1u << j;
  }
  // The rose's white square, or its bitmap where that is larger.
  int half = 70;
  // The margin of 2 is added to the larger side: a rose 150 pixels wide gives a half width of 77.
  if (const PegBitmap* rose = PegGetBitmap(239))
    half = std::max<int>(half, std::max(rose->width, rose->height) / 2 + 2);
  const PegPoint at{static_cast<SHORT>(c.x - half), static_cast<SHORT>(c.y - half)};
  const bool moved = at.x != m_dialAt.x || at.y != m_dialAt.y;
  // A stored dial of another size or place is dropped and made anew.
  if (m_dial && (m_dial->width != 2 * half + 1 || moved)) {
    screen->DestroyBitmap(m_dial);
    m_dial = nullptr;
  }
  if (m_dial == nullptr) {
    m_dial = screen->CreateBitmap(2 * half + 1, 2 * half + 1);
    // A new bitmap has no content yet, so it must be drawn even if the sectors are unchanged.
    m_dialDrawn = false;
  }
  if (m_dial == nullptr) {  // no room for it: straight onto the screen
    DrawCompassRose(c, 0, false, 0);
    if (wedges) DrawWedges(c);
    return;
  }
  if (!m_dialDrawn || sectors != m_dialSectors || wedges != m_dialWedges) {
    screen->OpenCanvas(m_dial, at);
    screen->BeginDraw(this);
    // The same centre serves here and when drawing straight onto the screen.
    DrawCompassRose(c, 0, false, 0);
    if (wedges) DrawWedges(c);
    screen->EndDraw();
    screen->CloseCanvas();
    m_dialAt = at;
    m_dialSectors = sectors;
    m_dialWedges = wedges;
    m_dialDrawn = true;
  }
  screen->Bitmap(at, m_dial);
}

void CCompassCalibrationScreen::Draw() {
  // While a step or a question is under way the models may be changing, so nothing is drawn.
  if (!IsVisible() || m_busy) return;
  // The base class draws first, so that the dial and then the arrow lie on top.
  CBaseControl::Draw();
  PegScreen* screen = Screen();
  if (screen == nullptr) return;
  const PegPoint c = DialCentre();
  screen->BeginDraw(this);
  DrawDial(c);
  DrawArrow(c);
  screen->EndDraw();
}

namespace {

MadeControl MakeRun(const ControlArgs& a) {
  return {new CCompassCalibrationScreen(a.id, a.rect, a.map, a.node), &InitializeBaseControl};
}

}  // namespace

void RegisterCalibrationRunScreen() {
  ControlFactory::JoinClass(CCompassCalibrationScreen::kClassId, &MakeRun);
}
