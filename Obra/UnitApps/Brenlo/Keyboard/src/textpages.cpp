// Text page and letters page.
//
// Grid (8 columns; ids; widths in cells, 1 when not given):
//   rows 0-2  1 "A" .. 24 "X"
//   text      25 "Y", 26 "Z", 58 space, 62 "123", 57 backspace (2), 63 OK (2)
//   letters   25 "Y", 26 "Z", 58 space (2), 57 backspace (2), 62 "123" (2)
#include "keyboard/textpages.h"

#include <array>

#include "ui/keys.h"

namespace {

constexpr DWORD kTextKeyStyle = 0x90000000;
constexpr DWORD kGlyphStyle = 0x80000000;
constexpr WORD kLabelA = 100, kLabelSmallA = 126, kLabel123 = 170, kLabelOk = 171;
constexpr int kDefaultKey = 11;  // "L"

int ClickedId(const PegMessage& m) {
  if (m.type < kPegMsgFirstSignal || (m.type - kPegMsgFirstSignal) % 16 != kPegSigClicked)
    return -1;
  return (m.type - kPegMsgFirstSignal) / 16;
}

bool Types(int id, int lastLetter) {
  return (id >= 1 && id <= lastLetter) || id == kKeyBackspace || id == kKeySpace;
}

}  // namespace

// The 26 letter keys, ids 1-26, "A"/"a" to "Z"/"z".
template <class Add>
void AddLetters(Add add) {
  for (WORD i = 0; i < 26; ++i)
    add(static_cast<WORD>(i + 1), static_cast<WORD>(kLabelA + i),
        static_cast<WORD>(kLabelSmallA + i));
}

CTextKeyboard::CTextKeyboard(const PegRect& rect, WORD controlId, DWORD kitStyle, bool notifyParent,
                             bool hasDisplay)
    : CKeyboardBase(rect, 8, 4, 0, controlId, kitStyle, notifyParent, hasDisplay) {
  AddLetters([this](WORD id, WORD label, WORD alt) { AddTextKey(id, label, alt, 1); });
  auto* space = new CSpaceKey(CKeyButton::kGlyphKey, kKeySpace, kGlyphStyle);
  space->SetTexts(reinterpret_cast<const WCHAR*>(u" "), nullptr);
  AddKey(space, 1);
  AddKey(new CKeyButton(KeyLabel(kLabel123), KeyLabel(kLabel123), CKeyButton::kCharacterKey,
                        kKeyNumbers, kTextKeyStyle, nullptr),
         1);
  AddKey(new CBackKey(CKeyButton::kGlyphKey, kKeyBackspace, kGlyphStyle), 2);
  auto* ok = new CGlyphKey(CKeyButton::kGlyphKey, kKeyOk, kGlyphStyle);
  ok->SetTexts(KeyLabel(kLabelOk), nullptr);
  AddKey(ok, 2);
  LayoutKeys(rect);
  BuildGridNavigation(true);
  SetDefaultKey(kDefaultKey);
}

int CTextKeyboard::Message(const PegMessage& m) {
  const int id = ClickedId(m);
  if (Types(id, 27)) {
    // The display shows the new text; the key repaints itself as it is
    // released, so the rest of the page stays as drawn.
    HandleTextKey(m);
    if (NotifiesParent()) Report(kReportChanged);
    return 0;
  }
  if (id == kKeyNumbers) {
    if (EntryMode() == 0) {
      ApplyLabelSet(kKeyboardAlphanumeric);
      SetEntryMode(1);
    } else if (EntryMode() == 1) {
      ApplyLabelSet(kKeyboardLetters);
      SetEntryMode(0);
    }
    Invalidate();
    Report(kReportNumbers);
    return 0;
  }
  if (id == kKeyOk) {
    Report(kReportConfirmed);
    return 0;
  }
  return CKeyboardBase::Message(m);
}

CLettersKeyboard::CLettersKeyboard(const PegRect& rect, WORD controlId, DWORD kitStyle)
    : CKeyboardBase(rect, 8, 4, 0, controlId, kitStyle, false, true) {
  AddLetters([this](WORD id, WORD label, WORD alt) { AddTextKey(id, label, alt, 1); });
  AddKey(new CSpaceKey(CKeyButton::kGlyphKey, kKeySpace, kGlyphStyle), 2);
  AddKey(new CBackKey(CKeyButton::kGlyphKey, kKeyBackspace, kGlyphStyle), 2);
  auto* numbers = new CKeyButton(KeyLabel(kLabel123), KeyLabel(kLabel123),
                                 CKeyButton::kCharacterKey, kKeyNumbers, kTextKeyStyle, nullptr);
  numbers->SetKeyColour(0, 0x8410);
  AddKey(numbers, 2);
  LayoutKeys(rect);
  BuildGridNavigation(false);
  SetDefaultKey(kDefaultKey);
}

int CLettersKeyboard::Message(const PegMessage& m) {
  if (Types(ClickedId(m), 26)) {
    HandleTextKey(m);
    return 0;
  }
  if (m.type == kPegMsgKeyDown) {
    if (m.param == 13) ApplyAllowedKeys();
    if (m.param >= kPegKeyUp && m.param <= kPegKeyRight) MoveFocus(m.param);
    return 0;
  }
  return CKeyboardBase::Message(m);
}

// Numeric page, 5 x 4: "1"-"5"; "6"-"0"; "." "," "/" "-" "'"; space,
// backspace (2), "ABC" (2). Its table by slots: up, down, left, right.
namespace {

const int8_t kNumericNavigation[18][4] = {
    {15, 5, 17, 1},  {16, 6, 0, 2},   {16, 7, 1, 3},   {17, 8, 2, 4},   {17, 9, 3, 5},
    {0, 10, 4, 6},   {1, 11, 5, 7},   {2, 12, 6, 8},   {3, 13, 7, 9},   {4, 14, 8, 10},
    {5, 15, 9, 11},  {6, 16, 10, 12}, {7, 16, 11, 13}, {8, 17, 12, 14}, {9, 17, 13, 15},
    {10, 0, 14, 16}, {11, 1, 15, 17}, {13, 3, 16, 0},
};
constexpr WORD kNumericLabels[15] = {152, 153, 154, 155, 156, 157, 158, 159,
                                     160, 161, 166, 165, 167, 168, 164};
constexpr WORD kLabelAbc = 169;
constexpr int kNumericDefault = 7;  // "8"

}  // namespace

CNumericKeyboard::CNumericKeyboard(const PegRect& rect, WORD controlId, DWORD kitStyle)
    : CKeyboardBase(rect, 5, 4, kKeyboardNumeric, controlId, kitStyle, false, true) {
  for (WORD i = 0; i < 15; ++i)
    AddKey(
        new CKeyButton(KeyLabel(kNumericLabels[i]), KeyLabel(kNumericLabels[i]),
                       CKeyButton::kCharacterKey, static_cast<WORD>(i + 1), kTextKeyStyle, nullptr),
        1);
  AddKey(new CSpaceKey(CKeyButton::kGlyphKey, kKeySpace, kGlyphStyle), 1);
  AddKey(new CBackKey(CKeyButton::kGlyphKey, kKeyBackspace, kGlyphStyle), 2);
  auto* letters = new CKeyButton(KeyLabel(kLabelAbc), KeyLabel(kLabelAbc),
                                 CKeyButton::kCharacterKey, kKeyLetters, kTextKeyStyle, nullptr);
  letters->SetKeyColour(0, 0x8410);
  AddKey(letters, 2);
  LayoutKeys(rect);
  SetNavigation(kNumericNavigation, 18);
  SetDefaultKey(kNumericDefault);
}

// Alphanumeric page, 12 x 5: letters at the left, a digit pad at the
// right, mode keys between. By key index: id, label, alternate label,
// width, blend colour (0: the key's own), up, down; left and right are
// the neighbours in key order, wrapping.
namespace {

enum Drawn : WORD { kText = 0, kBack, kEnter, kShift, kSpace };
struct AlphaKey {
  WORD id, label, alternate;
  int width;
  PegColour fill;
  int8_t up, down;
  Drawn drawn;
};
const AlphaKey kAlphaKeys[CAlphaNumKeyboard::kKeys] = {
    {1, 100, 126, 1, 0, 44, 11, kText},  {2, 101, 127, 1, 0, 45, 12, kText},
    {3, 102, 128, 1, 0, 46, 13, kText},  {4, 103, 129, 1, 0, 46, 14, kText},
    {5, 104, 130, 1, 0, 46, 15, kText},  {6, 105, 131, 1, 0, 46, 16, kText},
    {57, 0, 0, 2, 1, 47, 17, kBack},     {7, 152, 152, 1, 0, 48, 18, kText},
    {8, 153, 153, 1, 0, 49, 19, kText},  {9, 154, 154, 1, 0, 50, 20, kText},
    {10, 0, 0, 1, 8, 51, 21, kText},     {11, 106, 132, 1, 0, 0, 22, kText},
    {12, 107, 133, 1, 0, 1, 23, kText},  {13, 108, 134, 1, 0, 2, 24, kText},
    {14, 109, 135, 1, 0, 3, 25, kText},  {15, 110, 136, 1, 0, 4, 26, kText},
    {16, 111, 137, 1, 0, 5, 27, kText},  {59, 0, 0, 2, 8, 6, 28, kEnter},
    {17, 155, 155, 1, 0, 7, 29, kText},  {18, 156, 156, 1, 0, 8, 30, kText},
    {19, 157, 157, 1, 0, 9, 31, kText},  {20, 0, 0, 1, 8, 10, 32, kText},
    {21, 112, 138, 1, 0, 11, 33, kText}, {22, 113, 139, 1, 0, 12, 34, kText},
    {23, 114, 140, 1, 0, 13, 35, kText}, {24, 115, 141, 1, 0, 14, 36, kText},
    {25, 116, 142, 1, 0, 15, 37, kText}, {26, 117, 143, 1, 0, 16, 38, kText},
    {60, 0, 0, 2, 8, 17, 39, kShift},    {27, 158, 158, 1, 0, 18, 40, kText},
    {28, 159, 159, 1, 0, 19, 41, kText}, {29, 160, 160, 1, 0, 20, 42, kText},
    {30, 0, 0, 1, 8, 21, 43, kText},     {31, 118, 144, 1, 0, 22, 44, kText},
    {32, 119, 145, 1, 0, 23, 45, kText}, {33, 120, 146, 1, 0, 24, 46, kText},
    {34, 121, 147, 1, 0, 25, 46, kText}, {35, 122, 148, 1, 0, 26, 46, kText},
    {36, 123, 149, 1, 0, 27, 46, kText}, {61, 169, 169, 2, 8, 28, 47, kText},
    {37, 162, 162, 1, 0, 29, 48, kText}, {38, 161, 161, 1, 0, 30, 49, kText},
    {39, 163, 163, 1, 0, 31, 50, kText}, {64, 172, 172, 1, 8, 32, 51, kText},
    {40, 124, 150, 1, 0, 33, 0, kText},  {41, 125, 151, 1, 0, 34, 1, kText},
    {58, 0, 0, 4, 0, 35, 3, kSpace},     {63, 171, 171, 2, 2, 39, 6, kText},
    {42, 164, 164, 1, 0, 40, 7, kText},  {43, 165, 165, 1, 0, 41, 8, kText},
    {44, 166, 166, 1, 0, 42, 9, kText},  {65, 173, 173, 1, 8, 43, 10, kText},
};
constexpr int kAlphaDefault = 25;  // "P"

}  // namespace

const KeyLabelEntry* AlphaNumLabels() {
  static const auto labels = [] {
    std::array<KeyLabelEntry, CAlphaNumKeyboard::kKeys> out{};
    for (int i = 0; i < CAlphaNumKeyboard::kKeys; ++i)
      out[static_cast<size_t>(i)] = {kAlphaKeys[i].label, kAlphaKeys[i].alternate, 1};
    return out;
  }();
  return labels.data();
}

CAlphaNumKeyboard::CAlphaNumKeyboard(const PegRect& rect, WORD controlId, DWORD kind)
    : CKeyboardBase(rect, 12, 5, kKeyboardAlphanumeric, controlId, kind, false, true) {
  int8_t nav[kKeys][4];
  for (int i = 0; i < kKeys; ++i) {
    const AlphaKey& a = kAlphaKeys[i];
    CKeyButton* key = nullptr;
    switch (a.drawn) {
      case kBack: key = new CBackKey(CKeyButton::kGlyphKey, a.id, kGlyphStyle); break;
      case kEnter: key = new CEnterKey(CKeyButton::kGlyphKey, a.id, kGlyphStyle); break;
      case kShift: key = new CShiftKey(CKeyButton::kGlyphKey, a.id, kGlyphStyle); break;
      case kSpace: key = new CSpaceKey(CKeyButton::kGlyphKey, a.id, kGlyphStyle); break;
      default:
        key = new CKeyButton(KeyLabel(a.label), KeyLabel(a.alternate), CKeyButton::kCharacterKey,
                             a.id, kTextKeyStyle, nullptr);
        break;
    }
    if (a.fill) key->SetKeyColour(0, a.fill);
    AddKey(key, a.width);
    nav[i][0] = a.up;
    nav[i][1] = a.down;
    nav[i][2] = static_cast<int8_t>((i + kKeys - 1) % kKeys);
    nav[i][3] = static_cast<int8_t>((i + 1) % kKeys);
  }
  LayoutKeys(rect);
  SetNavigation(nav, kKeys);
  SetDefaultKey(kAlphaDefault);
}

int CAlphaNumKeyboard::Message(const PegMessage& m) {
  if (ClickedId(m) == kKeyLetters) {
    ApplyLabelSet(LabelKind() == kKeyboardAlphanumeric ? kKeyboardDigits : kKeyboardAlphanumeric);
    Invalidate();
    Report(kReportLetters);
    return 0;
  }
  return CKeyboardBase::Message(m);
}
