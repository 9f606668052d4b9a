// Table trigonometry, distance and bearing, and the track file.
#include "track/ovntrackmath.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "ce/bytes.h"
#include "ce/files.h"

namespace {

// Computes sines, bearings and distances from whole-degree tables, and reads and writes the track
// file. Reduce folds an angle to 0 to 90 degrees for the lookup and returns the signs to put back.
// The bearing functions divide the smaller side by the larger, look up the arctangent and place it
// with Quadrant. ovnTrackDistance builds on ovnSinCos, so its sines and cosines step by whole
// degrees too. The file reader drops points that ovnTrackPointUsable refuses, which keeps their
// NaN and infinity out of the integer cast in Reduce.
constexpr double kRadToDeg = 57.29577951308232;
constexpr double kFlatLimit = 0.174532925;  // 10 degrees
constexpr uint32_t kMagnitudeLimit = 0x200000;

// sin(i degrees) x 65536, fraction dropped.
constexpr int32_t kSinInt[91] = {
    0,     1143,  2287,  3429,  4571,  5711,  6850,  7986,  9120,  10252, 11380, 12504, 13625,
    14742, 15854, 16961, 18064, 19160, 20251, 21336, 22414, 23486, 24550, 25606, 26655, 27696,
    28729, 29752, 30767, 31772, 32768, 33753, 34728, 35693, 36647, 37589, 38521, 39440, 40347,
    41243, 42125, 42995, 43852, 44695, 45525, 46340, 47142, 47929, 48702, 49460, 50203, 50931,
    51643, 52339, 53019, 53683, 54331, 54963, 55577, 56175, 56755, 57319, 57864, 58393, 58903,
    59395, 59870, 60326, 60763, 61183, 61583, 61965, 62328, 62672, 62997, 63302, 63589, 63856,
    64103, 64331, 64540, 64729, 64898, 65047, 65176, 65286, 65376, 65446, 65496, 65526, 65536};

// The arctangent index runs to 128 because the smaller side is divided by the larger, so the
// entries end at 45 and fit an int8_t. Entry 96, for a ratio of 0.75, is 37.
struct Tables {
  double sine[91];   // single-precision values held as doubles
  int8_t atan[129];  // atan(i / 128) in whole degrees
  Tables() {
    for (int i = 0; i <= 90; ++i)
      sine[i] = static_cast<double>(static_cast<float>(std::sin(i / kRadToDeg)));
    // The table's published values, held as they are written.
    sine[1] = 0.0174524076;
    sine[30] = 0.5;
    sine[45] = 0.7071067691;
    sine[60] = 0.8660254478;
    sine[90] = 1.0;
    for (int i = 0; i <= 128; ++i)
      atan[i] = static_cast<int8_t>(std::lround(std::atan(i / 128.0) * kRadToDeg));
  }
};

const Tables& T() {
  static const Tables tables;
  return tables;
}

// Nearest whole degree 0..90 with the signs of sine and cosine.
void Reduce(double radians, int32_t* degree, double* sineSign, double* cosineSign) {
  const double g = radians * kRadToDeg;
  double m = 0.0;
  double s = 1.0;
  // Half a degree is added to the magnitude so that the cast rounds to nearest. Sine is odd and
  // takes the sign, cosine is even and does not. The angle must be finite, since casting NaN or
  // infinity to an integer is undefined.
  if (g < 0.0) {
    m = -(g - 0.5);
    s = -1.0;
  } else {
    m = g + 0.5;
  }
  int32_t d = static_cast<int32_t>(static_cast<int64_t>(m) % 360);
  double e = 1.0;
  double f = 1.0;
  // 200 degrees folds to 20 with both signs negative; 270 folds to 90 with a negative sine, and
  // its cosine comes from entry 0.
  if (d >= 91) {
    if (d < 270) f = -1.0;
    if (d <= 180) {
      d = 180 - d;
    } else {
      d = d > 270 ? 360 - d : d - 180;
      e = -1.0;
    }
  }
  *degree = d;
  *sineSign = s * e;
  *cosineSign = f;
}

// b is the angle from the north-south axis. For b = 37 the bearings clockwise from north-east are
// 37, 143, 217 and 323; a zero angle on the north-west side gives 0 and not 360.
int32_t Quadrant(bool eastOrZero, bool south, int32_t b) {
  if (eastOrZero && south) return 180 - b;
  if (!eastOrZero && south) return b + 180;
  if (!eastOrZero) return b != 0 ? 360 - b : 0;
  return b;
}

}  // namespace

// Results change in one-degree steps: 0.4 degrees gives a sine of 0. The cosine is read as the
// sine of 90 - d, so one table serves both.
void ovnSinCos(double radians, double* sine, double* cosine) {
  int32_t d = 0;
  double ss = 1.0, cs = 1.0;
  Reduce(radians, &d, &ss, &cs);
  if (sine != nullptr) *sine = T().sine[d] * ss;
  if (cosine != nullptr) *cosine = T().sine[90 - d] * cs;
}

void ovnSinCosF(float radians, float* sine, float* cosine) {
  double s = 0.0, c = 0.0;
  ovnSinCos(radians, &s, &c);
  if (sine != nullptr) *sine = static_cast<float>(s);
  if (cosine != nullptr) *cosine = static_cast<float>(c);
}

double ovnCosD(double radians) {
  double c = 0.0;
  ovnSinCos(radians, nullptr, &c);
  return c;
}

double ovnSinD(double radians) {
  double s = 0.0;
  ovnSinCos(radians, &s, nullptr);
  return s;
}

float ovnCosF(float radians) { return static_cast<float>(ovnCosD(radians)); }
float ovnSinF(float radians) { return static_cast<float>(ovnSinD(radians)); }

void ovnSinCosDeg(int32_t a, int32_t* sine, int32_t* cosine) {
  // The remainder of a negative number is negative or zero in C++, so 360 is added before the
  // second one: -90 becomes 270.
  if (a < 0 || a > 359) a = ((a % 360) + 360) % 360;  // kept in the table's range
  const int32_t k = a % 90;
  int32_t s = 0, c = 0;
  if (a < 90) {
    s = kSinInt[k];
    c = kSinInt[90 - k];
  } else if (a < 180) {
    s = kSinInt[90 - k];
    c = -kSinInt[k];
  } else if (a < 270) {
    s = -kSinInt[k];
    c = -kSinInt[90 - k];
  } else {
    s = -kSinInt[90 - k];
    c = kSinInt[k];
  }
  if (sine != nullptr) *sine = s;
  if (cosine != nullptr) *cosine = c;
}

// scale multiplies dx in 1/4096ths. With dx 3, dy 4 and scale 4096 the sides become 12288 and
// 16384, the index 96 and theta 37; 16384 / (52339 / 16) then gives distance 5, with bearing 37.
int32_t ovnIntDistanceBearing(int32_t dx, int32_t dy, uint32_t scale, uint32_t* distance,
                              int16_t* bearing) {
  uint32_t dist = 0;
  int32_t b = 0;
  if (dx == 0) {
    dist = static_cast<uint32_t>(std::llabs(dy));
    b = dy < 0 ? 180 : 0;
  } else if (dy == 0) {
    const uint64_t g = static_cast<uint64_t>(std::llabs(dx));
    dist = scale == 4096 ? static_cast<uint32_t>(g) : static_cast<uint32_t>(g * scale / 4096);
    b = dx >= 0 ? 90 : 270;
  } else {
    uint32_t g = static_cast<uint32_t>(std::llabs(dx));
    uint32_t h = static_cast<uint32_t>(std::llabs(dy));
    int32_t e = 0;
    while (g >= kMagnitudeLimit || h >= kMagnitudeLimit) {
      g >>= 4;
      h >>= 4;
      e += 4;
    }
    const uint32_t c = g * scale;
    h = h * 4096u;
    int32_t theta = 0;
    if (c < h) {
      const uint32_t i = (c + h / 256) / (h / 128);
      theta = T().atan[i > 128 ? 128 : i];
      b = theta;
      // The larger side over the cosine of theta is the hypotenuse. Theta is at most 45, so the
      // divisor is not 0, and dividing the table's 65536 by 16 cancels the 4096 in h.
      dist = h / static_cast<uint32_t>(kSinInt[90 - theta] / 16);
    } else {
      const uint32_t i = (h + c / 256) / (c / 128);
      theta = T().atan[i > 128 ? 128 : i];
      b = 90 - theta;
      dist = c / static_cast<uint32_t>(kSinInt[90 - theta] / 16);
    }
    b = Quadrant(dx >= 0, dy < 0, b);
    dist <<= e;
  }
  if (distance != nullptr) *distance = dist;
  if (bearing != nullptr) *bearing = static_cast<int16_t>(b);
  return 1;
}

// Follows the integer method in floats, but scale is a plain factor and the table index is cut
// off, not rounded. Sides below 1e-28 are handled first as lying on an axis, before a ratio is
// formed.
int32_t ovnFloatDistanceBearing(float dx, float dy, float scale, float* distance,
                                uint16_t* bearing) {
  float d = std::fabs(dx);
  const float f = std::fabs(dy);
  float dist = 0.0f;
  int32_t b = 0;
  if (d < 1e-28f) {
    b = dy >= 0.0f ? 0 : 180;
    dist = f;
  } else if (f < 1e-28f) {
    b = dx >= 0.0f ? 90 : 270;
    dist = d * scale;
  } else {
    d = d * scale;
    if (d >= f) {
      const int32_t theta = T().atan[static_cast<int32_t>(128.0f * f / d)];
      dist = static_cast<float>(d / T().sine[90 - theta]);
      b = 90 - theta;
    } else {
      const int32_t theta = T().atan[static_cast<int32_t>(128.0f * d / f)];
      dist = static_cast<float>(f / T().sine[90 - theta]);
      b = theta;
    }
    b = Quadrant(dx >= 0.0f, dy < 0.0f, b);
  }
  if (distance != nullptr) *distance = dist;
  if (bearing != nullptr) *bearing = static_cast<uint16_t>(b);
  return 1;
}

// Gives the direction of (a, b) in 1/65536ths: (3, 4) finds theta 37 and yields 39440 and 52339.
// With b zero x takes the whole length, also for (0, 0). The products are 64-bit, so the factor of
// 128 cannot overflow.
int32_t ovnUnitVector(int32_t a, int32_t b, int32_t* x, int32_t* y) {
  int32_t ux = 0, uy = 0;
  const int64_t aa = std::llabs(a);
  const int64_t ab = std::llabs(b);
  if (b == 0) {
    ux = 65536;
  } else if (aa >= ab) {
    const int32_t theta = T().atan[(ab * 128 + aa / 2) / aa];
    ux = kSinInt[90 - theta];
    uy = kSinInt[theta];
  } else {
    const int32_t theta = T().atan[(aa * 128 + ab / 2) / ab];
    ux = kSinInt[theta];
    uy = kSinInt[90 - theta];
  }
  if (a < 0) ux = -ux;
  if (b < 0) uy = -uy;
  if (x != nullptr) *x = ux;
  if (y != nullptr) *y = uy;
  return uy;
}

float ovnTrackDistance(double latitude1, double longitude1, double latitude2, double longitude2) {
  const double dLon = std::fabs(longitude2 - longitude1);
  const double dLat = std::fabs(latitude1 - latitude2);
  double s1 = 0.0, c1 = 0.0;
  ovnSinCos(latitude1, &s1, &c1);
  double metres = 0.0;
  // Short legs are measured on a flat triangle. In the other branch a longitude step of 0.4
  // degrees rounds to 0, and a leg of a few metres along a parallel would all but vanish.
  if (dLon < kFlatLimit && dLat < kFlatLimit) {
    metres = std::sqrt(dLat * dLat + (c1 * dLon) * (c1 * dLon)) * OVN_EARTH_RADIUS_M;
  } else {
    double s2 = 0.0, c2 = 0.0, sl = 0.0, cl = 0.0;
    // The longitude difference is not wrapped: 179 to -179 gives 358 degrees, too large for the
    // flat branch, and its cosine equals that of 2 degrees, the short way round.
    ovnSinCos(latitude2, &s2, &c2);
    ovnSinCos(dLon, &sl, &cl);
    double v = c2 * c1 * cl + s2 * s1;
    if (v > 1.0) v = 1.0;  // table values may step just past the domain
    if (v < -1.0) v = -1.0;
    metres = std::acos(v) * OVN_EARTH_RADIUS_M;
  }
  return static_cast<float>(metres);
}

namespace {
// Fields are placed one by one in little-endian order, so struct padding and host byte order do
// not reach the file. UnpackPoint must keep the same offsets.
void PackPoint(const ovnTrackPoint_t& p, uint8_t* out) {
  ce::put_le_f32(out, p.m_fLatitude);
  ce::put_le_f32(out + 4, p.m_fLongitude);
  ce::put_le_f32(out + 8, p.m_fAltitude);
  ce::put_le32(out + 12, p.m_nTime);
}

ovnTrackPoint_t UnpackPoint(const uint8_t* in) {
  ovnTrackPoint_t p;
  p.m_fLatitude = ce::get_le_f32(in);
  p.m_fLongitude = ce::get_le_f32(in + 4);
  p.m_fAltitude = ce::get_le_f32(in + 8);
  p.m_nTime = ce::get_le32(in + 12);
  return p;
}
}  // namespace

bool ovnTrackPointUsable(double latitude, double longitude, double altitude) {
  // Written so that NaN fails every test.
  return latitude >= -90.0 && latitude <= 90.0 && longitude >= -180.0 && longitude <= 180.0 &&
         std::isfinite(altitude);
}

// The summary is filled only once the header has been read; LoadPoints relies on this to tell an
// unreadable file from a short one.
int32_t ovnReadTrackFile(ovnTrackPoint_t* points, ovnTrackSummary_t* summary, uint16_t capacity,
                         const char* fileName, uint16_t* read) {
  if (read != nullptr) *read = 0;
  if (points == nullptr || summary == nullptr) return -1;
  FILE* file = ce_fopen(fileName != nullptr ? fileName : OVN_TRACK_FILE_NAME, "rb");
  if (file == nullptr) return -1;
  uint8_t head[OVN_TRACK_HEADER_BYTES];
  if (std::fread(head, 1, sizeof head, file) != sizeof head) {
    std::fclose(file);
    return -1;
  }
  int32_t n = static_cast<int16_t>(ce::get_le16(head + 2));
  if (n < 0) n = 0;
  if (n > capacity) n = capacity;
  int32_t got = 0;
  uint8_t raw[OVN_TRACK_POINT_BYTES];
  int32_t refused = 0;
  // Refused records count towards n, so the loop stops after n records. Eight records with six
  // refused leave two points packed at the front and a return of -1.
  while (got + refused < n && std::fread(raw, 1, sizeof raw, file) == sizeof raw) {
    const ovnTrackPoint_t p = UnpackPoint(raw);
    if (ovnTrackPointUsable(p.m_fLatitude, p.m_fLongitude, p.m_fAltitude))
      points[got++] = p;
    else
      ++refused;  // NaN or out of range: it would break the track's math
  }
  std::fclose(file);

  summary->m_nVersion = ce::get_le16(head);
  summary->m_nPoints = static_cast<int16_t>(got);
  summary->m_nLastIndex = static_cast<int16_t>(got - 1);  // -1 for an empty track
  summary->m_nLastTime = ce::get_le32(head + 8);
  summary->m_fLength = ce::get_le_f32(head + 12);
  if (read != nullptr) *read = static_cast<uint16_t>(got);
  return got == n ? 0 : -1;
}

// first is the window's start in points, which must hold the summary's count of entries from there
// on. A failed write may leave a partial file; Save removes it.
int32_t ovnWriteTrackFile(const ovnTrackPoint_t* points, const ovnTrackSummary_t* summary,
                          uint16_t first, const char* fileName) {
  if (summary == nullptr) return -1;
  const int32_t n = summary->m_nPoints < 0 ? 0 : summary->m_nPoints;
  if (n > 0 && points == nullptr) return -1;
  uint8_t head[OVN_TRACK_HEADER_BYTES] = {};
  ce::put_le16(head, summary->m_nVersion);
  ce::put_le16(head + 2, static_cast<uint16_t>(summary->m_nPoints));
  ce::put_le16(head + 4, static_cast<uint16_t>(summary->m_nLastIndex));
  ce::put_le32(head + 8, summary->m_nLastTime);
  ce::put_le_f32(head + 12, summary->m_fLength);
  FILE* file = ce_fopen(fileName != nullptr ? fileName : OVN_TRACK_FILE_NAME, "wb");
  if (file == nullptr) return -1;
  if (std::fwrite(head, 1, sizeof head, file) != sizeof head) {
    std::fclose(file);
    return -1;
  }
  int32_t written = 0;
  uint8_t raw[OVN_TRACK_POINT_BYTES];
  while (written < n) {
    PackPoint(points[first + written], raw);
    if (std::fwrite(raw, 1, sizeof raw, file) != sizeof raw) break;
    ++written;
  }
  // Buffered data may be written out only in fclose, so its result counts as part of the write.
  const bool closed = std::fclose(file) == 0;
  return written == n && closed ? 0 : -1;
}
