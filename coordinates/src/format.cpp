// Coordinate text formatting. The number writer keeps the fixed-width
// style of the screens: zero-blanking, a sign written into the last blank,
// "*" in the first place of a value too wide for its field.
#include "coords/format.h"

#include <cmath>
#include <cstdarg>
#include <cstring>
#include <new>
#include <string>

#include "peg/pegstring.h"
#include "ui/guistr.h"

namespace {
// Storage ceiling in bytes, tested in Reserve with the closing zero included.
constexpr uint32_t kMaxBufferBytes = 16777216;
// Longest run AssignRun makes. With two-byte characters (8388607 + 1) * 2 is exactly 16777216, so
// a clamped run still passes the ceiling.
constexpr uint32_t kMaxRun = 8388607;
constexpr double kRadToDeg = 57.29577951308232;
}  // namespace

// ---- ovnTextBuffer --------------------------------------------------------

void ovnTextBuffer::Release() {
  // Returns the buffer to empty with capacity 0, so that it can be filled again. m_charSize stays,
  // since Reserve still needs it.
  delete[] m_data;
  m_data = nullptr;
  m_length = 0;
  m_capacity = 0;
  ::operator delete(m_aux1);
  ::operator delete(m_aux2);
  m_aux1 = m_aux2 = nullptr;
}

// Makes room for the characters and a closing zero. It grows to the exact size without slack, so
// an append past the capacity allocates and copies. On failure the old text and storage stay as
// they were, and the caller decides whether to drop them.
bool ovnTextBuffer::Reserve(uint32_t chars) {
  // 64-bit arithmetic keeps the + 1 from wrapping for a huge count, so the ceiling test sees the
  // true size. m_capacity is in bytes as well, while m_length counts characters.
  uint64_t bytes = (uint64_t{chars} + 1) * m_charSize;
  if (bytes > kMaxBufferBytes) return false;
  if (bytes <= m_capacity) return true;
  WCHAR* p = new (std::nothrow) WCHAR[chars + 1];
  if (!p) return false;
  if (m_data) std::memcpy(p, m_data, m_length * sizeof(WCHAR));
  p[m_length] = 0;
  // The old block goes only after its text has been copied. Pointers into it are dead from here
  // on.
  delete[] m_data;
  m_data = p;
  m_capacity = static_cast<uint32_t>(bytes);
  return true;
}

// The other appends end here. p must not point into this buffer, because Reserve may free that
// block. After a failure the text so far is gone, but the object stays usable and a later append
// starts a new text.
void ovnTextBuffer::AppendUnits(const WCHAR* p, uint32_t n) {
  if (n == 0) return;
  if (!Reserve(m_length + n)) {
    Release();  // too long or no memory: the line stays empty
    return;
  }
  std::memcpy(m_data + m_length, p, n * sizeof(WCHAR));
  m_length += n;
  m_data[m_length] = 0;
}

void ovnTextBuffer::AssignNarrow(const char* text) {
  // An empty text must still leave a closed empty string, so the zero is written here; the append
  // returns early when there is nothing to add.
  m_length = 0;
  if (m_data) m_data[0] = 0;
  AppendNarrow(text);
}

// text must not be this buffer's own data: the first character is zeroed before the text is read,
// which would make it look empty.
void ovnTextBuffer::AssignWide(const WCHAR* text) {
  m_length = 0;
  if (m_data) m_data[0] = 0;
  AppendWide(text);
}

void ovnTextBuffer::AssignChar(WCHAR c) {
  // No zero is needed here: one character follows, and AppendUnits either closes the text or
  // releases the buffer.
  m_length = 0;
  AppendChar(c);
}

void ovnTextBuffer::AppendNarrow(const char* text) {
  uint32_t n = GuiStrLen(text);
  if (n == 0) return;
  std::u16string w(n, u'\0');
  // Each byte becomes the character of the same number. The unsigned step matters above 127: byte
  // 0xB0 becomes 0x00B0, the degree sign, where a signed char would give 0xFFB0.
  for (uint32_t i = 0; i < n; ++i) w[i] = static_cast<unsigned char>(text[i]);
  AppendUnits(w.data(), n);
}

void ovnTextBuffer::AppendWide(const WCHAR* text) {
  if (!text) return;
  uint32_t n = 0;
  while (text[n]) ++n;
  AppendUnits(text, n);
}

void ovnTextBuffer::AppendChar(WCHAR c) { AppendUnits(&c, 1); }

void ovnTextBuffer::Append(const ovnTextBuffer& other) {
  // A buffer appended to itself goes through a copy, since growing would free the source in the
  // middle of the append.
  if (&other == this) {
    std::u16string copy(m_data ? m_data : u"", m_length);
    AppendUnits(copy.data(), static_cast<uint32_t>(copy.size()));
    return;
  }
  AppendUnits(other.m_data, other.m_length);
}

void ovnTextBuffer::AssignRun(WCHAR c, uint32_t n) {
  m_length = 0;
  if (m_data) m_data[0] = 0;
  if (n > kMaxRun) n = kMaxRun;
  if (n == 0) return;
  if (!Reserve(n)) {
    Release();
    return;
  }
  for (uint32_t i = 0; i < n; ++i) m_data[i] = c;
  m_length = n;
  m_data[n] = 0;
}

// out must hold n + 1 characters, as the closing zero comes on top of n. Longer text is cut
// without notice.
void ovnTextBuffer::CopyOut(WCHAR* out, uint32_t n) const {
  if (!out) return;
  uint32_t k = m_length < n ? m_length : n;
  if (k) std::memcpy(out, m_data, k * sizeof(WCHAR));
  out[k] = 0;
}

// ---- numbers --------------------------------------------------------------

void ovnFormatNumber(double value, const char* layout, char* text) {
  // Layout grammar: optional '%', optional '+', optional '0' for zero fill, the number of integer
  // places, then optionally '.' and the number of decimals. The first number covers the integer
  // part alone: "2.5" gives 2 + 1 + 5 = 8 characters, not a total width as in printf.
  const char* s = layout;
  if (*s == '%') ++s;
  bool plus = false, zero = false;
  if (*s == '+') {
    plus = true;
    ++s;
  }
  // A '0' means zero fill only when another digit follows: "05" is five zero-filled places, a lone
  // "0" is a width of 0.
  if (*s == '0' && s[1] >= '0' && s[1] <= '9') {
    zero = true;
    ++s;
  }
  int w = 0, p = 0;
  bool point = false;
  while (*s >= '0' && *s <= '9') w = w * 10 + (*s++ - '0');
  if (*s == '.') {
    point = true;
    ++s;
    while (*s >= '0' && *s <= '9') p = p * 10 + (*s++ - '0');
  }
  // These limits bound the result: sign place, 10 digits, point, 9 decimals and closing zero make
  // 22 bytes, which the 32 bytes in ovnFormatNumberInto cover. Raising them means checking the
  // buffers of the callers.
  if (w > 10) w = 10;
  if (p > 9) p = 9;
  double n = std::trunc(value);
  double f = std::fabs(value) - std::fabs(n);
  double pow10p = std::pow(10.0, p);
  // Rounds half away from zero at the last decimal. Without decimals it rounds to a whole number,
  // so 2.6 under "2" prints 3; callers that want digits cut off must truncate first.
  double q = std::trunc(f * pow10p + 0.5);
  double ip = std::fabs(n);
  // A fraction that rounds up to a full unit carries into the integer part: 59.9996 with three
  // decimals gives q = 1000 and prints 60.000.
  if (q >= pow10p) {
    ip += 1;
    q = 0;
  }
  int width = w + (plus ? 1 : 0);
  std::string out(width, '0');
  double rest = ip;
  // Fills from the right, staying in doubles so that a value beyond the integer range does not
  // overflow a cast. What is left in rest did not fit: 1234 in three places leaves 1 and prints
  // *34.
  for (int i = width - 1; i >= 0; --i) {
    double d = std::fmod(rest, 10.0);
    out[i] = static_cast<char>('0' + static_cast<int>(d));
    rest = std::trunc(rest / 10.0);
  }
  if (rest > 0 && width > 0) out[0] = '*';  // too many digits for the field
  char sign = value < 0 ? '-' : (plus ? '+' : 0);
  if (!zero) {
    // Blanks leading zeros and puts the sign into the last one blanked: -5.25 under "3.2" turns
    // 005 into " -5". The final place is not blanked, so 0 under "3" still shows one 0.
    for (int i = 0; i + 1 < width; ++i) {
      if (out[i] != '0') break;
      out[i] = ' ';
      // A zero straight before the point also ends the blanking, so -0.4 under "3.1" gets its sign
      // and prints " -0.4". A zero without a point finds no such stop and prints unsigned.
      bool lastBeforePoint = (i + 2 == width) && point;
      char next = out[i + 1];
      if ((next >= '1' && next <= '9') || (next == '0' && lastBeforePoint)) {
        if (sign) out[i] = sign;
        break;
      }
    }
  } else if (sign && width > 0) {
    // A zero-filled field has no blank, so the sign takes the first place: -12 under "05" reads
    // -0012.
    out[0] = sign;
  }
  if (point) {
    out += '.';
    std::string dec(p, '0');
    double r = q;
    for (int i = p - 1; i >= 0; --i) {
      dec[i] = static_cast<char>('0' + static_cast<int>(std::fmod(r, 10.0)));
      r = std::trunc(r / 10.0);
    }
    out += dec;
  }
  std::memcpy(text, out.c_str(), out.size() + 1);
}

void ovnFormatNumberInto(ovnTextBuffer& buffer, double value, const char* layout) {
  char text[32];
  ovnFormatNumber(value, layout, text);
  buffer.AppendNarrow(text);
}

// ---- texts ----------------------------------------------------------------

void ovnRegisterEnglishCoordTexts() {
  // Static storage, so the entries remain valid after the return should the string registry keep
  // pointing to them.
  static const PegStringEntry kTexts[] = {
      {kTextEast, u"E"},    {kTextWest, u"W"},  {kTextNorth, u"N"},       {kTextSouth, u"S"},
      {kTextUtm, u"UTM"},   {kTextPoint, u"."}, {kTextDegree, u"\u00b0"}, {kTextMinute, u"'"},
      {kTextSecond, u"\""}, {kTextGrad, u"Gr"},
  };
  PegAddStringTable(kTexts, sizeof(kTexts) / sizeof(kTexts[0]));
}

// Stores string ids, not texts. Ctx::text looks each id up when a line is written, so a change in
// the string tables shows without rebuilding the formatter.
ovnCoordFormatter::ovnCoordFormatter(WORD east, WORD west, WORD north, WORD south, WORD utm,
                                     WORD point, WORD degree, WORD minute, WORD second, WORD grad)
    : m_eastId(east),
      m_westId(west),
      m_northId(north),
      m_southId(south),
      m_utmId(utm),
      m_pointId(point),
      m_degreeId(degree),
      m_minuteId(minute),
      m_secondId(second),
      m_gradId(grad) {}

// National grid formats accept one datum each. Formats 0 to 6 and those from 66 up leave need at
// -1 and pass with any datum. The range of format is not tested here, so an unknown number also
// returns 0.
int ovnGridDatumCheck(int32_t format, int16_t datum) {
  int16_t need = -1;
  if (format >= 7 && format <= 9)
    need = kDatumGreatBritain;
  else if (format >= 10 && format <= 12)
    need = kDatumIreland;
  else if (format >= 13 && format <= 16)
    need = kDatumSwiss;
  else if (format >= 17 && format <= 19)
    need = kDatumRt90;
  else if (format >= 20 && format <= 22)
    need = kDatumSweref99;
  else if (format >= 23 && format <= 25)
    need = kDatumFinland;
  else if (format >= 26 && format <= 45)
    need = kDatumGermany;
  else if (format >= 46 && format <= 65)
    need = kDatumFrance;
  return need < 0 || need == datum ? 0 : kCoordWrongDatum;
}

namespace {

// Ties the formatter's ids to the string lookup for the length of one formatting call. The pointer
// is borrowed and must outlive that call.
struct Ctx {
  const ovnCoordFormatter* f;
  void text(ovnTextBuffer& b, WORD id) const { b.AppendWide(PegLookupString(id)); }
  // "E: " / "N: "
  void label(ovnTextBuffer& b, WORD id) const {
    text(b, id);
    b.AppendNarrow(": ");
  }
};

void num(ovnTextBuffer& b, double v, const char* layout) { ovnFormatNumberInto(b, v, layout); }

// Style 0 prints decimal degrees, 1 to 3 degrees and minutes with two to four decimals, 4 degrees,
// minutes and seconds, 5 gon. The digits are those of the absolute value; the closing letter
// carries the sign.
int ovnFormatLatLonPart(const Ctx& c, double radians, bool latitude, int style, bool fractionFlag,
                        ovnTextBuffer& out) {
  // Half of the last printed place, in degrees: 0.005 / 60 for style 1, 0.5 / 3600 for style 4.
  // Adding it before the split and cutting afterwards lets a carry reach the degrees: 10 degrees
  // 59.996 minutes becomes 11 degrees 00.00, not 10 degrees 60.00. Style 0 leaves the rounding to
  // ovnFormatNumber.
  static const double kTerm[6] = {0,
                                  8.333333333333333e-05,
                                  8.333333333333334e-06,
                                  8.333333333333333e-07,
                                  0.0001388888888888889,
                                  5e-06};
  double e = kTerm[style];
  // With fractionFlag the seconds keep two decimals, which ovnFormatNumber rounds, so just 0.0003
  // seconds are added here instead of half a second.
  if (style == 4 && fractionFlag) e = 8.333333333333334e-08;
  double v = radians * kRadToDeg;
  // Moves away from zero on both sides, so that south and west round like north and east.
  v += v < 0 ? -e : e;
  double d = std::fabs(v);
  // Latitude has one degree digit fewer than longitude; the blank lines the two up.
  if (latitude) out.AppendChar(u' ');
  if (style == 0 || style == 5) {
    // 400 / 360: 45 degrees become 50 gon.
    if (style == 5) d *= 1.1111111111111112;
    num(out, static_cast<float>(d), latitude ? "2.5" : "3.5");
    c.text(out, style == 0 ? c.f->m_degreeId : c.f->m_gradId);
  } else {
    double deg = std::trunc(d);
    num(out, deg, latitude ? "2" : "3");
    c.text(out, c.f->m_degreeId);
    double minutes = 60 * (d - deg);
    double wholeMin = std::trunc(minutes);
    num(out, wholeMin, "02");
    double frac = minutes - wholeMin;
    if (style <= 3) {
      // The point comes from the string table, so the fraction is printed as a whole number with
      // zero fill: 0.05 minutes in style 1 is 5 and prints as 05.
      c.text(out, c.f->m_pointId);
      static const double kScale[4] = {0, 100, 1000, 10000};
      static const char* const kLayout[4] = {"", "02", "03", "04"};
      double v2 = frac * kScale[style];
      num(out, fractionFlag ? v2 : std::trunc(v2), kLayout[style]);
      c.text(out, c.f->m_minuteId);
    } else {
      c.text(out, c.f->m_minuteId);
      double secs = 60 * frac;
      num(out, fractionFlag ? secs : std::trunc(secs), fractionFlag ? "2.2" : "02");
      c.text(out, c.f->m_secondId);
    }
  }
  // The letter after this blank follows the sign of the angle as passed in; 0 counts as north or
  // east.
  out.AppendChar(u' ');
  if (latitude)
    c.text(out, radians >= 0 ? c.f->m_northId : c.f->m_southId);
  else
    c.text(out, radians >= 0 ? c.f->m_eastId : c.f->m_westId);
  return kCoordOk;
}

// Both lines start with a prefix of equal length, so the digits stand in one column: zone and
// hemisphere above blanks, or, with bandFlag, zone and band above the UTM mark.
int ovnFormatUtm(const Ctx& c, const ovnGeoPos_t& p, const ovnDatum_t& d, bool bandFlag,
                 ovnTextBuffer& l1, ovnTextBuffer& l2) {
  int16_t zone;
  double e, n;
  if (!ovnToUtm(&p, &d, &zone, &e, &n)) return kCoordRefused;
  ovnTextBuffer pre1, pre2;
  num(pre1, zone, "02");
  if (!bandFlag) {
    c.text(pre1, p.latitude < 0 ? c.f->m_southId : c.f->m_northId);
    pre1.AppendChar(u' ');
    pre2.AssignRun(u' ', pre1.Length());
  } else {
    // Eight-degree bands counted from 80 south: 50 north gives 50 / 8 + 10 = 16.25, band 16. The
    // clamp keeps latitudes from 80 north upward in band 19.
    int band = static_cast<int>(std::trunc(p.latitude * kRadToDeg / 8 + 10));
    if (band > 19) band = 19;
    if (band < 0) band = 0;
    pre1.AppendChar(u' ');
    pre1.AppendNarrow(ovnUtmBandText(band));
    c.text(pre2, c.f->m_utmId);
    while (pre1.Length() < pre2.Length()) pre1.AppendChar(u' ');
    while (pre2.Length() < pre1.Length()) pre2.AppendChar(u' ');
  }
  l1.Append(pre1);
  // Metres are cut, not rounded: 500000.9 prints 0500000.
  num(l1, std::trunc(e), "07");
  c.text(l1, c.f->m_eastId);
  l2.Append(pre2);
  num(l2, std::trunc(n), "07");
  c.text(l2, c.f->m_northId);
  return kCoordOk;
}

// Scale and number layout by precision step for grids written 1/10/100 m.
void writeTruncated(ovnTextBuffer& b, double v, int step, const char* const layouts[3]) {
  static const double kScale[3] = {1, 0.1, 0.01};
  // The truncation must come before num, which would round: 12345.6 in 10 m steps is 1234.56 and
  // has to print 1234, the cell the point lies in, not the next one.
  num(b, std::trunc(v * kScale[step]), layouts[step]);
}

// The square letters go on line one, both offsets on line two. Easting and northing get the same
// number of digits, 5, 4 or 3 for steps 0 to 2, so together they read as one grid reference.
int ovnFormatBritish(const Ctx&, const ovnGeoPos_t& p, const ovnDatum_t& d, int step,
                     ovnTextBuffer& l1, ovnTextBuffer& l2) {
  char sq[3];
  double e, n;
  if (!ovnToBritishGrid(&p, &d, sq, &e, &n)) return kCoordRefused;
  static const char* const kLayouts[3] = {"05", "04", "03"};
  l1.AppendNarrow(sq);
  writeTruncated(l2, e, step, kLayouts);
  l2.AppendChar(u' ');
  writeTruncated(l2, n, step, kLayouts);
  return kCoordOk;
}

int ovnFormatIrish(const Ctx&, const ovnGeoPos_t& p, const ovnDatum_t& d, int step,
                   ovnTextBuffer& l1, ovnTextBuffer& l2) {
  char zone[3];
  double e, n;
  if (!ovnToIrishGrid(&p, &d, zone, &e, &n)) return kCoordRefused;
  static const char* const kLayouts[3] = {"05", "04", "03"};
  l1.AppendNarrow(zone);
  writeTruncated(l2, e, step, kLayouts);
  l2.AppendChar(u' ');
  writeTruncated(l2, n, step, kLayouts);
  return kCoordOk;
}

// Takes no datum record: ovnGridDatumCheck has tied these formats to one datum, and p already lies
// on it. Values are rounded by num, so 600000.6 in whole metres prints 600001, unlike the grids
// that go through writeTruncated.
int ovnFormatSwiss(const Ctx& c, const ovnGeoPos_t& p, int step, ovnTextBuffer& l1,
                   ovnTextBuffer& l2) {
  double e, n;
  if (!ovnToSwissGrid(&p, &e, &n)) return kCoordRefused;
  static const double kScale[4] = {1, 1, 0.1, 0.01};
  static const char* const kLayouts[4] = {"6.2", "06", "05", "04"};
  c.label(l1, c.f->m_eastId);
  num(l1, e * kScale[step], kLayouts[step]);
  c.label(l2, c.f->m_northId);
  num(l2, n * kScale[step], kLayouts[step]);
  return kCoordOk;
}

int ovnFormatSwedish(const Ctx& c, const ovnGeoPos_t& p, const ovnDatum_t& d, bool sweref, int step,
                     ovnTextBuffer& l1, ovnTextBuffer& l2) {
  double e, n;
  // The two Swedish grids differ in the conversion alone; labels, digits and steps are shared.
  bool ok = sweref ? ovnToSweref99(&p, &d, &e, &n) : ovnToSwedishRT90(&p, &d, &e, &n);
  if (!ok) return kCoordRefused;
  static const char* const kLayouts[3] = {"07", "06", "05"};
  c.label(l1, c.f->m_eastId);
  writeTruncated(l1, e, step, kLayouts);
  c.label(l2, c.f->m_northId);
  writeTruncated(l2, n, step, kLayouts);
  return kCoordOk;
}

int ovnFormatFinnish(const Ctx& c, const ovnGeoPos_t& p, const ovnDatum_t& d, int step,
                     ovnTextBuffer& l1, ovnTextBuffer& l2) {
  double e, n;
  if (!ovnToFinnishGrid(&p, &d, &e, &n)) return kCoordRefused;
  static const char* const kLayouts[3] = {"07", "06", "05"};
  c.label(l1, c.f->m_eastId);
  writeTruncated(l1, e, step, kLayouts);
  c.label(l2, c.f->m_northId);
  writeTruncated(l2, n, step, kLayouts);
  return kCoordOk;
}

// zt is printed directly before the easting digits as their prefix. The northing has no prefix and
// gets one more digit in each layout.
int ovnFormatGerman(const Ctx& c, const ovnGeoPos_t& p, const ovnDatum_t& d, int zone, int step,
                    ovnTextBuffer& l1, ovnTextBuffer& l2) {
  char zt[2];
  double e, n;
  if (!ovnToGermanGrid(&p, zone, &d, zt, &e, &n)) return kCoordRefused;
  static const char* const kLayouts[4] = {"6.2", "06", "05", "04"};
  static const char* const kNLayouts[4] = {"7.2", "07", "06", "05"};
  double ve = e, vn = n;
  switch (step) {
    case 1:
      ve = std::trunc(e);
      vn = std::trunc(n);
      break;
    case 2:
      // Integer division cuts to tens: 456789 gives 45678.
      ve = static_cast<double>(static_cast<int64_t>(e) / 10);
      vn = static_cast<double>(static_cast<int64_t>(n) / 10);
      break;
    case 3:
      ve = std::trunc(e) * 0.01;
      vn = std::trunc(n) * 0.01;
      break;
  }
  c.label(l1, c.f->m_eastId);
  l1.AppendNarrow(zt);
  num(l1, ve, kLayouts[step]);
  c.label(l2, c.f->m_northId);
  num(l2, vn, kNLayouts[step]);
  return kCoordOk;
}

int ovnFormatFrench(const Ctx& c, const ovnGeoPos_t& p, const ovnDatum_t& d, int zone, int step,
                    ovnTextBuffer& l1, ovnTextBuffer& l2) {
  char zc;
  double e, n;
  if (!ovnToFrenchGrid(&p, zone, &d, &zc, &e, &n)) return kCoordRefused;
  static const double kScale[5] = {1, 1, 1, 0.1, 0.01};
  static const char* const kLayouts[5] = {"6.2", "6.1", "06", "05", "04"};
  c.label(l1, c.f->m_eastId);
  num(l1, e * kScale[step], kLayouts[step]);
  c.label(l2, c.f->m_northId);
  // The zone character leads the northing; the easting stands without one.
  l2.AppendChar(static_cast<WCHAR>(zc));
  num(l2, n * kScale[step], kLayouts[step]);
  return kCoordOk;
}

int ovnFormatMgrs(const Ctx&, const ovnGeoPos_t& p, const ovnDatum_t& d, int scheme, int precision,
                  ovnTextBuffer& l1, ovnTextBuffer& l2) {
  int16_t zone;
  double e, n;
  char letters[4];
  if (!ovnToMgrs(&p, precision, scheme, &d, &zone, &e, &n, letters)) return kCoordRefused;
  static const char* const kLayouts[5] = {"05", "04", "03", "02", "1"};
  num(l1, zone, "02");
  l1.AppendNarrow(letters);
  // e and n are printed unscaled, since ovnToMgrs was given the precision. The layout sets the
  // digit count, from 5 at precision 0 down to 1 at precision 4, and must match it.
  num(l2, e, kLayouts[precision]);
  l2.AppendChar(u' ');
  num(l2, n, kLayouts[precision]);
  return kCoordOk;
}

int ovnFormatIndian(const Ctx& c, const ovnGeoPos_t& p, const ovnDatum_t& d, int zone, int step,
                    ovnTextBuffer& l1, ovnTextBuffer& l2) {
  char zt[5];
  double e, n;
  if (!ovnToIndianGrid(&p, zone, &d, zt, &e, &n)) return kCoordRefused;
  static const char* const kLayouts[3] = {"07", "06", "05"};
  l1.AppendNarrow(zt);
  writeTruncated(l1, e, step, kLayouts);
  c.text(l1, c.f->m_eastId);
  // Blanks as long as the zone text above, so that northing and easting digits line up.
  l2.AssignRun(u' ', GuiStrLen(zt));
  writeTruncated(l2, n, step, kLayouts);
  c.text(l2, c.f->m_northId);
  return kCoordOk;
}

int ovnFormatDutch(const Ctx& c, const ovnGeoPos_t& p, const ovnDatum_t& d, ovnTextBuffer& l1,
                   ovnTextBuffer& l2) {
  double e, n;
  if (!ovnToDutchGrid(&p, &d, &e, &n)) return kCoordRefused;
  c.label(l1, c.f->m_eastId);
  num(l1, std::trunc(e), "06");
  c.label(l2, c.f->m_northId);
  num(l2, std::trunc(n), "06");
  return kCoordOk;
}

// The grid parameters come from the formatter, whose m_userGridSet the caller has tested. Metres
// are rounded by num.
int ovnFormatUserGrid(const Ctx& c, const ovnGeoPos_t& p, const ovnDatum_t& d, ovnTextBuffer& l1,
                      ovnTextBuffer& l2) {
  double e, n;
  if (!ovnToUserGrid(&p, &d, &c.f->m_userGrid, &e, &n)) return kCoordRefused;
  c.label(l1, c.f->m_eastId);
  num(l1, e, "07");
  c.label(l2, c.f->m_northId);
  num(l2, n, "07");
  return kCoordOk;
}

}  // namespace

// Takes a WGS 84 position in radians. The tests run in a fixed order: a bad format number is
// reported before a wrong datum, and both before a null formatter. On any error the caller's lines
// stay as they were.
int ovnFormatPositionInto(const ovnCoordFormatter* formatter, double lon, double lat, double height,
                          int32_t format, int16_t datum, WCHAR* line1, uint32_t line1Chars,
                          WCHAR* line2, uint32_t line2Chars, uint8_t fractionFlag,
                          uint8_t bandFlag) {
  if (format < 0 || format > 124) return kCoordBadFormat;
  if (ovnGridDatumCheck(format, datum) != 0) return kCoordWrongDatum;
  if (!formatter) return kCoordRefused;
  if (format >= 114 && !formatter->m_userGridSet) return kCoordRefused;
  ovnDatum_t d;
  // Also the range test of the datum index for formats that accept any datum.
  if (!ovnGetDatum(datum, &d)) return kCoordRefused;
  ovnGeoPos_t p{lon, lat, height};
  // Has to come before the conversions, which get p together with the record of its datum. For WGS
  // 84 it changes nothing.
  ovnDatumTransform(1, datum, &p);
  Ctx c{formatter};
  ovnTextBuffer l1, l2;
  int rc;
  if (format <= 5) {
    ovnFormatLatLonPart(c, p.latitude, true, format, fractionFlag != 0, l1);
    rc = ovnFormatLatLonPart(c, p.longitude, false, format, fractionFlag != 0, l2);
  } else if (format == 6) {
    rc = ovnFormatUtm(c, p, d, bandFlag != 0, l1, l2);
  } else if (format <= 9) {
    rc = ovnFormatBritish(c, p, d, format - 7, l1, l2);
  } else if (format <= 12) {
    rc = ovnFormatIrish(c, p, d, format - 10, l1, l2);
  } else if (format <= 16) {
    rc = ovnFormatSwiss(c, p, format - 13, l1, l2);
  } else if (format <= 19) {
    rc = ovnFormatSwedish(c, p, d, false, format - 17, l1, l2);
  } else if (format <= 22) {
    rc = ovnFormatSwedish(c, p, d, true, format - 20, l1, l2);
  } else if (format <= 25) {
    rc = ovnFormatFinnish(c, p, d, format - 23, l1, l2);
  } else if (format <= 45) {
    // Each zone owns a block of consecutive formats, one per step: 31 gives (31 - 26) / 4 = 1 with
    // remainder 1, so zone 1 at step 1. The French blocks have five steps, the Indian ones three.
    rc = ovnFormatGerman(c, p, d, (format - 26) / 4, (format - 26) % 4, l1, l2);
  } else if (format <= 65) {
    rc = ovnFormatFrench(c, p, d, (format - 46) / 5, (format - 46) % 5, l1, l2);
  } else if (format <= 85) {
    // Four blocks of five precisions, each mapped to a lettering scheme: 73 is block 1 with
    // remainder 2, so scheme 0 at precision 2.
    static const int kScheme[4] = {1, 0, 1, 2};
    rc = ovnFormatMgrs(c, p, d, kScheme[(format - 66) / 5], (format - 66) % 5, l1, l2);
  } else if (format <= 112) {
    rc = ovnFormatIndian(c, p, d, (format - 86) / 3, (format - 86) % 3, l1, l2);
  } else if (format == 113) {
    rc = ovnFormatDutch(c, p, d, l1, l2);
  } else {
    rc = ovnFormatUserGrid(c, p, d, l1, l2);
  }
  if (rc != kCoordOk) return rc;
  // Never past the caller's arrays: each line is cut to its capacity.
  if (line1 && line1Chars) l1.CopyOut(line1, line1Chars - 1);
  // Capacity 0 must be ruled out before the subtraction, which would wrap to the largest unsigned
  // value.
  if (line2 && line2Chars) l2.CopyOut(line2, line2Chars - 1);
  return kCoordOk;
}

// The arguments must come in exactly the order and types read below; an integer literal passed for
// height would be misread. No line lengths are passed, so both arrays must hold kCoordLineChars
// characters.
int ovnFormatPosition(const ovnCoordFormatter* formatter, ...) {
  va_list ap;
  va_start(ap, formatter);
  double lon = va_arg(ap, double);
  double lat = va_arg(ap, double);
  double height = va_arg(ap, double);
  int32_t format = va_arg(ap, int32_t);
  // Types narrower than int are promoted when passed through "...", so the datum and the flags are
  // fetched as int and narrowed again.
  int16_t datum = static_cast<int16_t>(va_arg(ap, int));
  WCHAR* line1 = va_arg(ap, WCHAR*);
  WCHAR* line2 = va_arg(ap, WCHAR*);
  uint8_t fractionFlag = static_cast<uint8_t>(va_arg(ap, int));
  uint8_t bandFlag = static_cast<uint8_t>(va_arg(ap, int));
  va_end(ap);
  return ovnFormatPositionInto(formatter, lon, lat, height, format, datum, line1, kCoordLineChars,
                               line2, kCoordLineChars, fractionFlag, bandFlag);
}
