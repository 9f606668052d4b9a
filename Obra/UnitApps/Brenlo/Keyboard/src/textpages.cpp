// Text page and letters page.
//
// Grid (8 columns; ids; widths in cells, 1 when not given):
//   rows 0-2  1 "A" .. 24 "X"
//   text      25 "Y", 26 "Z", 58 space, 62 "123", 57 backspace (2), 63 OK (2)
//   letters   25 "Y", 26 "Z", 58 space (2), 57 backspace (2), 62 "123" (2)
#include "keyboard/textpages.h"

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
    add(new CKeyButton(CKeyboardBase::KeyLabel(static_cast<WORD>(kLabelA + i)),
                       CKeyboardBase::KeyLabel(static_cast<WORD>(kLabelSmallA + i)),
                       CKeyButton::kCharacterKey, static_cast<WORD>(i + 1), kTextKeyStyle,
                       nullptr));
}

CTextKeyboard::CTextKeyboard(const PegRect& rect, WORD controlId, DWORD kitStyle, bool notifyParent,
                             bool hasDisplay)
    : CKeyboardBase(rect, 8, 4, 0, controlId, kitStyle, notifyParent, hasDisplay) {
  AddLetters([this](CKeyButton* k) { AddKey(k, 1); });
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
    HandleTextKey(m);
    if (NotifiesParent()) Report(kReportChanged);
    Invalidate();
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
  AddLetters([this](CKeyButton* k) { AddKey(k, 1); });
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
