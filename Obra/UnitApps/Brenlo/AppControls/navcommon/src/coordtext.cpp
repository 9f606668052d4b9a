// Coordinate texts, entry masks and parsing over the coordinate library.
#include "navcommon/coordtext.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>

#include "coords/datum.h"
#include "coords/format.h"
#include "coords/grid.h"
#include "navcommon/displayformat.h"
#include "navcommon/navtexts.h"
#include "navcommon/usersettings.h"
#include "settings/coordsystems.h"

namespace {

// Turns a position into the two text fields of the user's coordinate format, and typed fields back
// into a position. One format code, family x 128 + variant, is read from the shared unit settings
// together with the datum; it picks the library index for output, the entry mask, and the
// conversion for input. Entry text is the display text trimmed and padded to fit its mask. Parsing
// scans the first field before the second, converts to radians, applies the datum and adds the map
// height. Callers pass and receive degrees; the library works in radians.
constexpr double kDegToRad = 0.017453292519943295;
constexpr double kRadToDeg = 57.29577951308232;

struct CodeIndex {
  int32_t code;
  int32_t index;
};

// 108 (code, library index) pairs, sorted by code.
const std::vector<CodeIndex>& FormatTable() {
  // Built once, on first use. Entries must be added in rising code order, because
  // GetCoordinateFormatIndex does a binary search on them.
  static const std::vector<CodeIndex> table = [] {
    std::vector<CodeIndex> t;
    auto run = [&t](int32_t code, int32_t index, int n) {
      // Maps n neighbouring codes to n neighbouring indices: run(256, 7, 3) adds 256 to 7, 257 to
      // 8 and 258 to 9.
      for (int i = 0; i < n; ++i) t.push_back({code + i, index + i});
    };
    t.push_back({0, 0});
    t.push_back({1, 2});
    t.push_back({2, 4});
    run(128, 6, 1);
    run(256, 7, 3);
    run(384, 10, 3);
    run(512, 14, 3);
    run(640, 17, 6);
    run(768, 23, 3);
    // Codes advance by three per zone but library indices by four, and by five in the next loop,
    // so one long run would drift. Zone 1 starts here at code 899, index 31.
    for (int zone = 0; zone < 5; ++zone) run(896 + 3 * zone, 27 + 4 * zone, 3);
    for (int zone = 0; zone < 4; ++zone) run(1024 + 3 * zone, 48 + 5 * zone, 3);
    run(1152, 66, 5);
    run(1280, 71, 15);
    run(1408, 86, 27);
    run(1536, 113, 1);
    run(1664, 114, 11);
    return t;
  }();
  return table;
}

// An empty text gives 0, which matches no character inside a scanned string.
WCHAR First(WORD id) { return NavText(id)[0]; }

size_t Length(const WCHAR* t) { return std::char_traits<char16_t>::length(t); }

// Removes up to n characters in place; a start at or past the end changes nothing.
void Erase(WCHAR* t, size_t at, size_t n) {
  const size_t len = Length(t);
  if (at >= len) return;
  n = std::min(n, len - at);
  // The extra 1 moves the terminator along with the tail.
  std::memmove(t + at, t + at + n, (len - at - n + 1) * sizeof(WCHAR));
}

// Puts zeros in front until the leading run of digits is `digits` long: with 3, a text starting
// "5" and a degree sign starts "005".
void PadDigits(WCHAR* t, size_t digits) {
  size_t have = 0;
  while (t[have] >= u'0' && t[have] <= u'9') ++have;
  if (have >= digits) return;
  const size_t pad = digits - have, len = Length(t);
  // A text that would outgrow a kCoordTextChars buffer stays unpadded.
  if (len + pad >= kCoordTextChars) return;
  std::memmove(t + pad, t, (len + 1) * sizeof(WCHAR));
  for (size_t i = 0; i < pad; ++i) t[i] = u'0';
}

// The hemisphere letter may stand first ("E" then two more) or last.
void StripHemisphere(WCHAR* t, WCHAR letter) {
  if (t[0] == letter) Erase(t, 0, 3);
  // Measured after the erase, which may have shortened the text.
  const size_t len = Length(t);
  if (len > 0 && t[len - 1] == letter) t[len - 1] = 0;
}

// One entry text scanned: degrees, minutes and seconds closed by their
// signs, a zone number before a blank at index 3, grid letters, a sign
// from a hemisphere letter, and the value still open at the end.
struct Scan {
  double number = 0, divisor = 0;
  double degrees = 0, minutes = 0, seconds = 0;
  double sign = 1;
  bool zone = false;
  double zoneNumber = 0;
  char hemisphere = 0;
  int letters = 0;
  bool easting = false;  // a blank closed the first grid number
  double eastingValue = 0;

  // The divisor stays 0 until a decimal point is seen, so whole numbers pass unchanged; "12.34" is
  // held as 1234 and 100.
  double Value() const { return divisor != 0 ? number / divisor : number; }
  void Restart() { number = 0, divisor = 0; }
  // 12 degrees, 30 minutes and 36 seconds give 12 + (30 + 0.6) / 60 = 12.51. A plain number with
  // no signs arrives in `trailing` and comes out as itself.
  double Degrees(double trailing) const {
    return sign * (degrees + trailing + (minutes + seconds / 60) / 60);
  }
};

bool Capital(WCHAR c) { return c >= u'A' && c <= u'Z'; }

// One pass over a field, with positions in the text deciding what a character means. `second`
// selects the east/west letters instead of north/south; `gridLetters` is the letter count found in
// the first field.
void ScanText(const WCHAR* t, bool second, int gridLetters, Scan* s) {
  const WCHAR plus = First(second ? 589 : 748), minus = First(second ? 971 : 855);
  const WCHAR plusLatin = second ? u'E' : u'N', minusLatin = second ? u'W' : u'S';
  for (size_t i = 0; t[i]; ++i) {
    const WCHAR c = t[i];
    if (c >= u'0' && c <= u'9') {
      s->number = s->number * 10 + (c - u'0');
      // Has no effect while the divisor is 0, so only digits after the point count as decimals.
      s->divisor *= 10;
      continue;
    }
    if (c == First(514)) {
      s->divisor = 1;
      continue;
    }
    // A capital at index 1 means a two-letter grid square, as in "TQ"; one at index 4 means two
    // zone digits and three letters, as in "31UDQ".
    if (!second && i == 1 && Capital(c)) s->letters = 2;
    // In "31N 512345" the blank at index 3 closes zone 31, and index 2 gives the hemisphere. The
    // restart lets the easting begin from zero.
    if (!second && i == 3 && c == u' ') {
      s->zone = true;
      s->zoneNumber = s->Value();
      s->hemisphere = t[2] == First(748) ? 'N' : t[2] == First(855) ? 'S' : 0;
      s->Restart();
      continue;
    }
    if (!second && i == 4 && Capital(c)) s->letters = 5;
    // After grid letters the second field holds both numbers: "51234 12345" splits at its first
    // blank into easting 51234 and an open value of 12345.
    if (second && c == u' ' && gridLetters > 0 && !s->easting) {
      s->easting = true;
      s->eastingValue = s->Value();
      s->Restart();
      continue;
    }
    // Earlier positions belong to the zone or grid letters, so a letter there must not set the
    // sign. Both the translated and the Latin letters are accepted.
    if (i > 4 && (c == plus || c == plusLatin)) s->sign = 1;
    if (i > 4 && (c == minus || c == minusLatin)) s->sign = -1;
    if (c == First(511)) {
      s->degrees = s->Value();
      s->Restart();
    } else if (c == First(513)) {
      s->minutes = s->Value();
      s->Restart();
    } else if (c == First(515)) {
      s->seconds = s->Value();
      s->Restart();
    }
  }
}

ovnCoordFormatter MakeFormatter() {
  return ovnCoordFormatter(kTextEast, kTextWest, kTextNorth, kTextSouth, kTextUtm, kTextPoint,
                           kTextDegree, kTextMinute, kTextSecond, kTextGrad);
}

// The stored code as the settings decode it: the low 16 bits, a system
// past the table read as Lat/Long.
int32_t EffectiveCode(int32_t stored) {
  const CoordFormatParts p = UnpackCoordFormat(static_cast<uint16_t>(stored));
  const CoordSystemEntry* e = CoordSystem(p.system);
  // A negative accuracy means the variant is the zone alone. Otherwise zone 2 and accuracy 1 of a
  // system with three accuracies give variant 7.
  const int sub = p.accuracy < 0 ? p.zone : p.zone * e->accuracyCount + p.accuracy;
  return p.system * 128 + sub;
}

int32_t CurrentCode() { return EffectiveCode(CUnitSettings::Instance()->coordinateFormat); }

// The library writes a blank before the hemisphere letter; a mask without
// a place for it ("...'t") takes the letter straight after the sign.
void FitHemisphere(WCHAR* t, const std::u16string& mask) {
  const size_t len = Length(t);
  // Acts only when the text is exactly one longer than its mask: a 12-character latitude against
  // the 11 places of code 1 loses the blank before its letter.
  if (mask.empty() || mask.back() != u't' || len != mask.size() + 1 || t[len - 2] != u' ') return;
  t[len - 2] = t[len - 1];
  t[len - 1] = 0;
}

}  // namespace

// A code absent from the table falls back to index 0, the entry for code 0.
int32_t GetCoordinateFormatIndex(int32_t code) {
  code = EffectiveCode(code);
  const auto& t = FormatTable();
  auto it = std::lower_bound(t.begin(), t.end(), code,
                             [](const CodeIndex& e, int32_t c) { return e.code < c; });
  return it != t.end() && it->code == code ? it->index : 0;
}

// Either output may be null and is then formatted into a scratch buffer; with both null nothing is
// done and 0 is returned. Any other buffer must hold kCoordTextChars. A nonzero result is the
// library's error code.
uint8_t FormatPosition(double latitude, double longitude, WCHAR* first, WCHAR* second) {
  if (!first && !second) return 0;
  const CUnitSettings* u = CUnitSettings::Instance();
  WCHAR scratch1[kCoordTextChars], scratch2[kCoordTextChars];
  WCHAR* a = first ? first : scratch1;
  WCHAR* b = second ? second : scratch2;
  const ovnCoordFormatter f = MakeFormatter();
  const int rc = ovnFormatPositionInto(
      &f, longitude * kDegToRad, latitude * kDegToRad, 0.0, GetCoordinateFormatIndex(CurrentCode()),
      static_cast<int16_t>(u->datum), a, kCoordTextChars, b, kCoordTextChars, 0, 0);
  if (rc != kCoordOk) return static_cast<uint8_t>(rc);
  TrimLeadingChar(a, u' ');
  TrimLeadingChar(b, u' ');
  // Drops one leading zero of the easting after the zone, "31N 0512345" becoming "31N 512345",
  // which fits the six digits of this code's mask.
  if (CurrentCode() == 128 && Length(a) >= 5 && a[4] == u'0') Erase(a, 4, 1);
  return 0;
}

bool FormatPositionForEntry(double latitude, double longitude, WCHAR* first, WCHAR* second) {
  if (!first || !second) return false;
  // Emptied first so that the steps below have terminated strings to work on even when formatting
  // fails.
  first[0] = second[0] = 0;
  const bool failed = FormatPosition(latitude, longitude, first, second) != 0;
  // The first field loses an east letter and the second a north letter. A latitude's N or S and a
  // longitude's E or W are other letters and stay.
  StripHemisphere(first, First(589));
  StripHemisphere(second, First(748));
  const int32_t code = CurrentCode();
  if (code >= 0 && code <= 2) {
    // Padding comes before FitHemisphere, which compares the full text length with the mask.
    PadDigits(first, 2);
    PadDigits(second, 3);
    FitHemisphere(first, GetCoordinateInputMask(true, code));
    FitHemisphere(second, GetCoordinateInputMask(false, code));
  }
  if (failed) {
    for (WCHAR* t : {first, second}) {
      // On failure both fields show the same message, cut to fit the buffer, in place of whatever
      // was left in them.
      const WCHAR* invalid = NavText(678);
      const size_t n = std::min<size_t>(Length(invalid), kCoordTextChars - 1);
      std::memcpy(t, invalid, n * sizeof(WCHAR));
      t[n] = 0;
    }
    return false;
  }
  // These families print leading characters that their entry masks have no place for: one in the
  // first or second field, or four in the first.
  if (code >= 896 && code <= 910) Erase(first, 0, 1);
  if (code >= 1024 && code <= 1035) Erase(second, 0, 1);
  if (code >= 1408 && code <= 1434) Erase(first, 0, 4);
  return true;
}

// Mask letters: n is a digit, a a grid letter, s a sign or separator, t a hemisphere letter. An
// empty string means there is no mask for the code.
std::u16string GetCoordinateInputMask(bool firstField, int32_t code) {
  code = EffectiveCode(code);
  auto pick = [firstField](const char16_t* a, const char16_t* b) {
    return std::u16string(firstField ? a : b);
  };
  switch (code) {
    case 0: return pick(u"nnsnnnnnsst", u"nnnsnnnnnsst");
    case 1: return pick(u"nnsnnsnnnst", u"nnnsnnsnnnst");
    case 2: return pick(u"nnsnnsnnsst", u"nnnsnnsnnsst");
    case 128: return pick(u"nntsnnnnnn", u"nnnnnnn");
    case 1536: return pick(u"nnnnnn", u"nnnnnn");
    default: break;
  }
  if (code >= 256 && code <= 258) code += 128;  // OSGB as Irish
  if (code >= 384 && code <= 386) {
    static const char16_t* const kSecond[] = {u"nnnnnsnnnnn", u"nnnnsnnnn", u"nnnsnnn"};
    return pick(u"aa", kSecond[code - 384]);
  }
  // The temporary strings live until pick has copied the chosen one, so their pointers stay valid
  // long enough.
  auto digits = [&](int a, int b) {
    return pick(std::u16string(size_t(a), u'n').c_str(), std::u16string(size_t(b), u'n').c_str());
  };
  if (code >= 512 && code <= 514) return digits(6 - (code - 512), 6 - (code - 512));
  if (code >= 1024 && code <= 1035) {
    const int k = (code - 1024) % 3;
    return digits(6 - k, 6 - k);
  }
  if (code >= 1664 && code <= 1674) return digits(7, 7);
  if ((code >= 640 && code <= 645) || (code >= 768 && code <= 770) ||
      (code >= 1408 && code <= 1434)) {
    const int base = code >= 1408 ? 1408 : code >= 768 ? 768 : 640;
    // Each step of accuracy drops a digit: code 645 gives k = 2 and five digits.
    const int k = (code - base) % 3;
    return digits(7 - k, 7 - k);
  }
  if (code >= 896 && code <= 910) {
    const int k = (code - 896) % 3;
    return digits(6 - k, 7 - k);
  }
  if ((code >= 1152 && code <= 1156) || (code >= 1280 && code <= 1294)) {
    static const char16_t* const kSecond[] = {u"nnnnnsnnnnn", u"nnnnsnnnn", u"nnnsnnn", u"nnsnn",
                                              u"nsn"};
    // Codes from 1280 come in three groups of five accuracies, so 1287 gives k = 2 and three
    // digits per number.
    const int k = code <= 1156 ? code - 1152 : (code - 1280) % 5;
    return pick(u"nnaaa", kSecond[k]);
  }
  return u"";
}

namespace {
std::atomic<MapElevationSource> g_elevationSource{nullptr};
}  // namespace

void SetMapElevationSource(MapElevationSource source) { g_elevationSource = source; }

bool GetMapElevationAt(double longitude, double latitude, int16_t* height) {
  int16_t h = 0;
  // Loaded once, so the pointer tested is the pointer called even if another thread replaces the
  // source.
  const MapElevationSource source = g_elevationSource.load();
  const bool known = source != nullptr && source(longitude, latitude, &h);
  if (height) *height = known ? h : 0;
  return known;
}

// Altitude -10000 marks an entry that could not be converted. A null field is read as zero when
// the other is present.
PositionTriple ParsePositionEntry(const WCHAR* first, const WCHAR* second) {
  PositionTriple invalid{0.0, 0.0, -10000.0};
  if (!first && !second) return invalid;
  const CUnitSettings* u = CUnitSettings::Instance();
  const int32_t code = CurrentCode();
  const auto datumIndex = static_cast<int16_t>(u->datum);
  Scan a, b;
  // The first field must be scanned first, since its letter count decides whether a blank splits
  // the second.
  if (first) ScanText(first, false, 0, &a);
  if (second) ScanText(second, true, a.letters, &b);
  // With grid letters the first field holds no number; its easting comes from the second field two
  // lines below.
  double one = a.zone ? a.Value() : a.letters ? 0.0 : a.Degrees(a.Value());
  const double two = (a.zone || a.letters) ? b.Value() : b.Degrees(b.Value());
  if (b.easting) one = b.eastingValue;

  ovnDatum_t datum{};
  if (!ovnGetDatum(datumIndex, &datum)) return invalid;
  // Undoes the digits dropped by coarser accuracies: "5123" under code 1153 has k = 1 and becomes
  // 51230.
  auto scale = [](double v, int k) { return v * std::pow(10.0, k); };
  char letters[6] = {};
  // At most five characters are copied, so the sixth stays 0 and ends the string handed on as
  // letters + 2.
  if (first)
    for (int i = 0; i < 5 && first[i]; ++i) letters[i] = static_cast<char>(first[i]);
  double lon = 0, lat = 0;
  bool ok = false;
  if (code >= 0 && code <= 2) {
    lat = one * kDegToRad;
    lon = two * kDegToRad;
    ok = true;
  } else if (code == 128) {
    ok = ovnFromUtm(one, two, static_cast<int16_t>(a.zoneNumber), a.hemisphere, &datum, &lon, &lat);
  } else if (code >= 256 && code <= 258) {
    const int k = code - 256;
    const char squares[3] = {letters[0], letters[1], 0};
    ok = ovnFromBritishGrid(scale(one, k), scale(two, k), squares, &datum, &lon, &lat);
  } else if (code >= 384 && code <= 386) {
    const int k = code - 384;
    const char squares[3] = {letters[0], letters[1], 0};
    ok = ovnFromIrishGrid(scale(one, k), scale(two, k), squares, &datum, &lon, &lat);
  } else if (code >= 512 && code <= 514) {
    const int k = code - 512;
    ok = ovnFromSwissGrid(scale(one, k), scale(two, k), &lon, &lat);
  } else if (code >= 640 && code <= 645) {
    const int k = (code - 640) % 3;
    ok = ovnFromSwedishGrid(scale(one, k), scale(two, k), code >= 643 ? 1 : 0, &datum, &lon, &lat);
  } else if (code >= 768 && code <= 770) {
    const int k = code - 768;
    ok = ovnFromFinnishGrid(scale(one, k), scale(two, k), &datum, &lon, &lat);
  } else if (code >= 896 && code <= 910) {
    const int k = (code - 896) % 3;
    ok = ovnFromGermanGrid(scale(one, k), scale(two, k), (code - 896) / 3, &datum, &lon, &lat);
  } else if (code >= 1024 && code <= 1035) {
    const int k = (code - 1024) % 3;
    ok = ovnFromFrenchGrid(scale(one, k), scale(two, k), (code - 1024) / 3, &datum, &lon, &lat);
  } else if ((code >= 1152 && code <= 1156) || (code >= 1280 && code <= 1294)) {
    const int k = code <= 1156 ? code - 1152 : (code - 1280) % 5;
    const int form = code <= 1156 ? 1 : (code - 1280) / 5;
    const auto zone = static_cast<int16_t>((letters[0] - '0') * 10 + (letters[1] - '0'));
    ok = ovnFromMgrs(scale(one, k), scale(two, k), letters + 2, form, &datum, zone, &lon, &lat);
  } else if (code >= 1408 && code <= 1434) {
    const int k = (code - 1408) % 3;
    ok = ovnFromIndianGrid(scale(one, k), scale(two, k), (code - 1408) / 3, &datum, &lon, &lat);
  } else if (code == 1536) {
    ok = ovnFromDutchGrid(one, two, &datum, &lon, &lat);
  }
  if (!ok) return invalid;
  // Still in radians here; degrees are made only after the datum transform.
  ovnGeoPos_t pos{lon, lat, 0.0};
  ovnDatumTransform(0, datumIndex, &pos);
  PositionTriple out{pos.longitude * kRadToDeg, pos.latitude * kRadToDeg, 0.0};
  int16_t height = 0;
  GetMapElevationAt(out.longitude, out.latitude, &height);
  // Without a known map height this is 0, which stays distinct from the failure value.
  out.altitude = height;
  return out;
}
