// Keyboard label sets and the keyboard language.
#include "keyboard/keylabels.h"

#include <array>
#include <vector>

#include "keyboard/textpages.h"
#include "peg/pegstring.h"

namespace {

// Chooses which labels the keys of a page carry and keeps the keyboard language behind that
// choice. SetKeyboardLanguage turns a list position into the code held here, and
// GetKeyboardLayoutIndex turns the code into a layout slot. GetLabelSet takes that slot with a
// page kind and returns one of the tables built once in Sets. The tables hold string ids, not
// texts, so a change of language does not rebuild them.
uint8_t g_language = 0;

// The loops count up from these ids, so each run must stay unbroken: capitals 100 to 125, small
// letters 126 to 151, and 1 to 9 at 152 to 160.
constexpr uint16_t kCapitalA = 100, kSmallA = 126, kDigit1 = 152, kDigit0 = 161;
constexpr uint16_t kApostrophe = 164, kComma = 165, kPeriod = 166, kAbc = 169, k123 = 170,
                   kOk = 171, kIn = 173;

// Letters: A/a .. Z/z, then the page's four last keys.
std::vector<KeyLabelEntry> Letters(uint16_t e26, uint16_t e27, uint16_t e28, uint16_t e29) {
  std::vector<KeyLabelEntry> s;
  for (uint16_t i = 0; i < 26; ++i)
    s.push_back({static_cast<uint16_t>(kCapitalA + i), static_cast<uint16_t>(kSmallA + i), 1});
  for (uint16_t id : {e26, e27, e28, e29}) s.push_back({id, id, 1});
  return s;
}

// Numbers on the 30-key text page.
std::vector<KeyLabelEntry> Numbers() {
  std::vector<KeyLabelEntry> s;
  for (uint16_t i = 0; i < 9; ++i)
    s.push_back({static_cast<uint16_t>(kDigit1 + i), static_cast<uint16_t>(kDigit1 + i), 1});
  s.push_back({kDigit0, kDigit0, 1});
  s.push_back({0, 0, 0});
  for (uint16_t id : {kApostrophe, kComma, kPeriod, kIn}) s.push_back({id, id, 1});
  // Positions matter: with 15 entries before them, these 12 disabled blanks put kAbc at index 27
  // and kOk at 29.
  for (int i = 15; i <= 26; ++i) s.push_back({0, 0, 0});
  s.push_back({kAbc, kAbc, 1});
  s.push_back({0, 0, 1});
  s.push_back({kOk, kOk, 1});
  // Then the alphanumeric page's own entries 30-51.
  const KeyLabelEntry* page = AlphaNumLabels();
  for (int i = 30; i < CAlphaNumKeyboard::kKeys; ++i) s.push_back(page[i]);
  return s;
}

std::vector<KeyLabelEntry> AlphaNum(bool digitsOnly) {
  const KeyLabelEntry* page = AlphaNumLabels();
  std::vector<KeyLabelEntry> s(page, page + CAlphaNumKeyboard::kKeys);
  if (digitsOnly)
    for (KeyLabelEntry& e : s)
      if (e.label >= kCapitalA && e.label < kCapitalA + 26) e = {0, 0, 1};
  return s;
}

std::vector<KeyLabelEntry> Text() {
  std::vector<KeyLabelEntry> s(29, KeyLabelEntry{0, 0, 1});
  s.push_back({k123, k123, 1});
  return s;
}

struct Sets {
  std::vector<KeyLabelEntry> englishLetters = Letters(0, k123, 0, kOk);
  std::vector<KeyLabelEntry> englishNumbers = Numbers();
  std::vector<KeyLabelEntry> otherLetters = Letters(0, 0, 0, k123);
  std::vector<KeyLabelEntry> otherText = Text();
  std::vector<KeyLabelEntry> alphaNum = AlphaNum(false);
  std::vector<KeyLabelEntry> digits = AlphaNum(true);
};

const Sets& AllSets() {
  // Built on the first call and kept until the program ends, because each KeyLabelSet only points
  // into these vectors.
  static const Sets sets;
  return sets;
}

KeyLabelSet Of(const std::vector<KeyLabelEntry>& v) {
  return {v.data(), static_cast<int>(v.size())};
}

}  // namespace

void InstallKeyboardStrings() {
  static bool done = false;
  // Every keyboard constructor calls this, but the table may be added only once.
  if (done) return;
  done = true;
  PegAddStringTable(&kKeyboardStringTable);
}

KeyLabelSet GetLabelSet(int kind, int slot) {
  const Sets& s = AllSets();
  if (slot < 0 || slot > 16) return {nullptr, 0};
  switch (kind) {
    case 0:
      if (slot == 0) return Of(s.englishLetters);
      // Slots 11 to 16 pass the range check above but have no set, so the keys keep their texts.
      return slot <= 10 ? Of(s.otherLetters) : KeyLabelSet{nullptr, 0};
    case 1: return slot >= 1 && slot <= 10 ? Of(s.otherText) : KeyLabelSet{nullptr, 0};
    case 3:
      if (slot == 0) return Of(s.englishNumbers);
      return slot <= 10 ? Of(s.alphaNum) : KeyLabelSet{nullptr, 0};
    case 4: return slot >= 1 && slot <= 10 ? Of(s.digits) : KeyLabelSet{nullptr, 0};
    default: return {nullptr, 0};
  }
}

void SetKeyboardLanguage(int n) {
  static const int8_t kCodes[11] = {0, 2, 3, 4, 5, 16, -1, 9, 8, 8, 8};
  // Position 6 has no code, so it is ignored like one out of range, and the former language stays.
  if (n < 0 || n > 10 || kCodes[n] < 0) return;
  g_language = static_cast<uint8_t>(kCodes[n]);
}

int GetKeyboardLayoutIndex() {
  // Several positions can share a slot: 8, 9 and 10 all store code 8 and lead to slot 9. Code 0
  // takes the default, slot 0.
  switch (g_language) {
    case 2: return 1;
    case 3: return 2;
    case 4: return 3;
    case 5: return 4;
    case 6: return 10;
    case 7: return 8;
    case 8: return 9;
    case 9: return 7;
    case 16: return 5;
    default: return 0;
  }
}
