// The shell's further keyboard pages on a detached screen, driven by taps
// and keys through the kit: their keys in grid order, default keys and
// arrow-key tables with their wraps, the candidate windows moved by the
// scroll bar and the arrow keys, emptying the lists, and clicks reaching
// the host. Snapshots under the build's snapshot folder.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "keyboard/keylabels.h"
#include "keyboard/shellpages.h"
#include "keyboardhost.h"
#include "peg/pegstring.h"
#include "ui/keys.h"
#include "widgetfixture.h"

namespace {

using ktest::Host;

// A null text becomes an empty string, so a key without text can be compared like the others. The
// cast relies on WCHAR being 16 bits wide, like char16_t.
std::u16string Text(const WCHAR* t) { return t ? reinterpret_cast<const char16_t*>(t) : u""; }
const WCHAR* W(const char16_t* s) { return reinterpret_cast<const WCHAR*>(s); }

// Both ends are included: Range(19, 22) gives 19, 20, 21, 22. A start above the end gives an empty
// list.
std::vector<int> Range(int from, int to) {
  std::vector<int> v;
  for (int i = from; i <= to; ++i) v.push_back(i);
  return v;
}
// The parts are appended in the order given. A bare {57} is a list of one id and {58, 63} a list
// of two ids, not a range; runs need Range.
std::vector<int> Join(std::initializer_list<std::vector<int>> parts) {
  std::vector<int> v;
  for (const auto& p : parts) v.insert(v.end(), p.begin(), p.end());
  return v;
}

// Rect edges are inclusive, so this is 240 pixels wide and 201 high, the lower part of the host's
// 0 to 296.
const PegRect kArea = {0, 96, 239, 296};

// Both languages are set back to column 0 before a page is made, because the tests compare label
// texts and the setting outlives a single test. The tests that make several pages in turn take
// each one off the host and delete it before making the next.
struct ShellPageTest : ctest::KitFixture {
  Host* host = nullptr;
  void SetUp() override {
    KitFixture::SetUp();
    PegSetLanguage(0);
    SetKeyboardLanguage(0);
    host = new Host({0, 0, 239, 296}, 84);
    screen->Add(host);
  }
  // Gives the page the id 70 and the shared area, puts it on the host and tells it that it is
  // current, then lets the queued messages run. Tests may therefore read the current key and the
  // drawn state as soon as this returns.
  template <class Page>
  Page* Make(DWORD kind = 0) {
    auto* page = new Page(kArea, 70, kind);
    host->Add(page);
    page->Message(PegMessage(kPegMsgCurrent, page));
    Run();
    return page;
  }
  // Taps the middle of the key in screen coordinates, so the press takes the same way through the
  // presentation as a finger's. The assertion leaves only this helper when the id is missing; the
  // calling test goes on.
  void TapKey(CKeyboardBase* k, WORD id) {
    CKeyButton* key = k->KeyById(id);
    ASSERT_NE(key, nullptr) << id;
    const PegRect r = key->Rect();
    Tap((r.left + r.right) / 2, (r.top + r.bottom) / 2);
  }
  // The key message goes straight to the page and not through the kit's input, so the page decides
  // by its own current key what the arrow does.
  void Arrow(CKeyboardBase* k, SHORT code) { k->Message(PegMessage(kPegMsgKeyDown, k, code)); }
  // Lists ids by position on the page. Position and id differ: on the paged candidate page
  // position 0 holds id 67 and position 1 holds id 1.
  static std::vector<int> Ids(const CKeyboardBase* k) {
    std::vector<int> v;
    for (int i = 0; i < k->KeyCount(); ++i) v.push_back(k->Key(i)->Id());
    return v;
  }
  // The texts on keys [first, first + n).
  static std::vector<std::u16string> Shown(const CKeyboardBase* k, int first, int n) {
    // The count is by position, not id. Candidate key 1 is at position 0 on the candidate page but
    // at position 1 on the two pages that begin with arrow 67.
    std::vector<std::u16string> v;
    for (int i = first; i < first + n; ++i) v.push_back(Text(k->Key(i)->GetText()));
    return v;
  }
  // The id must exist on the page, as the key found is used without a null check.
  static bool Enabled(const CKeyboardBase* k, WORD id) {
    return (k->KeyById(id)->Style() & kPegStyleEnabled) != 0;
  }
};

// The texts the tests hand in stay alive for the whole test program.
const WCHAR* Candidate(int n) {
  // Each string has its own heap object, so growing the vector moves only the owning pointers.
  // Strings held directly in the vector would move when it grows, and short ones would take their
  // characters along, leaving earlier pointers dangling.
  static std::vector<std::unique_ptr<std::u16string>> texts;
  // Fills the gap up to n: a first call with 3 makes "c0" to "c3", and a later call with 1 makes
  // nothing new.
  while (static_cast<int>(texts.size()) <= n) {
    const std::string name = "c" + std::to_string(texts.size());
    texts.push_back(std::make_unique<std::u16string>(name.begin(), name.end()));
  }
  return W(texts[static_cast<size_t>(n)]->c_str());
}
// The expected window: Candidates(8, 12) gives "c8" to "c19".
std::vector<std::u16string> Candidates(int from, int n) {
  std::vector<std::u16string> v;
  for (int i = from; i < from + n; ++i) v.push_back(Text(Candidate(i)));
  return v;
}

TEST_F(ShellPageTest, EachPageHasItsKeysInGridOrderAndItsDefaultKey) {
  struct Case {
    const char* legend;
    // A function and not a ready page, so that each page exists only during its own turn of the
    // loop.
    std::function<CKeyboardBase*()> make;
    std::vector<int> ids;
    int defaultKey;
    int columns, rows;
  };
  const Case cases[] = {
      {"candidate", [&] { return Make<CCandidateKeyboard>(3); },
       Join({Range(1, 12),
             Range(13, 18),
             {57},
             Range(19, 22),
             Range(23, 28),
             {59},
             Range(29, 32),
             Range(33, 38),
             {60},
             Range(39, 42),
             Range(43, 48),
             {61},
             Range(49, 51),
             {64, 52, 53},
             {58, 63},
             Range(54, 56),
             {65}}),
       25, 12, 6},
      {"paged candidate", [&] { return Make<CPagedCandidateKeyboard>(0); },
       Join({{67}, Range(1, 6), {68}, Range(7, 32), {66, 58, 57, 62}}), 10, 8, 5},
      {"candidate row", [&] { return Make<CCandidateRowKeyboard>(0); },
       Join({{67}, Range(1, 6), {68}, Range(7, 32), {58, 57, 62}}), 10, 8, 5},
      {"split space", [&] { return Make<CSplitSpaceKeyboard>(3); },
       Join({Range(1, 6),
             {57},
             Range(7, 10),
             Range(11, 16),
             {59},
             Range(17, 20),
             Range(21, 26),
             {60},
             Range(27, 30),
             Range(31, 36),
             {61},
             Range(37, 39),
             {64, 40, 41, 58, 42, 43, 63},
             Range(44, 46),
             {65}}),
       24, 12, 5},
      {"five rows", [&] { return Make<CFiveRowLettersKeyboard>(0); },
       Join({Range(1, 34), {58, 57, 62}}), 12, 8, 5},
      {"compact", [&] { return Make<CCompactLettersKeyboard>(0); },
       Join({Range(1, 28), {58, 57, 62}}), 12, 8, 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.legend);
    CKeyboardBase* k = c.make();
    EXPECT_EQ(Ids(k), c.ids);
    EXPECT_EQ(k->DefaultKey()->Id(), c.defaultKey);
    EXPECT_EQ(k->CurrentKey(), k->DefaultKey());  // the focus lands there first
    EXPECT_EQ(k->Columns(), c.columns);
    EXPECT_EQ(k->Rows(), c.rows);
    // The snapshot's name comes from the legend with its blanks replaced: "paged candidate" gives
    // "shell_keyboard_paged_candidate".
    std::string name = std::string("shell_keyboard_") + c.legend;
    for (char& ch : name)
      if (ch == ' ') ch = '_';
    Snap(name);
    // Taken off before it is deleted, so the host never keeps a pointer to a dead page and the
    // next one has the area to itself.
    host->Remove(k);
    delete k;
  }
}

TEST_F(ShellPageTest, ArrowTablesFollowEachPagesRowsAndWraps) {
  struct Nav {
    WORD from;
    int up, down, left, right;  // -1: no entry
  };
  struct Case {
    const char* legend;
    std::function<CKeyboardBase*()> make;
    std::vector<Nav> rows;
  };
  const Case cases[] = {
      // Middle cells; left and right wrap at the ends.
      {"candidate",
       [&] { return Make<CCandidateKeyboard>(3); },
       {{58, 46, 4, 53, 63},
        {57, 7, 59, 18, 19},
        {7, 63, 57, 6, 8},
        {1, 52, 13, 65, 2},
        {65, 64, 12, 56, 1}}},
      // Middle cells; no wrap, row ends lead on.
      {"paged candidate",
       [&] { return Make<CPagedCandidateKeyboard>(0); },
       {{67, 31, 7, -1, 1},
        {4, 57, 11, 3, 5},
        {5, 57, 12, 4, 6},
        {57, 27, 4, 58, 62},
        {62, 29, 6, 57, -1},
        {68, 62, 14, 6, 7},
        {7, 67, 15, 68, 8}}},
      // Middle cells, wrapping.
      {"split space",
       [&] { return Make<CSplitSpaceKeyboard>(3); },
       {{1, 40, 11, 65, 2},
        {65, 64, 10, 46, 1},
        {58, 33, 3, 41, 42},
        {42, 35, 5, 58, 43},
        {43, 36, 6, 42, 63},
        {63, 61, 57, 43, 44},
        {57, 63, 59, 6, 7}}},
      // First cells, no wrap.
      {"five rows",
       [&] { return Make<CFiveRowLettersKeyboard>(0); },
       {{3, 58, 11, 2, 4},
        {5, 57, 13, 4, 6},
        {8, 62, 16, 7, 9},
        {58, 27, 3, 34, 57},
        {57, 29, 5, 58, 62},
        {62, 31, 7, 57, -1},
        {1, 33, 9, -1, 2}}},
      {"compact",
       [&] { return Make<CCompactLettersKeyboard>(0); },
       {{3, 27, 11, 2, 4},
        {5, 58, 13, 4, 6},
        {7, 62, 15, 6, 8},
        {27, 19, 3, 26, 28},
        {58, 21, 5, 28, 57},
        {62, 23, 7, 57, -1}}},
      // First cells; nothing leads onto an arrow, the arrows' own entries whole.
      {"candidate row",
       [&] { return Make<CCandidateRowKeyboard>(0); },
       {{1, 32, 8, -1, 2},
        {6, 62, 13, 5, -1},
        {7, -1, 15, -1, 8},
        {14, -1, 22, 13, 15},
        {31, 23, -1, 30, 32},
        {67, 31, 7, -1, 1},
        {68, 62, 14, 6, 7}}},
  };
  // A direction without a target is a null key in the table; it becomes -1 to match the expected
  // rows.
  auto id = [](CKeyButton* b) { return b ? b->Id() : -1; };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.legend);
    CKeyboardBase* k = c.make();
    for (const Nav& n : c.rows) {
      SCOPED_TRACE(n.from);
      const KeyNavEntry* e = nullptr;
      // Entries are looked up by id, so the expected rows need not follow the table's order and
      // may cover only some of its keys.
      for (const KeyNavEntry& x : k->NavTable())
        if (x.id == n.from) e = &x;
      // Ends the whole test when the key has no entry, because the entry is read just below.
      ASSERT_NE(e, nullptr);
      EXPECT_EQ(id(e->up), n.up);
      EXPECT_EQ(id(e->down), n.down);
      EXPECT_EQ(id(e->left), n.left);
      EXPECT_EQ(id(e->right), n.right);
    }
    host->Remove(k);
    delete k;
  }
}

TEST_F(ShellPageTest, CandidateScrollBarAndRowEndArrowsMoveTheTwelveTextWindow) {
  auto* k = Make<CCandidateKeyboard>(3);
  // With an empty list all twelve candidate keys start disabled; adding texts enables them.
  for (int i = 0; i < CCandidateKeyboard::kVisible; ++i)
    EXPECT_FALSE(Enabled(k, static_cast<WORD>(i + 1)));
  // Twelve texts just fill the keys and need no bar. The thirteenth is the first that can't be
  // shown, and it brings the bar.
  for (int i = 0; i < 12; ++i) k->AddCandidate(Candidate(i));
  EXPECT_TRUE(Enabled(k, 12));
  EXPECT_FALSE(k->ScrollBarShown());
  k->AddCandidate(Candidate(12));
  ASSERT_TRUE(k->ScrollBarShown());
  // A 5-pixel strip across the page under the candidate row.
  const PegRect bar = k->ScrollBar()->Rect();
  EXPECT_EQ(bar.left, kArea.left);
  EXPECT_EQ(bar.right, kArea.right);
  EXPECT_EQ(bar.bottom - bar.top, 4);
  // With inclusive edges a difference of 2 leaves one free pixel row: a key ending at 120 would
  // put the bar's top at 122. The same gap follows below the bar.
  EXPECT_EQ(bar.top, k->Key(0)->Rect().bottom + 2);
  EXPECT_EQ(k->Key(12)->Rect().top, bar.bottom + 2);
  EXPECT_EQ(Shown(k, 0, 12), Candidates(0, 12));
  for (int i = 13; i < 20; ++i) k->AddCandidate(Candidate(i));
  Run();
  Snap("shell_keyboard_candidates_20");

  // Arrow right on candidate key 12: one entry on, up to entries 9-20.
  TapKey(k, 12);
  // Twenty texts in twelve keys allow starts 0 to 8. Step 3 shows "c3" to "c14", step 8 shows "c8"
  // to "c19", and steps 9 and 10 must leave it there.
  for (int step = 1; step <= 10; ++step) {
    Arrow(k, kPegKeyRight);
    EXPECT_EQ(k->CurrentKey()->Id(), 12);  // the focus stays
    EXPECT_EQ(Shown(k, 0, 12), Candidates(std::min(step, 8), 12)) << step;
  }
  EXPECT_EQ(k->ScrollBar()->Info().current, 8);
  TapKey(k, 1);
  // From start 8 one entry back is start 7, "c7" to "c18".
  Arrow(k, kPegKeyLeft);
  EXPECT_EQ(Shown(k, 0, 12), Candidates(7, 12));
  // A tap on the bar's track left of the thumb pages back to the start.
  const PegRect thumb = k->ScrollBar()->Thumb()->Rect();
  Tap(thumb.left - 2, (bar.top + bar.bottom) / 2);
  EXPECT_EQ(Shown(k, 0, 12), Candidates(0, 12));
  // Without the bar, arrow left on candidate 1 is a focus move to "In".
  TapKey(k, kKeyBackspace);
  EXPECT_FALSE(k->ScrollBarShown());
  // Backspace empties the whole list at once. The keys then carry a single blank, not an empty
  // text.
  EXPECT_EQ(k->Candidates().count, 0);
  for (int i = 0; i < 12; ++i) {
    EXPECT_EQ(Text(k->Key(i)->GetText()), u" ");
    EXPECT_FALSE(Enabled(k, static_cast<WORD>(i + 1)));
  }
  // One text enables key 1 again without bringing the bar back, so the arrow follows the table
  // entry {1, 52, 13, 65, 2} and lands on 65.
  k->AddCandidate(Candidate(0));
  TapKey(k, 1);
  Arrow(k, kPegKeyLeft);
  EXPECT_EQ(k->CurrentKey()->Id(), 65);
  // Clicks reach the host, the page types nothing, backspace included.
  host->signals.clear();
  for (WORD id : {1, 13, 19, 61, 63, 64, 65}) TapKey(k, id);
  EXPECT_EQ(host->signals.size(), 7u);
  EXPECT_EQ(Text(k->GetText()), u"");
  // Shift switches the letters and leaves the digits.
  TapKey(k, kKeyShift);
  EXPECT_EQ(Text(k->KeyById(13)->GetText()), u"a");
  EXPECT_EQ(Text(k->KeyById(19)->GetText()), u"1");
  host->Remove(k);
  delete k;
}

TEST_F(ShellPageTest, TheEnterKeysPlaceholdersEndWithTheLabelTable) {
  // Found when a press past the table's end added a null text.
  auto* k = Make<CCandidateKeyboard>(3);
  // Each click of key 59 adds one text from the label table. The clicks are sent directly, and 300
  // is more than the table can supply.
  for (int i = 0; i < 300; ++i) k->Message(PegMessage(PegSignalType(59, kPegSigClicked), k));
  const CandidateList& list = k->Candidates();
  EXPECT_GT(list.count, 0);
  // A count below 300 shows that the end of the table was really reached, so the null check that
  // follows covers the last texts too.
  EXPECT_LT(list.count, 300);
  for (CandidateEntry* e = list.first; e; e = e->next) ASSERT_NE(e->text, nullptr);
  const int before = list.count;
  k->Message(PegMessage(PegSignalType(59, kPegSigClicked), k));
  EXPECT_EQ(list.count, before);
  host->Remove(k);
  delete k;
}

TEST_F(ShellPageTest, PagedCandidateArrowsWalkEightTextsOneAtATime) {
  auto* k = Make<CPagedCandidateKeyboard>(0);
  // On an empty page the arrows change nothing.
  TapKey(k, 67);
  TapKey(k, 68);
  EXPECT_EQ(k->Candidates().shown, nullptr);
  // Six texts fill the six keys; the seventh is the first that enables the right arrow 68.
  for (int i = 0; i < 6; ++i) k->AddCandidate(Candidate(i));
  k->AddCandidate(Candidate(6));
  EXPECT_TRUE(Enabled(k, 68));
  k->AddCandidate(Candidate(7));
  Run();
  EXPECT_EQ(Shown(k, 1, 6), Candidates(0, 6));
  Snap("shell_keyboard_paged_candidates");
  // Eight texts in six keys allow starts 0 to 2. At start 2 "c2" to "c7" are shown and 68 is
  // disabled; at start 0 it is 67 that is disabled.
  struct Step {
    WORD arrow;
    int first;
    bool left, right;
  } steps[] = {
      {68, 1, true, true}, {68, 2, true, false}, {67, 1, true, true}, {67, 0, false, true}};
  for (const Step& s : steps) {
    SCOPED_TRACE(s.first);
    TapKey(k, s.arrow);
    EXPECT_EQ(Shown(k, 1, 6), Candidates(s.first, 6));
    EXPECT_EQ(Enabled(k, 67), s.left);
    EXPECT_EQ(Enabled(k, 68), s.right);
  }
  // The hardware arrows walk the table; left from 67 falls back to the
  // nearest key, and there is none left of it.
  TapKey(k, 68);  // both arrows enabled again
  // The tap makes 31 the current key, from which the table leads down to 67. Up from there returns
  // to 31, and down goes on to 7.
  TapKey(k, 31);
  for (auto [code, to] :
       {std::pair{kPegKeyDown, 67}, {kPegKeyUp, 31}, {kPegKeyDown, 67}, {kPegKeyDown, 7}}) {
    Arrow(k, static_cast<SHORT>(code));
    EXPECT_EQ(k->CurrentKey()->Id(), to);
  }
  // The switch key applies the other set; slot 0 has no text set.
  const std::vector<std::u16string> before = Shown(k, 8, 26);
  TapKey(k, 66);
  // The set in force changes although the texts stay, so the kind has to be checked by itself.
  EXPECT_EQ(k->LabelKind(), kKeyboardText);
  EXPECT_EQ(Shown(k, 8, 26), before);
  k->ClearCandidates();
  for (int i = 1; i <= 6; ++i) EXPECT_FALSE(Enabled(k, static_cast<WORD>(i)));
  host->signals.clear();
  TapKey(k, 7);
  TapKey(k, kKeyNumbers);
  EXPECT_EQ(host->signals, (std::vector<WORD>{PegSignalType(7, kPegSigClicked),
                                              PegSignalType(kKeyNumbers, kPegSigClicked)}));
  host->Remove(k);
  delete k;
}

TEST_F(ShellPageTest, CandidateRowSpaceAddsTheNextLabelAndBackspaceEmptiesTheList) {
  auto* k = Make<CCandidateRowKeyboard>(0);
  TapKey(k, 67);  // empty list: nothing
  TapKey(k, 68);
  EXPECT_EQ(k->Candidates().count, 0);
  // The count of space presses belongs to the class and not to one page, so it may not be 0 here.
  // The expected labels are counted from its present value.
  const int start = CCandidateRowKeyboard::SpaceCount();
  auto label = [&](int n) {
    return Text(CKeyboardBase::KeyLabel(static_cast<WORD>(100 + start + n)));
  };
  // With a start of 0 the seven presses add labels 100 to 106. The keys show 100 to 105, and the
  // seventh text enables 68.
  for (int i = 0; i < 7; ++i) TapKey(k, kKeySpace);
  std::vector<std::u16string> want;
  for (int i = 0; i < 6; ++i) want.push_back(label(i));
  EXPECT_EQ(Shown(k, 1, 6), want);
  EXPECT_TRUE(Enabled(k, 68));
  Snap("shell_keyboard_candidate_row");
  // One step moves the window to labels 101 to 106. That is the end of the list, so 68 goes off
  // and 67 comes on.
  TapKey(k, 68);
  want.erase(want.begin());
  want.push_back(label(6));
  EXPECT_EQ(Shown(k, 1, 6), want);
  EXPECT_FALSE(Enabled(k, 68));
  EXPECT_TRUE(Enabled(k, 67));
  TapKey(k, 67);
  EXPECT_EQ(Text(k->Key(1)->GetText()), label(0));
  EXPECT_FALSE(Enabled(k, 67));
  // Backspace empties; the counter runs on.
  TapKey(k, kKeyBackspace);
  EXPECT_EQ(k->Candidates().count, 0);
  // Positions 0 to 7 take in both arrows as well as the six candidate keys.
  for (int i = 0; i < 8; ++i) EXPECT_FALSE(k->Key(i)->Style() & kPegStyleEnabled);
  TapKey(k, kKeySpace);
  EXPECT_EQ(k->Candidates().count, 1);
  // The eighth press brings the eighth label, 107 for a start of 0, and not the first one again.
  EXPECT_EQ(Text(k->Key(1)->GetText()), label(7));
  host->signals.clear();
  TapKey(k, 10);
  EXPECT_EQ(host->signals, (std::vector<WORD>{PegSignalType(10, kPegSigClicked)}));
  host->Remove(k);
  delete k;
}

TEST_F(ShellPageTest, PagesWithoutHandlersPassEveryKeyToTheHost) {
  struct Case {
    const char* legend;
    std::function<CKeyboardBase*()> make;
    std::vector<WORD> taps;
  };
  const Case cases[] = {
      {"split space", [&] { return Make<CSplitSpaceKeyboard>(3); }, {1, 42, 43, 57, 58, 59, 63}},
      {"five rows", [&] { return Make<CFiveRowLettersKeyboard>(0); }, {1, 34, 58, 57, 62}},
      {"compact", [&] { return Make<CCompactLettersKeyboard>(0); }, {5, 28, 58, 57, 62}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.legend);
    CKeyboardBase* k = c.make();
    // Cleared after the page is made, so only the taps below are compared. The lists must match
    // exactly: one click for each tap, in tap order.
    host->signals.clear();
    for (WORD id : c.taps) TapKey(k, id);
    std::vector<WORD> want;
    for (WORD id : c.taps) want.push_back(PegSignalType(id, kPegSigClicked));
    EXPECT_EQ(host->signals, want);
    EXPECT_EQ(Text(k->GetText()), u"");
    host->Remove(k);
    delete k;
  }
  // The split-space page's shift, and its arrows walking around.
  auto* k = Make<CSplitSpaceKeyboard>(3);
  TapKey(k, kKeyShift);
  EXPECT_EQ(Text(k->KeyById(1)->GetText()), u"a");
  EXPECT_EQ(Text(k->KeyById(7)->GetText()), u"1");
  // Left from key 1 wraps to 65 and right from 65 comes back, as their table entries say.
  TapKey(k, 1);
  Arrow(k, kPegKeyLeft);
  EXPECT_EQ(k->CurrentKey()->Id(), 65);
  Arrow(k, kPegKeyRight);
  EXPECT_EQ(k->CurrentKey()->Id(), 1);
  // Compact: up from "E" lands on space, from "G" on "123".
  auto* c = Make<CCompactLettersKeyboard>(0);
  EXPECT_EQ(Text(c->KeyById(1)->GetText()), u"A");
  // The table's up entry for key 5 is 58 and for key 7 it is 62, so two keys of one row lead to
  // different keys.
  TapKey(c, 5);
  Arrow(c, kPegKeyUp);
  EXPECT_EQ(c->CurrentKey()->Id(), kKeySpace);
  TapKey(c, 7);
  Arrow(c, kPegKeyUp);
  EXPECT_EQ(c->CurrentKey()->Id(), kKeyNumbers);
}

}  // namespace
