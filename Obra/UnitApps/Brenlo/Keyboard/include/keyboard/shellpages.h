// The shell's further keyboard pages: three pages with a row of candidate
// texts (twelve keys with a scroll bar, six keys paged by two arrow keys,
// six keys filled by the space key), the 12 x 5 split-space page and the
// two eight-column letter pages for longer alphabets. The candidate texts
// are kept by reference: a text must outlive its entry, which lasts until
// the list is emptied. The pages pass every key they do not handle to
// their parent. UI thread only.
#pragma once

#include "keyboard/keyboardbase.h"
#include "ui/skinscroll.h"

// The candidate list shared by the candidate pages, doubly linked in the
// order of addition; `shown` is the entry on the first candidate key.
struct CandidateEntry {
  const WCHAR* text;
  CandidateEntry* next;
  CandidateEntry* previous;
};

class CandidateList {
 public:
  CandidateList() = default;
  CandidateList(const CandidateList&) = delete;
  CandidateList& operator=(const CandidateList&) = delete;
  ~CandidateList() { Clear(); }

  void Append(const WCHAR* text);
  // Frees the entries, never the texts.
  void Clear();
  // The entry `n` places after `from` (null past the end).
  static CandidateEntry* After(CandidateEntry* from, int n);
  // Entries before the shown one.
  int ShownIndex() const;

  CandidateEntry* first = nullptr;
  CandidateEntry* last = nullptr;
  CandidateEntry* shown = nullptr;
  int count = 0;
};

// 12 x 6 with twelve candidate keys (ids 1-12) on top; a 5-pixel scroll
// bar (id 1000) under them once more than twelve texts are held. Key 57
// empties the list, key 59 adds a placeholder text.
class CCandidateKeyboard : public CKeyboardBase, public CScrollInfoSource {
 public:
  static constexpr int kKeys = 64;
  static constexpr int kVisible = 12;
  static constexpr WORD kScrollBarId = 1000;

  CCandidateKeyboard(const PegRect& rect, WORD controlId, DWORD kitStyle);
  ~CCandidateKeyboard() override;

  void AddCandidate(const WCHAR* text);
  void ClearCandidates();
  void ShowCandidates();
  bool GetScrollInfo(bool vertical, SkinScrollInfo* info) override;
  int Message(const PegMessage& m) override;
  void LayoutKeys(const PegRect& r) override;

  const CandidateList& Candidates() const { return m_list; }
  CSkinHScrollBar* ScrollBar() const { return m_bar; }
  bool ScrollBarShown() const { return m_bar->Parent() == this; }

 private:
  CSkinHScrollBar* m_bar;
  CandidateList m_list;
};

// The 8 x 5 pages' candidate bar: the left arrow (67) at key-array
// position 0, six candidate keys (ids 1-6), the right arrow (68) at 7. The
// first six texts go onto the keys, the seventh enables the right arrow;
// the arrows move the six-text window one entry at a time and do nothing
// on an empty list.
class CCandidateBarKeyboard : public CKeyboardBase {
 public:
  static constexpr int kVisible = 6;

  void AddCandidate(const WCHAR* text);
  void ShowCandidates();
  int Message(const PegMessage& m) override;
  const CandidateList& Candidates() const { return m_list; }

 protected:
  using CKeyboardBase::CKeyboardBase;
  CandidateList m_list;
};

// 8 x 5: the candidate bar, the letters, a label-set switch (66), space,
// backspace and "123".
class CPagedCandidateKeyboard : public CCandidateBarKeyboard {
 public:
  static constexpr int kKeys = 38;

  CPagedCandidateKeyboard(const PegRect& rect, WORD controlId, DWORD kitStyle);
  ~CPagedCandidateKeyboard() override;

  // Disables the candidate keys; their texts and the arrows stay.
  void ClearCandidates();
  int Message(const PegMessage& m) override;

 private:
  DWORD m_kind;
};

// 8 x 5 like the paged page, without the label-set switch; its space key
// adds the next keyboard label ("A", "B", ...) as a candidate, counted
// over every such page of the program, and backspace empties the list.
class CCandidateRowKeyboard : public CCandidateBarKeyboard {
 public:
  static constexpr int kKeys = 37;

  CCandidateRowKeyboard(const PegRect& rect, WORD controlId, DWORD kitStyle);
  ~CCandidateRowKeyboard() override;

  // Blanks and disables the whole bar, arrows included.
  void ClearCandidates();
  int Message(const PegMessage& m) override;
  // Candidates the space keys have added so far (never reset).
  static int SpaceCount();
};

// 12 x 5 alphanumeric page, no handlers of its own.
class CSplitSpaceKeyboard : public CKeyboardBase {
 public:
  static constexpr int kKeys = 54;
  CSplitSpaceKeyboard(const PegRect& rect, WORD controlId, DWORD kitStyle);
};

// 8 x 5 with 34 unlabelled character keys; the label set names them.
class CFiveRowLettersKeyboard : public CKeyboardBase {
 public:
  static constexpr int kKeys = 37;
  CFiveRowLettersKeyboard(const PegRect& rect, WORD controlId, DWORD kitStyle);
};

// 8 x 4 with "A"-"Z" and two further character keys.
class CCompactLettersKeyboard : public CKeyboardBase {
 public:
  static constexpr int kKeys = 31;
  CCompactLettersKeyboard(const PegRect& rect, WORD controlId, DWORD kitStyle);
};
