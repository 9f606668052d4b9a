// The sensor statistics service screen.
#include "sensors/statisticsscreen.h"

#include <cmath>
#include <string>

#include "appcontrols/controlfactory.h"
#include "ce/files.h"
#include "ce/time.h"
#include "ce/winuser.h"
#include "navcommon/displayformat.h"
#include "peg/pegmessage.h"
#include "sensors/calibration.h"
#include "sensors/calibrationscreens.h"
#include "sensors/sensormanager.h"

namespace {

// Records sensor readings to a text file while a table shows each axis's value, mean and mean
// minus value. Start arms a timer, and each tick runs Period, which updates the sensor manager,
// copies its raw readings into this screen's own models, writes a line and refreshes the cells
// through Show. m_file is the recording's state: null until the first tick opens the log, then set
// until Stop, a confirmed close, a restart or the destructor closes it. m_busy makes ticks and
// drawing do nothing while a period runs or a question box is open.
constexpr WORD kMsgTimer = 32, kMsgClose = 33;
const char kLogPath[] = "\\HDD\\SensorStatistic.txt";

// Going through unsigned char keeps a byte above 0x7F from being sign-extended: 0xE9 becomes
// 0x00E9, not 0xFFE9.
std::u16string Wide(const std::string& s) {
  std::u16string out;
  for (char c : s) out += static_cast<char16_t>(static_cast<unsigned char>(c));
  return out;
}

std::u16string Number(double v) { return Wide(std::to_string(static_cast<int32_t>(v))); }

void Info(const std::u16string& text) { ShowMessageBox(66, 302, text.c_str()); }

}  // namespace

CSensorStatisticsScreen::CSensorStatisticsScreen(uint16_t id, const PegRect& rect,
                                                 ovnCNamedObjectMap* map, const LayoutNode* node)
    : CBaseControl(id, rect, 0, map, node) {
  if (SensorManager() == nullptr && SensorsOpen(false)) StartReaderThread();
  if (CSensorManager* m = SensorManager()) {
    m->Model(kSensorPressure)->m_enabled = 1;
    m->Model(kSensorTemperature)->m_enabled = 1;
    m->Enable(1);
  }
  // A slot's index must equal the manager's model number, because Period copies Model(i) into
  // m_models[i]; the cell table in Show relies on the same order.
  m_models[0] = new CVectorSensorModel(kSensorAccelerometer);
  m_models[1] = new CVectorSensorModel(kSensorCompass);
  m_models[2] = new CSensorModel(kSensorPressure);
  m_models[3] = new CSensorModel(kSensorTemperature);
}

CSensorStatisticsScreen::~CSensorStatisticsScreen() {
  KillTimer(kTimer);
  CloseFile();
  if (CSensorManager* m = SensorManager()) {
    m->Model(kSensorPressure)->m_enabled = 0;
    m->Model(kSensorTemperature)->m_enabled = 0;
  }
  for (CSensorModel*& model : m_models) {
    delete model;
    model = nullptr;
  }
}

bool CSensorStatisticsScreen::Initialize() {
  if (Node() == nullptr || !LoadChildren()) return false;
  // The table's rows are laid out 14 pixels apart, each cell a pixel
  // taller, and its font is 14 high with a blank row of leading: a cell
  // ending a row above the next one's top draws its text clipped to its
  // own row, never on the next.
  for (PegThing* c = First(); c; c = c->Next()) {
    if (dynamic_cast<PegPrompt*>(c) == nullptr) continue;
    PegRect r = c->Rect();
    // Only a cell that has another directly below it in its column is trimmed: bottom 114 over a
    // top of 114 becomes 113. The break limits the loss to one pixel, and the last row keeps its
    // height.
    for (PegThing* o = First(); o; o = o->Next())
      if (o != c && dynamic_cast<PegPrompt*>(o) && o->Rect().top == r.bottom &&
          o->Rect().left < r.right && r.left < o->Rect().right) {
        r.bottom = static_cast<SHORT>(r.bottom - 1);
        c->Resize(r);
        break;
      }
  }
  return true;
}

void CSensorStatisticsScreen::Draw() {
  if (IsVisible() && !m_busy) CBaseControl::Draw();
}

void CSensorStatisticsScreen::CloseFile() {
  if (m_file) std::fclose(m_file);
  m_file = nullptr;
}

void CSensorStatisticsScreen::Period() {
  CSensorManager* m = SensorManager();
  if (m == nullptr || m_busy) return;
  // Each return below has to clear this flag again, or no later tick would be handled.
  m_busy = true;
  if (!m->Update(-1, nullptr)) {
    m_busy = false;
    return;
  }
  SetChildText(this, 47, Wide(std::to_string(m->m_lastReadMs) + " ms"));
  // The copy is made under the manager's lock, so that the three axes of a reading are not changed
  // halfway through.
  m->Lock();
  for (int i = 0; i < 4; ++i)
    for (int a = 0; a < 3; ++a) m_models[i]->m_raw[a] = m->Model(i)->m_raw[a];
  m->Unlock();
  // The first tick of a recording only creates the log, writes the header and clears the
  // statistics; data lines start with the next tick. If the file can't be created, m_file stays
  // null and the next tick tries again.
  if (m_file == nullptr) {
    m_file = ce_fopen(kLogPath, "wb");
    if (m_file == nullptr) {
      Info(u"Cann't create " + Wide(kLogPath));
    } else {
      std::fputs("  time,s   Temp  Pres    Ex    Ey    Ez    Gx    Gy    Gz\r\n", m_file);
      std::fflush(m_file);
      for (CSensorModel* model : m_models) model->ClearStatistics();
    }
    m_busy = false;
    return;
  }
  const DWORD now = GetTickCount();
  // Zero means that no line is written yet, so the first line reads 0.000. The unsigned
  // subtraction below survives a wrap of the tick count: from 0xFFFFFFF0 to 0x10 is 32 ms.
  if (m_firstLine == 0) m_firstLine = now;
  const int32_t* a = m_models[0]->m_raw;
  const int32_t* c = m_models[1]->m_raw;
  std::fprintf(m_file, "%8.3f %6d%6d%6d%6d%6d%6d%6d%6d\r\n", (now - m_firstLine) * 0.001,
               m_models[3]->m_raw[0], m_models[2]->m_raw[0], c[0], c[1], c[2], a[0], a[1], a[2]);
  // Each line reaches the card at once: a recording cut short by a reset
  // keeps what it had.
  std::fflush(m_file);
  for (CSensorModel* model : m_models) {
    model->AccumulateMean(model->m_raw[0], model->m_raw[1], model->m_raw[2]);
    model->UpdateExtremes(model->m_raw[0], model->m_raw[1], model->m_raw[2]);
  }
  Show();
  SetChildText(this, 45, [&] {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.4g", m->BatteryPercent());
    return Wide(buf);
  }());
  m_busy = false;
}

// Value, mean and mean - value of each axis in its row of cells.
void CSensorStatisticsScreen::Show() {
  // Each row ties one model axis to its three child ids: {1, 0, 20, 23, 39} puts the compass's
  // first axis in cell 20, its mean in 23 and the difference in 39.
  struct Cells {
    int model, axis;
    uint16_t value, mean, noise;
  } static const kCells[] = {
      {1, 0, 20, 23, 39}, {1, 1, 21, 24, 40}, {1, 2, 22, 25, 41}, {0, 0, 26, 29, 36},
      {0, 1, 27, 30, 37}, {0, 2, 28, 31, 38}, {2, 0, 34, 35, 43}, {3, 0, 32, 33, 42},
  };
  for (const Cells& k : kCells) {
    const CSensorModel& model = *m_models[k.model];
    const double raw = model.m_raw[k.axis], mean = model.m_mean[k.axis];
    SetChildText(this, k.value, Number(raw));
    SetChildText(this, k.mean, Number(std::trunc(mean)));
    // The difference is cut after subtracting, so it can disagree with the cells shown: mean 12.7
    // and value 15 show 12, 15 and -2.
    SetChildText(this, k.noise, Number(std::trunc(mean - raw)));
  }
}

void CSensorStatisticsScreen::Start() {
  m_busy = true;
  if (m_file) {
    if (MessageBoxW(nullptr, u"Statistic is alredy run.\r\nDo you want to restart it?",
                    u"Attention!", MB_YESNO) != IDYES) {
      m_busy = false;
      return;
    }
    CloseFile();
    KillTimer(kTimer);
    m_started = false;
  }
  if (CSensorManager* m = SensorManager()) m->MeasureCompassOffset(1);
  m_busy = false;
  m_firstLine = 0;
  if (!m_started) SetTimer(kTimer, 20, 20);
  m_started = true;
}

void CSensorStatisticsScreen::Stop() {
  // The timer goes first: a tick after CloseFile would find no file and open the log again with
  // "wb", emptying it before the statistics are computed from it.
  KillTimer(kTimer);
  m_started = false;
  if (m_file == nullptr) return;
  CloseFile();
  if (!RunSensorStatistics(0, ' ', kLogPath)) Info(u"Cann't write statistic results");
}

int CSensorStatisticsScreen::Message(const PegMessage& msg) {
  switch (msg.type) {
    case kMsgTimer:
      if (msg.param == static_cast<SHORT>(kTimer) && IsVisible() && !m_busy) {
        Period();
        Invalidate();
      }
      break;
    case kMsgClose:
      if (msg.param != 3) break;
      if (m_file) {
        m_busy = true;
        if (ShowMessageBox(59, 302, SensorText(493, u"Cancel Statistics?").c_str()) != 304) {
          m_busy = false;
          // Returning here keeps the message from the base class, so the screen stays open and the
          // recording goes on. A confirmed close drops through to the base class and, unlike Stop,
          // computes no results.
          return 0;
        }
        CloseFile();
        m_busy = false;
      }
      KillTimer(kTimer);
      m_started = false;
      break;
    case kStartSignal: Start(); return 0;
    case kStopSignal: Stop(); return 0;
    default: break;
  }
  return CBaseControl::Message(msg);
}

namespace {

MadeControl MakeStatistics(const ControlArgs& a) {
  return {new CSensorStatisticsScreen(a.id, a.rect, a.map, a.node), &InitializeBaseControl};
}

}  // namespace

void RegisterStatisticsScreen() {
  ControlFactory::JoinClass(CSensorStatisticsScreen::kClassId, &MakeStatistics);
}
