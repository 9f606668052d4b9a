// The shell's drop-down choice list: not a window of its own but a set of
// image buttons it lays over the hosting screen. Closed, only the main
// button shows, with the chosen text; open, a header strip, one row per
// choice (26 pixels apart, one pixel taller than the main button) and a
// footer lie over the screen from the main button's top. The host hands
// it the kit's signals. Every button takes the next id of a process-wide
// counter from 841; ids are never given back. GUI thread only.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "peg/pegthing.h"

class CMultiLineText;

class CShellDropDownList {
 public:
  static constexpr WORD kFirstId = 841;
  struct Place {
    PegThing* parent;
    WORD font;
    PegRect rect;
  };
  CShellDropDownList() = default;
  ~CShellDropDownList();
  CShellDropDownList(const CShellDropDownList&) = delete;
  CShellDropDownList& operator=(const CShellDropDownList&) = delete;

  // Choices as texts, or as ids of the kit's string table (looked up
  // now, in the current language).
  void Create(const std::vector<std::u16string>& texts, const Place& place);
  void Create(const std::vector<WORD>& textIds, const Place& place);
  // True when the signal was one of the list's buttons'.
  bool OnSignal(WORD signal);
  bool IsOpen() const { return open_; }
  CMultiLineText* MainButton() const { return main_; }
  CMultiLineText* Header() const { return header_; }
  CMultiLineText* Footer() const { return footer_; }
  const std::vector<CMultiLineText*>& Rows() const { return rows_; }
  CMultiLineText* ChosenRow() const { return chosen_; }
  void Open();
  void Close();
  static WORD NextControlId();

 private:
  void Build(const std::vector<std::u16string>& texts, const Place& place);
  std::vector<std::u16string> texts_;
  PegThing* parent_ = nullptr;
  WORD font_ = 42;
  CMultiLineText* main_ = nullptr;
  CMultiLineText* header_ = nullptr;
  CMultiLineText* footer_ = nullptr;
  std::vector<CMultiLineText*> rows_;
  CMultiLineText* chosen_ = nullptr;
  bool open_ = false;
};
