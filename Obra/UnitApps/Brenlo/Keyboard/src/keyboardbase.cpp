// Keyboard window base and factory.
#include "keyboard/keyboardbase.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>

#include "keyboard/coordkeyboard.h"
#include "keyboard/keylabels.h"
#include "keyboard/textpages.h"
#include "peg/pegresource.h"
#include "peg/pegscreen.h"
#include "peg/pegstring.h"
#include "ui/colorscheme.h"
#include "ui/keys.h"

namespace {

// Provides the common base of the keyboard pages: key storage, layout, labels, the typed text,
// arrow-key focus and the factory that picks a page. Keys are known by their index, which m_keys,
// m_widths, m_labelIds and m_nav share. CreateKeyboard builds a page for the current layout slot,
// labels it and marks it visible. Message then routes pointer, arrow and language events and
// passes unclaimed key signals to the parent, while HandleTextKey edits m_text and Report sends a
// pointer to it to the parent.
const WCHAR* Wide(const std::u16string& s) { return reinterpret_cast<const WCHAR*>(s.c_str()); }

// Relies on the four arrow codes being consecutive, with up first and right last.
bool IsArrow(SHORT code) { return code >= kPegKeyUp && code <= kPegKeyRight; }

int CentreX(const PegRect& r) { return (r.left + r.right + 1) / 2; }
int CentreY(const PegRect& r) { return (r.top + r.bottom + 1) / 2; }

}  // namespace

// Counterpart of Report, which stores the pointer itself in the message bytes. The text still
// belongs to the keyboard, so a receiver must copy it if it needs it after the next edit.
const WCHAR* KeyboardReportText(const PegMessage& m) {
  const WCHAR* text = nullptr;
  static_assert(sizeof text <= sizeof m.bytes);
  std::memcpy(&text, m.bytes, sizeof text);
  return text;
}

CKeyboardBase::CKeyboardBase(const PegRect& rect, int columns, int rows, int labelKind, WORD id,
                             DWORD kitStyle, bool notifyParent, bool hasDisplay)
    : PegWindow(rect, kitStyle),
      m_columns(std::max(1, columns)),
      m_rows(std::max(1, rows)),
      m_notifyParent(notifyParent),
      m_hasDisplay(hasDisplay),
      m_labelKind(labelKind) {
  SetId(id);
  SetColour(kPegColourNormal, kPegBlue);
  // The string table must be in place before any key looks up its label through KeyLabel.
  InstallKeyboardStrings();
  if (hasDisplay) CreateDisplay();
}

CKeyboardBase::~CKeyboardBase() = default;

bool CKeyboardBase::CreateDisplay() {
  const PegRect& r = Rect();
  const int width = r.right - r.left, height = r.bottom - r.top;
  // One pixel per column and row is set aside for gaps: a width of 330 with 10 columns gives cells
  // of 32.
  const int cell = (width - m_columns) / m_columns, band = (height - m_rows) / m_rows;
  m_display = new PegPrompt({static_cast<SHORT>(r.left + cell), r.top,
                             static_cast<SHORT>(r.right - cell), static_cast<SHORT>(r.top + band)},
                            Wide(m_text), 0, 0x48 | kPegStyleCopyText);
  m_display->SetColour(kPegColourNormal, kPegWhite);
  m_display->SetColour(kPegColourText, kPegBlack);
  m_display->SetColour(kPegColourSelectedText, kPegBlack);
  Add(m_display, false);
  return true;
}

// An index out of range gives null, which SetNavigation uses to mean that there is no neighbour.
CKeyButton* CKeyboardBase::Key(int index) const {
  return index >= 0 && index < KeyCount() ? m_keys[static_cast<size_t>(index)] : nullptr;
}

CKeyButton* CKeyboardBase::KeyById(WORD id) const {
  for (CKeyButton* k : m_keys)
    if (k->Id() == id) return k;
  return nullptr;
}

int CKeyboardBase::KeyWidth(int index) const {
  return index >= 0 && index < KeyCount() ? m_widths[static_cast<size_t>(index)] : 0;
}

// The three vectors must grow together, since the rest of the class uses one index for all of
// them. The label ids start as 0, which Relabel takes as a key to leave alone.
void CKeyboardBase::AddKey(CKeyButton* key, int cells) {
  m_keys.push_back(key);
  m_widths.push_back(std::max(1, cells));
  m_labelIds.push_back({0, 0});
  AddToEnd(key, false);
}

CKeyButton* CKeyboardBase::AddTextKey(WORD id, WORD label, WORD alternate, int cells,
                                      PegColour fill) {
  auto* key = new CKeyButton(KeyLabel(label), KeyLabel(alternate), CKeyButton::kCharacterKey, id,
                             0x90000000, nullptr);
  if (fill) key->SetKeyColour(0, fill);
  AddKey(key, cells);
  // This has to follow AddKey, as KeepLabelIds ignores an index that is not yet in the key list.
  KeepLabelIds(KeyCount() - 1, label, alternate);
  return key;
}

void CKeyboardBase::KeepLabelIds(int index, WORD label, WORD alternate) {
  if (index >= 0 && index < KeyCount()) m_labelIds[static_cast<size_t>(index)] = {label, alternate};
}

void CKeyboardBase::Relabel() {
  for (size_t i = 0; i < m_keys.size(); ++i)
    if (m_labelIds[i].label != 0)
      m_keys[i]->SetTexts(KeyLabel(m_labelIds[i].label), KeyLabel(m_labelIds[i].alternate));
}

// Places the keys in rows from left to right below a band for the display, with a gap of one
// pixel. With L = 0, R = 320 and 10 columns, cellW is 31: a one-cell key spans 1 to 31, and a
// two-cell key after it spans 33 to 95.
void CKeyboardBase::LayoutKeys(const PegRect& r) {
  Resize(r);
  const int L = r.left, T = r.top, R = r.right, B = r.bottom;
  const int cellW = (R - L - m_columns) / m_columns;
  // The extra row is the display band: a height of 250 with 4 rows gives (250 - 4) / 5 = 49.
  const int cellH = (B - T - m_rows) / (m_rows + 1);
  if (m_display)
    m_display->Resize({static_cast<SHORT>(L + 2 * cellW), static_cast<SHORT>(T),
                       static_cast<SHORT>(R), static_cast<SHORT>(T + cellH)});
  int left = L + 1, top = T + cellH + 1, bottom = T + 2 * cellH;
  for (size_t i = 0; i < m_keys.size(); ++i) {
    const int w = m_widths[i];
    int right = left + w * (cellW + 1) - 2;
    // A key that would cross the right edge starts the next row, so row breaks come from the
    // widths and the order of AddKey calls alone.
    if (right > R) {
      left = L + 1;
      top += cellH + 1;
      bottom += cellH + 1;
      right = left + w * (cellW + 1) - 2;
    }
    m_keys[i]->Place({static_cast<SHORT>(left), static_cast<SHORT>(top), static_cast<SHORT>(right),
                      static_cast<SHORT>(bottom)});
    left += w * (cellW + 1);
  }
}

// Fills m_nav from the key widths. Up and down go to the key covering the same cell in the next
// row and wrap round at the ends: with 4 rows, up from row 0 leads to row 3. A row too short to
// have that cell gives null. Left and right follow key order across row ends, and wrap joins the
// first key to the last.
void CKeyboardBase::BuildGridNavigation(bool wrap, bool middle) {
  // Each key's row and first cell, from the widths.
  struct Cell {
    int row, first, last;
  };
  std::vector<Cell> cells;
  int row = 0, col = 0;
  for (int w : m_widths) {
    if (col + w > m_columns) {
      ++row;
      col = 0;
    }
    cells.push_back({row, col, col + w - 1});
    col += w;
  }
  const int rows = row + 1;
  auto covering = [&](int r, int c) -> CKeyButton* {
    for (size_t i = 0; i < cells.size(); ++i)
      if (cells[i].row == r && cells[i].first <= c && cells[i].last >= c) return m_keys[i];
    return nullptr;
  };
  m_nav.clear();
  const size_t n = m_keys.size();
  for (size_t i = 0; i < n; ++i) {
    const Cell& c = cells[i];
    // For a wide key this chooses the cell used to look up and down: a key over cells 3 to 6 uses
    // cell 4 with middle set, otherwise cell 3.
    const int at = middle ? (c.first + c.last) / 2 : c.first;
    KeyNavEntry e{m_keys[i]->Id(), covering((c.row + rows - 1) % rows, at),
                  covering((c.row + 1) % rows, at), nullptr, nullptr};
    if (i > 0 || wrap) e.left = m_keys[(i + n - 1) % n];
    if (i + 1 < n || wrap) e.right = m_keys[(i + 1) % n];
    m_nav.push_back(e);
  }
}

// Entry i belongs to key i, which NavOf depends on. Keys past count get no entry, so arrows from
// them fall back on Nearest.
void CKeyboardBase::SetNavigation(const int8_t (*slots)[4], int count) {
  m_nav.clear();
  for (int i = 0; i < count && i < KeyCount(); ++i)
    m_nav.push_back(
        {Key(i)->Id(), Key(slots[i][0]), Key(slots[i][1]), Key(slots[i][2]), Key(slots[i][3])});
}

void CKeyboardBase::SetKeyFont(WORD) {
  for (CKeyButton* k : m_keys) k->SetFont(0);
}

bool CKeyboardBase::SetText(const WCHAR* text, bool flag) {
  // A page without a display refuses the text and does not store it either.
  if (!m_display) return false;
  const BYTE was = m_display->GetColour(kPegColourNormal);
  if (flag) m_display->SetColour(kPegColourNormal, kPegLightGray);
  if (text) m_text = reinterpret_cast<const char16_t*>(text);
  m_display->DataSet(text ? text : Wide(u""));
  m_display->Invalidate();
  if (flag) m_display->SetColour(kPegColourNormal, was);
  return true;
}

// The pointer goes into m_text, so it holds only until the text next changes.
const WCHAR* CKeyboardBase::GetText() const { return Wide(m_text); }

CKeyboardBase* CKeyboardBase::SetValue(int, const WCHAR*, void*) { return this; }

void CKeyboardBase::SetKeyLabels(int index, const WCHAR* label, const WCHAR* alternate,
                                 bool enabled) {
  CKeyButton* k = Key(index);
  if (!k) return;
  k->SetTexts(label, alternate);
  EnableKeyControl(k, enabled);
}

void CKeyboardBase::SetKeyEnabled(WORD id, bool enabled) {
  EnableKeyControl(Find(id, false), enabled);
}

// Style and status change together: Candidate reads the enabled style when focus moves, while the
// status bits cover selection and tabbing. Null is accepted because SetKeyEnabled passes on the
// result of Find unchecked.
void CKeyboardBase::EnableKeyControl(PegThing* key, bool enabled) {
  if (!key) return;
  if (enabled) {
    key->SetStyle(key->Style() | kPegStyleEnabled);
    key->AddStatus(kPegStatSelectable | kPegStatTabStop);
  } else {
    key->SetStyle(key->Style() & ~static_cast<DWORD>(kPegStyleEnabled));
    key->RemoveStatus(kPegStatSelectable | kPegStatTabStop);
  }
  key->Invalidate();
}

void CKeyboardBase::EnableAllKeys() {
  for (CKeyButton* k : m_keys) EnableKeyControl(k, true);
}

void CKeyboardBase::DisableAllKeys() {
  for (CKeyButton* k : m_keys) EnableKeyControl(k, false);
}

void CKeyboardBase::ToUpperAscii(WCHAR* text) {
  for (; text && *text; ++text)
    if (*text >= u'a' && *text <= u'z') *text = static_cast<WCHAR>(*text - u'a' + u'A');
}

// Sets one flag per key position, not per key label: 'M' (0x4D) sets flag 12 and so allows the
// thirteenth key. With upcase the caller's buffer is changed in place, so it must be writable. A
// null or empty list leaves only backspace, numbers and OK usable. The filter stays in force, and
// Message applies it again later.
void CKeyboardBase::RestrictKeys(WCHAR* characters, bool upcase) {
  if (upcase) ToUpperAscii(characters);
  std::fill(std::begin(m_allowed), std::end(m_allowed), 0);
  for (const WCHAR* c = characters; c && *c; ++c) {
    if (*c >= 0x41 && *c <= 0x68)
      m_allowed[*c - 0x41] = 1;
    else if (*c == u' ')
      m_allowed[26] = 1;
    else if (*c == u'\'')
      m_allowed[27] = 1;
  }
  m_filterSet = true;
  ApplyAllowedKeys();
}

void CKeyboardBase::ApplyAllowedKeys() {
  if (!m_filterSet) return;
  // Everything is switched off first, so a key allowed by an earlier filter does not stay enabled.
  DisableAllKeys();
  for (size_t i = 0; i < m_keys.size(); ++i) {
    // Keys past the flags stay disabled (a page of more than 40 keys).
    const WORD id = m_keys[i]->Id();
    const bool always = id == kKeyBackspace || id == kKeyNumbers || id == kKeyOk;
    if (always || (i < kAllowedFlags && m_allowed[i])) EnableKeyControl(m_keys[i], true);
  }
}

void CKeyboardBase::ShowText() {
  if (!m_display) return;
  // Drawn at once, alone: queued, its repaint would join the pressed key's
  // into one rectangle over most of the page.
  const bool shown = m_display->IsVisible();
  m_display->RemoveStatus(kPegStatVisible);
  m_display->DataSet(Wide(m_text));
  // A display that was hidden takes the new text but is neither shown nor drawn.
  if (!shown) return;
  m_display->AddStatus(kPegStatVisible);
  m_display->Draw();
}

bool CKeyboardBase::Backspace() {
  if (m_text.empty()) return false;
  m_text.pop_back();
  ShowText();
  return true;
}

bool CKeyboardBase::HandleTextKey(const PegMessage& m) {
  // Undoes the signal numbering, which gives each id a block of 16 types: 0x81E4 - 0x8004 = 480,
  // and 480 / 16 = 30.
  const int id = (m.type - 0x8004) / 16;
  if (id == kKeyBackspace) {
    Backspace();
    return true;
  }
  if (auto* k = dynamic_cast<CKeyButton*>(Find(static_cast<WORD>(id), true))) {
    // The typed text is what the key shows at this moment, so a shift toggle or a new label set
    // changes it without a separate character table. A label of several characters is added whole.
    const WCHAR* shown = k->GetText();
    if (shown && *shown)
      m_text += reinterpret_cast<const char16_t*>(shown);
    else if (id == kKeySpace)
      m_text += u' ';  // a space key relabelled without a text still types one
  }
  ShowText();
  return true;
}

void CKeyboardBase::Report(SHORT id) {
  PegThing* p = Parent();
  if (!p) return;
  PegMessage r(kMsgKeyboard, p, id);
  r.source = this;
  const WCHAR* text = GetText();
  std::memcpy(r.bytes, &text, sizeof text);
  // A direct call, so the parent handles the report before this returns and m_text still holds the
  // text pointed to.
  p->Message(r);
}

const WCHAR* CKeyboardBase::KeyLabel(WORD id) { return id ? PegLookupString(id) : nullptr; }

void CKeyboardBase::ApplyLabelSet(int kind) {
  const KeyLabelSet set = GetLabelSet(kind, GetKeyboardLayoutIndex());
  // Entries match keys by position, and the shorter of the two lists ends the loop. Without a set
  // the keys keep their texts, though the kind is still recorded.
  if (set.entries)
    for (int i = 0; i < KeyCount() && i < set.count; ++i) {
      const KeyLabelEntry& e = set.entries[i];
      SetKeyLabels(i, KeyLabel(e.label), KeyLabel(e.alternate), e.enabled != 0);
      // Keeping the ids lets Relabel fetch the texts again when the language changes.
      KeepLabelIds(i, e.label, e.alternate);
    }
  m_labelKind = kind;
}

// --- Focus -----------------------------------------------------------------

bool CKeyboardBase::Candidate(const CKeyButton* k) const {
  return k && k != m_current && (k->Style() & kPegStyleEnabled);
}

// Finds the entry by the key's position, so m_nav must be rebuilt if keys are added or reordered.
const KeyNavEntry* CKeyboardBase::NavOf(const CKeyButton* k) const {
  for (size_t i = 0; i < m_nav.size() && i < m_keys.size(); ++i)
    if (m_keys[i] == k) return &m_nav[i];
  return nullptr;
}

CKeyButton* CKeyboardBase::Neighbour(const KeyNavEntry* e, SHORT d) {
  if (!e) return nullptr;
  switch (d) {
    case kPegKeyUp: return e->up;
    case kPegKeyDown: return e->down;
    case kPegKeyLeft: return e->left;
    // Takes everything else as right; Message lets only arrow codes through to MoveFocus.
    default: return e->right;
  }
}

// Picks the closest enabled key by position on screen, without the table. Up and down accept only
// keys lying within the current key's left and right edges: from a key at 100 to 200, one at 110
// to 140 counts and one at 190 to 220 does not. Left and right stay on the same row. m_current
// must be set.
CKeyButton* CKeyboardBase::Nearest(SHORT d) const {
  const PegRect c = m_current->Rect();
  CKeyButton* best = nullptr;
  long long bestDistance = LLONG_MAX;
  for (CKeyButton* k : m_keys) {
    if (!Candidate(k)) continue;
    const PegRect r = k->Rect();
    bool in = false;
    switch (d) {
      case kPegKeyUp: in = r.top < c.top && r.left >= c.left && r.right <= c.right; break;
      case kPegKeyDown: in = r.top > c.top && r.left >= c.left && r.right <= c.right; break;
      case kPegKeyLeft: in = r.top == c.top && r.left < c.left; break;
      default: in = r.top == c.top && r.right > c.right; break;
    }
    if (!in) continue;
    const long long dx = CentreX(r) - CentreX(c), dy = CentreY(r) - CentreY(c);
    // Screen coordinates are SHORT, so a difference can reach 65535, whose square does not fit in
    // a 32-bit int.
    const long long distance = dx * dx + dy * dy;
    // On equal distance the leftmost key wins, so the result does not depend on key order.
    if (distance < bestDistance || (distance == bestDistance && r.left < best->Rect().left)) {
      best = k;
      bestDistance = distance;
    }
  }
  return best;
}

// The last resort of MoveFocus. The table neighbour only names a row; the enabled key nearest in
// horizontal distance on that row wins. If the row offers none, the search goes on from that
// neighbour, even if it is disabled. The table can lead in a circle, so the guard limits the
// number of rounds.
CKeyButton* CKeyboardBase::NearestOnNeighbourRows(SHORT d) const {
  CKeyButton* walking = m_current;
  for (size_t guard = 0; guard <= m_keys.size(); ++guard) {
    CKeyButton* n = Neighbour(NavOf(walking), d);
    if (!n) return nullptr;
    const PegRect w = walking->Rect();
    CKeyButton* best = nullptr;
    int bestDistance = INT_MAX;
    for (CKeyButton* k : m_keys) {
      if (!Candidate(k)) continue;
      const PegRect r = k->Rect();
      if (r.top != n->Rect().top) continue;
      bool in = false;
      switch (d) {
        case kPegKeyUp: in = r.top < w.top; break;
        case kPegKeyDown: in = r.top > w.top; break;
        case kPegKeyLeft: in = r.left < w.left; break;
        default: in = r.right > w.right; break;
      }
      if (!in) continue;
      const int distance = std::abs(CentreX(w) - CentreX(r));
      if (distance < bestDistance || (distance == bestDistance && r.left < best->Rect().left)) {
        best = k;
        bestDistance = distance;
      }
    }
    if (best) return best;
    walking = n;
  }
  return nullptr;
}

void CKeyboardBase::MoveFocus(SHORT d) {
  if (!m_current) return;
  CKeyButton* target = nullptr;
  // The table first: a one-cell key walks past disabled keys, a wider key
  // looks at its direct neighbour only.
  const bool narrow = KeyWidth(static_cast<int>(std::find(m_keys.begin(), m_keys.end(), m_current) -
                                                m_keys.begin())) <= 1;
  CKeyButton* k = Neighbour(NavOf(m_current), d);
  // A wrapping table can come back to the current key, or circle among disabled keys without
  // meeting it; the second test and the guard end those walks.
  for (size_t guard = 0; k && k != m_current && guard <= m_keys.size(); ++guard) {
    if (Candidate(k)) {
      target = k;
      break;
    }
    if (!narrow) break;
    k = Neighbour(NavOf(k), d);
  }
  if (!target) target = Nearest(d);
  if (!target) target = NearestOnNeighbourRows(d);
  // With no key to go to, the focus and m_previous stay as they are.
  if (!target) return;
  m_previous = m_current;
  m_current = target;
  GiveFocus(target);
  Invalidate();
}

void CKeyboardBase::GiveFocus(CKeyButton* key) {
  // Without a presentation manager, or with a hidden key, m_current still changes but no focus is
  // handed over.
  if (PegPresentationManager* pm = Presentation(); pm && key && key->IsVisible())
    pm->SetCurrentThing(key);
}

// --- Messages and drawing --------------------------------------------------

int CKeyboardBase::Message(const PegMessage& m) {
  switch (m.type) {
    case kPegMsgPointerDown:
      // Only keys of this page count. The pressed key becomes the starting point for the next
      // arrow.
      if (auto* key = dynamic_cast<CKeyButton*>(m.source);
          key && std::find(m_keys.begin(), m_keys.end(), key) != m_keys.end()) {
        m_previous = m_current;
        m_current = key;
        return 0;
      }
      return PegWindow::Message(m);
    case kPegMsgCurrent:
      PegWindow::Message(m);
      // The default key gets the focus only while no key has been chosen yet; later the earlier
      // choice stands.
      if (!m_current && m_default) {
        m_current = m_default;
        m_previous = nullptr;
        GiveFocus(m_default);
      }
      return 0;
    case 13: ApplyAllowedKeys(); return 0;
    case kPegMsgLanguage:
      Relabel();
      Invalidate();
      return 0;
    case kPegMsgKeyDown:
      if (IsArrow(m.param)) MoveFocus(m.param);
      ApplyAllowedKeys();
      return 0;
    default:
      // Shift is handled before the general forwarding of signals, which would otherwise send its
      // click to the parent.
      if (m.type == PegSignalType(kKeyShift, kPegSigClicked)) {
        for (CKeyButton* k : m_keys) k->ToggleText();
        Invalidate();
        return 0;
      }
      // Key signals the page did not take go on to the host.
      if (m.type >= kPegMsgFirstSignal && Parent()) return Parent()->Message(m);
      return PegWindow::Message(m);
  }
}

void CKeyboardBase::Draw() {
  PegScreen* s = Screen();
  if (!s || !IsVisible()) return;
  s->BeginDraw(this);
  PegBrush fill;
  fill.filled = true;
  fill.width = 0;
  // The colour scheme may have no such entry; the window's own normal colour then fills the
  // background.
  const UiBrush* scheme = CColorScheme::Instance()->GetEntry(8);
  fill.fill = scheme ? scheme->fill : ColourValue(kPegColourNormal);
  s->Rectangle(Rect(), fill);
  DrawChildren();
  s->EndDraw();
  ClearInvalid();
}

// --- Factory ---------------------------------------------------------------

CKeyboardBase* CreateKeyboard(DWORD word1, DWORD word2, WORD controlId, int kind, int flag) {
  // Each word packs two coordinates, the low half first: 0x00200010 gives left 16 and top 32. The
  // cast to SHORT brings back negative values.
  const PegRect r = {static_cast<SHORT>(word1 & 0xFFFF), static_cast<SHORT>(word1 >> 16),
                     static_cast<SHORT>(word2 & 0xFFFF), static_cast<SHORT>(word2 >> 16)};
  const int slot = GetKeyboardLayoutIndex();
  const bool textSlots = (slot >= 0 && slot <= 4) || (slot >= 7 && slot <= 10);
  CKeyboardBase* k = nullptr;
  switch (kind) {
    case kKeyboardLetters:
      // Slot 5 has a letters page but no text page, so asking for kKeyboardText there returns
      // null.
      if (slot == 0 || slot == 5)
        k = new CLettersKeyboard(r, controlId, static_cast<DWORD>(kind));
      else if (textSlots)
        k = new CTextKeyboard(r, controlId, static_cast<DWORD>(kind), false, true);
      break;
    case kKeyboardText:
      if (textSlots) k = new CTextKeyboard(r, controlId, static_cast<DWORD>(kind), flag == 1, true);
      break;
    case kKeyboardNumeric: k = new CNumericKeyboard(r, controlId, static_cast<DWORD>(kind)); break;
    case kKeyboardAlphanumeric:
      if ((slot >= 0 && slot <= 5) || (slot >= 7 && slot <= 10))
        k = new CAlphaNumKeyboard(r, controlId, static_cast<DWORD>(kind));
      break;
    case kKeyboardDigits:
      // Unlike the alphanumeric kind, digits have no page in slots 0 and 5.
      if ((slot >= 1 && slot <= 4) || (slot >= 7 && slot <= 10))
        k = new CAlphaNumKeyboard(r, controlId, static_cast<DWORD>(kind));
      break;
    case kKeyboardCoordinate:
      // Skinned: no label set or key font of the other pages.
      k = new CCoordinateKeyboard(r, controlId, static_cast<DWORD>(kind), flag == 1, true);
      k->AddStatus(kPegStatVisible | kPegStatFocus);
      return k;
    default: break;
  }
  if (!k) return nullptr;
  k->SetKeyFont(0);
  // Labels are set before the page is marked visible, so it does not first appear with other
  // texts.
  k->ApplyLabelSet(kind);
  k->AddStatus(kPegStatVisible | kPegStatFocus);
  return k;
}
