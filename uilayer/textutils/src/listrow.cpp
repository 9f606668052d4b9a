// Layout and list-row helpers; see listrow.h.
#include "ui/listrow.h"

#include <cstring>
#include <new>

#include "ce/bytes.h"
#include "peg/pegresource.h"
#include "peg/pegstring.h"

namespace {
constexpr uint32_t kListStyle = 33;
// Byte position of the 32-bit child list handle in a parent's body.
constexpr size_t kChildListOffset = 16;
}  // namespace

// The tables receive pointers into this object, so it must stay at its address for as long as they
// are used. Call it once per object: a repeat for the same parent would find its own node as the
// old head and link it to itself.
void GuiTextLine::Init(LayoutTables* tables, uint8_t* parentBody, int16_t id, const char* text,
                       uint32_t textId, int16_t height, uint32_t style) {
  m_body = TextPromptRecord{};
  m_body.left = static_cast<int16_t>(ce::get_le16(parentBody + 0));
  m_body.top = static_cast<int16_t>(ce::get_le16(parentBody + 2));
  m_body.right = static_cast<int16_t>(ce::get_le16(parentBody + 4));
  m_body.bottom = static_cast<int16_t>(m_body.top + height);
  // At most 29 characters are copied into the 30 zeroed bytes, so a longer text still ends in a
  // zero.
  if (text != nullptr) std::strncpy(m_body.text, text, sizeof m_body.text - 1);
  m_body.id = id;
  m_body.style = style;
  m_body.textId = textId;
  m_body.colours[0] = 15;
  m_body.colours[1] = 15;
  m_body.font = 32;
  m_record.body = reinterpret_cast<const uint8_t*>(&m_body);
  m_node.record = &m_record;
  const uint32_t old = ce::get_le32(parentBody + kChildListOffset);
  // Handles count from one: handle 1 is lists[0]. A zero or a handle past the table ends the chain
  // at this line.
  m_node.next = old != 0 && old <= tables->lists.size() ? tables->lists[old - 1] : nullptr;
  tables->lists.push_back(&m_node);
  // The size after the push is the new handle. With four lists before, the line sits at index 4
  // and the parent gets 5.
  ce::put_le32(parentBody + kChildListOffset, static_cast<uint32_t>(tables->lists.size()));
}

namespace ListRow {

// The caller owns the returned item until it adds it to a parent.
CListRowItem* MakeTextItem(const PegThing* row, const WCHAR* text, uint16_t id, uint16_t bitmapId,
                           uint8_t colour, uint32_t userValue, uint32_t style) {
  if (row == nullptr) return nullptr;
  const PegBitmap* bitmap = bitmapId != 0 ? PegGetBitmap(bitmapId) : nullptr;
  const int16_t height = bitmap != nullptr ? static_cast<int16_t>(bitmap->height) : 0;
  const PegRect r = row->Rect();
  // The bottom edge is inclusive: top 40 and height 20 give 59. Without a bitmap the bottom is top
  // - 1, an empty area.
  const PegRect area{r.left, r.top, r.right, static_cast<SHORT>(r.top + height - 1)};
  auto* item = new (std::nothrow) CListRowItem(text, area, id, style);
  if (item == nullptr) return nullptr;
  item->SetBitmap(0, bitmapId);
  item->SetColour(kPegColourSelected, colour);
  const auto* prompt = dynamic_cast<const PegPrompt*>(row);
  const WORD font = prompt != nullptr ? prompt->FontId() : 0;
  if (prompt != nullptr) item->SetFont(font);
  // A row that is not a prompt has no font to pass on, so the centring measures with the default
  // font.
  const PegFont* f = prompt != nullptr ? prompt->Font() : PegDefaultFont();
  // A 12-pixel font on a 20-pixel bitmap starts 4 down; a font taller than the bitmap gives a
  // negative offset.
  item->SetTextYOffset(static_cast<int16_t>((height - (f != nullptr ? f->height : 0)) / 2));
  item->SetUserValue(userValue);
  item->SetColour(kPegColourText, 0);
  item->SetColour(kPegColourSelectedText, 0);
  return item;
}

bool AddTextItem(PegThing* row, const WCHAR* text, uint16_t id, uint16_t bitmapId, uint8_t colour,
                 uint32_t userValue, uint32_t style) {
  CListRowItem* item = MakeTextItem(row, text, id, bitmapId, colour, userValue, style);
  if (item == nullptr) return false;
  row->Add(item);
  return true;
}

bool AddTextItemById(PegThing* row, uint16_t textId, uint16_t id, uint16_t bitmapId, uint8_t colour,
                     uint32_t userValue, uint32_t style) {
  const WCHAR* text = PegLookupString(textId);
  // An unknown text id gives an item with empty text instead of a failure, so later entries keep
  // their ids.
  return AddTextItem(row, text != nullptr ? text : u"", id, bitmapId, colour, userValue, style);
}

bool AddTextItems(PegThing* row, const WCHAR* const* texts, size_t count, uint16_t firstId,
                  uint16_t bitmapId, uint8_t colour, uint32_t userValue, uint32_t style) {
  // With firstId 100 the third entry gets 102. An empty array succeeds without adding anything.
  for (size_t i = 0; i < count; ++i)
    if (!AddTextItem(row, texts[i], static_cast<uint16_t>(firstId + i), bitmapId, colour, userValue,
                     style))
      return false;
  return true;
}

bool AddTextItemsById(PegThing* row, const uint16_t* textIds, size_t count, uint16_t firstId,
                      uint16_t bitmapId, uint8_t colour, uint32_t userValue, uint32_t style) {
  for (size_t i = 0; i < count; ++i)
    if (!AddTextItemById(row, textIds[i], static_cast<uint16_t>(firstId + i), bitmapId, colour,
                         userValue, style))
      return false;
  return true;
}

}  // namespace ListRow

PegThing* ListStyleAll(PegThing* list, uint16_t childId, bool) {
  PegThing* child = list != nullptr ? list->Find(childId, true) : nullptr;
  if (child == nullptr) return nullptr;
  child->SetStyle(kListStyle);
  // Only the child's direct items are restyled, not what lies inside them.
  for (PegThing* item = child->First(); item != nullptr; item = item->Next())
    item->SetStyle(kListStyle);
  return child;
}
