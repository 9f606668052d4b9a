// Coordinate keyboard: editing, confirmation, page layouts and template.
#include "keyboard/coordkeyboard.h"

#include <algorithm>
#include <cstring>

#include "keyboard/keylabels.h"
#include "peg/pegresource.h"
#include "peg/pegscreen.h"
#include "ui/guiengine.h"
#include "ui/skinbuttons.h"
#include "ui/textboxes.h"

namespace {

int g_bottomRowUnit = 0;
KeyboardErrorBox g_errorBox = nullptr;

const WCHAR* Wide(const std::u16string& s) { return reinterpret_cast<const WCHAR*>(s.c_str()); }
std::u16string Text(const WCHAR* t) { return t ? reinterpret_cast<const char16_t*>(t) : u""; }

SHORT S(int v) { return static_cast<SHORT>(v); }

constexpr const char* kAlpha = "b_KeyboardAlpha.bmp";
constexpr const char* kNum = "b_KeyboardNum.png";
constexpr const char* kNumH = "b_KeyboardNum_h.png";
constexpr const char* kData = "bknd_DataWindow3.png";
constexpr const char* kDataH = "bknd_DataWindow3_h.png";

constexpr WORD kNumberKeys[12] = {2, 3, 4, 7, 8, 9, 12, 13, 14, 16, 17, 18};
constexpr WORD kDigitKeys[10] = {17, 2, 3, 4, 7, 8, 9, 12, 13, 14};  // 0, 1, ... 9
constexpr int kCharSlots[12] = {1, 2, 3, 6, 7, 8, 11, 12, 13, 16, 17, 18};
constexpr int kSpacerSlots[6] = {0, 4, 5, 9, 10, 14};

// Number and symbol pages: id and label per character slot.
constexpr WORD kCharIds[4][12] = {
    {2, 3, 4, 7, 8, 9, 12, 13, 14, 16, 17, 18},
    {44, 33, 34, 35, 36, 37, 38, 39, 40, 41, 42, 43},
    {44, 33, 34, 35, 36, 37, 38, 39, 40, 41, 42, 43},
    {44, 33, 34, 35, 36, 37, 38, 39, 40, 41, 42, 43},
};
constexpr WORD kCharLabels[4][12] = {
    {152, 153, 154, 155, 156, 157, 158, 159, 160, 166, 161, 182},
    {176, 177, 179, 180, 189, 187, 270, 271, 186, 191, 183, 192},
    {165, 273, 184, 178, 162, 163, 274, 164, 181, 168, 185, 188},
    {275, 276, 277, 278, 279, 280, 281, 282, 283, 284, 285, 286},
};
constexpr WORD kSpacerLabels[4][6] = {
    {152, 152, 152, 152, 152, 152},
    {177, 177, 177, 177, 177, 177},
    {183, 183, 183, 183, 183, 183},
    {275, 279, 280, 284, 285, 183},
};

// Number and symbol page navigation: record slot, then up, down, left, right slots.
constexpr int kNumberNav[23][5] = {
    {1, 25, 6, 25, 2},    {2, 27, 7, 0, 3},     {3, 28, 8, 1, 6},     {6, 1, 11, 3, 7},
    {7, 2, 12, 6, 8},     {8, 3, 13, 7, 11},    {11, 6, 21, 8, 12},   {12, 7, 22, 11, 13},
    {13, 8, 23, 12, 15},  {15, 25, 20, 13, 16}, {16, 11, 21, 15, 17}, {17, 12, 22, 16, 18},
    {18, 13, 23, 17, 19}, {19, 28, 24, 18, 20}, {20, 15, 25, 19, 21}, {21, 16, 26, 20, 22},
    {22, 17, 27, 21, 23}, {23, 18, 28, 22, 24}, {24, 19, 28, 23, 25}, {25, 20, 1, 24, 25},
    {26, 21, 1, 25, 26},  {27, 22, 2, 26, 27},  {28, 23, 3, 27, 1},
};

}  // namespace

void SetMaxEntryLength(int length) {
  CGuiEngine::Instance()->SetMaxEntryLength(static_cast<uint16_t>(std::clamp(length, 0, 0xFFFF)));
}
int MaxEntryLength() { return CGuiEngine::Instance()->MaxEntryLength(); }
int BottomRowUnit() { return g_bottomRowUnit; }
void SetKeyboardErrorBox(KeyboardErrorBox box) { g_errorBox = box; }

CCoordinateKeyboard::CCoordinateKeyboard(const PegRect& rect, WORD controlId, DWORD kind,
                                         bool notifyParent, bool hasTextBox)
    : CKeyboardBase(rect, 7, 6, 5, controlId, kind, notifyParent, hasTextBox),
      m_hasTextBox(hasTextBox) {
  // The entry is shown in the text box; the base's one-line display stays
  // only as SetText's target.
  if (Display()) Display()->RemoveStatus(kPegStatVisible);
  SetValue(0, u"", nullptr);
}

CCoordinateKeyboard::~CCoordinateKeyboard() {
  KillTimer(kCaretTimer);
  m_validator.reset();
  DeleteKeys();
}

CMultiLineKey* CCoordinateKeyboard::SkinKey(int slot) const {
  return slot >= 0 && slot < static_cast<int>(m_keys.size()) ? m_keys[static_cast<size_t>(slot)]
                                                             : nullptr;
}

CMultiLineKey* CCoordinateKeyboard::SkinKeyById(WORD id) const {
  for (CMultiLineKey* k : m_keys)
    if (k && k->Id() == id) return k;
  return nullptr;
}

bool CCoordinateKeyboard::IsKeyEnabled(WORD id) const {
  const CMultiLineKey* k = SkinKeyById(id);
  return k && (k->Style() & kPegStyleEnabled);
}

void CCoordinateKeyboard::DeleteKeys() {
  for (CMultiLineKey*& k : m_keys) {
    if (!k) continue;
    if (k->Parent()) Remove(k, false);
    delete k;
    k = nullptr;
  }
  m_keys.clear();
  m_nav.clear();
  m_labelTable.clear();
  m_labelKeyIds.clear();
  m_defaultKey = m_currentKey = m_previousKey = nullptr;
}

// --- Set-up ----------------------------------------------------------------

CKeyboardBase* CCoordinateKeyboard::SetValue(int mode, const WCHAR* inputTemplate,
                                             void* validator) {
  DeleteKeys();
  // A validator handed over again must not be freed by its own
  // replacement.
  auto* v = static_cast<ICoordinateValidator*>(validator);
  if (v != m_validator.get()) m_validator.reset(v);
  m_skinFolder = CGuiEngine::Instance()->GraphicsPath();
  m_keyArea = Rect();
  if (m_hasTextBox) {
    CreateTextBox();
    if (m_textBox) m_keyArea.top = S(m_textBox->Rect().bottom + 4);
  }
  if (mode != 0) {
    if (inputTemplate) m_template = Text(inputTemplate);
    SetEntryMode(1);
    m_pageType = kPageNumbers;
    m_gridColumns = 8;
  } else {
    SetEntryMode(0);
    m_pageType = kPageLetters;
    m_gridColumns = 7;
  }
  m_gridRows = 6;
  GridSteps();
  BuildPage(m_pageType);
  if (!m_template.empty()) {
    EnableKeysForTemplateChar(TemplateCharAt(m_cursor));
    m_defaultKey = m_currentKey = SkinKey(21);
  } else {
    m_defaultKey = m_currentKey = SkinKey(0);
  }
  m_caretShown = true;
  return this;
}

void CCoordinateKeyboard::ComputeCellSize(const PegRect& r) {
  m_cellWidth = (r.right - r.left - m_gridColumns) / m_gridColumns;
  m_cellHeight = (r.bottom - r.top - m_gridRows) / m_gridRows;
}

void CCoordinateKeyboard::GridSteps() {
  ComputeCellSize(m_keyArea);
  g_bottomRowUnit = m_cellHeight;
  PegRect upper = m_keyArea;
  upper.bottom = S(upper.bottom - (m_cellHeight / 2 + m_cellHeight));
  m_gridRows = 5;
  ComputeCellSize(upper);
}

bool CCoordinateKeyboard::CreateTextBox() {
  if (m_textBox) return true;  // one text box for the keyboard's life
  const PegFont* font = PegDefaultFont();
  const int line = (font ? font->height : 0) + 3;
  const PegRect r{Rect().left, Rect().top, Rect().right, S(Rect().top + 3 * line)};
  m_textBox = new CEditText(r, kTextBoxId, 0x10000568, Wide(m_entry), 256);
  m_textBox->KeepCursor(true);
  m_textBox->AddStatus(kPegStatFocus);
  m_textBox->SetText(Wide(m_entry));
  Add(m_textBox, false);
  return true;
}

// --- Keys and pages --------------------------------------------------------

bool CCoordinateKeyboard::CreateSkinKey(int slot, const KeySpec& k) {
  auto* key = new CMultiLineKey({0, 0, 0, 0}, k.id, k.enabled ? DWORD{kPegStyleEnabled} : DWORD{0},
                                false, k.label, static_cast<DWORD>(k.units));
  const std::string folder = m_skinFolder + "Buttons\\Keyboard";
  const char* third = k.third ? k.third : k.face;
  const char* alt = k.alt ? k.alt : k.face;
  if (!key->LoadSkin(folder.c_str(), k.face, k.pressed, third, alt, alt, alt) || !key->Face(0)) {
    delete key;
    return false;
  }
  const PegBitmap* face = key->Face(0);
  key->Resize({0, 0, S(face->width - 1), S(face->height - 1)});
  key->SetFont(0);
  if (k.label) key->SetTextById(k.label);
  key->SetSignals(1u << kPegSigClicked);
  key->AddStatus(kPegStatVisible | kPegStatFocus);
  if (k.enabled) key->AddStatus(kPegStatSelectable | kPegStatTabStop);
  AddToEnd(key, false);
  m_keys[static_cast<size_t>(slot)] = key;
  m_labels[static_cast<size_t>(slot)] = k.label;
  return true;
}

bool CCoordinateKeyboard::BuildKeys(const std::vector<KeySpec>& specs) {
  m_keyCount = static_cast<int>(specs.size());
  m_keys.assign(specs.size(), nullptr);
  m_labels.assign(specs.size(), 0);
  bool all = true;
  for (size_t s = 0; s < specs.size(); ++s)
    all = CreateSkinKey(static_cast<int>(s), specs[s]) && all;
  return all;
}

std::vector<CCoordinateKeyboard::KeySpec> CCoordinateKeyboard::PageSpecs(int page) {
  std::vector<KeySpec> specs;
  const bool letters = page == kPageLetters || page == kPageAccented;
  if (letters) {
    auto letter = [&](int n) {
      const int slot = n < 21 ? n : n + 1;
      const char* pressed = "b_KeyboardAlpha_h.png";
      if (page == kPageAccented || slot == 0 || slot == 7 || slot == 14)
        pressed = "b_KeyboardAlpha_hleft.png";
      else if (slot == 6 || slot == 13 || slot == 20)
        pressed = "b_KeyboardAlpha_hright.png";
      return KeySpec{static_cast<WORD>(n + 1),
                     1,
                     true,
                     static_cast<WORD>((page == kPageLetters ? 100 : 195) + n),
                     kAlpha,
                     pressed,
                     kData,
                     nullptr};
    };
    for (int n = 0; n < 21; ++n) specs.push_back(letter(n));
    specs.push_back({kKeyCursorLeft, 1, true, 0, "b_MoveLeft.png", "b_MoveLeft_h.png"});
    for (int n = 21; n < 26; ++n) specs.push_back(letter(n));
    specs.push_back({kKeyCursorRight, 1, true, 0, "b_MoveRight.png", "b_MoveRight_h.png"});
    if (page == kPageLetters)
      specs.push_back({kKeyAccented, 1, true, 0, "b_Latin.png", "b_Latin_h.png"});
    else
      specs.push_back({kKeyLetters, 1, true, 0, "b_ABC.png", "b_ABC_h.png"});
    specs.push_back({kKeyBackspace, 1, true, 0, "b_Clear.png", "b_Clear_h.png"});
    specs.push_back({kKeySpace, 3, true, 272, "b_Space.png", "b_Space_h.png"});
    specs.push_back({kKeyShift, 1, true, 0, "b_ShiftUp.png", "b_ShiftUp_h.png"});
    specs.push_back({kKeyReturn, 1, true, 0, "b_Return.png", "b_Return_h.png"});
    specs.push_back({kKeyNumbers, 3, true, 0, "b_123.png", "b_123_h.png"});
    specs.push_back({kKeyOk, 4, true, 0, "b_OK3.png", "b_OK3_h.png"});
    specs.push_back({kKeyCancel, 4, true, 0, "b_Cancel3.png", "b_Cancel3_h.png"});
    specs.push_back({kKeySymbols, 3, true, 0, "b_Symbols.png", "b_Symbols_h.png"});
  } else {
    const int table = page == kPageNumbers ? 0 : page - kPageSymbols1 + 1;
    specs.resize(table == 0 ? 29 : 31);
    for (int i = 0; i < 6; ++i) {
      const WORD id = table == 0 ? static_cast<WORD>(kSpacerSlots[i] + 1) : 31;
      const bool firstOfSymbols1 = table == 1 && i == 0;
      specs[static_cast<size_t>(kSpacerSlots[i])] = {
          id,   1,     false,   kSpacerLabels[table][i],
          kNum, kNumH, nullptr, firstOfSymbols1 ? kDataH : nullptr};
    }
    for (int i = 0; i < 12; ++i)
      specs[static_cast<size_t>(kCharSlots[i])] = {kCharIds[table][i],    2,    true,
                                                   kCharLabels[table][i], kNum, kNumH};
    specs[15] = {kKeyCursorLeft, 1, true, 0, "b_MoveLeft.png", "b_MoveLeft_h.png"};
    specs[19] = {kKeyCursorRight, 1, true, 0, "b_MoveRight.png", "b_MoveRight_h.png"};
    specs[20] = {kKeyAccented, 1, true, 0, "b_Latin.png", "b_Latin_h.png"};
    specs[21] = {kKeyBackspace, 1, true, 0, "b_Clear.png", "b_Clear_h.png"};
    specs[22] = {kKeySpace, 4, true, 272, "b_Space.png", "b_Space_h.png"};
    specs[23] = {kKeyShift, 1, false, 0, "b_ShiftUp.png", "b_ShiftUp_h.png"};
    specs[24] = {kKeyReturn, 1, true, 0, "b_Return.png", "b_Return_h.png"};
    specs[25] = {kKeyLetters, 3, true, 0, "b_ABC.png", "b_ABC_h.png"};
    specs[26] = {kKeyOk, 4, true, 0, "b_OK3.png", "b_OK3_h.png"};
    specs[27] = {kKeyCancel, 4, true, 0, "b_Cancel3.png", "b_Cancel3_h.png"};
    if (table == 0) {
      specs[28] = {kKeySymbols, 3, true, 0, "b_Symbols.png", "b_Symbols_h.png"};
    } else {
      specs[28] = {kKeyNumbers, 3, true, 0, "b_123.png", "b_123_hright.png"};
      specs[29] = {kKeyPrevSymbols, 1, true, 0, "b_MoreSymbols.png", "b_MoreSymbols_hleft.png"};
      specs[30] = {kKeyNextSymbols, 1, true, 0, "b_MoreSymbols.png", "b_MoreSymbols_hright.png"};
    }
  }
  return specs;
}

void CCoordinateKeyboard::BuildPage(int page) {
  const bool letters = page == kPageLetters || page == kPageAccented;
  if (page >= kPageSymbols1) m_symbolPage = page - kPageSymbols1 + 1;
  const std::vector<KeySpec> specs = PageSpecs(page);
  // A page with a key that could not be made stays unplaced and without
  // its tables.
  if (!BuildKeys(specs)) return;
  if (letters) {
    PlaceLetterPage();
    for (int s = 0; s < 37; ++s)
      m_nav.push_back({m_keys[static_cast<size_t>(s)]->Id(), (s + 33) % 37, (s + 7) % 37,
                       (s + 36) % 37, (s + 1) % 37});
    // The label lookup: letters with their key ids, then the other keys.
    for (int s = 0; s < 37; ++s) {
      const WORD id = m_keys[static_cast<size_t>(s)]->Id();
      m_labelKeyIds.push_back(id);
      m_labelTable.push_back(id >= 1 && id <= 26 ? specs[static_cast<size_t>(s)].label : 0);
    }
    FinishPage(page == kPageLetters ? 21 : 29);
  } else {
    PlaceNumberPage(page != kPageNumbers);
    for (const auto& r : kNumberNav)
      m_nav.push_back({m_keys[static_cast<size_t>(r[0])]->Id(), r[1], r[2], r[3], r[4]});
    for (int i = 0; i < 6; ++i) m_nav.push_back({0, -1, -1, -1, -1});
    FinishPage(page == kPageNumbers ? 1 : 21);
  }
}

void CCoordinateKeyboard::FinishPage(int defaultSlot) {
  m_defaultKey = SkinKey(defaultSlot);
  if (m_defaultKey && m_isShown) Focus(m_defaultKey);
}

void CCoordinateKeyboard::PlaceLetterPage() {
  const PegRect& a = m_keyArea;
  int left = a.left + 1, top = a.top + 1;
  int s = 0;
  for (; s < 37; ++s) {
    CMultiLineKey* k = m_keys[static_cast<size_t>(s)];
    const int w = k->Face(0)->width, h = k->Face(0)->height;
    if (left + w > a.right) {
      if (s >= 33) {
        left = a.left + 2;
        top += m_cellHeight + 4;
        break;
      }
      left = a.left + 1;
      top += h + 1;
    }
    k->Resize({S(left), S(top), S(left + w), S(top + m_cellHeight - 1)});
    left += w + 2;
  }
  const int unit = g_bottomRowUnit;
  for (int b = 33; b < 37; ++b) {
    const int u = (b == 33 || b == 36) ? 3 : 4;
    const int p = u * (m_cellWidth / 2) + (u + 1) / 2 - 1;
    if (left + p - 1 > a.right) {
      left = a.left + 1;
      top += m_cellHeight / 2 + 2;
    }
    const int bottom = top + unit + unit / 4 - (u == 4 ? 2 : 0);
    m_keys[static_cast<size_t>(b)]->Resize({S(left), S(top), S(left + p - 1), S(bottom)});
    left += p + ((b == 33 || b == 35) ? 3 : 2);
  }
}

void CCoordinateKeyboard::PlaceNumberPage(bool symbols) {
  const PegRect& a = m_keyArea;
  int left = a.left + 1, top = a.top + 1;
  const int areaWidth = a.right - a.left;
  for (int s = 0; s < 29 - 4; ++s) {
    CMultiLineKey* k = m_keys[static_cast<size_t>(s)];
    const bool spacer =
        std::find(std::begin(kSpacerSlots), std::end(kSpacerSlots), s) != std::end(kSpacerSlots);
    if (s == 2 || s == 3 || s == 7 || s == 8 || s == 12 || s == 13 || s == 17 || s == 18) ++left;
    const int fw = k->Face(0)->width, h = k->Face(0)->height;
    const int w = spacer ? (areaWidth - 3 * (fw + 4)) / 2 : fw;
    if (left + w > a.right) {
      left = a.left + 1;
      top += h + 1;
    }
    k->Resize({S(left), S(top), S(left + w), S(top + m_cellHeight - 1)});
    if (spacer) Remove(k, false);
    left += w + 2;
  }
  // Slot 25 never fits the fifth row: the bottom row starts a new line.
  left = a.left + 1;
  top += m_cellHeight + 4;
  m_gridColumns = 7;
  m_gridRows = 6;
  ComputeCellSize(a);
  const int unit = g_bottomRowUnit;
  constexpr int kClasses[4] = {3, 4, 4, 3};
  for (int b = 25; b < 29; ++b) {
    const int u = kClasses[b - 25];
    const int p = symbols ? u * (m_cellWidth / 2) : u * (m_cellWidth / 2) + (u + 1) / 2 - 1;
    const int right = symbols ? left + p : left + p - 1;
    if (right > a.right) {
      left = a.left + 1;
      top += m_cellHeight + m_cellHeight / 2 + 2;
    }
    const int bottom = top + unit + unit / 4 - (u == 4 ? 2 : 0);
    m_keys[static_cast<size_t>(b)]->Resize(
        {S(left), S(top), S(symbols ? left + p : left + p - 1), S(bottom)});
    const bool odd = b == 25 || b == 27;
    left += p + (symbols ? (odd ? 4 : 3) : (odd ? 3 : 2));
  }
  if (symbols) {
    const SHORT t = S(a.top + m_cellHeight / 2 + 1),
                bt = S(a.top + m_cellHeight / 2 + 2 * m_cellHeight);
    m_keys[29]->Resize({S(a.left + 2), t, S(a.left + m_cellWidth - 2), bt});
    m_keys[30]->Resize({S(areaWidth - m_cellWidth), t, S(areaWidth + 2), bt});
  }
}

void CCoordinateKeyboard::SwitchPage(int page) {
  StopCaret();
  DeleteKeys();
  const bool letters = page == kPageLetters || page == kPageAccented;
  SetEntryMode(letters ? 0 : 1);
  m_gridColumns = letters ? 7 : 8;
  m_gridRows = 6;
  m_pageType = page;
  GridSteps();
  BuildPage(page);
  m_currentKey = m_defaultKey;
  if (!m_template.empty()) EnableKeysForTemplateChar(TemplateCharAt(m_cursor));
}

// --- Template --------------------------------------------------------------

char16_t CCoordinateKeyboard::TemplateCharAt(int position) const {
  return position >= 0 && position < static_cast<int>(m_template.size())
             ? m_template[static_cast<size_t>(position)]
             : 0;
}

int CCoordinateKeyboard::FindKeyByLabel(WORD labelId) const {
  const WCHAR* w = KeyLabel(labelId);
  if (!w || !*w) return -999;
  for (size_t i = 0; i < m_labelTable.size(); ++i) {
    const WCHAR* t = KeyLabel(m_labelTable[i]);
    if (t && *t == *w) return m_labelKeyIds[i];
  }
  return -999;
}

void CCoordinateKeyboard::EnableKeysForTemplateChar(char16_t c) {
  auto setRange = [&](const WORD* ids, int n, bool on) {
    for (int i = 0; i < n; ++i) SetKeyEnabled(ids[i], on);
  };
  auto letters = [&](bool on) {
    for (WORD id = 1; id <= 26; ++id) SetKeyEnabled(id, on);
  };
  auto symbols = [&](bool on) {
    for (WORD id = 33; id <= 44; ++id) SetKeyEnabled(id, on);
  };
  // Everything typed is off first.
  if (m_pageType == kPageLetters || m_pageType == kPageAccented)
    letters(false);
  else if (m_pageType == kPageNumbers)
    setRange(kNumberKeys, 12, false);
  else
    symbols(false);
  SetKeyEnabled(kKeySpace, false);
  SetKeyEnabled(kKeyReturn, false);

  int digits = 0;
  switch (c) {
    case u'N':
    case u'n': digits = 10; break;
    case u'h': digits = 2; break;
    case u'i': digits = 3; break;
    case u'j': digits = 4; break;
    case u'f': digits = 5; break;
    case u'k': digits = 6; break;
    case u'g': digits = 7; break;
    case u'l': digits = 8; break;
    case u'm': digits = 9; break;
    default: break;
  }
  switch (m_pageType) {
    case kPageLetters:
      if (c == u'a' || c == u'c' || c == u'o') letters(true);
      if (c == u't') {
        const int kind = m_validator ? m_validator->GetFieldKind() : kFieldAltitude;
        std::vector<WORD> labels;
        if (kind == kFieldNorthing || kind == kFieldAltitude)
          labels.insert(labels.end(), {294, 295});
        if (kind == kFieldEasting || kind == kFieldAltitude)
          labels.insert(labels.end(), {296, 297});
        for (WORD l : labels)
          if (const int id = FindKeyByLabel(l); id > 0) SetKeyEnabled(static_cast<WORD>(id), true);
      }
      break;
    case kPageNumbers:
      if (digits) setRange(kDigitKeys, digits, true);
      if (c == u'b' || c == u'c' || c == u'o') setRange(kNumberKeys, 12, true);
      break;
    case kPageSymbols1:
      if (c == u'a') SetKeyEnabled(41, true);
      break;
    case kPageSymbols2:
      if (c == u'b') SetKeyEnabled(42, true);
      if (c == u't') {
        SetKeyEnabled(41, true);
        SetKeyEnabled(42, true);
      }
      break;
    default: break;
  }
  SetKeyEnabled(kKeyAccented, false);
}

void CCoordinateKeyboard::ToggleLetterCase() {
  if (m_pageType != kPageLetters && m_pageType != kPageAccented) return;
  const WCHAR* shown = KeyLabel(m_labels.empty() ? 0 : m_labels[0]);
  if (!shown) return;
  const char16_t ch = *shown;
  for (int n = 0; n < 26; ++n) {
    WORD label = 0;
    if (ch >= u'A' && ch <= u'Z')
      label = static_cast<WORD>(126 + n);
    else if (ch >= u'a' && ch <= u'z')
      label = static_cast<WORD>(100 + n);
    else if (ch >= 224 && ch <= 254)
      label = static_cast<WORD>(195 + n);
    else if (ch >= 192 && ch <= 223)
      label = static_cast<WORD>(n < 16 ? 227 + n : n < 22 ? 244 + n - 16 : 252 + n - 22);
    if (!label) return;
    const size_t slot = static_cast<size_t>(n < 21 ? n : n + 1);
    if (slot < m_keys.size() && m_keys[slot]) {
      m_keys[slot]->SetTextById(label);
      m_labels[slot] = label;
    }
  }
  Invalidate();
}

// --- Editing ---------------------------------------------------------------

bool CCoordinateKeyboard::InsertText(const std::u16string& s) {
  const size_t p = static_cast<size_t>(m_cursor);
  if (p < m_entry.size() && !m_template.empty()) {
    m_entry.replace(p, std::min(s.size(), m_entry.size() - p), s);
  } else {
    if (!m_template.empty() && m_entry.size() + s.size() > m_template.size()) {
      m_cursor = static_cast<int>(m_template.size());
      return false;
    }
    m_entry.insert(std::min(p, m_entry.size()), s);
  }
  m_cursor = static_cast<int>(p + s.size());
  return !s.empty();
}

bool CCoordinateKeyboard::DeleteBeforeCursor() {
  if (m_entry.empty()) {
    m_cursor = 0;
    return true;
  }
  if (m_cursor <= 0) return true;
  m_entry.erase(static_cast<size_t>(m_cursor - 1), 1);
  --m_cursor;
  if (m_textBox) {
    m_textBox->SetText(Wide(m_entry));
    m_textBox->SetCursor(m_cursor);
  }
  if (!m_template.empty()) {
    if (TemplateCharAt(m_cursor) == u's') return DeleteBeforeCursor();
    EnableKeysForTemplateChar(TemplateCharAt(m_cursor));
  }
  return true;
}

bool CCoordinateKeyboard::HandleCharKey(const PegMessage& m) {
  const int k = (m.type - 0x8004) / 16;
  if (k == kKeyBackspace) {
    if (!m_entry.empty()) DeleteBeforeCursor();
    return true;
  }
  if (k == kKeyReturn) {
    if (m_template.empty() || m_entry.size() < m_template.size()) InsertText(u"\r");
    return true;
  }
  int slot = -1;
  for (size_t i = 0; i < m_keys.size(); ++i)
    if (m_keys[i] && m_keys[i]->Id() == k) slot = static_cast<int>(i);
  if (slot < 0) return false;
  const WCHAR* label = KeyLabel(m_labels[static_cast<size_t>(slot)]);
  if (InsertText(Text(label)) && !m_template.empty()) {
    while (TemplateCharAt(m_cursor) == u's') {
      const size_t at = static_cast<size_t>(m_cursor);
      // A separator past the end of the given text takes a space.
      const char16_t sep = at < m_separators.size() ? m_separators[at] : u' ';
      if (at < m_entry.size())
        m_entry[at] = sep;
      else
        m_entry += sep;
      ++m_cursor;
    }
    EnableKeysForTemplateChar(TemplateCharAt(m_cursor));
  }
  return true;
}

// --- Text ------------------------------------------------------------------

bool CCoordinateKeyboard::SetText(const WCHAR* text, bool flag) {
  if (!CKeyboardBase::SetText(text, flag)) return false;
  if (text) m_entry = Text(text);
  m_separators = m_entry;
  m_cursor = static_cast<int>(m_entry.size());
  if (m_textBox) {
    m_textBox->SetText(Wide(m_entry));
    m_textBox->SetCursor(m_cursor);
  }
  return true;
}

const WCHAR* CCoordinateKeyboard::GetText() const { return Wide(m_entry); }

std::u16string CCoordinateKeyboard::TrimSpaces(const std::u16string& text,
                                               const std::u16string& set) {
  const size_t first = text.find_first_not_of(set);
  if (first == std::u16string::npos) return u"";
  return text.substr(first, text.find_last_not_of(set) - first + 1);
}

void CCoordinateKeyboard::Draw() { PegWindow::Draw(); }

// --- Messages --------------------------------------------------------------

void CCoordinateKeyboard::StopCaret() { KillTimer(kCaretTimer); }

void CCoordinateKeyboard::ShowCursor(bool redraw) {
  if (!m_textBox) return;
  m_textBox->SetCursor(m_cursor);
  if (redraw) m_textBox->Invalidate();
}

void CCoordinateKeyboard::Focus(PegThing* key) {
  if (PegPresentationManager* pm = Presentation(); pm && key && key->IsVisible())
    pm->SetCurrentThing(key);
}

void CCoordinateKeyboard::Notify(SHORT id) {
  if (NotifiesParent() || id == kReportLetters || id == kReportNumbers) Report(id);
}

void CCoordinateKeyboard::MoveFocusTo(SHORT code) {
  if (!m_currentKey) m_currentKey = m_defaultKey;
  int slot = -1;
  for (size_t i = 0; i < m_keys.size(); ++i)
    if (m_keys[i] == m_currentKey) slot = static_cast<int>(i);
  if (slot < 0) return;
  const Nav* rec = nullptr;
  for (const Nav& n : m_nav)
    if (n.id && n.id == m_keys[static_cast<size_t>(slot)]->Id()) rec = &n;
  auto usable = [&](int s) {
    CMultiLineKey* k = SkinKey(s);
    return k && k != m_currentKey && k->Parent() && (k->Style() & kPegStyleEnabled) ? k : nullptr;
  };
  CMultiLineKey* target = nullptr;
  if (rec) {
    const int to = code == kPegKeyUp     ? rec->up
                   : code == kPegKeyDown ? rec->down
                   : code == kPegKeyLeft ? rec->left
                                         : rec->right;
    target = usable(to);
  }
  if (!target) {
    // The nearest enabled key in that direction.
    const PegRect c = m_currentKey->Rect();
    int64_t best = 0;
    for (size_t i = 0; i < m_keys.size(); ++i) {
      CMultiLineKey* k = usable(static_cast<int>(i));
      if (!k) continue;
      const PegRect r = k->Rect();
      const int64_t dx = (r.left + r.right) / 2 - (c.left + c.right) / 2;
      const int64_t dy = (r.top + r.bottom) / 2 - (c.top + c.bottom) / 2;
      const bool in = code == kPegKeyUp     ? dy < 0
                      : code == kPegKeyDown ? dy > 0
                      : code == kPegKeyLeft ? (dx < 0 && r.top == c.top)
                                            : (dx > 0 && r.top == c.top);
      if (!in) continue;
      const int64_t d = dx * dx + dy * dy;
      if (!target || d < best) {
        target = k;
        best = d;
      }
    }
  }
  if (!target) return;
  m_previousKey = m_currentKey;
  m_currentKey = target;
  Focus(target);
  Invalidate();
}

int CCoordinateKeyboard::Message(const PegMessage& m) {
  // The box follows the entry; its caret stays where the keyboard put it.
  if (m_textBox && Text(m_textBox->DataGet()) != m_entry) {
    m_textBox->SetText(Wide(m_entry));
    m_textBox->SetCursor(m_cursor);
  }
  switch (m.type) {
    case kPegMsgHide: StopCaret(); return PegWindow::Message(m);
    case kPegMsgShow:
      SetTimer(kCaretTimer, 5, 10);
      Focus(m_defaultKey);
      m_isShown = true;
      return PegWindow::Message(m);
    case 13: StopCaret(); return 0;
    case kPegMsgCurrent:
      PegWindow::Message(m);
      if (!m_currentKey) {
        m_currentKey = m_defaultKey;
        m_previousKey = nullptr;
        Focus(m_currentKey);
      }
      return 0;
    case kPegMsgTimer:
      PegWindow::Message(m);
      if (m_textBox) {
        if (m_caretShown) {
          m_caretShown = false;
          m_textBox->Invalidate();
        } else {
          m_textBox->SetCursor(m_cursor);
          m_caretShown = true;
        }
      }
      return 0;
    case kPegMsgKeyDown:
      StopCaret();
      if (m.param >= kPegKeyUp && m.param <= kPegKeyRight) {
        MoveFocusTo(m.param);
        return 0;
      }
      return PegWindow::Message(m);
    default: break;
  }
  if (m.type < 0x8004 || (m.type - 0x8004) % 16 != 0) return PegWindow::Message(m);
  const int k = (m.type - 0x8004) / 16;
  const bool typing = (k >= 1 && k <= 27) || (k >= 33 && k <= 44) || k == kKeyBackspace ||
                      k == kKeySpace || k == kKeyReturn;
  if (typing) {
    StopCaret();
    if (static_cast<int>(m_entry.size()) >= MaxEntryLength() && k != kKeyBackspace) return 0;
    if (m_textBox && m_entry.empty()) m_cursor = 0;
    HandleCharKey(m);
    if (m_textBox) {
      m_textBox->SetText(Wide(m_entry));
      ShowCursor(true);
    }
    if (NotifiesParent()) Report(kReportChanged);
    Invalidate();
    return 0;
  }
  switch (k) {
    case kKeyShift:
      StopCaret();
      ToggleLetterCase();
      Invalidate();
      return 0;
    case kKeyLetters:
    case kKeyNumbers:
    case kKeySymbols:
    case kKeyAccented:
    case kKeyPrevSymbols:
    case kKeyNextSymbols: {
      int page = kPageLetters;
      if (k == kKeyNumbers) page = kPageNumbers;
      if (k == kKeySymbols) page = kPageSymbols1;
      if (k == kKeyAccented) page = kPageAccented;
      if (k == kKeyPrevSymbols)
        page = m_symbolPage == 1   ? kPageSymbols3
               : m_symbolPage == 2 ? kPageSymbols1
                                   : kPageSymbols2;
      if (k == kKeyNextSymbols)
        page = m_symbolPage == 1   ? kPageSymbols2
               : m_symbolPage == 2 ? kPageSymbols3
                                   : kPageSymbols1;
      SwitchPage(page);
      if (k == kKeyLetters || k == kKeyNumbers) {
        Invalidate();
        Report(static_cast<SHORT>(k));
      } else {
        Invalidate();
      }
      return 0;
    }
    case kKeyOk: {
      if (m_validator) {
        std::u16string copy = m_entry;
        if (m_validator->Validate(copy)) {
          StopCaret();
          if (NotifiesParent() && !copy.empty()) {
            m_entry = copy;
            Report(kReportConfirmed);
          }
        } else if (ErrorBoxArg1() != -1 && g_errorBox) {
          static const std::u16string invalid(kInvalidText,
                                              kInvalidText + std::strlen(kInvalidText));
          g_errorBox(ErrorBoxArg1(), ErrorBoxArg2(), Wide(invalid));
        }
      } else {
        StopCaret();
        if (NotifiesParent() && !m_entry.empty()) Report(kReportConfirmed);
      }
      return 0;
    }
    case kKeyCursorLeft:
    case kKeyCursorRight: {
      StopCaret();
      if (m_textBox) {
        const int step = k == kKeyCursorLeft ? -1 : 1;
        const bool can = step < 0 ? m_cursor > 0 : m_cursor < static_cast<int>(m_entry.size());
        if (can) {
          m_cursor += step;
          if (!m_template.empty()) {
            while (m_cursor > 0 && m_cursor < static_cast<int>(m_entry.size()) &&
                   TemplateCharAt(m_cursor) == u's')
              m_cursor += step;
            EnableKeysForTemplateChar(TemplateCharAt(m_cursor));
          }
        }
        ShowCursor(true);
      }
      Invalidate();
      return 0;
    }
    case kKeyCancel: {
      StopCaret();
      if (PegThing* p = Parent()) {
        PegMessage cancel(kPegMsgKeyDown, p, 3);
        cancel.source = this;
        p->Message(cancel);
      }
      return 0;
    }
    default: return PegWindow::Message(m);
  }
}
