// A list row with a short text while collapsed and a longer one of
// several 20-pixel lines while current, when it grows. Its four looks
// (collapsed or expanded, normal or pressed) are painted once into
// bitmaps with colour gradients and only copied afterwards. It lives in an
// item list, which restacks its rows when it grows. Pressing the
// row sends user message 0x400E to its list, releasing it 0x400F; pressing
// one row releases the other pressed rows of the list. UI thread only.
#pragma once

#include <string>

#include "peg/pegrecords.h"
#include "peg/pegthing.h"
#include "ui/itemlist.h"

class CExpandingRow : public PegPrompt, public CImageRow {
 public:
  static constexpr int kLineHeight = 20;
  static constexpr WORD kMsgPressed = 0x400E;
  static constexpr WORD kMsgReleased = 0x400F;
  static constexpr WORD kRowFont = 31;
  enum Image { kCollapsedNormal, kExpandedNormal, kCollapsedPressed, kExpandedPressed };

  CExpandingRow(int collapsedLines, int expandedLines, const WCHAR* collapsed,
                const WCHAR* expanded, WORD id, DWORD style, DWORD valueA, DWORD valueB,
                WORD fallbackFont);
  ~CExpandingRow() override;
  void Draw() override;
  int Message(const PegMessage& m) override;

  void SetTexts(const WCHAR* collapsed, const WCHAR* expanded);
  void RenderImages() override;
  bool IsPressed() const { return m_pressed; }
  bool IsExpanded() const { return (Style() & kPegStylePressed) != 0; }
  const PegBitmap* ImageOf(Image i) const { return m_images[i]; }

 private:
  void SetPressed(bool on);
  void Grow(bool expand);
  void Tell(WORD type);
  void FreeImages();

  int m_collapsedLines, m_expandedLines;
  std::u16string m_collapsed, m_expanded;
  WORD m_fallback;
  PegBitmap* m_images[4] = {nullptr, nullptr, nullptr, nullptr};
  bool m_pressed = false;
  DWORD m_values[2];
};
