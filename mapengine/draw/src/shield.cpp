/*
 * Sorts road names into shield classes and trims a name to the text shown on its shield.
 * kxRoadShieldClass judges a name by its prefix and the position of its digits; kxShieldLabelText
 * looks up the style for a class and applies that style's rule to the text. The text is edited in
 * place and only gets shorter, so the caller's buffer is large enough by itself.
 */
#include "kx/draw/shield.h"

#include <cctype>
#include <cstring>

namespace {

// The cast matters because the ctype functions are undefined for negative char values, which bytes
// above 127 can be.
bool Digit(char c) { return std::isdigit(static_cast<unsigned char>(c)) != 0; }
bool Upper(char c) { return std::isupper(static_cast<unsigned char>(c)) != 0; }
bool Letter(char c) { return std::isalpha(static_cast<unsigned char>(c)) != 0; }

void RemoveFront(char* text, size_t n) {
  const size_t len = std::strlen(text);
  if (n > len) n = len;
  // The ranges overlap, hence memmove; the extra byte carries the terminator along.
  std::memmove(text, text + n, len - n + 1);
}

void CutAt(char* text, char c) {
  if (char* p = std::strchr(text, c)) *p = '\0';
}

void CutTo(char* text, size_t n) {
  if (std::strlen(text) > n) text[n] = '\0';
}

size_t FirstDigit(const char* text) {
  size_t i = 0;
  while (text[i] != '\0' && !Digit(text[i])) ++i;
  return i;
}

void NumberRule(char* text) {
  const size_t i = FirstDigit(text);
  if (text[i] != '\0') {
    size_t start = i;
    // A single letter between a dash and the number is kept: "HW-A12" becomes "A12", whereas
    // "US-101/5" becomes "101".
    if (i >= 2 && text[i - 2] == '-' && Letter(text[i - 1])) start = i - 1;
    RemoveFront(text, start);
  }
  CutAt(text, '/');
  CutTo(text, 7);
}

void BlankRule(char* text) {
  CutAt(text, '/');
  const char* blank = std::strchr(text, ' ');
  const size_t digit = FirstDigit(text);
  const bool hadDigit = text[digit] != '\0';
  if (blank != nullptr) {
    const size_t at = size_t(blank - text);
    // Without digits the digit index is the text's length, so any blank comes before it: "Main
    // Road" becomes "Road". "Route 12" becomes "12", and "123456 North" is cut at the blank
    // because it is longer than 7.
    if (at < digit)
      RemoveFront(text, at + 1);
    else if (std::strlen(text) > 7)
      text[at] = '\0';
  }
  if (std::strlen(text) > 7 && hadDigit) RemoveFront(text, FirstDigit(text));
  CutTo(text, 7);
}

bool PrefixRule(char* text) {
  bool removed = false;
  const size_t len = std::strlen(text);
  if (len >= 3 && (std::strncmp(text, "I-", 2) == 0 || std::strncmp(text, "S-", 2) == 0 ||
                   std::strncmp(text, "US", 2) == 0)) {
    RemoveFront(text, 2);
    removed = true;
  }
  // The second prefix is tested on what the first left over, so "USHW-12" loses both and ends as
  // "12".
  if (std::strlen(text) >= 4 && std::strncmp(text, "HW-", 3) == 0) {
    RemoveFront(text, 3);
    removed = true;
  }
  return removed;
}

}  // namespace

int32_t kxShieldStyleTable::StyleOf(int32_t roadClass) const {
  for (uint32_t i = 0; i < count; ++i)
    if (entries[i].roadClass == roadClass) return entries[i].style;
  // A class missing from the table gets style 5, which has no text rule; a missing table gives 6,
  // the prefix rule.
  return 5;
}

int32_t kxShieldStyleOf(const kxShieldStyleTable* table, int32_t roadClass) {
  return table == nullptr ? 6 : table->StyleOf(roadClass);
}

int32_t kxShieldLabelText(const kxShieldStyleTable* table, int32_t roadClass, char* text) {
  if (text == nullptr) return 0;
  switch (kxShieldStyleOf(table, roadClass)) {
    case 0:
    case 1:
    case 2:
    case 4: NumberRule(text); return 1;
    case 3: BlankRule(text); return 1;
    case 6: return PrefixRule(text) ? 1 : 0;
    default: return 0;
  }
}

int32_t kxRoadShieldClass(const char* t) {
  if (t == nullptr) return 5;
  const size_t n = std::strlen(t);
  if (const char* c = std::strstr(t, "Canal")) {
    // "Canal" has to stand as a whole word: "Canal 5" returns 5 here, "Canals 5" goes on to the
    // other tests.
    const bool startOk = c == t || c[-1] == ' ';
    const bool endOk = c[5] == '\0' || c[5] == ' ';
    if (startOk && endOk) return 5;
  }
  if (n >= 2) {
    // The prefixes come before the digit patterns, because "I-95" would also match the letter,
    // dash, digit pattern below and return 4.
    if (t[0] == 'I' && t[1] == '-') return 0;
    if (t[0] == 'S' && t[1] == '-') return 1;
    if (t[0] == 'U' && t[1] == 'S') return 2;
  }
  if (n >= 4 && t[0] == 'H' && t[1] == 'W' && t[2] == '-' && Digit(t[3])) return 4;
  if (n >= 1 && Digit(t[0]) && Digit(t[n - 1])) return 4;
  if (n >= 2 && Digit(t[1]) && Upper(t[0])) return 4;
  if (n >= 3 && Digit(t[2]) && Upper(t[0]) && (Upper(t[1]) || t[1] == '-')) return 4;
  if (n >= 4 && Digit(t[3]) && Upper(t[0]) && Upper(t[1]) && t[2] == '-') return 4;
  return 5;
}
