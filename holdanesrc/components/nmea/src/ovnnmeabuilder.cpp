// NMEA sentence builders.
#include "nmea/ovnnmeabuilder.h"

#include <cmath>
#include <cstring>

namespace {

// Decimals of the minutes field. Both its width and the rounding limit in Coordinates follow from
// this value.
constexpr int32_t kMinutePrecision = 4;

// Geoid separation (m) by 10 degrees: rows 90 N to 90 S, columns 0 E eastward.
constexpr int8_t kGeoid[19][36] = {
    {13, 13, 13, 13, 13, 13, 13, 13, 13, 13, 13, 13, 13, 13, 13, 13, 13, 13,
     13, 13, 13, 13, 13, 13, 13, 13, 13, 13, 13, 13, 13, 13, 13, 13, 13, 13},
    {33, 34, 28, 23, 17, 13, 9,  4, 4, 1, -2, -2, 0,  2,  3,  2,  1,  1,
     3,  1,  -2, -3, -3, -3, -1, 3, 1, 5, 9,  11, 19, 27, 31, 34, 33, 34},
    {51, 43, 29, 20, 12, 5,  -2,  -10, -14, -12, -10, -14, -12, -6, -2, 3,  6,  4,
     2,  2,  1,  -1, -3, -7, -14, -24, -27, -25, -19, 3,   24,  37, 47, 60, 61, 58},
    {47, 41, 21, 18, 14, 7, -3,  -22, -29, -32, -32, -26, -15, -2, 13, 17, 19, 6,
     2,  9,  17, 10, 13, 1, -14, -30, -39, -46, -42, -21, 6,   29, 49, 65, 60, 57},
    {47, 48, 42, 28, 12,  -10, -19, -33, -43, -42, -43, -29, -2,  17, 23, 22, 6,  2,
     -8, 8,  8,  1,  -11, -19, -16, -18, -22, -35, -40, -26, -12, 24, 45, 63, 62, 59},
    {52,  48,  35,  40,  33,  -9,  -28, -39, -48, -59, -50, -28, 3,   23, 37, 18, -1, -11,
     -12, -10, -13, -20, -31, -34, -21, -16, -26, -34, -33, -35, -26, 2,  33, 59, 52, 51},
    {36, 28, 29, 17,  12,  -20, -15, -40, -33, -34, -34, -28, 7,   29,  43, 20, 4,  -6,
     -7, -5, -8, -15, -28, -40, -42, -29, -22, -26, -32, -51, -40, -17, 17, 31, 34, 44},
    {31, 26, 15, 6,  1,   -29, -44, -61, -67, -59, -36, -11, 21,  39,  49, 39, 22, 10,
     5,  10, 7,  -7, -23, -39, -47, -34, -9,  -10, -20, -45, -48, -32, -9, 17, 25, 31},
    {22, 23, 2,  -3, -7,  -36, -59, -90, -95, -63, -24, 12,  53,  60,  58,  46, 36, 26,
     13, 12, 11, 2,  -11, -28, -38, -29, -10, 3,   1,   -11, -41, -42, -16, 3,  17, 33},
    {18, 12, -13, -9, -28, -49, -62, -89, -102, -63, -9, 33, 58,  73,  74,  63, 50, 32,
     22, 16, 17,  13, 1,   -12, -23, -20, -14,  -3,  14, 10, -15, -27, -18, 3,  12, 20},
    {12, 13, -2, -14, -25, -32, -38, -60, -75, -63, -26, 0,  35, 52,  68,  76, 64, 52,
     36, 22, 11, 6,   -1,  -8,  -10, -8,  -11, -9,  1,   32, 4,  -18, -13, -9, 4,  14},
    {17, 23, 21, 8, -9, -10, -11, -20, -40, -47, -45, -25, 5,  23, 45, 58, 57, 63,
     51, 27, 10, 0, -9, -11, -5,  -2,  -3,  -1,  9,   35,  20, -5, -6, -5, 0,  13},
    {22, 27, 34, 29, 14, 15,  15,  7,  -9, -25, -37, -39, -23, -14, 15, 33, 34, 45,
     46, 22, 5,  -2, -8, -13, -10, -7, -4, 1,   9,   32,  16,  4,   -8, 4,  12, 15},
    {18, 26, 31, 33, 39,  41,  30,  24,  13, -2, -20, -32, -33, -27, -14, -2, 5,  20,
     21, 6,  1,  -7, -12, -12, -12, -10, -7, -1, 8,   23,  15,  -2,  -6,  6,  21, 24},
    {25,  26,  34,  39,  45,  45,  38,  39,  28, 13, -1, -15, -22, -22, -18, -15, -14, -10,
     -15, -18, -18, -16, -17, -15, -10, -10, -8, -2, 6,  14,  13,  3,   3,   10,  20,  27},
    {16,  19,  25,  30,  35,  35,  33,  30,  27,  10,  -2, -14, -23, -30, -33, -29, -35, -43,
     -45, -43, -37, -32, -30, -26, -23, -22, -16, -10, -2, 10,  20,  20,  21,  24,  22,  17},
    {16,  16,  17,  21,  20,  26,  26,  22,  16,  10,  -1, -16, -29, -36, -46, -55, -54, -59,
     -61, -60, -61, -55, -49, -44, -38, -31, -25, -16, -6, 1,   4,   5,   4,   2,   6,   12},
    {-4,  -1,  1,   4,   4,   6,   5,   4,   2,   -6,  -15, -24, -33, -40, -48, -50, -53, -52,
     -53, -54, -55, -52, -48, -42, -38, -38, -29, -26, -26, -24, -23, -21, -19, -16, -12, -8},
    {-30, -30, -30, -30, -30, -30, -30, -30, -30, -30, -30, -30, -30, -30, -30, -30, -30, -30,
     -30, -30, -30, -30, -30, -30, -30, -30, -30, -30, -30, -30, -30, -30, -30, -30, -30, -30},
};

// Lower bounds of the signal levels, the index being the level. SignalField takes the last entry
// not above its value, so they must stay in ascending order.
constexpr uint16_t kSignalLevels[19] = {0,  4,  5,  7,  8,  10, 12,  13,  18, 22,
                                        28, 34, 43, 53, 64, 81, 102, 128, 161};

// Appends into a sentence record's buffer, never past its end.
class Text {
 public:
  explicit Text(ovnNMEASentence_t& out) : m_Out(out) {}
  void Put(const char* s) {
    while (*s != 0) PutChar(*s++);
  }
  void PutChar(char c) {
    // The last byte is never written, so a zero-filled record stays terminated; characters beyond
    // the space are dropped.
    if (m_nLength < OVN_NMEA_SENTENCE_SIZE - 1) m_Out.m_szText[m_nLength++] = c;
  }
  void Number(double v, int32_t width, int32_t precision, bool zeroFill) {
    // FormatNumber does not check the size: width must stay within 32. The widest field used here
    // has 7 characters.
    char buf[32];
    const int32_t n = ovnCNMEABuilder::FormatNumber(buf, v, width, precision, zeroFill);
    // The buffer has no terminator, so the returned count sets the end.
    for (int32_t i = 0; i < n; ++i) PutChar(buf[i]);
  }
  // Closes the sentence begun at `start` with its checksum and line end.
  void End(int32_t start) {
    // Taken before the "*" goes in, and from `start` only, so each of several sentences in one
    // record gets a checksum of its own.
    const uint8_t sum = ovnCNMEABuilder::Checksum(m_Out.m_szText + start, m_nLength - start);
    static const char kHex[] = "0123456789ABCDEF";
    PutChar('*');
    PutChar(kHex[sum >> 4]);
    PutChar(kHex[sum & 15]);
    PutChar('\r');
    PutChar('\n');
    // Counts from the start of the record, so after several sentences it covers them all.
    m_Out.m_nLength = static_cast<uint16_t>(m_nLength);
  }
  int32_t Length() const { return m_nLength; }

 private:
  ovnNMEASentence_t& m_Out;
  int32_t m_nLength = 0;
};

// Writes latitude and longitude as degrees and minutes run together, each with its hemisphere
// letter: 12.75 gives ",1245.0000,N" and -4.25 gives ",00415.0000,W". Each field brings its own
// leading comma.
void Coordinates(Text& t, double latitude, double longitude) {
  const double limit = 60.0 - 0.5 * std::pow(10.0, -kMinutePrecision);
  for (int axis = 0; axis < 2; ++axis) {
    const double value = axis == 0 ? latitude : longitude;
    const double a = std::fabs(value);
    double degrees = std::floor(a);
    double minutes = (a - degrees) * 60.0;
    // From 59.99995 on, four decimals would round to "60.0000". The minutes go to zero and the
    // degree is carried instead: 45.9999999 has 59.999994 minutes and is written 4600.0000.
    if (minutes >= limit) {
      minutes = 0.0;
      degrees += 1.0;
    }
    t.PutChar(',');
    t.Number(degrees, axis == 0 ? 2 : 3, 0, true);
    t.Number(minutes, kMinutePrecision + 3, kMinutePrecision, true);
    t.PutChar(',');
    // The letter comes from the signed value, as the digits were made from its absolute value.
    // Zero counts as N or E.
    t.PutChar(axis == 0 ? (value < 0 ? 'S' : 'N') : (value < 0 ? 'W' : 'E'));
  }
}

// Writes the time of day as hhmmss with decimals, after a comma. `decimals` has to be 2 or 3, the
// two cases the width of the seconds field allows for.
void TimeOfDay(Text& t, const ovnGPSTime_t& time, int32_t decimals) {
  const double tow = time.m_nGPSSeconds;
  uint32_t s = static_cast<uint32_t>(tow);
  const double fraction = tow - s;
  // Seconds of the week become seconds of the day: 100000 leaves 13600, which is 03:46:40.
  s %= 86400;
  uint32_t hours = s / 3600;
  uint32_t minutes = (s % 3600) / 60;
  double seconds = (s % 60) + fraction;
  // Same carry as for the minutes of an angle, here through to midnight: with two decimals
  // 23:59:59.996 becomes 00:00:00.00, not a seconds field of 60.00.
  if (seconds >= 60.0 - 0.5 * std::pow(10.0, -decimals)) {
    seconds = 0.0;
    if (++minutes == 60) {
      minutes = 0;
      if (++hours == 24) hours = 0;
    }
  }
  t.PutChar(',');
  t.Number(hours, 2, 0, true);
  t.Number(minutes, 2, 0, true);
  t.Number(seconds, decimals == 2 ? 5 : 6, decimals, true);
}

bool Valid(const ovnDetailedPVTData_t& pvt) {
  return pvt.m_PVT.m_Position.m_nFixState == OVN_FIX_STATE_VALID;
}

// Compares just the first two characters, so text after "2D" or "3D" does no harm. Any other
// status gives 0, which BuildGSA treats as no fix.
int32_t Dimension(const ovnDetailedPVTData_t& pvt) {
  if (std::strncmp(pvt.m_szStatus, "2D", 2) == 0) return 2;
  if (std::strncmp(pvt.m_szStatus, "3D", 2) == 0) return 3;
  return 0;
}

// Two integer digits and one decimal, so 1.2 is written "01.2". Larger values are held at 99.9, as
// a third integer digit would turn the first place into "*".
void Dop(Text& t, float dop) {
  if (dop > 99.9f)
    t.Put("99.9");
  else
    t.Number(dop, 4, 1, true);
}

}  // namespace

int32_t ovnCNMEABuilder::FormatNumber(char* out, double v, int32_t width, int32_t precision,
                                      bool zeroFill) {
  const double a = std::fabs(v);
  uint64_t n = static_cast<uint64_t>(a);
  const double f = a - static_cast<double>(n);
  uint64_t k = 1;
  for (int32_t i = 0; i < precision; ++i) k *= 10;
  // Rounds the fraction half up to `precision` digits. With a precision of 0, k is 1 and this
  // yields just the 0 or 1 to add to the integer part.
  uint64_t r = static_cast<uint64_t>(static_cast<double>(k) * f + 0.5);
  // The fraction rounded up to a whole: 9.96 with one decimal gives r = 10 = k, so it becomes
  // 10.0.
  if (r == k) {
    ++n;
    r = 0;
  }
  // Places left for the integer part once the decimals and the point are taken off: width 7 with
  // precision 4 leaves 2.
  const int32_t digits = width - precision - (precision > 0 ? 1 : 0);
  int32_t pos = 0;
  for (int32_t i = 0; i < digits; ++i) {
    uint64_t weight = 1;
    for (int32_t j = i + 1; j < digits; ++j) weight *= 10;
    const uint64_t d = n / weight;
    // Only the first place can hold more than one digit's worth. 123 in two places gives 12 there,
    // hence "*3".
    out[pos++] = i == 0 && d > 9 ? '*' : static_cast<char>('0' + d % 10);
  }
  if (precision > 0) {
    out[pos++] = '.';
    uint64_t weight = k / 10;
    for (int32_t i = 0; i < precision; ++i, weight /= 10)
      out[pos++] = static_cast<char>('0' + (r / weight) % 10);
  }
  const bool negative = v < 0.0;
  if (zeroFill) {
    // The sign takes the place of a digit instead of widening the field: -5 in five places is
    // "-0005".
    if (negative && pos > 0) out[0] = '-';
  } else {
    // Stops before the last integer place, so a value below 1 keeps its zero before the point.
    int32_t blanks = 0;
    while (blanks < digits - 1 && out[blanks] == '0') out[blanks++] = ' ';
    if (negative && blanks > 0) out[blanks - 1] = '-';
  }
  return pos;
}

uint8_t ovnCNMEABuilder::Checksum(const char* sentence, int32_t length) {
  uint8_t sum = 0;
  for (int32_t i = 0; i < length; ++i) {
    if (sentence[i] == '$') continue;
    if (sentence[i] == '*') break;
    sum ^= static_cast<uint8_t>(sentence[i]);
  }
  return sum;
}

int32_t ovnCNMEABuilder::SignalField(uint16_t raw) {
  // Drops the low six bits, that is, divides by 64.
  const uint16_t value = static_cast<uint16_t>(raw >> 6);
  int32_t level = 0;
  // Level 19 lies above the table's last index, 18, so its bound of 202 is tested here.
  if (value >= 202) {
    level = 19;
  } else {
    for (int32_t i = 0; i < 19; ++i)
      if (kSignalLevels[i] <= value) level = i;
  }
  // Level 0 gives 36 and level 1 already 38, so 37 does not occur and the range ends at 56. For
  // example, raw 3200 becomes 50, which lies between 43 and 53, so level 12 and field 49.
  return (level != 0 ? level + 1 : 0) + 36;
}

float ovnCNMEABuilder::GeoidSeparation(double latitude, double longitude) {
  // Compared with the position of the last calculation, which a hit leaves alone. A slow drift
  // therefore cannot carry the old value along: it is worked out anew once 0.02 degrees have added
  // up.
  if (m_bGeoidValid && std::fabs(latitude - m_dGeoidLatitude) < 0.02 &&
      std::fabs(longitude - m_dGeoidLongitude) < 0.02)
    return m_fGeoid;
  double lat = latitude > 90.0 ? 90.0 : (latitude < -90.0 ? -90.0 : latitude);
  // Rows count down from the north pole: 90 N is row 0, 90 S row 18.
  const double a = (90.0 - lat) / 10.0;
  int32_t row = static_cast<int32_t>(a);
  if (row > 18) row = 18;
  const double fa = a - row;
  // The columns run east from Greenwich, so -3 degrees becomes 357: column 35, with a fraction of
  // 0.7 towards the next.
  double lon = longitude < 0.0 ? longitude + 360.0 : longitude;
  const double b = lon / 10.0;
  int32_t col = static_cast<int32_t>(b) % 36;
  const double fb = b - static_cast<int32_t>(b);
  // East of the last column comes the first again, which closes the circle at 360 degrees.
  const int32_t col2 = col == 35 ? 0 : col + 1;
  // The last row has none beneath it and is paired with itself.
  const int32_t below = row < 18 ? row + 1 : row;
  // Interpolates down both columns first and then between them. At 85 N, 5 E the left column gives
  // 23 (halfway from 13 to 33) and the right one 23.5 (13 to 34), so the result is 23.25.
  const double na = kGeoid[row][col] - (kGeoid[row][col] - kGeoid[below][col]) * fa;
  const double nb = kGeoid[row][col2] - (kGeoid[row][col2] - kGeoid[below][col2]) * fa;
  m_fGeoid = static_cast<float>(na - (na - nb) * fb);
  m_dGeoidLatitude = latitude;
  m_dGeoidLongitude = longitude;
  m_bGeoidValid = true;
  return m_fGeoid;
}

int32_t ovnCNMEABuilder::BuildGGA(const ovnSatelliteStatusData_t& status, ovnNMEASentence_t& out) {
  // Starts from a fresh record, so nothing of a longer earlier sentence stays behind the new one.
  out = ovnNMEASentence_t();
  const ovnDetailedPVTData_t& d = status.m_PVT;
  const ovnPositionData_t& p = d.m_PVT.m_Position;
  Text t(out);
  t.Put("$GPGGA");
  TimeOfDay(t, d.m_PVT.m_Time, 2);
  Coordinates(t, p.m_dLatitude, p.m_dLongitude);
  t.Put(Valid(d) ? ",1" : ",0");
  t.PutChar(',');
  t.Number(d.m_nSatsUsed, 2, 0, true);
  t.PutChar(',');
  const float hdop = d.m_fDop[OVN_DOP_HDOP];
  // The width follows the size: three characters up to 9.9, four above. The split falls at 9.9
  // because 9.95 already rounds to 10.0 and needs the second integer digit.
  if (hdop > 99.9f)
    t.Put("99.9");
  else if (hdop > 9.9f)
    t.Number(hdop, 4, 1, false);
  else
    t.Number(hdop, 3, 1, false);
  // The record's altitude is already above mean sea level: written as it
  // stands. The separation is still looked up so its cache stays current.
  GeoidSeparation(p.m_dLatitude, p.m_dLongitude);
  t.PutChar(',');
  // Whole metres in five places: 100 becomes "00100".
  t.Number(static_cast<float>(p.m_dAltitude), 5, 0, true);
  t.Put(",M,,,,");
  t.End(0);
  return t.Length();
}

// Position comes before time here, the reverse of GGA, and the seconds carry three decimals
// instead of two.
int32_t ovnCNMEABuilder::BuildGLL(const ovnSatelliteStatusData_t& status, ovnNMEASentence_t& out) {
  out = ovnNMEASentence_t();
  const ovnDetailedPVTData_t& d = status.m_PVT;
  Text t(out);
  t.Put("$GPGLL");
  Coordinates(t, d.m_PVT.m_Position.m_dLatitude, d.m_PVT.m_Position.m_dLongitude);
  TimeOfDay(t, d.m_PVT.m_Time, 3);
  t.Put(Valid(d) ? ",A,A" : ",V,N");
  t.End(0);
  return t.Length();
}

int32_t ovnCNMEABuilder::BuildGSA(const ovnSatelliteStatusData_t& status, ovnNMEASentence_t& out) {
  out = ovnNMEASentence_t();
  const ovnDetailedPVTData_t& d = status.m_PVT;
  Text t(out);
  t.Put("$GPGSA,A,");
  const int32_t dim = Dimension(d);
  // A valid fix whose status names neither 2D nor 3D is also reported as no fix, with the
  // satellite and DOP fields left empty.
  if (!Valid(d) || dim == 0) {
    t.Put("1,,,,,,,,,,,,,,,");
  } else {
    t.Put(dim == 2 ? "2," : "3,");
    // The satellites in use are read from the front of the list, so the number is held to the 12
    // fields and to the entries in view.
    int32_t used = d.m_nSatsUsed > 12 ? 12 : d.m_nSatsUsed;
    if (used > status.m_Sats.m_nInView) used = status.m_Sats.m_nInView;
    for (int32_t i = 0; i < 12; ++i) {
      if (i < used) t.Number(status.m_Sats.m_Sats[i].m_nPRN, 2, 0, true);
      // Written for unused places too, so that the DOP values keep their position in the sentence.
      t.PutChar(',');
    }
    Dop(t, d.m_fDop[OVN_DOP_PDOP]);
    t.PutChar(',');
    Dop(t, d.m_fDop[OVN_DOP_HDOP]);
    t.PutChar(',');
    // A 2D fix leaves the vertical field empty; the comma before it is already there.
    if (dim == 3) Dop(t, d.m_fDop[OVN_DOP_VDOP]);
  }
  t.End(0);
  return t.Length();
}

int32_t ovnCNMEABuilder::BuildGSV(const ovnSatelliteStatusData_t& status, ovnNMEASentence_t& out) {
  out = ovnNMEASentence_t();
  const ovnSatelliteList_t& list = status.m_Sats;
  // Three sentences of four hold 12 satellites. Further ones are left out, though the in-view
  // field still gives the full number.
  const int32_t entries = list.m_nInView > 12 ? 12 : list.m_nInView;
  Text t(out);
  for (int32_t sentence = 1; sentence <= 3; ++sentence) {
    // Remembers where this sentence begins in the shared record, for its checksum.
    const int32_t start = t.Length();
    t.Put("$GPGSV,3,");
    t.Number(sentence, 1, 0, true);
    t.PutChar(',');
    t.Number(list.m_nInView, 2, 0, true);
    for (int32_t slot = 0; slot < 4; ++slot) {
      // Sentence 2, slot 1 is entry 5.
      const int32_t i = (sentence - 1) * 4 + slot;
      // An empty slot still gets its four commas, and all three sentences are always written: with
      // five satellites the second has one filled slot and the third none.
      if (i >= entries) {
        t.Put(",,,,");
        continue;
      }
      const ovnSatellite_t& s = list.m_Sats[i];
      t.PutChar(',');
      t.Number(s.m_nPRN, 2, 0, true);
      t.PutChar(',');
      t.Number(s.m_nElevation, 2, 0, true);
      t.PutChar(',');
      t.Number(s.m_nAzimuth, 3, 0, true);
      t.PutChar(',');
      t.Number(SignalField(s.m_nSignal), 2, 0, true);
    }
    t.End(start);
  }
  return t.Length();
}
