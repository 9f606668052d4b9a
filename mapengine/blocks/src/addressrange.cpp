// House-number ranges and text chains (see addressrange.h).
//
// Packed range words:
//   one word (kind 10):  bits 0-11 |last - first|, bit 12 sign (1 negative),
//                        bits 13-28 first number, bits 29-30 parity kind
//   two words (kind 11): word 1 bits 0-28 magnitude, bit 29 sign, bits 30-31
//                        parity kind; word 2 the first number
// A raw first word that is not negative is a one-word range itself (bits
// 29-30 then leave bit 31 clear); the second raw word is then the postcode
// number.
#include "blocks/addressrange.h"

#include "ce/bytes.h"
#include "dbengine/db_tables.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace {

// Indexed by the two-bit parity kind as it comes out of a range word. GetParityText falls back to
// entry 3 for a kind outside 0 to 3.
const char* const kParityText[4] = {"Even", "Odd", "Mixed", "Undefined"};

// Cuts the text to size - 1 characters and terminates it. The size must be at least 1, because
// size - 1 would wrap at 0.
void CopyText(char* out, size_t size, const std::string& text) {
  size_t n = std::min(text.size(), size - 1);
  std::memcpy(out, text.data(), n);
  out[n] = '\0';
}

// Parity is 0 for even and 1 for odd. A number that already has the parity stays, so RoundUpTo(3,
// 0) gives 4 and RoundUpTo(4, 0) gives 4.
int32_t RoundUpTo(int32_t v, int32_t parity) { return (v & 1) == parity ? v : v + 1; }
int32_t RoundDownTo(int32_t v, int32_t parity) { return (v & 1) == parity ? v : v - 1; }

// Empty text is not a number here, which makes MatchOnSide reject a missing digit part.
bool AllDigits(const std::string& s) {
  return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Decimal value of a digit text; false when it does not fit 31 bits.
bool DigitValue(const std::string& s, int32_t* out) {
  // The sum is kept in 64 bits and checked after each digit, so it cannot overflow before the
  // limit is noticed. The caller must have checked that the text holds digits only.
  int64_t v = 0;
  for (char c : s) {
    v = v * 10 + (c - '0');
    if (v > 0x7FFFFFFF) return false;
  }
  *out = static_cast<int32_t>(v);
  return true;
}

// Text made only of zeros becomes empty, so that PadZeros can rebuild it at exactly the wanted
// width: "000" padded to 2 gives "00".
std::string StripZeros(const std::string& s) {
  size_t i = s.find_first_not_of('0');
  return i == std::string::npos ? std::string() : s.substr(i);
}

// Longer text is returned whole, never cut. The size test also keeps width - s.size() from going
// below zero.
std::string PadZeros(const std::string& s, int width) {
  return static_cast<int>(s.size()) >= width ? s : std::string(width - s.size(), '0') + s;
}

std::string Upper(std::string s) {
  // The cast to unsigned char is needed because toupper is undefined for negative char values.
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

// Leaves the side's firstText and lastText alone; FormatNumbers fills those.
void SetSide(kxSideRange* side, int32_t kind, int32_t first, int32_t last) {
  side->kind = kind;
  side->first = first;
  side->last = last;
}

}  // namespace

void kxCAddressRange::Reset() {
  for (kxSideRange& s : side) s = kxSideRange{};
  for (kxNumberTemplate& t : templates) t = kxNumberTemplate{};
  // With -1 in the raw words Decode refuses to run until both have been set. The attribute list
  // and the resolver are not touched by a reset.
  raw_[0] = raw_[1] = -1;
  anchors.reset();
  postcode.clear();
  postcodeNumber = 0;
  decoded = false;
  hasTemplate = false;
  templateText_.clear();
}

// Judges by the numbers alone, whatever the parity kind, so a range from 0 to 0 counts as empty.
bool kxCAddressRange::IsEmpty() const {
  return side[0].first == 0 && side[0].last == 0 && side[1].first == 0 && side[1].last == 0;
}

void kxCAddressRange::GetParityText(char* out, size_t size, int32_t s) const {
  if (!out || size == 0 || s < 0 || s > 1) return;
  int32_t kind = side[s].kind;
  CopyText(out, size, kParityText[kind >= 0 && kind <= 3 ? kind : 3]);
}

// Example: 0x2001A008 holds magnitude 8, sign 0, first number 13 and kind 1, giving 13 to 21; with
// bit 12 set as well (0x2001B008) it gives 13 down to 5. The field widths keep the last number
// between -4095 and 69630, so the sum cannot overflow.
void kxCAddressRange::DecodeRangeWord(uint32_t word, kxSideRange* out) {
  int32_t magnitude = static_cast<int32_t>(word & 0xFFF);
  bool negative = (word >> 12) & 1;
  int32_t first = static_cast<int32_t>((word >> 13) & 0xFFFF);
  int32_t kind = static_cast<int32_t>((word >> 29) & 3);
  SetSide(out, kind, first, negative ? first - magnitude : first + magnitude);
}

// Example: the words 0x40000064 and 1000 give kind 1 and the range 1000 to 1100.
void kxCAddressRange::DecodeRangeWords(uint32_t w1, uint32_t w2, kxSideRange* out) {
  int64_t magnitude = w1 & 0x1FFFFFFF;
  bool negative = (w1 >> 29) & 1;
  int32_t kind = static_cast<int32_t>(w1 >> 30);
  // The first number is signed and may lie near the ends of the 32-bit range, so the sum is taken
  // in 64 bits and clamped before it is narrowed.
  int64_t first = static_cast<int32_t>(w2);
  int64_t last = negative ? first - magnitude : first + magnitude;
  last = std::clamp<int64_t>(last, INT32_MIN, INT32_MAX);
  SetSide(out, kind, static_cast<int32_t>(first), static_cast<int32_t>(last));
}

// Shares one combined range between the two sides: the left side gets the numbers of the range's
// own parity, the right side the others. Even 2 to 9 becomes 2 to 8 on the left and 3 to 9 on the
// right.
void kxCAddressRange::SplitByParity(const kxSideRange& c, kxSideRange* left, kxSideRange* right) {
  const int32_t k = c.kind, f = c.first, t = c.last;
  if (k == kxMixed) {
    // A mixed range cannot be divided by parity, so both sides carry all of it. MatchNumber
    // recognises this pair of equal ranges and reports side 2.
    SetSide(left, kxMixed, f, t);
    SetSide(right, kxMixed, f, t);
    return;
  }
  if (k != kxEven && k != kxOdd) {
    SetSide(left, kxUndefined, 0, 0);
    SetSide(right, kxUndefined, 0, 0);
    return;
  }
  const int32_t leftParity = k == kxEven ? 0 : 1;
  const int32_t rightParity = 1 - leftParity;
  const int32_t rightKind = k == kxEven ? kxOdd : kxEven;
  // A single number has to be handled apart: rounding both ends of 7 to even would give the
  // reversed range 8 to 6. The number goes to the side of its parity and the other side becomes
  // undefined.
  if (f == t) {
    if ((f & 1) == leftParity) {
      SetSide(left, k, f, f);
      SetSide(right, kxUndefined, 0, 0);
    } else {
      SetSide(left, kxUndefined, 0, 0);
      SetSide(right, rightKind, f, f);
    }
    return;
  }
  // Ends move inwards: a descending range rounds the other way.
  if (f < t) {
    SetSide(left, k, RoundUpTo(f, leftParity), RoundDownTo(t, leftParity));
    SetSide(right, rightKind, RoundUpTo(f, rightParity), RoundDownTo(t, rightParity));
  } else {
    // Example: even 9 down to 2 becomes 8 to 2 on the left and 9 to 3 on the right.
    SetSide(left, k, RoundDownTo(f, leftParity), RoundUpTo(t, leftParity));
    SetSide(right, rightKind, RoundDownTo(f, rightParity), RoundUpTo(t, rightParity));
  }
}

// Reads up to two templates, each introduced by 0x02 and laid out as prefix, '%', suffix, and
// optionally a second '%', two count bytes and an infix. A single template serves both sides.
// Without any 0x02 the templates stay as they were.
void kxCAddressRange::SplitTemplates(std::string* text, bool ownText) {
  const std::string& T = *text;
  size_t start = T.find('\x02');
  if (start == std::string::npos) return;
  ++start;
  // Find the 0x02 that starts the right template, skipping the two
  // digit-count bytes after the template's second '%'.
  size_t rightStart = std::string::npos;
  int percents = 0;
  for (size_t i = start; i < T.size(); ++i) {
    char ch = T[i];
    if (ch == '%') {
      if (++percents == 2) {
        // The two count bytes are raw values and may themselves equal 0x02, which must not be
        // taken for the start of the right template. Together with the loop's own step this moves
        // past both.
        i += 2;
        continue;
      }
    } else if (ch == '\x02') {
      rightStart = i + 1;
      break;
    }
  }
  std::string leftText, rightText;
  if (ownText) {
    // rightStart - 1 is the place of the second 0x02, which belongs to neither template.
    size_t leftEnd = rightStart == std::string::npos ? T.size() : rightStart - 1;
    leftText = T.substr(start, leftEnd - start);
    rightText = rightStart == std::string::npos ? leftText : T.substr(rightStart);
  } else {
    auto upTo01 = [&](size_t from) {
      // In shared text a template ends at the next 0x01, or at the end of the text if there is
      // none.
      size_t end = T.find('\x01', from);
      if (end == std::string::npos) end = T.size();
      return T.substr(from, end - from);
    };
    leftText = upTo01(start);
    size_t cut = leftText.find('\x02');
    if (rightStart != std::string::npos && cut != std::string::npos) leftText.resize(cut);
    rightText = rightStart == std::string::npos ? leftText : upTo01(rightStart);
  }
  const std::string* parts[2] = {&leftText, &rightText};
  for (int s = 0; s < 2; ++s) {
    kxNumberTemplate& t = templates[s];
    t = kxNumberTemplate{};
    const std::string& tp = *parts[s];
    size_t p1 = tp.find('%');
    if (p1 == std::string::npos) continue;
    std::string prefix = tp.substr(0, p1), suffix, infix;
    size_t p2 = tp.find('%', p1 + 1);
    if (p2 == std::string::npos) {
      suffix = tp.substr(p1 + 1);
    } else {
      suffix = tp.substr(p1 + 1, p2 - p1 - 1);
      std::string after = tp.substr(p2 + 1);
      // Without both count bytes the side keeps the default template set above.
      if (after.size() < 2) continue;  // no template on this side
      t.x = static_cast<uint8_t>(after[0]);
      t.y = static_cast<uint8_t>(after[1]);
      infix = after.substr(2);
      t.nibbles = 1;
    }
    // A '#' says that the number is a character code, not a decimal. As the whole prefix it puts
    // the character before the suffix (mode 2); at the start of the suffix it puts it after the
    // prefix (mode 1). The marker is cleared so that it is neither printed nor compared by
    // MatchOnSide.
    if (prefix == "#") {
      t.mode = 2;
      prefix.clear();
    } else if (!suffix.empty() && suffix[0] == '#') {
      t.mode = 1;
      suffix.clear();
    } else if (!prefix.empty() || !suffix.empty() || !infix.empty()) {
      t.mode = 3;
    }
    CopyText(t.prefix, sizeof t.prefix, prefix);
    CopyText(t.suffix, sizeof t.suffix, suffix);
    CopyText(t.infix, sizeof t.infix, infix);
  }
  // Keeps only what stood before the first 0x02. T refers to the same string, so the cut has to
  // wait until both templates have been copied out.
  if (ownText) text->resize(start - 1);
}

// Fills both sides from either the attribute list or the raw words, then looks up the postcode.
// The result is that of the lookup: when it fails, the sides are still valid and decoded is true,
// so false alone does not mean that there are no ranges.
bool kxCAddressRange::Decode() {
  if (raw_[0] == -1 || raw_[1] == -1) return false;
  // The sign bit of the first raw word selects the form: negative means that the data is in the
  // attributes.
  if (raw_[0] < 0) {
    if (!attributes_) return false;
    std::vector<const kxRangeAttribute*> ranges;
    for (const kxRangeAttribute& a : *attributes_) {
      if (!a.present || a.code < 0xA000) return false;
      // The top four bits of the code give the attribute's kind.
      switch (a.code >> 12) {
        case 12: postcodeNumber = a.postcode & 0xFFFF; break;
        case 13: postcodeNumber = a.postcode; break;
        // Template text may be spread over several attributes and is joined in list order, so it
        // can only be split after the loop.
        case 14: templateText_ += a.text; break;
        case 15: anchors = a.anchors; break;
        case 10:
        case 11: ranges.push_back(&a); break;
        default: break;
      }
    }
    if (templateText_.find('\x02') != std::string::npos) {
      SplitTemplates(&templateText_, true);
      hasTemplate = true;
    }
    if (ranges.empty()) return false;
    auto decodeOne = [](const kxRangeAttribute& a, kxSideRange* out) {
      if ((a.code >> 12) == 10)
        DecodeRangeWord(a.words[0], out);
      else
        DecodeRangeWords(a.words[0], a.words[1], out);
    };
    // Two range attributes describe the left and right side directly, and further ones are
    // ignored. A single one covers both sides and is split by parity.
    if (ranges.size() >= 2) {
      decodeOne(*ranges[0], &side[0]);
      decodeOne(*ranges[1], &side[1]);
    } else {
      kxSideRange combined;
      decodeOne(*ranges[0], &combined);
      SplitByParity(combined, &side[0], &side[1]);
    }
    // The pointers in ranges refer to elements of this list, so it may only be emptied once the
    // sides are decoded.
    attributes_->clear();
  } else {
    kxSideRange combined;
    DecodeRangeWord(static_cast<uint32_t>(raw_[0]), &combined);
    SplitByParity(combined, &side[0], &side[1]);
    postcodeNumber = static_cast<uint32_t>(raw_[1]);
  }
  bool resolved = resolver_ && resolver_->Resolve(postcodeNumber, &postcode);
  decoded = true;
  return resolved;
}

// Writes number n by the side's template. firstNumber selects the high nibbles of x and y as digit
// widths, otherwise the low ones apply.
void kxCAddressRange::FormatOne(int32_t s, int32_t n, bool firstNumber, char* out) const {
  const kxNumberTemplate& t = templates[s];
  std::string text;
  switch (t.mode) {
    // Here n is a character code: prefix "B" and 65 give "BA".
    case 1: text = std::string(t.prefix) + static_cast<char>(n); break;
    case 2: text = std::string(1, static_cast<char>(n)) + t.suffix; break;
    case 3:
      if (!t.nibbles) {
        text = std::string(t.prefix) + std::to_string(n) + t.suffix;
      } else {
        // The digits are split in two around the infix, h and g being the zero-padded widths of
        // the parts. With x and y both 0x22 and infix "-", 1205 becomes "12-05", and 5 becomes
        // "00-05".
        int h = firstNumber ? t.x >> 4 : t.x & 0xF;
        int g = firstNumber ? t.y >> 4 : t.y & 0xF;
        int tail = 0;
        // A zero nibble in y turns the split off for both ends of the range: all digits go before
        // the infix and nothing follows it.
        if ((t.y >> 4) == 0 || (t.y & 0xF) == 0) {
          g = 0;
        } else {
          // The cut uses the larger width for both ends, so first and last number are divided at
          // the same decimal place even when their padding differs.
          tail = std::max(t.y >> 4, t.y & 0xF);
        }
        std::string digits = std::to_string(n);
        std::string head =
            static_cast<int>(digits.size()) > tail ? digits.substr(0, digits.size() - tail) : "";
        std::string rest = digits.substr(head.size());
        text = std::string(t.prefix) + PadZeros(StripZeros(head), h) + t.infix +
               PadZeros(StripZeros(rest), g) + t.suffix;
      }
      break;
    default: text = std::to_string(n); break;
  }
  // The buffer must hold 43 bytes: up to 42 characters and the terminator.
  CopyText(out, 43, text);
}

// Needs the sides and templates that Decode sets. An undefined side gets empty texts.
void kxCAddressRange::FormatNumbers() {
  for (int32_t s = 0; s < 2; ++s) {
    side[s].firstText[0] = side[s].lastText[0] = '\0';
    if (side[s].kind == kxUndefined) continue;
    FormatOne(s, side[s].first, true, side[s].firstText);
    FormatOne(s, side[s].last, false, side[s].lastText);
  }
}

// The reverse of FormatOne: takes off the template's fixed text, turns the rest into a number and
// lets InterpolatePosition check it against the range. Returns 0 for no match, else that method's
// 1 or 2.
int32_t kxCAddressRange::MatchOnSide(const char* text, double* position, int32_t s) const {
  if (!text || !*text || s < 0 || s > 1 || side[s].kind == kxUndefined) return 0;
  std::string rest(text, strnlen(text, 42));
  const kxNumberTemplate& t = templates[s];
  std::string prefix(t.prefix), suffix(t.suffix), infix(t.infix);
  // Keeps prefix and suffix from overlapping in a short text and the size subtractions below from
  // wrapping.
  if (rest.size() < prefix.size() + suffix.size()) return 0;
  if (rest.compare(0, prefix.size(), prefix) != 0) return 0;
  if (rest.compare(rest.size() - suffix.size(), suffix.size(), suffix) != 0) return 0;
  rest = rest.substr(prefix.size(), rest.size() - prefix.size() - suffix.size());
  int32_t number = 0;
  if (t.mode == 1 || t.mode == 2) {
    if (rest.size() != 1) return 0;
    // Lower-case letters match as capitals, so "a" gives 65. Prefix and suffix, in contrast, are
    // compared with case.
    number = std::toupper(static_cast<unsigned char>(rest[0]));
  } else if (t.mode == 3 && !infix.empty()) {
    std::string up = Upper(rest);
    size_t at = up.find(Upper(infix));
    if (at == std::string::npos) return 0;
    std::string head = up.substr(0, at), tail = up.substr(at + infix.size());
    if (!AllDigits(head) || !AllDigits(tail)) return 0;
    int width = std::max(t.y >> 4, t.y & 0xF);
    // The tail is brought back to the full width of the split before joining: with width 2, "12-5"
    // and "12-05" both give 1205.
    if (!DigitValue(head + PadZeros(StripZeros(tail), width), &number)) return 0;
  } else {
    if (!AllDigits(rest) || !DigitValue(rest, &number)) return 0;
  }
  return InterpolatePosition(number, side[s].first, side[s].last, side[s].kind, position,
                             anchors ? &anchors->sides[s] : nullptr);
}

// Tries the left side first, then the right. outSide receives 0 for left, 1 for right, 2 for both
// and 3 for no match; position is written only on a match.
int32_t kxCAddressRange::MatchNumber(const char* text, int32_t* outSide, double* position) {
  std::string t(text ? text : "");
  size_t b = t.find_first_not_of(' ');
  size_t e = t.find_last_not_of(' ');
  t = b == std::string::npos ? std::string() : t.substr(b, e - b + 1);
  if (t.size() > 41) t.resize(41);
  double pos = 0;
  int32_t r = MatchOnSide(t.c_str(), &pos, 0);
  int32_t which = 0;
  if (r) {
    // Both sides hold the same mixed range, so the number does not tell the side. The position is
    // still the one computed for side 0.
    if (side[0].kind == kxMixed && side[1].kind == kxMixed && side[0].first == side[1].first &&
        side[0].last == side[1].last) {
      which = 2;
    }
  } else {
    r = MatchOnSide(t.c_str(), &pos, 1);
    which = r ? 1 : 3;
  }
  if (outSide) *outSide = which;
  if (position && r) *position = pos;
  return r;
}

// Places number a within the range s to e as a fraction, 0 at the start and 1 at the end unless
// anchors say otherwise. Returns 0 when the number is out of range or has the wrong parity.
int32_t kxCAddressRange::InterpolatePosition(int32_t a, int32_t s, int32_t e, int32_t k,
                                             double* position, const kxAnchorSide* anchors) {
  int32_t lo = std::min(s, e), hi = std::max(s, e);
  if (k == kxUndefined || a < lo || a > hi) return 0;
  if ((k == kxEven && (a & 1)) || (k == kxOdd && !(a & 1))) return 0;
  double pos = 0;
  if (s == e) {
    // A single number has no slope to interpolate, and dividing by e - s would divide by zero. It
    // sits midway between the two offsets, where 65535 stands for the full length.
    pos = anchors ? (anchors->startOffset + anchors->endOffset) * 0.5 / 65535.0 : 0.5;
    if (position) *position = pos;
    return 1;
  }
  if (!anchors || anchors->anchors.empty()) {
    // Works in both directions, as both differences change sign together: 14 lies at 0.4 in 10 to
    // 20 and at 0.6 in 20 to 10.
    if (position) *position = static_cast<double>(a - s) / static_cast<double>(e - s);
    return 1;
  }
  const auto& list = anchors->anchors;
  // Distances from the start are compared without sign, so descending ranges work too. The anchors
  // must be ordered by growing distance, since the scan stops at the first one beyond the number.
  int64_t want = std::llabs(static_cast<int64_t>(a) - s);
  size_t g = 0;
  while (g < list.size() && std::llabs(static_cast<int64_t>(list[g].difference)) <= want) ++g;
  bool past = g == list.size();
  // Interpolates between the neighbouring anchors, with the range's ends standing in where there
  // is none. For 100 to 200 with offsets 0 to 65535 and one anchor at difference 40, offset 13107
  // (0.2), number 120 gives 0.1 and number 170 gives 0.6.
  double f = g == 0 ? 0.0 : list[g - 1].difference;
  double bdiff = past ? static_cast<double>(e - s) : list[g].difference;
  double w = f != bdiff ? (static_cast<double>(a - s) - f) / (bdiff - f) : 0.0;
  double p0 = (g == 0 ? anchors->startOffset : list[g - 1].offset) / 65535.0;
  double p1 = (past ? anchors->endOffset : list[g].offset) / 65535.0;
  pos = p0 + (p1 - p0) * w;
  if (position) *position = pos;
  // The result is 2 only between two anchors when the next lacks flag bit 0 and the previous lacks
  // bit 1. The order of the tests matters: past guards list[g], and g == 0 guards list[g - 1].
  if (past || (list[g].flags & 1) || g == 0 || (list[g - 1].flags & 2)) return 1;
  return 2;
}

// Cuts a side into adjoining spans, one more than there are anchors, each starting at the number
// and offset where the one before ended.
void kxCAddressRange::DescribeSide(int32_t s, std::vector<kxNumberSpan>* out) const {
  out->clear();
  if (s < 0 || s > 1) return;
  const kxSideRange& r = side[s];
  const kxAnchorSide* a = anchors ? &anchors->sides[s] : nullptr;
  if (!a || a->anchors.empty()) {
    out->push_back({r.first, r.last, a ? a->startOffset : uint16_t(0),
                    a ? a->endOffset : uint16_t(65535), 1, 1});
    return;
  }
  int32_t fromNumber = r.first;
  uint16_t fromOffset = a->startOffset;
  uint8_t exactFrom = 1;
  for (const kxAnchor& an : a->anchors) {
    int32_t n = r.first + an.difference;
    out->push_back(
        {fromNumber, n, fromOffset, an.offset, exactFrom, static_cast<uint8_t>(an.flags & 1)});
    fromNumber = n;
    fromOffset = an.offset;
    // Bit 0 of an anchor's flags marks the end of the span before it, bit 1 the start of the span
    // after it. The outer ends of the side are marked exact.
    exactFrom = static_cast<uint8_t>((an.flags >> 1) & 1);
  }
  out->push_back({fromNumber, r.last, fromOffset, a->endOffset, exactFrom, 1});
}

bool kxCTextChain::OnInit(int32_t) { return CountRecords(task_) > 0; }

bool kxCTextChain::Init(void* owner, int16_t database, int32_t recordType, DbTask* task,
                        int32_t argument) {
  owner_ = owner;
  database_ = database;
  recordType_ = recordType;
  task_ = task;
  // Forgets the buffered record, so that LoadRecord cannot answer with text from an earlier setup.
  loadedDb_ = loadedType_ = -1;
  loadedSlot_ = 0;
  // Stays -1 when one of the lookups below fails, and LoadRecord then refuses to read. Init itself
  // still returns what OnInit reports.
  fileNumber_ = -1;
  if (database_ >= 0 && recordType_ >= DB_RECORD_BASE && task_) {
    uint8_t entry[dbentry::kSize];
    DbRecordRow row{};
    if (d_setdb(database_, task_) == 0 &&
        d_internals(task_, 9, 0, database_, entry, sizeof entry) == 0) {
      int16_t firstRecord = static_cast<int16_t>(ce::get_le16(entry + dbentry::kFirstRecord));
      int16_t firstFile = static_cast<int16_t>(ce::get_le16(entry + dbentry::kFirstFile));
      if (d_internals(task_, 3, 0, firstRecord + recordType_ - DB_RECORD_BASE, &row, sizeof row) ==
          0) {
        // The row's file number is made relative to this database's first file, the form that
        // LoadRecord passes on.
        fileNumber_ = row.file - firstFile;
      }
    }
  }
  return OnInit(argument);
}

// Takes the slot number of the last record, the low 24 bits of its address, as the count. Any
// failure leaves the count at 0, which makes LoadRecord reject every slot.
uint32_t kxCTextChain::CountRecords(DbTask* task) {
  recordCount_ = 0;
  if (!task || database_ < 0) return 0;
  DbAddress last = 0;
  if (d_reclast(recordType_, task, database_) != 0) return 0;
  if (d_crget(&last, task, database_) != 0) return 0;
  recordCount_ = last & 0xFFFFFFu;
  return recordCount_;
}

bool kxCTextChain::LoadRecord(uint32_t slot) {
  if (loadedDb_ == database_ && loadedType_ == recordType_ && loadedSlot_ == slot && slot != 0) {
    return true;
  }
  // Slots run from 1 to recordCount_. This limit also ends the loop in Read when a text has no
  // terminator.
  if (slot == 0 || slot > recordCount_ || fileNumber_ < 0 || !task_) return false;
  uint8_t record[kTextBytes] = {};
  DbStatus st = DbSetCurrentRecord(database_, static_cast<uint32_t>(fileNumber_), slot, task_);
  if (st == 0) st = DbRecRead(record, sizeof record, task_);
  // Called whether or not the read succeeded; a failure here counts as a failed load too.
  DbStatus done = DbLeave(task_);
  if (st != 0 || done != 0) return false;
  // The buffer and its key change only after a complete read, so they still belong together after
  // a failure.
  std::memcpy(text_, record, sizeof text_);
  loadedDb_ = database_;
  loadedType_ = recordType_;
  loadedSlot_ = slot;
  return true;
}

// Copies a text that may run over several consecutive records, until a zero byte, a requested stop
// byte or a full buffer. A text cut short by the capacity still returns true.
bool kxCTextChain::Read(uint32_t position, char* out, uint32_t capacity, bool stopAt1,
                        bool stopAt3) {
  if (position >= 0xF8000000u || database_ < 0 || recordType_ < DB_RECORD_BASE || !out ||
      capacity == 0) {
    return false;
  }
  // The top byte of the position is the offset in the record, the low 24 bits the slot before
  // startOffset_ is added: 0x05000002 means byte 5 of slot 2.
  uint32_t offset = position >> 24;
  uint32_t record = (position & 0xFFFFFFu) + static_cast<uint32_t>(startOffset_);
  uint32_t n = 0;
  while (true) {
    if (!LoadRecord(record)) {
      // On failure the caller still gets the part read so far, terminated.
      out[n] = '\0';
      return false;
    }
    for (uint32_t i = offset; i < static_cast<uint32_t>(kTextBytes); ++i) {
      uint8_t b = text_[i];
      if (b == 0 || (stopAt1 && b == 1) || (stopAt3 && b == 3) || n + 1 >= capacity) {
        out[n] = '\0';
        return true;
      }
      out[n++] = static_cast<char>(b);
    }
    // Only the first record is entered in the middle; the following ones are read from their first
    // byte.
    offset = 0;
    ++record;
  }
}
