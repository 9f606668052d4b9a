// Track line.
#include "track/ovntrackline.h"

#include <cmath>
#include <cstring>
#include <new>
#include <string>

#include "ce/codepage.h"
#include "ce/files.h"
#include "ovnerrorlog.h"

namespace {

// Keeps a track in a buffer of twice its capacity and slides a window of the newest points over
// it, so that adding a point seldom moves memory. AddPoint keeps the length up to date leg by leg;
// once the buffer is full, Compact copies the newest points to the front and sums the length
// again. LoadPoints and Save carry the window from and to the track file. These methods share the
// summary, the window start and the newest leg without taking the lock, so threads that share a
// line call Lock and Unlock around them.
const char kSource[] = "ovntrackline";
constexpr double kDegToRad = 0.017453292519943295;
constexpr double kQuarterPi = 0.78539816339744830962;
constexpr double kMaxLatitude = 1.553343034;  // 89 degrees
// Mercator units are 1/50 metre at the equator: the factor turns radians into steps of 2 cm.
constexpr float kScale = static_cast<float>(50.0 * OVN_EARTH_RADIUS_M);
constexpr float kHalfWidth = static_cast<float>(kScale * 3.14159265358979323846);
constexpr float kWorldWidth = 2.0f * kHalfWidth;

float Leg(const ovnTrackPoint_t& a, const ovnTrackPoint_t& b) {
  return ovnTrackDistance(a.m_fLatitude * kDegToRad, a.m_fLongitude * kDegToRad,
                          b.m_fLatitude * kDegToRad, b.m_fLongitude * kDegToRad);
}

}  // namespace

// At least two points are kept, so when AddPoint slides the window its start lies before the new
// point, and the dropped leg joins two points already stored.
ovnCTrackLine::ovnCTrackLine(uint16_t capacity, const char* fileName)
    : m_nCapacity(capacity < 2 ? 2 : capacity) {
  InitializeCriticalSection(&m_Lock);
  m_bLockReady = true;
  m_Summary.m_nVersion = 0;
  m_pBuffer = new (std::nothrow) ovnTrackPoint_t[2u * m_nCapacity]();
  if (m_pBuffer == nullptr) {
    ovnErrorLogPost(kSource, __LINE__, "Track buffer allocation failed");
    m_nCapacity = 0;
  }
  if (fileName != nullptr) {
    const size_t n = std::strlen(fileName);
    m_pFileName = new (std::nothrow) char[n + 1];
    if (m_pFileName != nullptr) std::memcpy(m_pFileName, fileName, n + 1);
  }
}

ovnCTrackLine::~ovnCTrackLine() {
  delete[] m_pBuffer;
  delete[] m_pFileName;
  if (m_bLockReady) DeleteCriticalSection(&m_Lock);
}

int32_t ovnCTrackLine::Lock() {
  if (!m_bLockReady)
    ovnErrorLogPost(kSource, __LINE__, "Track CS Enter Failed");
  else
    EnterCriticalSection(&m_Lock);
  return 0;
}

int32_t ovnCTrackLine::Unlock() {
  if (!m_bLockReady)
    ovnErrorLogPost(kSource, __LINE__, "Track CS Release Failed");
  else
    LeaveCriticalSection(&m_Lock);
  return 0;
}

const char* ovnCTrackLine::FileName() const {
  return m_pFileName != nullptr ? m_pFileName : OVN_TRACK_FILE_NAME;
}

// The index counts from the window start: with capacity 100 and 120 points appended the window
// starts at 20, so index 0 is buffer entry 20. The pointer leads into the buffer, whose entries
// AddPoint and Compact overwrite.
const ovnTrackPoint_t* ovnCTrackLine::GetPoint(uint16_t index) const {
  if (m_Summary.m_nPoints <= 0 || index >= m_Summary.m_nPoints) return &m_DefaultPoint;
  return &m_pBuffer[m_nWindowStart + index];
}

const ovnTrackPoint_t* ovnCTrackLine::GetBufferPoint(uint16_t index) const {
  if (m_Summary.m_nPoints <= 0 || index > static_cast<uint16_t>(m_Summary.m_nLastIndex))
    return &m_DefaultPoint;
  return &m_pBuffer[index];
}

// With append false the newest point is replaced in place, and its old leg is exchanged for the
// new one in the length.
int32_t ovnCTrackLine::AddPoint(const ovnTrackPoint_t& point, bool append) {
  if (m_pBuffer == nullptr) return -1;
  if (m_Summary.m_nLastIndex + 1 > 2 * m_nCapacity - 1) Compact();
  uint16_t newest = static_cast<uint16_t>(m_Summary.m_nLastIndex);
  if (m_Summary.m_nPoints <= 0) {
    m_Summary.m_fLength = 0.0f;
    m_fNewestLeg = 0.0f;
    newest = 0;
    m_Summary.m_nPoints = 1;
  } else if (append) {
    m_fNewestLeg = Leg(m_pBuffer[newest], point);
    ++newest;
    if (m_Summary.m_nPoints < m_nCapacity) ++m_Summary.m_nPoints;
    if (newest > m_nCapacity - 1) {
      // For capacity 100, newest index 100 moves the start to 1 and takes the leg from 0 to 1 off
      // the length.
      m_nWindowStart = static_cast<uint16_t>(newest - m_nCapacity + 1);
      m_Summary.m_fLength -= Leg(m_pBuffer[m_nWindowStart - 1], m_pBuffer[m_nWindowStart]);
    }
    m_Summary.m_fLength = m_fNewestLeg + m_Summary.m_fLength;
  } else if (newest > 0) {
    m_Summary.m_fLength -= m_fNewestLeg;
    m_fNewestLeg = Leg(m_pBuffer[newest - 1], point);
    m_Summary.m_fLength = m_fNewestLeg + m_Summary.m_fLength;
  }
  m_Summary.m_nLastIndex = static_cast<int16_t>(newest);
  m_pBuffer[newest] = point;
  m_Summary.m_nLastTime = point.m_nTime;
  return 0;
}

// With capacity 100 and newest index 199, entries 100 to 199 move to 0 to 99. Called from Clear at
// newest index 119, it keeps just the 20 newest points. Count is at most the capacity, so source
// and target do not overlap.
void ovnCTrackLine::Compact() {
  const int32_t newest = m_Summary.m_nLastIndex;
  if (newest < m_nCapacity || m_nWindowStart == 0 || m_Summary.m_nPoints < m_nCapacity) return;
  const int32_t count = newest - m_nCapacity + 1;
  for (int32_t i = 0; i < count && m_nWindowStart + i <= newest; ++i)
    m_pBuffer[i] = m_pBuffer[m_nCapacity + i];
  m_Summary.m_nPoints = static_cast<int16_t>(count);
  m_nWindowStart = 0;
  m_Summary.m_nLastIndex = static_cast<int16_t>(newest - m_nCapacity);
  m_Summary.m_fLength = GetPathLength(0, static_cast<uint16_t>(m_Summary.m_nLastIndex + 1));
}

float ovnCTrackLine::GetPathLength(uint16_t from, uint16_t to) const {
  float length = 0.0f;
  for (uint32_t i = from + 1u; i < to; ++i) length += Leg(m_pBuffer[i - 1], m_pBuffer[i]);
  return length;
}

bool ovnCTrackLine::Clear() {
  // With the window off the buffer's start, this call only compacts and returns false with points
  // still held; a further call empties the line.
  if (m_nWindowStart != 0) {
    Compact();
    return false;
  }
  m_Summary.m_nPoints = 0;
  m_Summary.m_nLastIndex = 0;
  m_Summary.m_nLastTime = 0;
  m_Summary.m_fLength = 0.0f;
  m_fNewestLeg = 0.0f;
  return true;
}

int32_t ovnCTrackLine::LoadPoints(uint16_t n) {
  if (n > m_nCapacity || m_pBuffer == nullptr) return -1;
  ovnTrackSummary_t header = m_Summary;
  header.m_nPoints = -1;  // stays so when the file or its header cannot be read
  uint16_t read = 0;
  const int32_t rc = ovnReadTrackFile(m_pBuffer, &header, n, FileName(), &read);
  // A short file or refused points also give rc -1, but with a count of 0 or more, and the points
  // that were read are kept.
  if (header.m_nPoints < 0) return -1;
  m_Summary = header;
  if (m_Summary.m_nPoints <= 0) m_Summary.m_nLastIndex = 0;  // as a new line has it
  m_nWindowStart = 0;
  // A short file's stored length covers points that are not here.
  if (rc != 0 || !std::isfinite(m_Summary.m_fLength)) m_Summary.m_fLength = GetPathLength(0, read);
  m_fNewestLeg = read >= 2 ? Leg(m_pBuffer[read - 2], m_pBuffer[read - 1]) : 0.0f;
  return rc;
}

int32_t ovnCTrackLine::Save() {
  ovnTrackSummary_t copy = m_Summary;
  if (m_nWindowStart > 0) {
    // The file numbers points from the window start: last index 119 with start 20 is stored as 99.
    copy.m_nLastIndex = static_cast<int16_t>(m_Summary.m_nLastIndex - m_nWindowStart);
    copy.m_fLength =
        GetPathLength(m_nWindowStart, static_cast<uint16_t>(m_Summary.m_nLastIndex + 1));
  }
  if (copy.m_nPoints <= 0) copy.m_nLastIndex = 0;  // the file's index of an empty track
  // The whole file goes to a temporary beside it, which then replaces the
  // old file in one rename: a failed or interrupted save keeps the old track.
  const std::string target = FileName();
  const std::string temporary = target + ".~tmp";
  if (ovnWriteTrackFile(m_pBuffer, &copy, m_nWindowStart, temporary.c_str()) != 0) {
    ce_remove(temporary.c_str());
    return -1;
  }
  if (!DeleteAndRenameFile(ce::from_ansi(target.c_str()).c_str(),
                           ce::from_ansi(temporary.c_str()).c_str())) {
    ovnErrorLogPost(kSource, __LINE__, "Track file rename failed");
    ce_remove(temporary.c_str());
    return -1;
  }
  return 0;
}

int32_t ovnCTrackLine::ToMercator(float latitude, float longitude, int32_t* x, int32_t* y) {
  double lat = latitude;
  // Towards the poles the logarithm grows without bound; at 89 degrees it is about 4.74, and y
  // fits an int32_t.
  if (lat > kMaxLatitude) latitude = static_cast<float>(kMaxLatitude);
  if (lat < -kMaxLatitude) latitude = static_cast<float>(-kMaxLatitude);
  const int32_t px = static_cast<int32_t>(kScale * longitude);
  const int32_t py = static_cast<int32_t>(static_cast<double>(kScale) *
                                          std::log(std::tan(latitude * 0.5 + kQuarterPi)));
  if (x != nullptr) *x = px;
  if (y != nullptr) *y = py;
  return py;
}

// Shifts by one world width at most, which brings a difference taken across the 180 degree
// meridian back to the short way round.
int32_t ovnCTrackLine::WrapMercatorX(int32_t x) {
  if (static_cast<float>(x) < -kHalfWidth) return x + static_cast<int32_t>(kWorldWidth);
  if (static_cast<float>(x) > kHalfWidth) return x - static_cast<int32_t>(kWorldWidth);
  return x;
}
