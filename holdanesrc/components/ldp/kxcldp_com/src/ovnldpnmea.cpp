// NMEA sentence decoding. A field that is missing (end of sentence) stops a
// decoder with false; what it committed before stays. An empty, non-finite or
// out-of-range number reads as 0.
#include "ldpcom/ovnldpnmea.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <locale.h>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

// Sentences of one receiver cycle carry times closer than this; cycles of a
// 10 Hz receiver are 0.1 s apart.
constexpr double kEpochTolerance = 0.05;
constexpr double kKnotsToMs = 1852.0 / 3600.0;
constexpr double kKmhToMs = 1.0 / 3.6;
// Field limits; beyond them a field reads as absent. Speeds stay within what
// the map-matching records hold in 16 bits.
constexpr double kMaxUtcTime = 235961.0;
constexpr double kMaxLatitudeField = 9000.0;    // ddmm.mmmm
constexpr double kMaxLongitudeField = 18000.0;  // dddmm.mmmm
constexpr double kMaxKnots = 20000.0;
constexpr double kMaxDop = 1000.0;
constexpr double kMinAltitude = -100000.0;
constexpr double kMaxAltitude = 1000000.0;

}  // namespace

namespace {
// The length of s (strnlen(s, size)) and the xor of its bytes, in one pass:
// sixteen bytes a step where the vector unit is there.
size_t TextLengthAndSum(const char* s, size_t size, uint32_t& sum) {
  size_t i = 0;
  uint32_t x = 0;
#if defined(__SSE2__)
  const __m128i zero = _mm_setzero_si128();
  __m128i acc = zero;
  for (; i + 16 <= size; i += 16) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i));
    const int mask = _mm_movemask_epi8(_mm_cmpeq_epi8(v, zero));
    if (mask) {
      // Only the bytes before the terminator.
      const int end = __builtin_ctz(static_cast<unsigned>(mask));
      const __m128i lanes = _mm_setr_epi8(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15);
      acc = _mm_xor_si128(
          acc, _mm_and_si128(v, _mm_cmplt_epi8(lanes, _mm_set1_epi8(static_cast<char>(end)))));
      i += static_cast<size_t>(end);
      size = i;  // no tail
      break;
    }
    acc = _mm_xor_si128(acc, v);
  }
  acc = _mm_xor_si128(acc, _mm_srli_si128(acc, 8));
  acc = _mm_xor_si128(acc, _mm_srli_si128(acc, 4));
  acc = _mm_xor_si128(acc, _mm_srli_si128(acc, 2));
  acc = _mm_xor_si128(acc, _mm_srli_si128(acc, 1));
  x = static_cast<uint32_t>(_mm_cvtsi128_si32(acc)) & 0xFFu;
#endif
  for (; i < size && s[i]; ++i) x ^= static_cast<unsigned char>(s[i]);
  sum = x;
  return i;
}
}  // namespace

bool ovnCLdpNmeaDecoder::CheckNmeaChecksum() {
  const char* s = m_szSentence;
  // The xor of the whole text comes with its length; the bytes outside the
  // summed part ("$" and what follows the "*") are taken out again below.
  uint32_t x = 0;
  size_t n = TextLengthAndSum(s, sizeof m_szSentence, x);
  if (n < 3) return false;
  while (n > 2 && (s[n - 1] == '\r' || s[n - 1] == '\n' || s[n - 1] == ' ' || s[n - 1] == '\t')) {
    x ^= static_cast<unsigned char>(s[n - 1]);
    --n;
  }
  if (n < 3 || s[n - 3] != '*') return false;
  if (n == 3) {
    x = 0;  // nothing between the first byte and the "*"
  } else {
    for (const size_t i : {size_t{0}, n - 3, n - 2, n - 1}) x ^= static_cast<unsigned char>(s[i]);
  }
  // Bytes of 0x80 and above count as negative: an odd number of them leaves
  // the sum out of the byte range and the check fails. That is bit 7 of the
  // plain sum.
  if (x & 0x80u) return false;
  static const char kHex[] = "0123456789ABCDEF";
  return s[n - 2] == kHex[x >> 4] && s[n - 1] == kHex[x & 15];
}

bool ovnCLdpNmeaDecoder::NextNmeaField() {
  m_szField[0] = 0;
  // A local cursor: the field's char stores would make the member reload.
  const char* p = m_pszCursor;
  if (!p || !*p) return false;
  size_t i = 0;
  char c;
  while ((c = *p) != 0 && c != ',' && c != '*' && i < OVN_NMEA_MAX_SENTENCE) {
    m_szField[i++] = c;
    ++p;
  }
  m_szField[i] = 0;
  if (c == ',' || c == '*') ++p;
  m_pszCursor = p;
  return true;
}

bool ovnCLdpNmeaDecoder::NextField() {
  // As NextNmeaField, without the copy.
  const char* p = m_pszCursor;
  m_nFieldLength = 0;
  if (!p || !*p) return false;
  const char* const start = p;
  char c;
  while ((c = *p) != 0 && c != ',' && c != '*' && p - start < OVN_NMEA_MAX_SENTENCE) ++p;
  m_pFieldText = start;
  m_nFieldLength = static_cast<uint32_t>(p - start);
  if (c == ',' || c == '*') ++p;
  m_pszCursor = p;
  return true;
}

bool ovnCLdpNmeaDecoder::FieldIs(const char* text) const {
  // The fields compared are a letter or two: no library call.
  const char* f = m_pFieldText;
  uint32_t i = 0;
  for (; text[i]; ++i)
    if (i >= m_nFieldLength || f[i] != text[i]) return false;
  return i == m_nFieldLength;
}

namespace {
// strcmp(a, b) == 0 for two addresses (each ends within its `size` bytes),
// without a library call per sentence.
bool SameAddress(const char* a, const char* b, size_t size) {
  for (size_t i = 0; i < size; ++i) {
    if (a[i] != b[i]) return false;
    if (a[i] == 0) return true;
  }
  return true;
}
}  // namespace

void ovnCLdpNmeaDecoder::CopyAddress(char* to, const char* from) {
  size_t i = 0;
  for (; i + 1 < kAddressChars && from[i]; ++i) to[i] = from[i];
  to[i] = 0;
}

bool ovnCLdpNmeaDecoder::HasTalker(const char* text) {
  return text[0] == '$' && text[1] >= 'A' && text[1] <= 'Z' && text[1] != 'P' && text[2] >= 'A' &&
         text[2] <= 'Z';
}

namespace {
// strlen(text) == 6, reading no further than the seventh character.
bool SixLong(const char* text) {
  for (int i = 0; i < 6; ++i)
    if (text[i] == 0) return false;
  return text[6] == 0;
}
}  // namespace

const char* ovnCLdpNmeaDecoder::SentenceType() const {
  return SixLong(m_szAddress) ? m_szAddress + 3 : "";
}

bool ovnCLdpNmeaDecoder::DecodeNmeaSentence() {
  if (!NmeaEnabled()) return true;
  m_szSentence[OVN_NMEA_MAX_SENTENCE] = 0;
  m_pszCursor = m_szSentence;
  if (!NextField()) return true;
  // The address is the sentence's first field, and so starts it.
  if (m_nFieldLength == 6 && HasTalker(m_pFieldText)) {
    std::memcpy(m_szAddress, m_pFieldText, 6);
    m_szAddress[6] = 0;
  } else {
    m_szAddress[0] = 0;
  }
  m_bGsvSeriesEnd = false;
  // The type is three letters or empty.
  const char* type = SentenceType();
  const auto is = [type](const char* t) {
    return type[0] == t[0] && type[1] == t[1] && type[2] == t[2];
  };
  const bool gsv = is("GSV");
  bool ok = true;
  if (is("GGA"))
    ok = DecodeGGA();
  else if (is("RMC"))
    ok = DecodeRMC();
  else if (is("GSA"))
    ok = DecodeGSA();
  else if (gsv)
    ok = DecodeGSV();
  else if (is("VTG"))
    ok = DecodeVTG();
  // A GSV ends a cycle only as the last message of its series.
  CopyAddress(m_szLastAddress, gsv && !m_bGsvSeriesEnd ? "" : m_szAddress);
  // Until the receiver's last sentence is known, GGA and RMC of one time make
  // the cycle.
  if (*m_Work.pEpochTime >= 0.0 &&
      (m_szCycleEnd[0] ? SameAddress(m_szLastAddress, m_szCycleEnd, kAddressChars)
                       : *m_Work.pGgaSeen && *m_Work.pRmcSeen))
    CloseEpoch();
  return ok;
}

void ovnCLdpNmeaDecoder::BeginTimedSentence(double t) {
  double& epoch = *m_Work.pEpochTime;
  const double last = epoch >= 0.0 ? epoch : m_dClosedTime;
  if (last >= 0.0 && std::fabs(t - last) > kEpochTolerance) {
    // A new cycle: the last sentence decoded ended the previous one.
    if (m_szLastAddress[0] && SameAddress(m_szLastAddress, m_szEndCandidate, kAddressChars))
      std::memcpy(m_szCycleEnd, m_szLastAddress, kAddressChars);
    std::memcpy(m_szEndCandidate, m_szLastAddress, kAddressChars);
    if (epoch >= 0.0) CloseEpoch();
  } else if (epoch >= 0.0) {
    return;  // the open cycle's time
  } else if (last >= 0.0) {
    // The closed cycle goes on past the sentence taken for its end.
    m_szCycleEnd[0] = 0;
    m_szEndCandidate[0] = 0;
  }
  epoch = t;
}

void ovnCLdpNmeaDecoder::CloseEpoch() {
  double& epoch = *m_Work.pEpochTime;
  OnEpochComplete();
  m_dClosedTime = epoch;
  epoch = -1.0;
  m_nGsvTalkers = 0;
}

namespace {

// Exact powers of ten as doubles (all below 2^53 times a power of two).
constexpr double kPow10[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                             1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};

// A field [p, end) made only of an optional "-", digits and at most one
// ".", read without the C library: the digits as an integer below 2^53
// divided by an exact power of ten is the correctly rounded value, which is
// what atof returns. Anything else (blanks, "+", exponents, hex, more
// digits) is left to atof: false.
bool PlainDecimal(const char* p, const char* end, double& out) {
  const bool negative = p != end && *p == '-';
  if (negative) ++p;
  uint64_t mantissa = 0;
  int digits = 0, fraction = -1;
  for (; p != end; ++p) {
    const char c = *p;
    if (c >= '0' && c <= '9') {
      if (++digits > 15) return false;
      mantissa = mantissa * 10 + static_cast<uint64_t>(c - '0');
      if (fraction >= 0) ++fraction;
    } else if (c == '.' && fraction < 0) {
      fraction = 0;
    } else {
      return false;
    }
  }
  if (digits == 0) return false;
  double v = static_cast<double>(mantissa);
  if (fraction > 0) v /= kPow10[fraction];
  out = negative ? -v : v;
  return true;
}

// An optional "-" and up to 18 digits in [p, end), nothing else; the rest
// goes to strtoll.
bool PlainInteger(const char* p, const char* end, int64_t& out) {
  const bool negative = p != end && *p == '-';
  if (negative) ++p;
  int64_t v = 0;
  int digits = 0;
  for (; p != end && *p >= '0' && *p <= '9'; ++p) {
    if (++digits > 18) return false;
    v = v * 10 + (*p - '0');
  }
  if (p != end || digits == 0) return false;
  out = negative ? -v : v;
  return true;
}

// atof and strtoll in the "C" locale: a program that set another one does
// not change what a receiver's number reads as.
locale_t CLocale() {
  static const locale_t c = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
  return c;
}

double CNumber(const char* text) {
  const locale_t c = CLocale();
  return c ? strtod_l(text, nullptr, c) : std::atof(text);
}

int64_t CInteger(const char* text) {
  const locale_t c = CLocale();
  // strtoll clamps where atoi is undefined.
  return c ? strtoll_l(text, nullptr, 10, c) : std::strtoll(text, nullptr, 10);
}

double InRange(double v, double lo, double hi) {
  return std::isfinite(v) && v >= lo && v <= hi ? v : 0.0;
}

int32_t InRange(int64_t v, int32_t lo, int32_t hi) {
  return v >= lo && v <= hi ? static_cast<int32_t>(v) : 0;
}

// The rare field the library reads gets a terminator of its own.
template <class Read>
auto Terminated(const char* p, uint32_t n, Read read) {
  char text[OVN_NMEA_MAX_SENTENCE + 1];
  std::memcpy(text, p, n);
  text[n] = 0;
  return read(text);
}

}  // namespace

double ovnCLdpNmeaDecoder::FieldNumber(const char* text, double lo, double hi) {
  double v = 0.0;  // an empty field, as atof reads it
  if (*text != 0 && !PlainDecimal(text, text + std::strlen(text), v)) v = CNumber(text);
  return InRange(v, lo, hi);
}

int32_t ovnCLdpNmeaDecoder::FieldInteger(const char* text, int32_t lo, int32_t hi) {
  int64_t v = 0;
  if (*text != 0 && !PlainInteger(text, text + std::strlen(text), v)) v = CInteger(text);
  return InRange(v, lo, hi);
}

double ovnCLdpNmeaDecoder::NumberField(double lo, double hi) const {
  const char* const p = m_pFieldText;
  const uint32_t n = m_nFieldLength;
  double v = 0.0;
  if (n != 0 && !PlainDecimal(p, p + n, v)) v = Terminated(p, n, CNumber);
  return InRange(v, lo, hi);
}

int32_t ovnCLdpNmeaDecoder::IntegerField(int32_t lo, int32_t hi) const {
  const char* const p = m_pFieldText;
  const uint32_t n = m_nFieldLength;
  int64_t v = 0;
  if (n != 0 && !PlainInteger(p, p + n, v)) v = Terminated(p, n, CInteger);
  return InRange(v, lo, hi);
}

double ovnCLdpNmeaDecoder::NmeaToDegrees(double v) {
  const double d = std::trunc(v * 0.01 + 1e-7);
  return d + (v - 100.0 * d) * (1.0 / 60.0);
}

void ovnCLdpNmeaDecoder::UpdateFixState(int32_t q, ovnPositionData_t& position) {
  if (q != 0)
    position.m_nFixState = OVN_FIX_STATE_VALID;
  else if (position.m_nFixState != OVN_FIX_STATE_NONE)
    position.m_nFixState = OVN_FIX_STATE_LOST;
}

int32_t ovnCLdpNmeaDecoder::FixQualityFromGga(int32_t q) {
  if (q == 0) return OVN_FIX_MODE_NONE;
  if (q == 2) return OVN_FIX_MODE_DIFFERENTIAL;
  return OVN_FIX_MODE_GPS;
}

uint8_t ovnCLdpNmeaDecoder::QualityFromHdop(float hdop) {
  // HDOP 0 (or an empty field) makes the logarithm infinite and a negative
  // HDOP makes it NaN; converting either to a byte is undefined, so clamp.
  const float u = static_cast<float>(100.0 - 30.0 * std::log10(static_cast<double>(hdop)));
  if (std::isnan(u) || u <= 0.0f) return 0;
  if (u >= 255.0f) return 255;
  return static_cast<uint8_t>(u);
}

// The field at the cursor read as it is cut, in one pass: a field of plain
// digits ends at its separator; anything else is cut and read as above.
// Inline: every field of a sentence comes through here.
[[gnu::always_inline]] inline bool ovnCLdpNmeaDecoder::NextInteger(int32_t lo, int32_t hi,
                                                                   int32_t& out) {
  const char* p = m_pszCursor;
  if (!p || !*p) {
    m_nFieldLength = 0;
    return false;
  }
  const char* const start = p;
  const bool negative = *p == '-';
  if (negative) ++p;
  int64_t v = 0;
  int digits = 0;
  for (; digits < 18 && *p >= '0' && *p <= '9'; ++p, ++digits) v = v * 10 + (*p - '0');
  const char c = *p;
  const bool empty = p == start;
  if ((digits > 0 || empty) && (c == ',' || c == '*' || c == 0)) {
    m_pFieldText = start;
    m_nFieldLength = static_cast<uint32_t>(p - start);
    m_pszCursor = c == 0 ? p : p + 1;
    out = InRange(negative ? -v : v, lo, hi);
    return true;
  }
  if (!NextField()) return false;
  out = IntegerField(lo, hi);
  return true;
}

[[gnu::always_inline]] inline bool ovnCLdpNmeaDecoder::NextNumber(double lo, double hi,
                                                                  double& out) {
  const char* p = m_pszCursor;
  if (!p || !*p) {
    m_nFieldLength = 0;
    return false;
  }
  const char* const start = p;
  const bool negative = *p == '-';
  if (negative) ++p;
  uint64_t mantissa = 0;
  int digits = 0, fraction = -1;
  for (;; ++p) {
    const char c = *p;
    if (c >= '0' && c <= '9') {
      if (digits == 15) break;  // more digits than PlainDecimal takes
      ++digits;
      mantissa = mantissa * 10 + static_cast<uint64_t>(c - '0');
      if (fraction >= 0) ++fraction;
    } else if (c == '.' && fraction < 0) {
      fraction = 0;
    } else {
      break;
    }
  }
  const char c = *p;
  const bool empty = p == start;
  if ((digits > 0 || empty) && (c == ',' || c == '*' || c == 0)) {
    double v = static_cast<double>(mantissa);
    if (fraction > 0) v /= kPow10[fraction];
    m_pFieldText = start;
    m_nFieldLength = static_cast<uint32_t>(p - start);
    m_pszCursor = c == 0 ? p : p + 1;
    out = InRange(negative ? -v : v, lo, hi);
    return true;
  }
  if (!NextField()) return false;
  out = NumberField(lo, hi);
  return true;
}

bool ovnCLdpNmeaDecoder::ReadLatLon(double& lat, double& lon) {
  double v = 0.0;
  if (!NextNumber(0.0, kMaxLatitudeField, v)) return false;
  lat = NmeaToDegrees(v);
  if (lat > 90.0) lat = 0.0;
  if (!NextField()) return false;
  if (FieldIs("S")) lat *= -1.0;
  if (!NextNumber(0.0, kMaxLongitudeField, v)) return false;
  lon = NmeaToDegrees(v);
  if (lon > 180.0) lon = 0.0;
  if (!NextField()) return false;
  if (FieldIs("W")) lon *= -1.0;
  return true;
}

bool ovnCLdpNmeaDecoder::DecodeGGA() {
  double t = 0.0;
  if (!NextNumber(0.0, kMaxUtcTime, t)) return false;
  BeginTimedSentence(t);

  ovnPositionData_t pos = *m_Work.pPosition;
  ovnPVTData_t pvt = *m_Work.pPVT;
  ovnDetailedPVTData_t det = *m_Work.pDetailedPVT;
  m_iGsvLastMsg = 0;

  double lat = 0.0, lon = 0.0;
  if (!ReadLatLon(lat, lon)) return false;
  pos.m_dLatitude = lat;
  pos.m_dLongitude = lon;
  int32_t q = 0;
  if (!NextInteger(0, 9, q)) return false;
  UpdateFixState(q, pos);
  pvt.m_nFixMode = det.m_nFixQuality = FixQualityFromGga(q);
  int32_t used = 0;
  if (!NextInteger(0, 255, used)) return false;
  det.m_nSatsUsed = static_cast<uint8_t>(used);
  double dop = 0.0;
  if (!NextNumber(0.0, kMaxDop, dop)) return false;
  const float hdop = static_cast<float>(dop);
  det.m_fDop[OVN_DOP_HDOP] = hdop;
  det.m_fEPE = hdop * 5.0f;
  double altitude = 0.0;
  if (!NextNumber(kMinAltitude, kMaxAltitude, altitude)) return false;
  if (pos.m_nFixState == OVN_FIX_STATE_VALID) pos.m_dAltitude = altitude;

  const uint8_t u = QualityFromHdop(hdop);
  if (u > 75 && det.m_nFixQuality == OVN_FIX_MODE_DIFFERENTIAL)
    det.m_nQuality = 101;
  else if (pos.m_nFixState == OVN_FIX_STATE_NONE)
    det.m_nQuality = 255;
  else
    det.m_nQuality = u;

  if (pos.m_nFixState == OVN_FIX_STATE_NONE && pos.m_dLatitude == 0.0 && pos.m_dLongitude == 0.0)
    GetInitialPosition(pos.m_dLongitude, pos.m_dLatitude, pos.m_dAltitude);

  if (AcceptNoFixPosition() || pos.m_nFixState == OVN_FIX_STATE_VALID) {
    m_Work.pPosition->m_dLongitude = pos.m_dLongitude;
    m_Work.pPosition->m_dLatitude = pos.m_dLatitude;
    m_Work.pPosition->m_dAltitude = pos.m_dAltitude;
    *m_Work.pPVT = pvt;
    *m_Work.pDetailedPVT = det;
  } else {
    // A cycle without a fix still says so: the position stays uncommitted.
    m_Work.pPVT->m_nFixMode = pvt.m_nFixMode;
    m_Work.pDetailedPVT->m_nFixQuality = det.m_nFixQuality;
  }
  // The receiver's own fix state holds for the cycle, whatever RMC says.
  m_Work.pPosition->m_nFixState = pos.m_nFixState;
  *m_Work.pGgaSeen = 1;
  return true;
}

bool ovnCLdpNmeaDecoder::DecodeRMC() {
  double t = 0.0;
  if (!NextNumber(0.0, kMaxUtcTime, t)) return false;
  BeginTimedSentence(t);

  ovnPVTData_t pvt = *m_Work.pPVT;
  m_iGsvLastMsg = 0;
  if (!NextField()) return false;
  const bool valid = FieldIs("A");
  double lat = 0.0, lon = 0.0;
  if (!ReadLatLon(lat, lon)) return false;
  double knots = 0.0, course = 0.0;
  if (!NextNumber(0.0, kMaxKnots, knots)) return false;
  pvt.m_fSpeed = static_cast<float>(knots * kKnotsToMs);
  if (!NextNumber(0.0, 360.0, course)) return false;
  pvt.m_fCourse = static_cast<float>(course);
  int32_t date = 0;
  if (!NextInteger(0, 311299, date)) return false;

  if (AcceptNoFixPosition() || valid) {
    *m_Work.pPVT = pvt;
    m_Work.pPosition->m_dLongitude = lon;
    m_Work.pPosition->m_dLatitude = lat;
  }
  if (*m_Work.pGgaSeen == 0) {  // a GGA of the cycle decides the fix state
    ovnPositionData_t& pos = *m_Work.pPosition;
    if (valid)
      pos.m_nFixState = OVN_FIX_STATE_VALID;
    else if (pos.m_nFixState != OVN_FIX_STATE_NONE)
      pos.m_nFixState = OVN_FIX_STATE_LOST;
  }
  *m_Work.pRmcSeen = 1;
  OnGpsTime(t, date);
  return true;
}

bool ovnCLdpNmeaDecoder::DecodeGSA() {
  ovnDetailedPVTData_t det = *m_Work.pDetailedPVT;
  m_iGsvLastMsg = 0;
  if (!NextField()) return false;  // mode, not used
  int32_t dim = 0;
  if (!NextInteger(0, 3, dim)) return false;
  if (dim == 2)
    std::memcpy(det.m_szStatus, "2D", 3);
  else if (dim == 3)
    std::memcpy(det.m_szStatus, "3D", 3);
  else {
    std::memcpy(det.m_szStatus, "NA", 3);
    dim = 0;
  }

  // The PRNs are read before the list is touched: a sentence cut short
  // among them leaves it as it was.
  struct Used {
    uint8_t prns[12];
    int32_t dim;
    uint8_t count;
  } used{};
  used.dim = dim;
  for (uint8_t& prn : used.prns) {
    int32_t v = 0;
    if (!NextInteger(0, 255, v)) return false;
    prn = static_cast<uint8_t>(v);
  }
  EditSatelliteList(
      [](ovnSatelliteList_t& list, void* context) {
        Used& u = *static_cast<Used*>(context);
        uint8_t n = 0;
        for (int i = 0; i < 12; ++i) {
          list.m_UsedPRN[i] = u.prns[i];
          if (u.prns[i] > 0) ++n;
        }
        list.m_UsedPRN[12] = list.m_UsedPRN[13] = 0;
        list.m_nCount = u.dim ? n : 0;
        u.count = list.m_nCount;
        return true;
      },
      &used);

  float dop[3];
  for (float& d : dop) {
    double v = 0.0;
    if (!NextNumber(0.0, kMaxDop, v)) return false;
    d = static_cast<float>(v);
  }
  det.m_fDop[0] = det.m_fDop[1] = det.m_fDop[4] = 0.0f;
  det.m_fDop[OVN_DOP_PDOP] = dop[0];
  det.m_fDop[OVN_DOP_HDOP] = dop[1];
  det.m_fDop[OVN_DOP_VDOP] = dop[2];
  det.m_fEPE = dop[1] * 5.0f;
  det.m_nSatsUsed = used.count;
  *m_Work.pDetailedPVT = det;
  *m_Work.pGsaSeen = 1;
  return true;
}

void ovnCLdpNmeaDecoder::AddSatellite(ovnSatelliteList_t& list, int32_t& count,
                                      const ovnSatellite_t& sat) {
  int32_t index = count;
  if (count >= OVN_MAX_SATELLITES) {
    index = 0;
    for (int32_t i = 1; i < OVN_MAX_SATELLITES; ++i)
      if (list.m_Sats[i].m_nSignal < list.m_Sats[index].m_nSignal) index = i;
    if (list.m_Sats[index].m_nSignal >= sat.m_nSignal) return;
  } else {
    ++count;
  }
  list.m_Sats[index] = sat;
  list.m_InViewPRN[index] = sat.m_nPRN;
}

bool ovnCLdpNmeaDecoder::DecodeGSV() {
  int32_t total = 0, number = 0;
  if (!NextInteger(0, 99, total)) return false;
  if (!NextInteger(0, 99, number)) return false;
  if (!NextField()) return false;  // satellites in view, not used
  if (total < 1 || total > 20 || number < 1 || number > total) return false;

  // The satellites used are read before the list's lock is taken.
  const bool inSequence = number == 1 || number == m_iGsvLastMsg + 1;
  struct Series {
    ovnCLdpNmeaDecoder* self;
    int32_t number, total;
    uint8_t used;
  } series{this, number, total, 0};
  if (inSequence && number == total) series.used = PublishedSatellitesUsed();
  EditSatelliteList(
      [](ovnSatelliteList_t& list, void* context) {
        const Series& g = *static_cast<Series*>(context);
        return g.self->EditGsvList(list, g.number, g.total, g.used);
      },
      &series);
  if (!inSequence) return true;
  if (number == total) {
    *m_Work.pGsvDone = 1;
    m_bGsvSeriesEnd = true;
    if (SatellitesSubscribed()) PublishSatellitesOncePerFix();
  }
  m_iGsvLastMsg = number;
  return true;
}

bool ovnCLdpNmeaDecoder::EditGsvList(ovnSatelliteList_t& list, int32_t number, int32_t total,
                                     uint8_t used) {
  if (number == 1) {
    // The series of every talker of one cycle make one list; a talker
    // heard again starts a new one.
    bool again = m_nGsvTalkers == 0;
    for (int32_t i = 0; i < m_nGsvTalkers && !again; ++i)
      again = std::memcmp(m_aGsvTalkers[i], m_szAddress + 1, 2) == 0;
    if (again) {
      m_nGsvTalkers = 0;
      list.m_nInView = 0;
      m_iGsvSatCount = 0;
      std::memset(list.m_InViewPRN, 0, sizeof list.m_InViewPRN);
      for (ovnSatellite_t& s : list.m_Sats) s = ovnSatellite_t{};
      // Stored below with this message's satellites.
    }
    if (m_nGsvTalkers < 8) std::memcpy(m_aGsvTalkers[m_nGsvTalkers++], m_szAddress + 1, 2);
    m_iGsvLastMsg = 0;
  }
  if (number != m_iGsvLastMsg + 1) {  // out of sequence: the series starts again
    m_iGsvLastMsg = 0;
    return false;
  }
  // The cursor stays local over the sixteen fields (the list's byte stores
  // would make the members reload), and is put back after.
  const char* p = m_pszCursor;
  const char* text = m_pFieldText;
  uint32_t length = m_nFieldLength;
  for (int k = 0; k < 4; ++k) {
    int32_t v[4];
    bool complete = true;
    for (int32_t& f : v) {
      const char* const first = p;
      if (!p || !*p) {
        length = 0;
        complete = false;
        break;
      }
      const bool negative = *p == '-';
      if (negative) ++p;
      int64_t x = 0;
      int digits = 0;
      for (; digits < 18 && *p >= '0' && *p <= '9'; ++p, ++digits) x = x * 10 + (*p - '0');
      const char c = *p;
      if ((digits > 0 || p == first) && (c == ',' || c == '*' || c == 0)) {
        text = first;
        length = static_cast<uint32_t>(p - first);
        if (c != 0) ++p;
        f = InRange(negative ? -x : x, -999, 999);
        continue;
      }
      // Anything else goes the members' way.
      m_pszCursor = first;
      const bool read = NextInteger(-999, 999, f);
      p = m_pszCursor;
      text = m_pFieldText;
      length = m_nFieldLength;
      if (!read) {
        complete = false;
        break;
      }
    }
    if (!complete) break;
    if (v[3] <= 0 || v[3] >= 60) continue;  // tracked but not received, or out of range
    ovnSatellite_t s;
    s.m_nPRN = static_cast<uint8_t>(v[0]);
    s.m_nElevation = static_cast<int8_t>(v[1]);
    s.m_nAzimuth = static_cast<int16_t>(v[2]);
    s.m_nSignal = static_cast<uint16_t>(v[3]);
    s.m_nFlags = 0;
    for (int i = 0; i < OVN_MAX_SATELLITES && list.m_UsedPRN[i]; ++i) {
      if (list.m_UsedPRN[i] == s.m_nPRN) {
        s.m_nFlags = 1;
        break;
      }
    }
    AddSatellite(list, m_iGsvSatCount, s);
    list.m_nInView = static_cast<uint8_t>(m_iGsvSatCount);
  }
  m_pszCursor = p;
  m_pFieldText = text;
  m_nFieldLength = length;
  // The series' last message stores the finished list.
  if (number == total) {
    for (int i = m_iGsvSatCount; i < OVN_MAX_SATELLITES; ++i) {
      list.m_Sats[i] = ovnSatellite_t{};
      list.m_InViewPRN[i] = 0;
    }
    list.m_nCount = static_cast<uint8_t>(std::min<int32_t>(m_iGsvSatCount, used));
  }
  return true;
}

bool ovnCLdpNmeaDecoder::DecodeVTG() {
  if (*m_Work.pEpochTime < 0.0) return true;  // only inside an open epoch
  ovnPVTData_t pvt = *m_Work.pPVT;
  double degrees = 0.0;
  if (!NextNumber(0.0, 360.0, degrees)) return false;
  const float course = static_cast<float>(degrees);
  if (!NextField() || !FieldIs("T")) return false;
  if (!NextField()) return false;
  if (!NextField() || !FieldIs("M")) return false;
  if (!NextField()) return false;
  if (!NextField() || !FieldIs("N")) return false;
  double kmh = 0.0;
  if (!NextNumber(0.0, kMaxKnots * 1.852, kmh)) return false;
  const float speed = static_cast<float>(kmh * kKmhToMs);
  if (!NextField() || !FieldIs("K")) return false;
  pvt.m_fCourse = course;
  pvt.m_fSpeed = speed;
  *m_Work.pVtgSeen = 1;
  *m_Work.pPVT = pvt;
  return true;
}
