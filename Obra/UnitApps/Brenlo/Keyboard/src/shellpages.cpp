// The shell's candidate, split-space and letter pages.
//
// Each page is built from a list of key specs in key-array order, which
// is the grid read row by row; the base wraps rows by the cell widths.
#include "keyboard/shellpages.h"

#include <vector>

#include "ui/keys.h"

namespace {

constexpr DWORD kGlyphStyle = 0x80000000;
constexpr WORD kLabelA = 100, kLabel123 = 170;
constexpr WORD kKeyEnter = 59, kKeySwitch = 66, kKeyLeftArrow = 67, kKeyRightArrow = 68;
constexpr PegColour kGrey = 8, kGreen = 2, kBackFill = 1;

int ClickedId(const PegMessage& m) {
  if (m.type < kPegMsgFirstSignal || (m.type - kPegMsgFirstSignal) % 16 != kPegSigClicked)
    return -1;
  return (m.type - kPegMsgFirstSignal) / 16;
}

enum class Drawn : uint8_t { kText, kBack, kEnter, kShift, kSpace, kLeft, kRight };

struct KeySpec {
  WORD id, label, alternate;
  int cells;
  PegColour fill;
  Drawn drawn;
};

// Collects a page's keys row by row.
struct Grid {
  std::vector<KeySpec> keys;
  // Letters from `first` (label ids from 100 + `letter`), small letters as
  // the alternate labels.
  Grid& Letters(WORD firstId, int letter, int count) {
    for (int i = 0; i < count; ++i) {
      const auto label = static_cast<WORD>(kLabelA + letter + i);
      keys.push_back({static_cast<WORD>(firstId + i), label, static_cast<WORD>(label + 26), 1, 0,
                      Drawn::kText});
    }
    return *this;
  }
  // A key showing the same label in both states.
  Grid& Same(WORD id, WORD label, int cells = 1, PegColour fill = 0) {
    keys.push_back({id, label, label, cells, fill, Drawn::kText});
    return *this;
  }
  Grid& Blank(WORD id, PegColour fill = 0) {
    keys.push_back({id, 0, 0, 1, fill, Drawn::kText});
    return *this;
  }
  Grid& Blanks(WORD firstId, int count) {
    for (int i = 0; i < count; ++i) Blank(static_cast<WORD>(firstId + i));
    return *this;
  }
  Grid& Glyph(WORD id, Drawn drawn, int cells = 1, PegColour fill = 0) {
    keys.push_back({id, 0, 0, cells, fill, drawn});
    return *this;
  }
};

CKeyButton* MakeGlyph(const KeySpec& s) {
  switch (s.drawn) {
    case Drawn::kBack: return new CBackKey(CKeyButton::kGlyphKey, s.id, kGlyphStyle);
    case Drawn::kEnter: return new CEnterKey(CKeyButton::kGlyphKey, s.id, kGlyphStyle);
    case Drawn::kShift: return new CShiftKey(CKeyButton::kGlyphKey, s.id, kGlyphStyle);
    case Drawn::kSpace: return new CSpaceKey(CKeyButton::kGlyphKey, s.id, kGlyphStyle);
    case Drawn::kLeft: return new CLeftKey(CKeyButton::kGlyphKey, s.id, kGlyphStyle);
    default: return new CRightKey(CKeyButton::kGlyphKey, s.id, kGlyphStyle);
  }
}

// The digit pad's rows: "1"-"3", "4"-"6", "7"-"9" (label ids 152-160).
Grid& Digits(Grid& g, WORD firstId, int row) {
  for (int i = 0; i < 3; ++i)
    g.Same(static_cast<WORD>(firstId + i), static_cast<WORD>(152 + 3 * row + i));
  return g;
}

// 12 x 6, ids as in the alphanumeric page shifted past the candidate row.
std::vector<KeySpec> CandidateGrid() {
  Grid g;
  g.Blanks(1, 12);
  g.Letters(13, 0, 6).Glyph(kKeyBackspace, Drawn::kBack, 2);
  Digits(g, 19, 0).Blank(22, kGrey);
  g.Letters(23, 6, 6).Glyph(kKeyEnter, Drawn::kEnter, 2);
  Digits(g, 29, 1).Blank(32, kGrey);
  g.Letters(33, 12, 6).Glyph(kKeyShift, Drawn::kShift, 2);
  Digits(g, 39, 2).Blank(42, kGrey);
  g.Letters(43, 18, 6).Same(kKeyLetters, 169, 2, kGrey).Same(49, 162).Same(50, 161).Same(51, 163);
  g.Same(64, 172, 1, kGrey);
  g.Letters(52, 24, 2).Glyph(kKeySpace, Drawn::kSpace, 4).Same(kKeyOk, 171, 2, kGreen);
  g.Same(54, 164).Same(55, 165).Same(56, 166).Same(65, 173, 1, kGrey);
  return g.keys;
}

std::vector<KeySpec> SplitSpaceGrid() {
  Grid g;
  g.Letters(1, 0, 6).Glyph(kKeyBackspace, Drawn::kBack, 2, kBackFill);
  Digits(g, 7, 0).Blank(10, kGrey);
  g.Letters(11, 6, 6).Glyph(kKeyEnter, Drawn::kEnter, 2);
  Digits(g, 17, 1).Blank(20, kGrey);
  g.Letters(21, 12, 6).Glyph(kKeyShift, Drawn::kShift, 2);
  Digits(g, 27, 2).Blank(30, kGrey);
  g.Letters(31, 18, 6).Same(kKeyLetters, 169, 2, kGrey).Same(37, 162).Same(38, 161).Same(39, 163);
  g.Same(64, 172, 1, kGrey);
  g.Letters(40, 24, 2).Glyph(kKeySpace, Drawn::kSpace, 2).Blank(42).Blank(43);
  g.Same(kKeyOk, 171, 2, kGreen).Same(44, 164).Same(45, 165).Same(46, 166);
  g.Same(65, 173, 1, kGrey);
  return g.keys;
}

// The two 8 x 5 candidate pages: the candidate bar, then A-Z from id 7.
Grid CandidateBarGrid() {
  Grid g;
  g.Glyph(kKeyLeftArrow, Drawn::kLeft).Blanks(1, 6).Glyph(kKeyRightArrow, Drawn::kRight);
  g.Letters(7, 0, 26);
  return g;
}

std::vector<KeySpec> PagedGrid() {
  Grid g = CandidateBarGrid();
  g.Glyph(kKeySwitch, Drawn::kRight).Glyph(kKeySpace, Drawn::kSpace);
  g.Glyph(kKeyBackspace, Drawn::kBack, 2).Same(kKeyNumbers, kLabel123, 2, kGrey);
  return g.keys;
}

std::vector<KeySpec> CandidateRowGrid() {
  Grid g = CandidateBarGrid();
  g.Glyph(kKeySpace, Drawn::kSpace, 2).Glyph(kKeyBackspace, Drawn::kBack, 2);
  g.Same(kKeyNumbers, kLabel123, 2, kGrey);
  return g.keys;
}

std::vector<KeySpec> FiveRowGrid() {
  Grid g;
  g.Blanks(1, 34).Glyph(kKeySpace, Drawn::kSpace, 2).Glyph(kKeyBackspace, Drawn::kBack, 2);
  g.Same(kKeyNumbers, kLabel123, 2, kGrey);
  return g.keys;
}

std::vector<KeySpec> CompactGrid() {
  Grid g;
  g.Letters(1, 0, 26).Blanks(27, 2).Glyph(kKeySpace, Drawn::kSpace);
  g.Glyph(kKeyBackspace, Drawn::kBack).Same(kKeyNumbers, kLabel123, 2, kGrey);
  return g.keys;
}

// Presses of the placeholder keys: the candidate page's enter key and the
// candidate-row page's space key each run on over every page of their
// kind, taking the keyboard labels from "A" on.
int g_placeholders = 0;
int g_spaceCandidates = 0;

// The label `counter` places after "A", or null past the table's end:
// then no candidate is added.
const WCHAR* NextPlaceholder(int* counter) {
  const int n = (*counter)++;
  if (n < 0 || n > 0xFFFF - kLabelA) return nullptr;
  return CKeyboardBase::KeyLabel(static_cast<WORD>(kLabelA + n));
}

}  // namespace

// Adds the page's keys as shown children; `this`-side helper of each page.
class KeyboardPageBuilder {
 public:
  static void Build(CKeyboardBase* page, const std::vector<KeySpec>& grid) {
    for (const KeySpec& s : grid) {
      if (s.drawn == Drawn::kText) {
        page->AddTextKey(s.id, s.label, s.alternate, s.cells, s.fill);
        continue;
      }
      CKeyButton* key = MakeGlyph(s);
      if (s.fill) key->SetKeyColour(0, s.fill);
      page->AddKey(key, s.cells);
    }
  }
};

// --- Candidate list ----------------------------------------------------------

void CandidateList::Append(const WCHAR* text) {
  auto* e = new CandidateEntry{text, nullptr, last};
  if (!first) {
    first = shown = e;
  } else {
    last->next = e;
  }
  last = e;
  ++count;
}

void CandidateList::Clear() {
  for (CandidateEntry* e = first; e;) {
    CandidateEntry* next = e->next;
    delete e;
    e = next;
  }
  first = last = shown = nullptr;
  count = 0;
}

CandidateEntry* CandidateList::After(CandidateEntry* from, int n) {
  for (; from && n > 0; --n) from = from->next;
  return from;
}

int CandidateList::ShownIndex() const {
  int n = 0;
  for (const CandidateEntry* e = first; e && e != shown; e = e->next) ++n;
  return n;
}

// Writes up to `keys` texts from the shown entry onto the keys from
// `firstKey` on; keys past the list's end keep their text.
template <class Page>
void WriteCandidates(Page* page, const CandidateList& list, int firstKey, int keys) {
  CandidateEntry* e = list.shown;
  for (int i = 0; i < keys && e; ++i, e = e->next)
    page->Key(firstKey + i)->SetTexts(e->text, nullptr);
}

// --- 12 x 6 candidate page ---------------------------------------------------

CCandidateKeyboard::CCandidateKeyboard(const PegRect& rect, WORD controlId, DWORD kitStyle)
    : CKeyboardBase(rect, 12, 6, kKeyboardAlphanumeric, controlId, kitStyle, false, true) {
  KeyboardPageBuilder::Build(this, CandidateGrid());
  m_bar = new CSkinHScrollBar();
  m_bar->SetId(kScrollBarId);
  // Reports a moved position as signal 8 of the bar, not as a kit scroll.
  m_bar->RemoveStatus(kPegStatNonClient);
  AddStatus(kPegStatContinuous);
  LayoutKeys(rect);
  for (int i = 0; i < kVisible; ++i) EnableKeyControl(Key(i), false);
  BuildGridNavigation(true, true);
  SetDefaultKey(25);  // "I"
}

CCandidateKeyboard::~CCandidateKeyboard() {
  ClearCandidates();
  if (m_bar->Parent() != this) delete m_bar;
}

void CCandidateKeyboard::LayoutKeys(const PegRect& r) {
  Resize(r);
  const int L = r.left, T = r.top, R = r.right, B = r.bottom;
  // The candidate row takes the display's band: the page types nothing,
  // so the display shrinks to nothing rather than catch the row's taps.
  if (PegPrompt* d = Display())
    d->Resize({static_cast<SHORT>(L), static_cast<SHORT>(T), static_cast<SHORT>(L - 1),
               static_cast<SHORT>(T - 1)});
  const int w = (R - L - Columns()) / Columns();
  const int h = (B - T - Rows() - 6) / Rows();
  int x = L + 1, y = T + 1;
  for (int i = 0; i < KeyCount(); ++i) {
    const int W = KeyWidth(i) * (w + 1) - 1;
    if (x + W - 1 > R) {
      x = L + 1;
      y += h + 1;
    }
    if (i == kVisible) {
      m_bar->ResetFromOwner();
      m_bar->PlaceParts({static_cast<SHORT>(L), static_cast<SHORT>(y), static_cast<SHORT>(R),
                         static_cast<SHORT>(y + 4)});
      y += 6;
    }
    Key(i)->Place({static_cast<SHORT>(x), static_cast<SHORT>(y), static_cast<SHORT>(x + W - 1),
                   static_cast<SHORT>(y + h - 1)});
    x += W + 1;
  }
}

void CCandidateKeyboard::AddCandidate(const WCHAR* text) {
  const int before = m_list.count;
  m_list.Append(text);
  if (before < kVisible) {
    EnableKeyControl(Key(before), true);
    Key(before)->SetTexts(text, nullptr);
  } else if (m_bar->Parent() != this) {
    AddToEnd(m_bar, true);
  }
  m_bar->ResetFromOwner();
}

void CCandidateKeyboard::ClearCandidates() {
  m_list.Clear();
  for (int i = 0; i < kVisible; ++i) {
    Key(i)->SetTexts(reinterpret_cast<const WCHAR*>(u" "), nullptr);
    EnableKeyControl(Key(i), false);
  }
  if (m_bar->Parent() == this) Remove(m_bar);
}

void CCandidateKeyboard::ShowCandidates() {
  if (!IsVisible() || !Screen()) {
    WriteCandidates(this, m_list, 0, kVisible);
    Invalidate();
    return;
  }
  // Only the candidate row changes, and its keys cover it: they are drawn
  // at once, alone, so that no queued repaint draws the page under them.
  CandidateEntry* e = m_list.shown;
  for (int i = 0; i < kVisible && e; ++i, e = e->next) {
    CKeyButton* key = Key(i);
    key->RemoveStatus(kPegStatVisible);
    key->SetTexts(e->text, nullptr);
    key->AddStatus(kPegStatVisible);
    key->Draw();
  }
}

bool CCandidateKeyboard::GetScrollInfo(bool, SkinScrollInfo* info) {
  info->minimum = 0;
  info->maximum = m_list.count - 1;
  info->step = 1;
  info->visible = kVisible;
  if (m_list.shown) info->current = m_list.ShownIndex();
  return true;
}

int CCandidateKeyboard::Message(const PegMessage& m) {
  if (m.type == kPegMsgShow) {
    CKeyboardBase::Message(m);
    m_bar->ResetFromOwner();
    return 0;
  }
  if (m.type == kPegMsgKeyDown && ScrollBarShown()) {
    // At the row's ends the arrows scroll the candidates, not the focus.
    WORD arrow = 0;
    if (m.param == kPegKeyLeft && CurrentKey() == Key(0)) arrow = kScrollArrowBack;
    if (m.param == kPegKeyRight && CurrentKey() == Key(kVisible - 1)) arrow = kScrollArrowOn;
    if (arrow) {
      m_bar->Message(PegMessage(PegSignalType(arrow, kPegSigClicked), m_bar));
      return 0;
    }
  }
  if (m.type == PegSignalType(kScrollBarId, kPegSigForward)) {
    // A position with no entry leaves the row as it is.
    if (CandidateEntry* e = CandidateList::After(m_list.first, m.words[0])) {
      m_list.shown = e;
      ShowCandidates();
    }
    return 0;
  }
  switch (ClickedId(m)) {
    case kKeyBackspace:
      ClearCandidates();
      Invalidate();
      return 0;
    case kKeyEnter:
      if (const WCHAR* text = NextPlaceholder(&g_placeholders)) AddCandidate(text);
      Invalidate();
      return 0;
    default: return CKeyboardBase::Message(m);
  }
}

// --- 8 x 5 candidate bar -----------------------------------------------------

void CCandidateBarKeyboard::AddCandidate(const WCHAR* text) {
  m_list.Append(text);
  if (m_list.count <= kVisible) {
    EnableKeyControl(Key(m_list.count), true);
    Key(m_list.count)->SetTexts(text, nullptr);
  } else if (m_list.count == kVisible + 1) {
    EnableKeyControl(Key(kVisible + 1), true);
  }
}

void CCandidateBarKeyboard::ShowCandidates() {
  WriteCandidates(this, m_list, 1, kVisible);
  Invalidate();
}

int CCandidateBarKeyboard::Message(const PegMessage& m) {
  const int id = ClickedId(m);
  if (id != kKeyLeftArrow && id != kKeyRightArrow) return CKeyboardBase::Message(m);
  // One entry back or on; the arrows' states follow what lies beyond.
  const bool on = id == kKeyRightArrow;
  CandidateEntry*& shown = m_list.shown;
  if (!shown || !(on ? shown->next : shown->previous)) return 0;
  shown = on ? shown->next : shown->previous;
  EnableKeyControl(Key(kVisible + 1), !on || CandidateList::After(shown, kVisible) != nullptr);
  EnableKeyControl(Key(0), on || shown->previous != nullptr);
  ShowCandidates();
  return 0;
}

// --- 8 x 5 paged candidate page ----------------------------------------------

CPagedCandidateKeyboard::CPagedCandidateKeyboard(const PegRect& rect, WORD controlId,
                                                 DWORD kitStyle)
    : CCandidateBarKeyboard(rect, 8, 5, kKeyboardLetters, controlId, kitStyle, false, true),
      m_kind(kitStyle) {
  KeyboardPageBuilder::Build(this, PagedGrid());
  CKeyboardBase::LayoutKeys(rect);
  BuildGridNavigation(false, true);
  SetDefaultKey(11);  // "D"
}

CPagedCandidateKeyboard::~CPagedCandidateKeyboard() { ClearCandidates(); }

void CPagedCandidateKeyboard::ClearCandidates() {
  m_list.Clear();
  for (int i = 1; i <= kVisible; ++i) EnableKeyControl(Key(i), false);
}

int CPagedCandidateKeyboard::Message(const PegMessage& m) {
  switch (ClickedId(m)) {
    case kKeySwitch:
      ApplyLabelSet(m_kind == kKeyboardLetters ? kKeyboardText : kKeyboardLetters);
      Invalidate();
      return 0;
    default: return CCandidateBarKeyboard::Message(m);
  }
}

// --- 8 x 5 candidate-row page ------------------------------------------------

CCandidateRowKeyboard::CCandidateRowKeyboard(const PegRect& rect, WORD controlId, DWORD kitStyle)
    : CCandidateBarKeyboard(rect, 8, 5, kKeyboardLetters, controlId, kitStyle, false, true) {
  KeyboardPageBuilder::Build(this, CandidateRowGrid());
  CKeyboardBase::LayoutKeys(rect);
  BuildGridNavigation(false);
  // No entry leads onto an arrow key; the arrows' own entries stay whole.
  const CKeyButton* left = Key(0);
  const CKeyButton* right = Key(kVisible + 1);
  for (KeyNavEntry& e : MutableNavTable()) {
    if (e.id == kKeyLeftArrow || e.id == kKeyRightArrow) continue;
    for (CKeyButton** to : {&e.up, &e.down, &e.left, &e.right})
      if (*to == left || *to == right) *to = nullptr;
  }
  SetDefaultKey(11);  // "D"
}

CCandidateRowKeyboard::~CCandidateRowKeyboard() { ClearCandidates(); }

int CCandidateRowKeyboard::SpaceCount() { return g_spaceCandidates; }

void CCandidateRowKeyboard::ClearCandidates() {
  m_list.Clear();
  for (int i = 0; i <= kVisible + 1; ++i) {
    Key(i)->SetTexts(reinterpret_cast<const WCHAR*>(u""), nullptr);
    EnableKeyControl(Key(i), false);
  }
}

int CCandidateRowKeyboard::Message(const PegMessage& m) {
  switch (ClickedId(m)) {
    case kKeyBackspace:
      ClearCandidates();
      Invalidate();
      return 0;
    case kKeySpace:
      if (const WCHAR* text = NextPlaceholder(&g_spaceCandidates)) AddCandidate(text);
      Invalidate();
      return 0;
    default: return CCandidateBarKeyboard::Message(m);
  }
}

// --- Pages without handlers of their own --------------------------------------

CSplitSpaceKeyboard::CSplitSpaceKeyboard(const PegRect& rect, WORD controlId, DWORD kitStyle)
    : CKeyboardBase(rect, 12, 5, kKeyboardAlphanumeric, controlId, kitStyle, false, true) {
  KeyboardPageBuilder::Build(this, SplitSpaceGrid());
  LayoutKeys(rect);
  BuildGridNavigation(true, true);
  SetDefaultKey(25);  // "P"
}

CFiveRowLettersKeyboard::CFiveRowLettersKeyboard(const PegRect& rect, WORD controlId,
                                                 DWORD kitStyle)
    : CKeyboardBase(rect, 8, 5, kKeyboardLetters, controlId, kitStyle, false, true) {
  KeyboardPageBuilder::Build(this, FiveRowGrid());
  LayoutKeys(rect);
  BuildGridNavigation(false);
  SetDefaultKey(11);
}

CCompactLettersKeyboard::CCompactLettersKeyboard(const PegRect& rect, WORD controlId,
                                                 DWORD kitStyle)
    : CKeyboardBase(rect, 8, 4, kKeyboardLetters, controlId, kitStyle, false, true) {
  KeyboardPageBuilder::Build(this, CompactGrid());
  LayoutKeys(rect);
  BuildGridNavigation(false);
  SetDefaultKey(11);  // "L"
}
