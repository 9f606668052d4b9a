// Coordinate and altitude entry validators.
#include "keyboard/entryvalidator.h"

#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

// Checks what was typed into a coordinate or altitude field and rewrites some short coordinate
// entries to their full form. CreateEntryValidator picks the validator by field kind, and the
// constructor fixes the limits. The coordinate check cuts the text into fields with Split, reads
// them with FieldValue and compares the numbers with the limits; the altitude check reads one
// number. When Validate returns false, the text is unchanged.
int64_t Abs(int64_t v) { return v < 0 ? -v : v; }

constexpr char16_t kDegree = u'\u00B0';

// atoi over the first 15 characters: sign, digits, anything else ends it.
int64_t FieldValue(const std::u16string& f) {
  size_t i = 0;
  const size_t n = f.size() < 15 ? f.size() : 15;
  while (i < n && (f[i] == u' ' || f[i] == u'\t')) ++i;
  bool negative = false;
  if (i < n && (f[i] == u'+' || f[i] == u'-')) negative = f[i++] == u'-';
  int64_t v = 0;
  // From twelve digits on, further digits are consumed but not added, so a long run cannot
  // overflow: fifteen nines give 999999999999.
  for (; i < n && f[i] >= u'0' && f[i] <= u'9'; ++i)
    if (v < 100000000000) v = v * 10 + (f[i] - u'0');
  return negative ? -v : v;
}

// Drops the character of s wherever the template has 's' and starts a new field there: with
// "000s00", "+45x30" gives "+45" and "30". The template must be at least as long as s. Even an
// empty s gives one field, so t[0] and m[0] exist.
std::vector<std::u16string> Split(const std::u16string& s, const std::u16string& at) {
  std::vector<std::u16string> fields(1);
  for (size_t i = 0; i < s.size(); ++i) {
    if (at[i] == u's')
      fields.emplace_back();
    else
      fields.back() += s[i];
  }
  return fields;
}

std::u16string Wide(const char* s) {
  return std::u16string(s, s + std::char_traits<char>::length(s));
}

std::u16string Printf(const char* format, int64_t a) {
  char buf[48];
  std::snprintf(buf, sizeof buf, format, a);
  return Wide(buf);
}

}  // namespace

CCoordinateValidator::CCoordinateValidator(const std::u16string& inputTemplate, int fieldKind,
                                           int coordFormat)
    : m_template(inputTemplate), m_fieldKind(fieldKind), m_coordFormat(coordFormat), m_limit(0) {
  if (coordFormat >= 0 && coordFormat <= 2)
    m_limit = fieldKind == kFieldNorthing ? 90 : 180;
  else if (coordFormat == 3)
    m_limit = fieldKind == kFieldNorthing ? 10000000 : 833000;
}

bool CCoordinateValidator::Validate(std::u16string& text) {
  if (text.empty()) return false;
  // A text of another length than the template cannot be matched by position, so it stays one
  // field and only its leading number is read.
  const bool split = text.size() == m_template.size();
  const std::vector<std::u16string> t =
      split ? Split(text, m_template) : std::vector<std::u16string>{text};
  const std::vector<std::u16string> m = Split(m_template, m_template);
  auto field = [&](size_t i) -> const std::u16string* { return i < t.size() ? &t[i] : nullptr; };
  const int64_t d = FieldValue(t[0]);
  switch (m_coordFormat) {
    case 0:
      if (Abs(d) > m_limit) return false;
      // The sign counts in the width of four: 7 becomes "+007.00000".
      if (!split) text = Printf("%+04" PRId64 ".00000", d);
      return true;
    case 1: {
      if (Abs(d) > m_limit) return false;
      if (!split) {
        text = Printf("%+04" PRId64, d) + kDegree + u"00.000'";
        return true;
      }
      const std::u16string* t1 = field(1);
      if (!t1) return false;
      const int64_t minutes = FieldValue(*t1);
      if (minutes > 60) return false;
      // Two fields mean nothing was split off after the minutes, so the text is rebuilt: 45 and 7
      // give "+045°07.000'".
      if (t.size() < 3)
        text = Printf("%+04" PRId64, d) + kDegree + Printf("%02" PRId64 ".000'", minutes);
      return true;
    }
    case 2: {
      if (Abs(d) > m_limit) return false;
      if (!split) {
        text = Printf("%+04" PRId64, d) + kDegree + u"00'00\"";
        return true;
      }
      const std::u16string* t1 = field(1);
      const std::u16string* t2 = field(2);
      if (!t1 || !t2) return false;
      return FieldValue(*t1) <= 60 && FieldValue(*t2) <= 60;
    }
    case 3:
      if (m_fieldKind == kFieldNorthing) {
        const int64_t n = FieldValue(t[0]);
        if (n > m_limit) return false;
        const size_t width = m[0].size();
        // Only an unsplit text can be shorter here. Zeros fill it to the template's width, so 5000
        // in a seven-character field becomes "0005000"; the cap of 40 keeps the result inside buf.
        if (t[0].size() < width) {
          char buf[48];
          std::snprintf(buf, sizeof buf, "%0*" PRId64, static_cast<int>(width < 40 ? width : 40),
                        n);
          text = Wide(buf);
        }
        return true;
      }
      if (m_fieldKind == kFieldEasting) {
        const int64_t zone = FieldValue(t[0]);
        const std::u16string* t1 = field(1);
        // An unsplit text has no second field and fails here, whatever its zone.
        if (zone < 1 || zone > 60 || !t1) return false;
        return FieldValue(*t1) <= m_limit;
      }
      return true;
    default: return true;
  }
}

CAltitudeValidator::CAltitudeValidator(const std::u16string& inputTemplate, int unitsType)
    : m_template(inputTemplate), m_unitsType(unitsType) {
  if (unitsType == 1 || unitsType == 4) {
    m_min = -1500;
    m_max = 30000;
  } else if (unitsType == 2) {
    m_min = -500;
    m_max = 10000;
  } else {
    m_min = -460;
    m_max = 9100;
  }
}

bool CAltitudeValidator::Validate(std::u16string& text) {
  if (text.empty()) return false;
  const int64_t v = FieldValue(text);
  // Both bounds are excluded: with units type 2, 9999 passes and 10000 fails.
  return m_min < v && v < m_max;
}

std::unique_ptr<ICoordinateValidator> CreateEntryValidator(const std::u16string& inputTemplate,
                                                           int fieldKind, int unitsType,
                                                           int coordFormat) {
  if (fieldKind == kFieldNorthing || fieldKind == kFieldEasting)
    return std::make_unique<CCoordinateValidator>(inputTemplate, fieldKind, coordFormat);
  if (fieldKind == kFieldAltitude)
    return std::make_unique<CAltitudeValidator>(inputTemplate, unitsType);
  // Other field kinds have no validator, so callers must expect null.
  return nullptr;
}
