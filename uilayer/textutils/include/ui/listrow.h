// Layout and list-row helpers the screens share: a text-prompt layout
// record made from its parent control's record and put at the head of the
// parent's child list while the layout data is linked, text items added to
// list rows over a bitmap's height with their text centred, and a list's
// child restyled with its items. UI thread (the text line: static set-up).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "peg/pegthing.h"
#include "ui/icontext.h"
#include "ui/layoutreader.h"

// The body of a text-prompt layout record (tag 31), 68 bytes.
struct TextPromptRecord {
  int16_t left, top, right, bottom;
  char text[30];
  int16_t id;
  uint32_t style;
  uint32_t textId;
  uint32_t colours[4];  // colour indices 2, 3, 1, 0
  int16_t font;
  int16_t pad;
};
static_assert(sizeof(TextPromptRecord) == 68);

constexpr uint32_t kLayoutTagTextPrompt = 31;

// One text line of a control's layout: its record and list node live as
// long as the tables that list it.
class GuiTextLine {
 public:
  // The parent's rectangle (a control record: rectangle at 0, child list
  // handle at 16) with bottom = top + height; the text (cut to 29) and the
  // other fields from the arguments; colours 15, 15, 0, 0 and font 32. The
  // line then heads the parent's child list: a new list handle in `tables`
  // whose first node is the line and whose next is the old list, written
  // into the parent's body.
  void Init(LayoutTables* tables, uint8_t* parentBody, int16_t id, const char* text,
            uint32_t textId, int16_t height, uint32_t style);
  const TextPromptRecord& Body() const { return m_body; }
  const LayoutNode* Node() const { return &m_node; }

 private:
  TextPromptRecord m_body{};
  LayoutRecord m_record{kLayoutTagTextPrompt, nullptr};
  LayoutNode m_node{nullptr, nullptr};
};

// A list row's text item: an icon text over the row's width and a bitmap's
// height, with a value of the caller's.
class CListRowItem : public CIconText {
 public:
  using CIconText::CIconText;
  void SetUserValue(uint32_t value) { m_user = value; }
  uint32_t UserValue() const { return m_user; }

 private:
  uint32_t m_user = 0;
};

namespace ListRow {
// A text item at the row's top, as high as bitmap `bitmapId` of the kit's
// table (0 for none), that bitmap its background and `colour` its
// highlighted background, the row's font, its text centred on the bitmap's
// height, no text colours; added to the row. False when it cannot be made.
bool AddTextItem(PegThing* row, const WCHAR* text, uint16_t id, uint16_t bitmapId, uint8_t colour,
                 uint32_t userValue, uint32_t style);
// That item made for `row` but not added; null when it cannot be made.
CListRowItem* MakeTextItem(const PegThing* row, const WCHAR* text, uint16_t id, uint16_t bitmapId,
                           uint8_t colour, uint32_t userValue, uint32_t style);
bool AddTextItemById(PegThing* row, uint16_t textId, uint16_t id, uint16_t bitmapId, uint8_t colour,
                     uint32_t userValue, uint32_t style);
// One item per entry, ids counting up from `firstId`; false at the first
// that fails (those before it stay).
bool AddTextItems(PegThing* row, const WCHAR* const* texts, size_t count, uint16_t firstId,
                  uint16_t bitmapId, uint8_t colour, uint32_t userValue, uint32_t style);
bool AddTextItemsById(PegThing* row, const uint16_t* textIds, size_t count, uint16_t firstId,
                      uint16_t bitmapId, uint8_t colour, uint32_t userValue, uint32_t style);
}  // namespace ListRow

// The list's child with that id, given the kit style value 33 with each of
// its items; null when there is none.
PegThing* ListStyleAll(PegThing* list, uint16_t childId, bool flag);
