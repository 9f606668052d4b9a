// Active track.
#include "track/ovnactivetrack.h"

#include <cmath>

namespace {

constexpr double kDegToRad = 0.017453292519943295;
constexpr float kGate0 = 250000.0f;  // (10 m in 0.02 m units) squared
constexpr float kGate1 = 40000.0f;   // (4 m) squared
constexpr float kMinSine2 = 0.04f;
constexpr float kLateral = 0.25f;
constexpr double kNever = 40000000.0;  // metres no distance reaches
constexpr float kDistanceFactors[8] = {0.01f, 0.025f, 0.05f, 0.1f, 0.2f, 0.5f, 1.0f, 2.0f};
constexpr int16_t kFixesPerVertex[4] = {4, 9, 19, 59};
constexpr uint32_t kUnixOfGpsEpoch = 315964800u;

double UnitMetres(uint32_t units) {
  if (units == 1) return 1852.0;
  if (units == 2) return 1609.344;
  return 1000.0;
}

}  // namespace

ovnCActiveTrack::ovnCActiveTrack(const ovnTrackSettings_t& settings, uint16_t capacity,
                                 const char* fileName)
    : ovnCTrackLine(capacity, fileName), m_nTrackCapacity(capacity) {
  Load();
  m_nMode = settings.m_nMode;
  m_nUnits = settings.m_nDistanceUnits;
  m_fInterval = settings.m_fInterval;
  m_nPointsBetweenSaves = settings.m_nPointsBetweenSaves;
  m_nRecording = settings.m_nRecording;
}

ovnCActiveTrack::~ovnCActiveTrack() { WriteFile(); }

void ovnCActiveTrack::WriteFile() { Save(); }

uint32_t ovnCActiveTrack::GetMode(float* interval) const {
  if (interval != nullptr) *interval = m_nMode == 2 ? m_fInterval : 0.0f;
  return m_nMode;
}

int32_t ovnCActiveTrack::SetRecording(uint32_t recording) {
  m_nRecording = recording;
  if (recording == 0) {
    m_nPointsSinceSave = 0;
    WriteFile();
  }
  return 0;
}

int32_t ovnCActiveTrack::ApplySettings(const ovnTrackSettings_t& settings) {
  m_nMode = settings.m_nMode;
  m_nUnits = settings.m_nDistanceUnits;
  m_fInterval = settings.m_fInterval;
  m_nPointsBetweenSaves = settings.m_nPointsBetweenSaves;
  return SetRecording(settings.m_nRecording);
}

int32_t ovnCActiveTrack::Clear() {
  Lock();
  while (!ovnCTrackLine::Clear()) {
  }
  m_nPointsSinceSave = 0;
  m_nPointsRecorded = 0;
  m_nLastDecision = 0;
  WriteFile();
  Unlock();
  return 0;
}

int32_t ovnCActiveTrack::SetPVT(const ovnPVTData_t& pvt) {
  if (m_nRecording == 0) return 0;
  Lock();
  const double longitude = pvt.m_Position.m_dLongitude;
  const double latitude = pvt.m_Position.m_dLatitude;
  const double altitude = pvt.m_Position.m_dAltitude;
  const float speed = pvt.m_fSpeed;
  const int16_t week = static_cast<int16_t>(pvt.m_Time.m_nGPSWeek);
  const uint32_t seconds = pvt.m_Time.m_nGPSSeconds;
  if (!ovnTrackPointUsable(latitude, longitude, altitude) ||
      (latitude == 0.0 && longitude == 0.0)) {
    Unlock();
    return 0;
  }
  const bool vertex = Filter(latitude, longitude, speed);
  ovnTrackPoint_t point;
  point.m_fLatitude = static_cast<float>(latitude);
  point.m_fLongitude = static_cast<float>(longitude);
  point.m_fAltitude = static_cast<float>(altitude);
  point.m_nTime = static_cast<uint32_t>(week) * 604800u + seconds + kUnixOfGpsEpoch;
  if (m_nPointsRecorded == 0 || m_nLastDecision == 1) {
    AddPoint(point, true);
    ++m_nPointsSinceSave;
    ++m_nPointsRecorded;
  } else {
    AddPoint(point, false);
  }
  if (m_nPointsSinceSave > m_nPointsBetweenSaves) {
    WriteFile();
    m_nPointsSinceSave = 0;
  }
  Unlock();
  m_nLastDecision = vertex ? 1 : 0;
  return 0;
}

bool ovnCActiveTrack::Filter(double latitude, double longitude, float speed) {
  int32_t x = 0, y = 0;
  ToMercator(static_cast<float>(latitude * kDegToRad), static_cast<float>(longitude * kDegToRad),
             &x, &y);
  const float c = std::cos(static_cast<float>(latitude * kDegToRad));
  ++m_nFixCounter;
  // The last vertex: the track's end point when the previous fix was made
  // a vertex (this fix will start a new end point), else the point before
  // the end point. Measuring from the point before a fresh vertex would make
  // the very next fix a vertex too.
  const int16_t last = m_Summary.m_nLastIndex;
  const int16_t vertexIndex = m_nLastDecision == 1 || last == 0 ? last : last - 1;
  const ovnTrackPoint_t* vertex = GetBufferPoint(static_cast<uint16_t>(vertexIndex));

  if (m_nPointsRecorded == 0) {
    if (m_nMode == 0 || m_nMode == 1) InitDirection(x, y);
    return true;
  }
  if (m_nMode == 0 || m_nMode == 1) {
    if (DirectionTest(x, y, c, speed)) return true;
  }
  double threshold = 0.0;
  switch (m_nMode) {
    case 0: threshold = 100.0; break;
    case 1: threshold = 50.0; break;
    case 2: threshold = m_fInterval < 5.0f ? 5.0 : m_fInterval; break;
    case 3:
    case 4:
    case 5:
    case 6:
    case 7:
    case 8:
    case 9:
    case 10: threshold = UnitMetres(m_nUnits) * kDistanceFactors[m_nMode - 3]; break;
    case 11:
      m_nFixCounter = 0;
      threshold = 0.0;
      break;
    case 12:
    case 13:
    case 14:
    case 15:
      if (m_nFixCounter > kFixesPerVertex[m_nMode - 12]) {
        m_nFixCounter = 0;
        threshold = 0.0;
      } else {
        threshold = kNever;
      }
      break;
    default: threshold = 0.0; break;
  }
  const double d =
      ovnTrackDistance(vertex->m_fLatitude * kDegToRad, vertex->m_fLongitude * kDegToRad,
                       latitude * kDegToRad, longitude * kDegToRad);
  return d >= threshold;
}

void ovnCActiveTrack::InitDirection(int32_t x, int32_t y) {
  m_nRefX = x;
  m_nRefY = y;
  m_bDirectionStored = 0;
}

bool ovnCActiveTrack::DirectionTest(int32_t x, int32_t y, float c, float v) {
  const float dy = static_cast<float>(y - m_nRefY);
  const float dx = static_cast<float>(WrapMercatorX(x - m_nRefX));
  const float D = dx * dx + dy * dy;
  const float gate = m_nMode == 0 ? kGate0 : kGate1;
  if (D <= gate) return false;

  const ovnTrackPoint_t* lastPoint = GetBufferPoint(static_cast<uint16_t>(m_Summary.m_nLastIndex));
  int32_t lx = 0, ly = 0;
  ToMercator(static_cast<float>(lastPoint->m_fLatitude * kDegToRad),
             static_cast<float>(lastPoint->m_fLongitude * kDegToRad), &lx, &ly);
  const float ox = static_cast<float>(WrapMercatorX(m_nRefX - lx));
  const float oy = static_cast<float>(m_nRefY - ly);
  const float O = ox * ox + oy * oy;
  const float S = m_nMode == 0 ? 10.0f * v + 100.0f : 2.0f * v + 50.0f;
  const float root = 50.0f * S / c;
  const float T = root * root;

  bool fired = false;
  if (O >= T) {
    if (m_bDirectionStored == 0) {
      m_nDirY = static_cast<int32_t>(dy);
      m_nDirX = static_cast<int32_t>(dx);
      m_fStoredLength = D;
      m_bDirectionStored = 1;
    } else {
      if (m_fStoredLength < gate) m_fStoredLength = 1.0f;
      const float sy = static_cast<float>(m_nDirY);
      const float sx = static_cast<float>(m_nDirX);
      if (sy * dy + sx * dx < 0.0f) {
        fired = true;
      } else {
        const float cross = sy * dx - sx * dy;
        const float s2 = cross * cross / (m_fStoredLength * D);
        fired = s2 >= kMinSine2 && s2 * O >= kLateral * T;
      }
      if (fired) m_bDirectionStored = 0;
    }
  }
  m_nRefX = x;
  m_nRefY = y;
  return fired;
}
