// Sensor models and their calibration file blocks.
#include "sensors/sensormodel.h"

#include <cmath>

#include "ce/bytes.h"
#include "numerics/leastsquares.h"

namespace {

// Holds one sensor's raw reading, its running mean and extremes, and its calibration. Raw counts
// in m_raw become corrected values in GetValue, which subtracts the zero offsets. UpdateExtremes
// gathers the limits that ComputeRangeFromExtremes turns into range and offset, while FeedFitter
// hands the same raw counts to an ellipse fitter. EncodeBlock and DecodeBlock share one byte
// layout, so a change to either must be made in both.
void PutDoubles(uint8_t* out, const double* v, int n) {
  for (int i = 0; i < n; ++i) {
    uint64_t bits;
    std::memcpy(&bits, &v[i], 8);
    ce::put_le32(out + 8 * i, static_cast<uint32_t>(bits));
    ce::put_le32(out + 8 * i + 4, static_cast<uint32_t>(bits >> 32));
  }
}

void GetDoubles(const uint8_t* in, double* v, int n) {
  for (int i = 0; i < n; ++i) {
    // The high word is widened before the shift, because shifting a 32-bit value by 32 is
    // undefined.
    const uint64_t bits = ce::get_le32(in + 8 * i) | (uint64_t{ce::get_le32(in + 8 * i + 4)} << 32);
    std::memcpy(&v[i], &bits, 8);
  }
}

}  // namespace

CSensorModel::CSensorModel(int32_t kind) : m_kind(kind) {
  ClearStatistics();
  ResetExtremes();
  ResetCalibration();
}

// The model owns m_fitter; deleting a null one does nothing.
CSensorModel::~CSensorModel() { delete m_fitter; }

// Takes half the span as range and the midpoint as offset: extremes of -400 and 600 give 500 and
// 100. Each axis needs a reading since ResetExtremes, whose starting maximum lies below its
// minimum. A disabled sensor keeps its old calibration.
bool CSensorModel::ComputeRangeFromExtremes() {
  if (!m_enabled) return false;
  for (int a = 0; a < 3; ++a) {
    m_range[a] = (m_maximum[a] - m_minimum[a]) * 0.5;
    m_zeroOffset[a] = (m_maximum[a] + m_minimum[a]) * 0.5;
    m_referenceOffset[a] = 0;
  }
  return true;
}

double CSensorModel::GetValue(int32_t axis) const {
  if (axis < 0 || axis > 2) return 0;
  if (m_kind == kSensorAccelerometer || m_kind == kSensorCompass) {
    const double v = m_raw[axis] - m_zeroOffset[axis];
    // The accelerometer's z and the compass's x change sign: a raw compass x of 100 with offset 40
    // gives -60.
    const int32_t negated = m_kind == kSensorAccelerometer ? 2 : 0;
    return axis == negated ? -v : v;
  }
  return axis == 0 ? static_cast<double>(m_raw[0]) : 0;
}

bool CSensorModel::CreateFitter(int32_t kind) {
  // The old fitter goes first and the pointer is cleared, so an unsupported kind leaves the model
  // with no fitter rather than a dangling one.
  delete m_fitter;
  m_fitter = nullptr;
  if (kind != kModelEllipse) return false;
  m_fitter = new CEllipseModel;
  m_fitter->Init(1, 8, 3);
  return true;
}

namespace {

bool Holds(int32_t v) { return v != kNoReading; }
bool Holds(double v) { return v != DBL_MAX; }

// Runs `step` on each axis value that holds a reading; the count of them.
template <class T, class Step>
int32_t EachHeld(T x, T y, T z, Step step) {
  const T v[3] = {x, y, z};
  int32_t n = 0;
  for (int a = 0; a < 3; ++a) {
    if (!Holds(v[a])) continue;
    step(a, static_cast<double>(v[a]));
    ++n;
  }
  return n;
}

}  // namespace

int32_t CSensorModel::AccumulateMean(int32_t x, int32_t y, int32_t z) {
  // Mixing int32_t with DBL_MAX makes each argument a double, which picks the other overload and
  // turns the integer marker into the one that overload skips.
  return AccumulateMean(Holds(x) ? x : DBL_MAX, Holds(y) ? y : DBL_MAX, Holds(z) ? z : DBL_MAX);
}

int32_t CSensorModel::AccumulateMean(double x, double y, double z) {
  return EachHeld(x, y, z, [this](int a, double v) {
    // The count must rise first: it then divides safely, and an axis's first value gets full
    // weight while the old mean gets none.
    m_count[a] += 1;
    m_mean[a] = (1 - 1 / m_count[a]) * m_mean[a] + v / m_count[a];
  });
}

int32_t CSensorModel::UpdateExtremes(int32_t x, int32_t y, int32_t z) {
  return UpdateExtremes(Holds(x) ? x : DBL_MAX, Holds(y) ? y : DBL_MAX, Holds(z) ? z : DBL_MAX);
}

int32_t CSensorModel::UpdateExtremes(double x, double y, double z) {
  return EachHeld(x, y, z, [this](int a, double v) {
    m_maximum[a] = std::fmax(m_maximum[a], v);
    m_minimum[a] = std::fmin(m_minimum[a], v);
  });
}

double CSensorModel::RawNorm() const {
  double s = 0;
  for (int32_t v : m_raw)
    if (Holds(v)) s += static_cast<double>(v) * v;
  // Axes without a reading add nothing, so 3, 4 and a missing z give 5. The squares are formed in
  // double because 50000 squared already exceeds 32 bits.
  return std::sqrt(s);
}

void CSensorModel::ClearStatistics() {
  for (int a = 0; a < 3; ++a) m_mean[a] = m_count[a] = 0;
}

void CSensorModel::ResetExtremes() {
  for (int a = 0; a < 3; ++a) {
    // The limits start crossed over, so the first reading replaces both.
    m_maximum[a] = -2147483647.0;
    m_minimum[a] = 2147483647.0;
  }
}

void CSensorModel::ResetCalibration() {
  for (int a = 0; a < 3; ++a) {
    m_range[a] = m_zeroOffset[a] = m_referenceOffset[a] = 0;
    m_drift[a] = DBL_MAX;
  }
  // Has to follow the loop, which sets this element to 0.
  m_range[0] = DBL_MAX;
  m_rotation.Resize(3, 3, kFull);
  m_rotation.SetIdentity();
}

int32_t CSensorModel::FeedFitter() {
  if (m_fitter == nullptr || (m_kind != kSensorAccelerometer && m_kind != kSensorCompass)) return 0;
  return m_fitter->AddSensorObservation(m_raw);
}

// Fills 216 bytes: four triples at 0, 24, 48 and 72, six reserved doubles at 96 and the rotation
// rows from 144. Statistics and extremes are not stored.
void CSensorModel::EncodeBlock(uint8_t out[kCalibBlockBytes]) const {
  PutDoubles(out, m_range, 3);
  PutDoubles(out + 24, m_zeroOffset, 3);
  PutDoubles(out + 48, m_referenceOffset, 3);
  PutDoubles(out + 72, m_drift, 3);
  PutDoubles(out + 96, m_reserved, 6);
  for (int r = 0; r < 3; ++r) PutDoubles(out + 144 + 24 * r, m_rotation.Row(r), 3);
}

void CSensorModel::DecodeBlock(const uint8_t in[kCalibBlockBytes]) {
  GetDoubles(in, m_range, 3);
  GetDoubles(in + 24, m_zeroOffset, 3);
  GetDoubles(in + 48, m_referenceOffset, 3);
  GetDoubles(in + 72, m_drift, 3);
  GetDoubles(in + 96, m_reserved, 6);
  for (int r = 0; r < 3; ++r) GetDoubles(in + 144 + 24 * r, m_rotation.Row(r), 3);
}

void CSensorModel::WriteDump(FILE* f) const {
  static const char* const kTitles[] = {"Accelerometer", "Compass", "Pressure", "Temperature"};
  std::fprintf(f, "%s\r\n", kTitles[m_kind & 3]);
  static const char* const kAxes[] = {"X", "Y", "Z"};
  for (int a = 0; a < 3; ++a)
    std::fprintf(f, "%s  Range = %10g  Zero Off = %10g  Refr Off = %10g\r\n", kAxes[a], m_range[a],
                 m_zeroOffset[a], m_referenceOffset[a]);
  if (m_kind != kSensorAccelerometer && m_kind != kSensorCompass) return;
  std::fprintf(f, "%s  Drift = %10g  %10g  %10g\r\n", " ", m_drift[0], m_drift[1], m_drift[2]);
  std::fprintf(f, "Rot Matrix:\r\n");
  for (int r = 0; r < 3; ++r)
    std::fprintf(f, "   %10g  %10g  %10g\r\n", m_rotation.Row(r)[0], m_rotation.Row(r)[1],
                 m_rotation.Row(r)[2]);
}

// The base is built as a compass and the real kind is set afterwards; CreateFitter does not look
// at m_kind.
CVectorSensorModel::CVectorSensorModel(int32_t kind) : CSensorModel(kSensorCompass) {
  CreateFitter(kModelEllipse);
  m_kind = kind;
}

void CVectorSensorModel::StoreSample(const CSensorModel* source) {
  const CSensorModel* s = source ? source : this;
  // Only an empty list grows; later calls overwrite the last bin.
  if (m_bins.Count() == 0 && m_bins.Append() == nullptr) return;
  RawSample& b = m_bins[m_bins.Count() - 1];
  b.x = s->m_raw[0];
  b.y = s->m_raw[1];
  b.z = s->m_raw[2];
  b.tag = 0;
}

double CVectorSensorModel::GetDrift(int32_t index) const {
  if (index < 0 || index > 1 || m_drift[index] == DBL_MAX) return 0;
  // Drifts of 0.01 and 0.02 come back as -0.01 and 0.02; an unset term or another index gives 0.
  return index == 0 ? -m_drift[0] : m_drift[1];
}

bool CVectorSensorModel::HasAllAxes(int32_t n) const {
  for (int32_t a = 0; a < n && a < 3; ++a)
    if (!Holds(m_raw[a])) return false;
  return true;
}

int32_t CVectorSensorModel::CountFilledBins() const {
  int32_t n = 0;
  // A bin counts as filled by its x value alone.
  for (int32_t i = 0; i < m_bins.Count(); ++i)
    if (Holds(m_bins[i].x)) ++n;
  return n;
}
