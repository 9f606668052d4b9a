/*
 * Builds the phrase that voices a maneuver, an alert or an off-road prompt as a run of sound
 * numbers. SetNextSoundManeuver hands the holder to BuildPhrase, which empties the phrase and then
 * picks single words, an alert sound, or a row of the language's template table filled with the
 * number and unit of the distance. GetGuidancePhrase copies out the result. The setters store
 * values that the next build reads, so settings must be in place before SetNextSoundManeuver; a
 * phrase already built does not change with them.
 */
#include "soundguidance/ovnsoundguidance.h"

#include <cstring>
#include <new>

#include "guidance/distancetext.h"
#include "ovnerrorlog.h"

namespace {

const char kSource[] =
    "holdanesrc/velta/utilities/ovnnavigationutils/projects/ovnsoundguidance/private/"
    "ovnsoundguidanceimpl";

// Template placeholders: the number sounds, the unit word, the ordinal.
constexpr uint16_t kNumber = 16620;
// The three placeholders are markers that FillTemplate replaces and does not append as they stand,
// so a table entry meant as a real sound must not have one of these values.
constexpr uint16_t kUnit = 16618;
constexpr uint16_t kOrdinal = 16635;

// The row number is the contract between the tables and FillTemplate, which picks a row without
// looking at the language. Inserting a row in one table shifts the meaning of the rows after it;
// rows 32 to 34 are unfilled and therefore zero.
constexpr int kRows = 35;
// A zero entry ends a row early; a row that used all ten columns would be ended by this bound.
constexpr int kCols = 10;
typedef uint16_t Templates[kRows][kCols];

// Word order with the maneuver first and the distance after it. Row 6 reads 16530, number, unit.
constexpr Templates kTableA = {
    {16588, kNumber, kUnit},
    {16587, kNumber, kUnit},
    {16526, kNumber, kUnit},
    {16527, kNumber, kUnit},
    {16528, kNumber, kUnit},
    {16529, kNumber, kUnit},
    {16530, kNumber, kUnit},
    {16590, kNumber, kUnit},
    {16589, kNumber, kUnit},
    {16531, kNumber, kUnit},
    {16532, kNumber, kUnit},
    {16533, kNumber, kUnit},
    {16534, kNumber, kUnit},
    {16535, kNumber, kUnit},
    {16462, kOrdinal, 16536, 16659, kNumber, kUnit},
    {16525, kNumber, kUnit},
    {16631, kNumber, kUnit},
    {16632, kNumber, kUnit},
    {16602, kNumber, kUnit},
    {16603, kNumber, kUnit},
    {16526, kNumber, kUnit},
    {16531, kNumber, kUnit},
    {16617, 16659, kNumber, kUnit},
    {16537, 16659, kNumber, kUnit},
    {16745, 16659, kNumber, kUnit},
    {16886, 16659, kNumber, kUnit},
    {16887, 16659, kNumber, kUnit},
    {16724, kNumber, kUnit},
    {16655, 16659, kNumber, kUnit},
    {16891, kNumber, kUnit},
    {16892, kNumber, kUnit},
    {16893, kNumber, kUnit},
};

// Row with the distance first and the maneuver sound x last.
#define B(x) \
  { 16659, kNumber, kUnit, x }
// Same rows as kTableA in the other word order: row 6 reads 16659, number, unit, 16459. Rows 15,
// 18, 19 and 29 to 31 keep the maneuver in front in both tables.
constexpr Templates kTableB = {
    B(16588),
    B(16587),
    B(16526),
    B(16460),
    B(16528),
    B(16458),
    B(16459),
    B(16590),
    B(16589),
    B(16531),
    B(16457),
    B(16533),
    B(16455),
    B(16456),
    {16659, kNumber, kUnit, 16462, kOrdinal, 16536},
    {16525, kNumber, kUnit},
    B(16631),
    B(16632),
    {16602, kNumber, kUnit},
    {16603, kNumber, kUnit},
    B(16526),
    B(16531),
    B(16617),
    B(16537),
    B(16745),
    B(16886),
    B(16887),
    B(16724),
    B(16655),
    {16891, kNumber, kUnit},
    {16892, kNumber, kUnit},
    {16893, kNumber, kUnit},
};
#undef B

// Clears the row before writing, because a new row shorter than the old one would otherwise keep
// the old tail and speak it. The values must number at most kCols, which is not checked here.
void CopyRow(Templates& t, int row, std::initializer_list<uint16_t> values) {
  std::memset(t[row], 0, sizeof t[row]);
  int i = 0;
  for (uint16_t v : values) t[row][i++] = v;
}

// The template table of a language.
void LoadTemplates(Templates& t, int32_t language, int32_t region) {
  // Languages 3, 4 and 6 start from kTableB and replace the rows whose order or sounds differ. Row
  // 14, the one with the ordinal, loses 16462 in language 3 and has it at the end in language 4.
  switch (language) {
    case 0: std::memcpy(t, kTableA, sizeof t); return;
    case 1:
    case 2:
    case 5: std::memcpy(t, kTableB, sizeof t); return;
    case 3:
      std::memcpy(t, kTableB, sizeof t);
      CopyRow(t, 14, {16659, kNumber, kUnit, kOrdinal, 16536});
      return;
    case 4:
      std::memcpy(t, kTableB, sizeof t);
      CopyRow(t, 14, {16659, kNumber, kUnit, kOrdinal, 16536, 16462});
      return;
    case 6:
      std::memcpy(t, kTableB, sizeof t);
      CopyRow(t, 3, {16659, kNumber, kUnit, 16459});
      CopyRow(t, 5, {16659, kNumber, kUnit, 16459});
      CopyRow(t, 6, {16659, kNumber, kUnit, 16458});
      CopyRow(t, 10, {16659, kNumber, kUnit, 16456});
      CopyRow(t, 12, {16659, kNumber, kUnit, 16456});
      CopyRow(t, 13, {16659, kNumber, kUnit, 16455});
      return;
    // The region decides the word order just for languages outside 0 to 6.
    default: std::memcpy(t, region == 1 ? kTableB : kTableA, sizeof t); return;
  }
}

// Ordinals 1 to 10 are consecutive, 16607 to 16616, while 11 and 12 lie elsewhere. Other numbers
// give 0, which the callers append as sound 0.
uint16_t Ordinal(int32_t n) {
  if (n >= 1 && n <= 10) return static_cast<uint16_t>(16606 + n);
  if (n == 11) return 16869;
  if (n == 12) return 16870;
  return 0;
}

// Up to 12 sound numbers of a spoken number.
struct NumberSounds {
  // NumberToSounds adds at most eight sounds, reached in language 0 with thousands, hundreds,
  // tens, ones and a decimal, so the limit of 12 leaves room.
  uint16_t v[12];
  int n = 0;
  void Add(int32_t sound) {
    if (n < 12) v[n++] = static_cast<uint16_t>(sound);
  }
  // The single word of 0..99 (21..99 with a zero digit as its tens word).
  void Word(int32_t x) {
    // Three runs of sounds cover the range: 7 gives 16433, 40 gives 16448, and 25 gives 16780 + 9
    // * 0 + 4 = 16784. In the last run each ten has nine entries, since its zero digit is served
    // by the tens word. Values of 100 and more add nothing, so callers split them first.
    if (x < 20) {
      Add(16426 + x);
    } else if (x < 100 && x % 10 == 0) {
      Add(16444 + x / 10);
    } else if (x < 100) {
      Add(16780 + 9 * (x / 10 - 2) + (x % 10 - 1));
    }
  }
};

}  // namespace

// Holds the settings, the template table in use and the phrase being built. The settings are
// public because the setters of ovnCSoundGuidance write them directly; the table and the phrase
// are private because they must change through SetLanguage and BuildPhrase.
class ovnCSoundGuidanceImpl {
 public:
  explicit ovnCSoundGuidanceImpl(const ovnSoundGuidanceSettings_t* s) {
    if (s != nullptr) {
      m_nUnit = s->unit;
      m_nRegion = s->region;
      m_nTone = s->tone;
      m_nUnitOption = s->unitOption;
    }
    // Must follow the region assignment above, since choosing the table may read m_nRegion.
    SetLanguage(s != nullptr ? s->language : 0);
  }

  int32_t SetLanguage(int32_t language) {
    m_nLanguage = language;
    LoadTemplates(m_Templates, language, m_nRegion);
    return 0;
  }

  int32_t BuildPhrase(const ovnSoundInputHolder_t* holder);
  const ovnCSoundPhrase& Phrase() const { return m_Phrase; }

  int32_t m_nUnit = 0;
  int32_t m_nUnitOption = 0;
  int32_t m_nLanguage = 0;
  int32_t m_nRegion = 0;
  int32_t m_nTone = 0;
  uint8_t m_nPriority = 0;
  uint8_t m_nNameFlag = 0;
  int32_t m_nSoundFileID = 0;
  // With 1, the word phrases use 16961 for kind 8 and 16960 for kind 9, and the distance phrase of
  // kind 9 shrinks to 16960 alone. Kind 9 has its ordinary sounds just with 0.
  int32_t m_nModeSetting = 0;

 private:
  // The cast keeps the number below 0x10000, so it cannot be taken for a spoken text item. The
  // sound file ID is stamped on each sound as it is added, so SetSoundFileID has to come before
  // the build. Answers -1 once the phrase holds 128 sounds.
  int32_t Append(int32_t sound) {
    return m_Phrase.AddSoundID(
        ovnCSoundID(static_cast<uint16_t>(sound), static_cast<uint32_t>(m_nSoundFileID), 0));
  }
  // Stops at the first sound that does not fit; those added before it stay in the phrase.
  int32_t AppendAll(std::initializer_list<int32_t> sounds) {
    for (int32_t s : sounds) {
      if (Append(s) != 0) return -1;
    }
    return 0;
  }
  void NumberToSounds(int32_t n, bool point, int32_t d, NumberSounds* out) const;
  int32_t FillTemplate(const ovnSoundGuidanceItem_t& item, const NumberSounds& number,
                       int32_t integer, int32_t decimal, const char* unit);
  int32_t AddManeuverWord(const ovnSoundGuidanceItem_t& item);
  int32_t AddThenManeuverWord(const ovnSoundGuidanceItem_t& item);
  int32_t AddAlertSound(int32_t kind);

  // A copy of its own rather than a pointer to a shared table, because LoadTemplates edits rows
  // for some languages.
  Templates m_Templates = {};
  ovnCSoundPhrase m_Phrase;
};

// Splits n into thousands, hundreds and the rest, then adds the decimal d. In language 0, 325
// becomes 16429 16523 16446 16431: three, hundred, twenty, five. In the others it becomes 16854
// 16784, one sound for the hundreds and one for 25.
void ovnCSoundGuidanceImpl::NumberToSounds(int32_t n, bool point, int32_t d,
                                           NumberSounds* out) const {
  // A zero distance gives no number sounds; the template's other entries are still spoken.
  if (n == 0 && d == 0) return;
  const bool first = m_nLanguage == 0;
  if (n / 1000 > 0) {
    out->Word(n / 1000);
    out->Add(16522);
    n %= 1000;
  }
  if (n / 100 > 0) {
    if (first) {
      out->Word(n / 100);
      out->Add(16523);
    } else {
      out->Add(16851 + n / 100);
    }
    n %= 100;
  }
  if (first) {
    const int32_t tens = n / 10;
    // 10 to 19 are single words, 14 being 16440. Setting n to 0 keeps the ones step below from
    // adding a second word.
    if (tens == 1) {
      out->Word(n);
      n = 0;
    } else if (tens >= 2) {
      out->Add(16444 + tens);
      n %= 10;
    }
    if (n > 0) out->Word(n);
  } else if (n > 0) {
    // A plain 1 has its own sound in these languages, while the 1 of 1.5 uses the ordinary 16427.
    if (n == 1 && d == 0)
      out->Add(16779);
    else
      out->Word(n);
  }
  if (point && d > 0) {
    // 0.5 is spoken as 16426 16454 16431 in these languages; language 0 leaves out the leading
    // zero.
    if (!first && n == 0) out->Add(16426);
    out->Add(16454);
    out->Word(d);
  }
}

// Turns kind and detail into a template row, then appends the row with its placeholders replaced.
// For number 1.2 in metric with a unit other than "m", kind 7 with detail 1 takes row 6: language
// 0 gives 16530 16427 16454 16428 16463, language 1 gives 16659 16427 16454 16428 16463 16459.
int32_t ovnCSoundGuidanceImpl::FillTemplate(const ovnSoundGuidanceItem_t& item,
                                            const NumberSounds& number, int32_t integer,
                                            int32_t decimal, const char* unit) {
  const int32_t detail = item.m_nDetail;
  const bool regional = m_nRegion == 1;
  int row = -1;
  switch (item.m_nKind) {
    case 6: row = 27; break;
    case 7: row = detail == 1 ? 6 : detail == 2 ? 3 : 5; break;
    case 8: row = detail == 1 ? 13 : detail == 2 ? 10 : 12; break;
    case 9:
      if (m_nModeSetting == 0) row = 22;
      if (m_nModeSetting == 1) return Append(16960);
      break;
    case 10: row = detail == 5 ? 0 : detail == 6 ? 1 : -1; break;
    case 11: row = detail == 5 ? 7 : detail == 6 ? 8 : -1; break;
    case 14:
      row = detail == 3 ? 16 : detail == 4 ? 17 : detail == 7 ? (regional ? 24 : 23) : -1;
      break;
    case 15: row = detail == 5 ? 28 : detail == 6 ? 27 : -1; break;
    case 16: row = detail == 3 ? 20 : detail == 4 ? 21 : -1; break;
    case 17:
      row = detail == 3 ? (regional ? 25 : 20) : detail == 4 ? (regional ? 26 : 21) : -1;
      break;
    case 18: row = 14; break;
    case 21: row = detail == 11 ? 18 : detail == 12 ? 19 : 15; break;
    case 23:
    case 24: row = detail == 11 ? 30 : detail == 12 ? 31 : 29; break;
    default: break;
  }
  // A kind or detail without a row appends nothing, unlike the word methods below, which append
  // sound 0 in that case.
  if (row < 0) return -1;
  // The singular applies to exactly 1, so 1.2 takes the plural unit. The sounds for "m" and "ft"
  // are the same for every number.
  const bool singular = integer == 1 && decimal == 0;
  for (int i = 0; i < kCols && m_Templates[row][i] != 0; ++i) {
    const uint16_t entry = m_Templates[row][i];
    if (entry == kNumber) {
      for (int k = 0; k < number.n; ++k) {
        if (Append(number.v[k]) != 0) return -1;
      }
      continue;
    }
    int32_t sound = entry;
    if (entry == kUnit) {
      if (m_nUnit == 1)
        sound = std::strcmp(unit, "m") == 0 ? 16882 : singular ? 16567 : 16463;
      else
        sound = std::strcmp(unit, "ft") == 0 ? 16965 : singular ? 16566 : 16464;
    } else if (entry == kOrdinal) {
      sound = Ordinal(item.m_nValue);
    }
    if (Append(sound) != 0) return -1;
  }
  return 0;
}

// The word for a maneuver spoken without its distance. Language 6 tells apart fewer details than
// the others: for kind 7, detail 1 has one sound and all other details share the second, matching
// the rows LoadTemplates replaces for it.
int32_t ovnCSoundGuidanceImpl::AddManeuverWord(const ovnSoundGuidanceItem_t& item) {
  const int32_t d = item.m_nDetail;
  const bool l6 = m_nLanguage == 6;
  const bool regional = m_nRegion == 1;
  switch (item.m_nKind) {
    case 3:
    case 4: return Append(16553);
    case 5: return Append(16723);
    case 6: return Append(16725);
    case 7:
      if (d == 1) return Append(l6 ? 16541 : 16544);
      if (d == 2) return Append(l6 ? 16544 : 16541);
      return Append(l6 ? 16544 : 16543);
    case 8:
      if (m_nModeSetting == 1) return Append(16961);
      if (d == 1) return Append(l6 ? 16548 : 16551);
      if (d == 2) return Append(l6 ? 16551 : 16548);
      return Append(l6 ? 16551 : 16550);
    case 9: return Append(m_nModeSetting == 0 ? 16552 : m_nModeSetting == 1 ? 16960 : 0);
    case 10: return Append(d == 5 ? 16538 : d == 6 ? 16601 : 0);
    case 11: return Append(d == 5 ? 16545 : d == 6 ? 16600 : 0);
    case 14:
      return Append(d == 3 ? 16596 : d == 4 ? 16597 : d == 7 ? (regional ? 16745 : 16537) : 0);
    case 15: return Append(d == 5 ? 16655 : d == 6 ? 16724 : 0);
    case 16: return Append(d == 3 ? 16540 : d == 4 ? 16547 : 0);
    case 17:
      return Append(d == 3 ? (regional ? 16888 : 16540) : d == 4 ? (regional ? 16889 : 16547) : 0);
    case 18:
      // Keeps the order that row 14 of this language's template has, with 16462 last.
      if (m_nLanguage == 4) return AppendAll({Ordinal(item.m_nValue), 16536, 16462});
      return AppendAll({16462, Ordinal(item.m_nValue), 16536});
    case 21: return Append(d == 11 ? 16594 : d == 12 ? 16595 : 16554);
    case 22: return Append(16554);
    case 23:
    case 24: return Append(16894);
    default: return Append(0);
  }
}

// The word for the second maneuver of a phrase, after the joining sound 16461. Several kinds use
// other sounds here than in AddManeuverWord: kind 10 with detail 5 is 16624 instead of 16538.
int32_t ovnCSoundGuidanceImpl::AddThenManeuverWord(const ovnSoundGuidanceItem_t& item) {
  const int32_t d = item.m_nDetail;
  const bool l6 = m_nLanguage == 6;
  const bool regional = m_nRegion == 1;
  switch (item.m_nKind) {
    case 7:
      if (regional) {
        if (d == 1) return Append(l6 ? 16543 : 16544);
        if (d == 2) return Append(l6 ? 16544 : 16541);
        return Append(l6 ? 16544 : 16543);
      }
      return Append(d == 1 ? 16459 : d == 2 ? 16460 : 16458);
    case 8:
      if (m_nModeSetting == 1) return Append(16961);
      if (regional) {
        if (d == 1) return Append(l6 ? 16550 : 16551);
        if (d == 2) return Append(l6 ? 16551 : 16548);
        return Append(l6 ? 16551 : 16550);
      }
      return Append(d == 1 ? 16456 : d == 2 ? 16457 : 16455);
    case 9: return Append(m_nModeSetting == 0 ? 16617 : m_nModeSetting == 1 ? 16960 : 0);
    case 10: return Append(d == 5 ? 16624 : d == 6 ? 16622 : 0);
    case 11: return Append(d == 5 ? 16623 : d == 6 ? 16621 : 0);
    case 14:
      return Append(d == 3 ? 16596 : d == 4 ? 16597 : d == 7 ? (regional ? 16745 : 16537) : 0);
    case 15: return Append(d == 3 ? 16596 : d == 4 ? 16597 : d == 7 ? 16537 : 0);
    case 16: return Append(d == 3 ? 16540 : d == 4 ? 16547 : 0);
    case 17:
      return Append(d == 3 ? (regional ? 16888 : 16540) : d == 4 ? (regional ? 16889 : 16547) : 0);
    case 18:
      // In region 1, 16462 is left out unless the detail is 7. The short circuit matters, because
      // evaluating Append already adds the sound.
      if (!(regional && d != 7) && Append(16462) != 0) return -1;
      return AppendAll({Ordinal(item.m_nValue), 16536});
    case 21: return Append(d == 11 ? 16594 : d == 12 ? 16595 : 16554);
    default: return Append(0);
  }
}

int32_t ovnCSoundGuidanceImpl::AddAlertSound(int32_t kind) {
  // Each alert has one sound per tone: 0, 1, and a third for any other value.
  auto pick = [this](int32_t a, int32_t b, int32_t c) {
    return m_nTone == 0 ? a : m_nTone == 1 ? b : c;
  };
  switch (kind) {
    case 7:
    case 10: return Append(pick(16578, 16574, 16570));
    case 8:
    case 11: return Append(pick(16577, 16573, 16569));
    case 9: return Append(pick(16579, 16575, 16571));
    case 21:
    case 22:
    case 23:
      // These kinds have no alert sound of their own: nothing is appended
      // rather than a sound that was never set.
      return 0;
    default: return Append(pick(16580, 16576, 16572));
  }
}

int32_t ovnCSoundGuidanceImpl::BuildPhrase(const ovnSoundInputHolder_t* holder) {
  // Clearing before any check means that refused input leaves an empty phrase, so the previous
  // maneuver cannot be played again by mistake.
  m_Phrase.Clear();
  if (holder == nullptr) return -1;
  if (holder->IsOffRoad()) {
    switch (holder->OffRoadInput()->m_nValue1) {
      case 0: return AppendAll({16899, 16894});
      case 1: return Append(16894);
      case 2: return Append(16554);
      case 3: return Append(16895);
      default: return -1;
    }
  }
  const ovnSoundGuidanceInput_t* input = holder->OnRoadInput();
  // Holders of neither kind end here, as OnRoadInput gives null for them.
  if (input == nullptr) return -1;
  const ovnSoundGuidanceItem_t& item0 = input->m_Items[0];
  if (item0.m_nKind == 1 || item0.m_nKind == 2) return -1;
  switch (input->m_nType) {
    case 0:
      // Kind 7 detail 1 followed by kind 8 detail 2 gives 16544 16461 16457 in language 0 with
      // region and mode 0. The answer is 0 even if a sound did not fit.
      if (AddManeuverWord(item0) == 0 && input->m_nCount >= 2 && Append(16461) == 0)
        AddThenManeuverWord(input->m_Items[1]);
      return 0;
    case 1: {
      char text[kGuidanceTextChars] = {};
      char unit[kGuidanceUnitChars] = {};
      FormatGuidanceDistance(text, unit, static_cast<uint32_t>(input->m_nDistance), m_nUnit != 0,
                             m_nUnitOption, m_nLanguage != 0);
      if (std::strlen(text) > 12) {
        ovnErrorLogPost(kSource, __LINE__, "Distance Array overflow.");
        return -1;
      }
      // The number text up to its first blank: integer part, point, decimal.
      int32_t integer = 0, decimal = 0, digits = 0;
      bool point = false;
      // Other characters are passed over, so "1,250" reads as 1250 and "1.2" as integer 1, decimal
      // 2. Each part takes at most seven digits, which keeps it within 32 bits.
      for (const char* p = text; *p != 0 && *p != ' '; ++p) {
        if (*p == '.') {
          point = true;
          digits = 0;
        } else if (*p >= '0' && *p <= '9' && digits < 7) {
          int32_t& part = point ? decimal : integer;
          part = part * 10 + (*p - '0');
          ++digits;
        }
      }
      NumberSounds number;
      NumberToSounds(static_cast<uint16_t>(integer), point, static_cast<uint16_t>(decimal),
                     &number);
      // The result is not passed on: a maneuver without a template row gives an empty phrase and
      // the answer 0.
      FillTemplate(item0, number, static_cast<uint16_t>(integer), static_cast<uint16_t>(decimal),
                   unit);
      return 0;
    }
    case 2: return AddAlertSound(item0.m_nKind) == 0 ? 0 : -1;
    case 3: return Append(item0.m_nKind == 24 ? 16894 : 16565) == 0 ? 0 : -1;
    default: return 0;
  }
}

// Copies all 100 items whatever m_nCount says, so later changes to the caller's struct do not
// reach the holder.
ovnSoundInputHolder_t::ovnSoundInputHolder_t(const ovnSoundGuidanceInput_t& input) : m_nKind(0) {
  auto* copy = new ovnSoundGuidanceInput_t;
  copy->m_nType = input.m_nType;
  copy->m_nDistance = input.m_nDistance;
  copy->m_nCount = input.m_nCount;
  for (int i = 0; i < OVN_SOUND_INPUT_ITEMS; ++i) copy->m_Items[i] = input.m_Items[i];
  m_pInput = copy;
}

// BuildPhrase chooses the off-road prompt by `first` alone; the guidance data and sound keep their
// defaults.
ovnSoundInputHolder_t::ovnSoundInputHolder_t(int32_t first, int32_t second) : m_nKind(1) {
  auto* input = new ovnOffRoadSoundInput_t;
  input->m_nValue1 = first;
  input->m_nValue2 = second;
  m_pInput = input;
}

// The pointer is untyped, so m_nKind must name the type it was created with; deleting through
// void* would run no destructor.
ovnSoundInputHolder_t::~ovnSoundInputHolder_t() {
  if (m_nKind == 0) delete static_cast<ovnSoundGuidanceInput_t*>(m_pInput);
  if (m_nKind == 1) delete static_cast<ovnOffRoadSoundInput_t*>(m_pInput);
}

// A failed allocation yields null instead of an exception, which is why each operation tests
// m_pImpl.
ovnCSoundGuidance::ovnCSoundGuidance(const ovnSoundGuidanceSettings_t* settings)
    : m_pImpl(new (std::nothrow) ovnCSoundGuidanceImpl(settings)) {}

ovnCSoundGuidance::~ovnCSoundGuidance() { delete m_pImpl; }

int32_t ovnCSoundGuidance::SetNextSoundManeuver(const ovnSoundInputHolder_t* holder) {
  return m_pImpl != nullptr ? m_pImpl->BuildPhrase(holder) : -1;
}

// Answers 0 even after a failed build, and then copies whatever the phrase holds, so the result of
// SetNextSoundManeuver has to be checked separately.
int32_t ovnCSoundGuidance::GetGuidancePhrase(ovnCSoundPhrase* phrase) {
  if (m_pImpl == nullptr || phrase == nullptr) return -1;
  phrase->Assign(m_pImpl->Phrase());
  return 0;
}

// Written out rather than made by the macro below, because a new language must also reload the
// template table.
int32_t ovnCSoundGuidance::SetLanguage(int32_t language) {
  return m_pImpl != nullptr ? m_pImpl->SetLanguage(language) : -1;
}

#define OVN_SOUND_SETTER(name, member, type)       \
  int32_t ovnCSoundGuidance::name(int32_t value) { \
    if (m_pImpl == nullptr) return -1;             \
    m_pImpl->member = static_cast<type>(value);    \
    return 0;                                      \
  }
OVN_SOUND_SETTER(SetUnit, m_nUnit, int32_t)
OVN_SOUND_SETTER(SetUnitOption, m_nUnitOption, int32_t)
OVN_SOUND_SETTER(SetRegion, m_nRegion, int32_t)
OVN_SOUND_SETTER(SetTone, m_nTone, int32_t)
OVN_SOUND_SETTER(SetSoundFileID, m_nSoundFileID, int32_t)
OVN_SOUND_SETTER(SetModeSetting, m_nModeSetting, int32_t)
OVN_SOUND_SETTER(SetPriority, m_nPriority, uint8_t)
OVN_SOUND_SETTER(SetNameFlag, m_nNameFlag, uint8_t)
#undef OVN_SOUND_SETTER
