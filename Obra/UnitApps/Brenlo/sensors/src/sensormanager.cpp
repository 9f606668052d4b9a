// The sensor manager, its reader thread and the module's entry points.
#include "sensors/sensormanager.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "ce/bytes.h"
#include "ce/deviceio.h"
#include "ce/files.h"
#include "ce/mmsystem.h"
#include "ce/sysinfo.h"
#include "ce/time.h"
#include "deckapp/deckapp.h"

namespace {

// Moves sensor readings from the device drivers to the models in two steps: ReadAll fetches device
// words into m_published, and Update copies them into the models. A reader thread runs the first
// step while it is active; otherwise Update calls ReadAll itself. The events g_write and g_read
// keep the two steps apart, and the manager's lock guards the copies. SensorsOpen creates the
// manager and can load its calibration, StartReaderThread adds the thread, and SensorsClose must
// stop that thread before it frees anything.
constexpr DWORD kAccelRead = 0x43070, kCompassRead = 0x42F30, kCompassPower = 0x42F3C;
constexpr DWORD kPulseNegative = 0x42F40, kPulsePositive = 0x42F4C, kCompassAlive = 0x42F44;
constexpr DWORD kBaroRead = 0x42EE0, kBaroMode = 0x42EE8, kPowerState = 0x42FD8;
constexpr DWORD kWaitMs = 45, kSettleMs = 22, kSuspendWaitMs = 20000, kStopWaitMs = 2000;
constexpr DWORD kAliveMs = 60000, kOffsetIntervalMs = 300000;
constexpr size_t kMaxName = 122;

// A file's calibration as the models use it: every value finite (DBL_MAX
// stands for "none"), the reference offsets within 32-bit sensor counts.
bool CalibrationInRange(const CSensorModel& m) {
  auto finite = [](const double* v) {
    return std::isfinite(v[0]) && std::isfinite(v[1]) && std::isfinite(v[2]);
  };
  if (!finite(m.m_range) || !finite(m.m_zeroOffset) || !finite(m.m_referenceOffset) ||
      !finite(m.m_drift))
    return false;
  for (int r = 0; r < 3; ++r)
    if (!finite(m.m_rotation.Row(r))) return false;
  for (double v : m.m_referenceOffset)
    if (v < INT32_MIN || v > INT32_MAX) return false;
  return true;
}

// Sensor counts of an offset kept as a double: 0 for none, else clamped.
int32_t Counts(double v) {
  if (!std::isfinite(v)) return 0;
  // Clamped while still a double, because converting a double outside the int32_t range is
  // undefined.
  return static_cast<int32_t>(std::clamp(v, double{INT32_MIN}, double{INT32_MAX}));
}

CSensorManager* g_manager = nullptr;
HANDLE g_thread = nullptr;
// g_write and g_read are manual-reset and stay signalled while idle: g_write is cleared while a
// reading is published, g_read while Update copies it, and the strap pulse clears both.
HANDLE g_stop = nullptr, g_write = nullptr, g_read = nullptr;
std::atomic<bool> g_suspended{false};
std::atomic<bool> g_threadExists{false};
std::atomic<bool> g_enabled{false};
bool g_calibrationLoaded = false;
DWORD g_lastOffsetTick = 0;
HANDLE g_power = INVALID_HANDLE_VALUE;

// Decides who reads: false, also for a suspended thread, makes Update fetch the data in its
// caller.
bool Running() { return g_threadExists && !g_suspended; }

bool Signalled(HANDLE e, DWORD ms) { return e && WaitForSingleObject(e, ms) == WAIT_OBJECT_0; }

HANDLE OpenDevice(const char16_t* name) {
  return CreateFileW(name, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                     nullptr, OPEN_EXISTING, 0, nullptr);
}

bool Control(HANDLE h, DWORD code, const void* in, DWORD inSize, void* out, DWORD outSize) {
  if (h == INVALID_HANDLE_VALUE) return false;
  DWORD got = 0;
  return DeviceIoControl(h, code, const_cast<void*>(in), inSize, out, outSize, &got, nullptr) != 0;
}

// The three device words of a 12-byte record, untouched when the request
// fails.
bool ReadWords(HANDLE h, DWORD code, int32_t words[3], bool sixteenBits) {
  uint8_t b[12];
  if (!Control(h, code, nullptr, 0, b, sizeof b)) return false;
  for (int i = 0; i < 3; ++i) {
    const uint32_t w = ce::get_le32(b + 4 * i);
    // The low half is sign-extended: 0x0000FFFE becomes -2, not 65534.
    words[i] = sixteenBits ? static_cast<int16_t>(w & 0xFFFF) : static_cast<int32_t>(w);
  }
  return true;
}

// "\HDD\" and the name, or empty when the name is missing or too long.
std::u16string CalibPath(const char* name) {
  if (name == nullptr || std::strlen(name) > kMaxName) return {};
  std::u16string p = u"\\HDD\\";
  for (const char* c = name; *c; ++c) p += static_cast<char16_t>(static_cast<unsigned char>(*c));
  return p;
}

DWORD ReaderThreadProc(LPVOID arg) {
  auto* m = static_cast<CSensorManager*>(arg);
  if (m == nullptr) return static_cast<DWORD>(-1);
  // The wait for the stop event also paces the loop at 45 ms. A read is skipped when Update keeps
  // g_read cleared for the whole second wait.
  while (WaitForSingleObject(g_stop, kWaitMs) != WAIT_OBJECT_0) {
    if (Signalled(g_read, kWaitMs)) m->ReadAll(-1);
    Sleep(0);
  }
  return 0;
}

// A number outside 0 to 3, such as the -1 passed in this module, selects all sensors.
bool Selected(int32_t sensor, int32_t index) { return sensor < 0 || sensor > 3 || sensor == index; }

}  // namespace

// ---- models -----------------------------------------------------------------

CSensorBase::CSensorBase() {
  // The order is the sensor index used throughout, and indexes 0 and 1 must hold vector models
  // because other methods cast them without a check.
  m_models[0] = new CVectorSensorModel(kSensorAccelerometer);
  m_models[1] = new CVectorSensorModel(kSensorCompass);
  m_models[2] = new CSensorModel(kSensorPressure);
  m_models[3] = new CSensorModel(kSensorTemperature);
}

CSensorBase::~CSensorBase() {
  for (CSensorModel*& m : m_models) {
    delete m;
    m = nullptr;
  }
}

int32_t CSensorBase::AccumulateAll() {
  int32_t result = 1;
  // The &= does not short-circuit, so each enabled model gets its sample even after another has
  // returned 0.
  for (CSensorModel* m : m_models)
    if (m->m_enabled) result &= m->AccumulateMean(m->m_raw[0], m->m_raw[1], m->m_raw[2]);
  return result;
}

bool CSensorBase::BeginCollection(int32_t samples, int32_t parameter) {
  m_collectionSamples = samples;
  m_collectionParameter = parameter;
  m_collectionStart = ElapsedSeconds(0);
  for (int32_t i = 0; i < kSensorCount; ++i) {
    CSensorModel* m = m_models[i];
    if (!m->m_enabled) continue;
    m->ClearStatistics();
    m->ResetExtremes();
    m->ResetCalibration();
    if (i <= kSensorCompass) {
      auto* v = static_cast<CVectorSensorModel*>(m);
      RawSample empty;
      empty.x = kNoReading;
      v->m_bins.RemoveAll();
      v->m_bins.SetSize(samples > 0 ? samples : 0, &empty);
    }
  }
  return true;
}

bool CSensorBase::ReadCalibration(const char* name) {
  const std::u16string path = CalibPath(name);
  if (path.empty()) return false;
  HANDLE f =
      CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  if (f == INVALID_HANDLE_VALUE) return false;
  // Each chunk lands in the model as it arrives, whole or not; the file is
  // good only when every matrix element came whole.
  bool good = true;
  for (int32_t i = 0; i < kSensorCount && good; ++i) {
    uint8_t block[kCalibBlockBytes];
    // Starting from the model's present values means that bytes a short read does not deliver keep
    // those values instead of being uninitialised.
    m_models[i]->EncodeBlock(block);
    auto chunk = [&](int at, DWORD n) {
      DWORD got = 0;
      ReadFile(f, block + at, n, &got, nullptr);
      m_models[i]->DecodeBlock(block);
      return got == n;
    };
    chunk(0, 72);
    chunk(72, 72);
    for (int e = 0; e < 9; ++e)
      if (!chunk(144 + 8 * e, 8)) good = false;
  }
  CloseHandle(f);
  // A model whose values are out of range keeps none of them.
  for (CSensorModel* m : m_models)
    if (!CalibrationInRange(*m)) {
      m->ResetCalibration();
      good = false;
    }
  m_calibrationInvalid = good ? 0 : 1;
  if (!good) SetLastError(ERROR_INVALID_DATA);
  return good;
}

bool CSensorBase::WriteCalibration(const char* name) {
  const std::u16string path = CalibPath(name);
  if (path.empty()) return false;
  const std::u16string temp = path + u".new";
  HANDLE f = CreateFileW(temp.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  if (f == INVALID_HANDLE_VALUE) return false;
  bool good = true;
  for (int32_t i = 0; i < kSensorCount && good; ++i) {
    uint8_t block[kCalibBlockBytes];
    m_models[i]->EncodeBlock(block);
    DWORD put = 0;
    good = WriteFile(f, block, kCalibBlockBytes, &put, nullptr) && put == kCalibBlockBytes;
  }
  if (good) {
    // The readable dump follows the binary blocks; ReadCalibration stops before it, so its text
    // does not affect loading.
    std::string dump;
    for (CSensorModel* m : m_models) {
      char* text = nullptr;
      size_t size = 0;
      FILE* mem = open_memstream(&text, &size);
      if (mem == nullptr) {
        good = false;
        break;
      }
      m->WriteDump(mem);
      std::fclose(mem);
      dump.append(text, size);
      std::free(text);
    }
    DWORD put = 0;
    good = good && WriteFile(f, dump.data(), static_cast<DWORD>(dump.size()), &put, nullptr) &&
           put == dump.size() && FlushFileBuffers(f);
  }
  CloseHandle(f);
  // The old file stays until the new one is whole.
  if (!good || !DeleteAndRenameFile(path.c_str(), temp.c_str())) {
    DeleteFileW(temp.c_str());
    return false;
  }
  return true;
}

// ---- manager ----------------------------------------------------------------

CSensorManager::CSensorManager() {
  InitializeCriticalSection(&m_lock);
  Lock();
  const char16_t* names[3] = {u"GSR1:", u"ECM1:", u"BAR1:"};
  for (int i = 0; i < 3; ++i) {
    m_models[i]->m_device = OpenDevice(names[i]);
    m_models[i]->m_enabled = m_models[i]->m_device != INVALID_HANDLE_VALUE;
  }
  if (m_models[2]->m_enabled) {
    // Temperature comes from the barometer's record, so model 3 borrows its handle; the closing
    // loops stop at index 2 so as not to close it twice.
    m_models[3]->m_device = m_models[2]->m_device;
    m_models[3]->m_enabled = 1;
  } else {
    m_models[3]->m_enabled = 0;
  }
  Unlock();
}

CSensorManager::~CSensorManager() { DeleteCriticalSection(&m_lock); }

bool CSensorManager::Lock() {
  EnterCriticalSection(&m_lock);
  // The thread that holds the critical section may enter it again; m_depth counts the nesting and
  // changes only while the section is held.
  ++m_depth;
  return true;
}

bool CSensorManager::Unlock() {
  --m_depth;
  LeaveCriticalSection(&m_lock);
  return true;
}

double CSensorManager::ElapsedSeconds(double reference) {
  return GetTickCount() * 0.001 - reference;
}

double CSensorManager::BatteryPercent() {
  SYSTEM_POWER_STATUS_EX2 s{};
  GetSystemPowerStatusEx2(&s, sizeof s, TRUE);
  return s.BatteryLifePercent;
}

bool CSensorManager::BeginCollection(int32_t samples, int32_t parameter) {
  return CSensorBase::BeginCollection(samples, parameter);
}

bool CSensorManager::Enable(int32_t on) {
  if ((g_enabled ? 1 : 0) == (on ? 1 : 0)) return true;
  Lock();
  const uint8_t power = on ? 1 : 0;
  // Both requests are sent even if the first fails, but g_enabled turns true only when both
  // succeed. ReadAll refuses to work until then.
  const bool compass = Control(m_models[1]->m_device, kCompassPower, &power, 1, nullptr, 0);
  const uint32_t mode = on ? 0 : 2;
  const bool baro = Control(m_models[2]->m_device, kBaroMode, &mode, 4, nullptr, 0);
  g_enabled = on && compass && baro;
  Unlock();
  return compass && baro;
}

// Fills a private copy of the eight words first and publishes it under the lock, so slow device
// requests do not hold the lock. Slots 0-2 are the accelerometer, 3-5 the compass, 6 pressure and
// 7 temperature.
bool CSensorManager::ReadAll(int32_t sensor) {
  if (!g_enabled) return false;
  // With no reader thread the caller reads for itself.
  const bool thread = g_threadExists;
  if (thread && !Signalled(g_write, kWaitMs)) return false;
  const DWORD start = GetTickCount();
  if (start - m_lastAliveTick >= kAliveMs) {
    if (!Control(m_models[1]->m_device, kCompassAlive, nullptr, 0, nullptr, 0)) Enable(1);
    m_lastAliveTick = start;
  }
  int32_t buffer[8];
  std::memcpy(buffer, m_published, sizeof buffer);
  for (int i = 0; i < 3; ++i) {
    if (!Selected(sensor, i) || !m_models[i]->m_enabled) continue;
    const int n = i == 2 ? 1 : 3;
    for (int k = 0; k < n; ++k) buffer[3 * i + k] = kNoReading;
  }
  bool baroRead = false;
  for (int i = 0; i < kSensorCount; ++i) {
    if (!Selected(sensor, i) || !m_models[i]->m_enabled) continue;
    if (i <= kSensorCompass) {
      int32_t* w = buffer + 3 * i;
      ReadWords(m_models[i]->m_device, i == 0 ? kAccelRead : kCompassRead, w, i == 1);
      // A missing or zero axis ends the whole pass before publication, so the old values stand for
      // the other sensors too.
      for (int k = 0; k < 3; ++k)
        if (w[k] == kNoReading || w[k] == 0) return false;
    } else if (!baroRead) {
      // One barometer request serves both scalar models: the low half of the first word is
      // temperature, the second word pressure.
      baroRead = true;
      uint8_t b[8];
      if (Control(m_models[2]->m_device, kBaroRead, nullptr, 0, b, sizeof b)) {
        buffer[7] = static_cast<int16_t>(ce::get_le32(b) & 0xFFFF);
        buffer[6] = static_cast<int32_t>(ce::get_le32(b + 4));
      }
    }
  }
  const bool running = Running();
  if (running) ResetEvent(g_write);
  Lock();
  for (int i = 0; i < kSensorCount; ++i) {
    if (!Selected(sensor, i) || !m_models[i]->m_enabled) continue;
    if (i <= kSensorCompass)
      for (int k = 0; k < 3; ++k) m_published[3 * i + k] = buffer[3 * i + k];
    else
      m_published[4 + i] = buffer[4 + i];
  }
  Unlock();
  if (running) SetEvent(g_write);
  m_lastReadMs = GetTickCount() - start;
  return true;
}

// Fills the raw values of m_models or of a caller's set; the enabled flags come from m_models
// either way. False means no data within the wait, a failed read, or a selected and enabled
// compass without all three axes.
bool CSensorManager::Update(int32_t sensor, CSensorModel** models) {
  CSensorModel** target = models ? models : m_models;
  const bool running = Running();
  if (!running) {
    if (!ReadAll(sensor)) return false;
  } else {
    if (!Signalled(g_write, kWaitMs) || !Signalled(g_read, kWaitMs)) return false;
    ResetEvent(g_read);
  }
  bool result = true;
  Lock();
  for (int i = 0; i < kSensorCount; ++i) {
    if (!Selected(sensor, i) || !m_models[i]->m_enabled) continue;
    if (i <= kSensorCompass) {
      for (int k = 0; k < 3; ++k) target[i]->m_raw[k] = m_published[3 * i + k];
    } else if (i == kSensorPressure) {
      target[2]->m_raw[0] = m_published[6];
      target[3]->m_raw[0] = m_published[7];
    }
  }
  if (Selected(sensor, kSensorCompass) && m_models[1]->m_enabled)
    result = static_cast<CVectorSensorModel*>(target[1])->HasAllAxes(3);
  Unlock();
  if (running) SetEvent(g_read);
  return result;
}

// Claims both events before pulsing, so the reader starts no pass during the pulse or the 300 ms
// after it. Each event gets four tries of 45 + 22 ms, about 268 ms; giving up happens before
// either is cleared, so nothing needs restoring.
bool CSensorManager::PulseCompassStrap(int32_t direction) {
  const bool pause = Running();
  if (pause) {
    for (HANDLE e : {g_read, g_write}) {
      int tries = 0;
      while (!Signalled(e, kWaitMs)) {
        SpinMs(kSettleMs);
        if (++tries == 4) return false;
      }
    }
    ResetEvent(g_read);
    ResetEvent(g_write);
  }
  Lock();
  const bool ok = Control(m_models[1]->m_device, direction < 0 ? kPulseNegative : kPulsePositive,
                          nullptr, 0, nullptr, 0);
  Unlock();
  SpinMs(300);
  if (pause) {
    SetEvent(g_read);
    SetEvent(g_write);
  }
  return ok;
}

// Reads the compass after a negative and after a positive pulse. The field's share changes sign
// between the two and the sensor's own offset does not, so the mean is the offset: readings of
// -250 and 350 give 50. Up to three positive pulses are tried, and on failure the reference offset
// stands in.
bool CSensorManager::MeasureCompassOffset(int32_t force) {
  if (m_measuring) return false;
  const DWORD now = GetTickCount();
  // A tick of 0 means no measurement yet. Within five minutes of the last attempt an unforced call
  // returns true without a new pulse.
  if (g_lastOffsetTick != 0 && !force && now - g_lastOffsetTick < kOffsetIntervalMs) return true;
  m_measuring = 1;
  // Stamped before the attempt, so a failed one also waits out the interval.
  g_lastOffsetTick = now;
  // Once the reader is suspended, Update reads the devices directly in this thread, right after
  // each pulse.
  SensorsSuspend();
  WaitMs(kWaitMs);
  int32_t enabled[kSensorCount];
  for (int i = 0; i < kSensorCount; ++i) {
    enabled[i] = m_models[i]->m_enabled;
    m_models[i]->m_enabled = 1;
  }
  auto update = [this] {
    for (int t = 0; t < 3; ++t) {
      if (t > 0) WaitMs(kWaitMs);
      if (Update(-1, nullptr)) return true;
    }
    return false;
  };
  CVectorSensorModel* c = Compass();
  bool result = false;
  if (PulseCompassStrap(-1) && update()) {
    Lock();
    const int32_t a[3] = {c->m_raw[0], c->m_raw[1], c->m_raw[2]};
    Unlock();
    bool passed = false;
    for (int pass = 0; pass < 3 && !passed; ++pass) {
      if (!PulseCompassStrap(1) || !update()) continue;
      Lock();
      int64_t spread = 0;
      for (int k = 0; k < 3; ++k) {
        const int32_t b = c->m_raw[k];
        c->m_measuredOffset[k] = static_cast<int32_t>((int64_t{b} + a[k]) / 2);
        spread += std::llabs(int64_t{a[k]} - b);
      }
      Unlock();
      // The differences of the three axes must sum to more than 500 counts. The 600 between -250
      // and 350 passes on one axis alone; a smaller swing repeats the positive pulse.
      passed = spread > 500;
    }
    if (passed) {
      // The first successful measurement becomes the reference when the record holds none in x and
      // y.
      if (c->m_referenceOffset[0] == 0 && c->m_referenceOffset[1] == 0)
        for (int k = 0; k < 3; ++k) c->m_referenceOffset[k] = c->m_measuredOffset[k];
      CSensorModel* t = m_models[kSensorTemperature];
      t->m_offsetTemperature = t->GetValue(0);
      for (CSensorModel* m : {m_models[1], m_models[0]})
        if (m->m_drift[2] == 0) m->m_drift[2] = t->m_offsetTemperature;
      result = true;
    }
  }
  if (!result)
    for (int k = 0; k < 3; ++k) c->m_measuredOffset[k] = Counts(c->m_referenceOffset[k]);
  for (int i = 0; i < kSensorCount; ++i) m_models[i]->m_enabled = enabled[i];
  m_measuring = 0;
  SensorsResume();
  return result;
}

// Resets the enabled models first and seeds the offsets from one fresh sample after, so a failed
// read returns false with their calibration already cleared. The accelerometer offset is the mean
// of raw x and y: 100 and 140 give 120.
bool CSensorManager::ResetToNominal() {
  BeginCollection(20, 100);
  for (CSensorModel* m : m_models) {
    m->ClearStatistics();
    m->ResetExtremes();
  }
  if (!Update(-1, nullptr)) return false;
  CSensorModel* c = m_models[1];
  CSensorModel* a = m_models[0];
  c->m_range[0] = 0;
  for (double& z : c->m_zeroOffset) z = c->m_raw[2];
  a->m_range[0] = 0;
  for (double& z : a->m_zeroOffset) z = (static_cast<double>(a->m_raw[0]) + a->m_raw[1]) * 0.5;
  return true;
}

bool CSensorManager::ReadCalibration(const char* name) {
  return CSensorBase::ReadCalibration(name);
}
bool CSensorManager::WriteCalibration(const char* name) {
  return CSensorBase::WriteCalibration(name);
}

// ---- entry points -----------------------------------------------------------

CSensorManager* SensorManager() { return g_manager; }
bool SensorsCalibrationLoaded() { return g_calibrationLoaded; }
DWORD CompassOffsetTick() { return g_lastOffsetTick; }
bool ReaderThreadExists() { return g_threadExists; }
bool ReaderThreadRunning() { return Running(); }

// Succeeds only with all devices open and powered; otherwise the manager is taken down again.
// Calibration is read only for a manager created in this call, the factory file only when the user
// file fails, and without either the sensors are closed.
bool SensorsOpen(bool loadCalibration) {
  bool created = false;
  if (g_manager == nullptr) {
    g_manager = new CSensorManager;
    created = true;
  }
  bool devices = true;
  for (CSensorModel* m : g_manager->m_models)
    devices = devices && m->m_device != INVALID_HANDLE_VALUE;
  if (!devices || !g_manager->Enable(1)) {
    for (int i = 0; i < 3; ++i)
      if (g_manager->m_models[i]->m_device != INVALID_HANDLE_VALUE)
        CloseHandle(g_manager->m_models[i]->m_device);
    delete g_manager;
    g_manager = nullptr;
    g_enabled = false;
    return false;
  }
  if (loadCalibration && created) {
    const bool loaded = g_manager->ReadCalibration("SensorUserCalib.bin") ||
                        g_manager->ReadFactoryCalibration("SensorFactCalib.bin");
    g_manager->Lock();
    g_calibrationLoaded = loaded;
    g_manager->Unlock();
    if (!loaded) {
      SensorsClose();
      return false;
    }
  }
  return true;
}

bool SensorsClose() {
  // A reader that did not end may still use the manager: keep it.
  if (!StopReaderThread()) return false;
  if (g_manager == nullptr) return true;
  // Powering down needs open handles, so it comes before they are closed.
  g_manager->Enable(0);
  for (int i = 0; i < 3; ++i)
    if (g_manager->m_models[i]->m_device != INVALID_HANDLE_VALUE)
      CloseHandle(g_manager->m_models[i]->m_device);
  for (CSensorModel* m : g_manager->m_models) m->m_device = INVALID_HANDLE_VALUE;
  g_lastOffsetTick = 0;
  g_manager->Lock();
  g_calibrationLoaded = false;
  g_manager->Unlock();
  delete g_manager;
  g_manager = nullptr;
  g_enabled = false;
  return true;
}

bool SensorsProbe() {
  if (g_manager) return true;
  if (!SensorsOpen(false)) return false;
  SensorsClose();
  return true;
}

void SensorsSuspend() {
  if (!Running()) return;
  // Gives a publication or copy in progress up to 20 s per event to finish before the thread is
  // frozen.
  Signalled(g_write, kSuspendWaitMs);
  Signalled(g_read, kSuspendWaitMs);
  SuspendThread(g_thread);
  WaitMs(kSettleMs);
  g_suspended = true;
}

// With no manager it brings the module up from nothing, calibration and reader included, if the
// devices answer; otherwise it just wakes a suspended reader.
void SensorsResume() {
  if (g_manager == nullptr && SensorsProbe()) {
    SensorsOpen(true);
    if (g_manager) StartReaderThread();
  } else if (g_suspended) {
    ResumeThread(g_thread);
  }
  g_suspended = false;
}

bool StartReaderThread() {
  if (g_threadExists) return true;
  if (g_manager == nullptr) g_manager = new CSensorManager;
  // The stop event resets itself when the thread takes it; the other two start signalled so that
  // the first reader pass and the first Update can proceed.
  g_stop = CreateEventW(nullptr, FALSE, FALSE, u"StopEvent");
  g_write = CreateEventW(nullptr, TRUE, FALSE, u"WriteDataEvent");
  SetEvent(g_write);
  g_read = CreateEventW(nullptr, TRUE, TRUE, u"ReadDataEvent");
  g_thread = CreateThread(nullptr, 1000, ReaderThreadProc, g_manager, 0, nullptr);
  // g_threadExists stays false here, so Update goes on reading in its caller.
  if (g_thread == nullptr) return true;
  SetThreadPriority(g_thread, 4);
  g_suspended = false;
  g_threadExists = true;
  return true;
}

bool StopReaderThread() {
  if (!g_threadExists) return true;
  // A suspended thread cannot see the stop event. If it does not end within 2 s, its suspension is
  // restored and the handles are kept, as it may still use them.
  if (g_suspended) ResumeThread(g_thread);
  SetEvent(g_stop);
  if (WaitForSingleObject(g_thread, kStopWaitMs) != WAIT_OBJECT_0) {
    if (g_suspended) SuspendThread(g_thread);
    return false;
  }
  CloseHandle(g_thread);
  for (HANDLE* e : {&g_stop, &g_write, &g_read}) {
    CloseHandle(*e);
    *e = nullptr;
  }
  g_thread = nullptr;
  g_threadExists = false;
  g_suspended = false;
  return true;
}

// The handle is opened once and kept. An unavailable device counts as state 0 and a failed request
// as 1, which selects the second interference row in the heading.
int32_t CompassPowerState() {
  if (g_power == INVALID_HANDLE_VALUE) {
    g_power = OpenDevice(u"PWR1:");
    if (g_power == INVALID_HANDLE_VALUE) return 0;
  }
  uint8_t b[4];
  if (!Control(g_power, kPowerState, nullptr, 0, b, sizeof b)) return 1;
  return static_cast<int32_t>(ce::get_le32(b));
}

int32_t BacklightLevel() {
  DWORD level = 100;
  BrenloShell::ovnSHBrightness(GetCurrentProcessId(), 2, &level);
  // Only 0, 33 and 66 map to levels 0 to 2; other values, the preset 100 among them, give 3, for
  // which the heading applies no backlight correction.
  return level == 0 ? 0 : level == 33 ? 1 : level == 66 ? 2 : 3;
}

// Sleeps in 25 ms steps, so a wait of 45 ms takes about two of them and may overrun.
void WaitMs(DWORD ms) {
  const DWORD start = GetTickCount();
  while (GetTickCount() - start < ms) Sleep(25);
}

void SpinMs(DWORD ms) {
  const DWORD start = GetTickCount();
  while (GetTickCount() - start < ms) {
  }
}

void PlayFixSound() { sndPlaySoundW(u"\\HDD\\APP\\Trekmoor\\AUDIO\\Get_FIX.wav", SND_ASYNC); }
