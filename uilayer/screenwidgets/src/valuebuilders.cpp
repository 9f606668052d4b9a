// Layout builders of the tags whose widgets are the value widgets' (text
// boxes, skinned bars, scroll bars, the multi-line text), and the maker of
// the loader's inner item lists, put in by RegisterWidgetBuilders.
#include "ui/widgetbuilders.h"

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "ce/bytes.h"
#include "ui/guiengine.h"
#include "ui/icontext.h"
#include "ui/itemlist.h"
#include "ui/skinbars.h"
#include "ui/skinbuttons.h"
#include "ui/skinscroll.h"
#include "ui/textboxes.h"

namespace {

PegRect RectAt(const uint8_t* p) {
  return {static_cast<SHORT>(ce::get_le16(p)), static_cast<SHORT>(ce::get_le16(p + 2)),
          static_cast<SHORT>(ce::get_le16(p + 4)), static_cast<SHORT>(ce::get_le16(p + 6))};
}
int16_t S16(const uint8_t* p) { return static_cast<int16_t>(ce::get_le16(p)); }
WORD FontOrDefault(uint32_t font) { return static_cast<WORD>(font ? font : GetDefaultFont()); }

std::string Text8(const uint8_t* p, size_t field) {
  size_t n = 0;
  while (n < field && p[n]) ++n;
  return std::string(reinterpret_cast<const char*>(p), n);
}

struct Body {
  LayoutRecordBuffer record;
  const uint8_t* b = record.data() + 4;
  bool Read(LayoutReader& reader, uint32_t tag) {
    record.fill(0);
    ce::put_le32(record.data(), tag);
    return reader.ReadBody(record.data(), record.size());
  }
};

// Multi-line text, body 1580: rectangle 0; control id 8; style 12
// (mapped); six image file names of 260 bytes from 16.
bool BuildMultiLineText(LayoutLoader& loader, LayoutReader& reader) {
  Body r;
  if (!r.Read(reader, 4)) return false;
  auto t = std::make_unique<CMultiLineText>(RectAt(r.b), static_cast<WORD>(S16(r.b + 8)),
                                            MapLayoutStyle(ce::get_le32(r.b + 12)), false, 0, 0);
  std::string names[6];
  for (int i = 0; i < 6; ++i) names[i] = Text8(r.b + 16 + 260 * i, 260);
  t->LoadSkin(CGuiEngine::Instance()->GraphicsPath().c_str(), names[0].c_str(), names[1].c_str(),
              names[2].c_str(), names[3].c_str(), names[4].c_str(), names[5].c_str());
  LayoutAddChild(loader.Owner(), t.release());
  return true;
}

// Framed text box, body 60: rectangle 0; control id 8; 18 frame bitmaps
// from 10 (16 bits each); text id 48; style 52 (mapped); font 56.
bool BuildFramedTextBox(LayoutLoader& loader, LayoutReader& reader) {
  static const int kSlots[18] = {0, 3, 1, 4, 2, 5, 6, 8, 7, 9, 12, 10, 13, 11, 14, 15, 17, 16};
  Body r;
  if (!r.Read(reader, 11)) return false;
  auto box = std::make_unique<CFramedTextBox>(
      RectAt(r.b), static_cast<WORD>(ce::get_le32(r.b + 48)), ce::get_le16(r.b + 8),
      MapLayoutStyle(ce::get_le32(r.b + 52)));
  for (int i = 0; i < 18; ++i) box->SetFrameImage(kSlots[i], ce::get_le16(r.b + 10 + 2 * i));
  box->SetFont(FontOrDefault(ce::get_le16(r.b + 56)));
  LayoutAddChild(loader.Owner(), box.release());
  return true;
}

constexpr int kComboFieldHeight = 20;

// Combo box, body 532: rectangle 0; control id 8; item texts split at '|'
// 10 (514 bytes); style 524 (0: 0x220), item style 528 (0: 0x2A0), both
// mapped. The kit combo box keeps its items as texts.
bool BuildComboBox(LayoutLoader& loader, LayoutReader& reader) {
  Body r;
  if (!r.Read(reader, 15)) return false;
  uint32_t style = ce::get_le32(r.b + 524);
  if (!style) style = 0x220;
  // The record's rectangle holds the field and room for its dropped list
  // below it; the field is one row at its top (the list opens under the
  // field), so a field laid out beneath is not covered by this one.
  PegRect field = RectAt(r.b);
  field.bottom = static_cast<SHORT>(std::min<int>(field.bottom, field.top + kComboFieldHeight - 1));
  auto combo = std::make_unique<CPlainComboBox>(field, static_cast<WORD>(S16(r.b + 8)),
                                                MapLayoutStyle(style));
  std::vector<std::string> pieces;
  SplitText(Text8(r.b + 10, 514), '|', pieces);
  for (const std::string& p : pieces)
    combo->AddItem(ConvertLayoutText(reinterpret_cast<const uint8_t*>(p.data()), p.size()));
  combo->SetSelected(0);
  combo->SetColour(kPegColourText, 21);
  combo->SetColour(kPegColourSelectedText, 22);
  combo->SetColour(kPegColourSelected, 24);
  combo->SetColour(kPegColourNormal, 25);
  LayoutAddChild(loader.Owner(), combo.release());
  return true;
}

// Progress bar, body 16: rectangle 0; flag 8.
bool BuildProgressBar(LayoutLoader& loader, LayoutReader& reader) {
  Body r;
  if (!r.Read(reader, 25)) return false;
  auto bar = std::make_unique<CSkinProgressBar>(RectAt(r.b), ce::get_le32(r.b + 8) ? 0x402 : 0x1902,
                                                0, 100, 0);
  bar->SetValue(40);
  LayoutAddChild(loader.Owner(), bar.release());
  return true;
}

// Scroll bar, body 16: rectangle 0; flag 8 (a hidden horizontal bar).
bool BuildScrollBar(LayoutLoader& loader, LayoutReader& reader) {
  Body r;
  if (!r.Read(reader, 27)) return false;
  PegThing* bar = nullptr;
  if (ce::get_le32(r.b + 8))
    bar = new CHiddenHScrollBar(RectAt(r.b), 0);
  else
    bar = new CSkinVScrollBar();
  LayoutAddChild(loader.Owner(), bar);
  return true;
}

// Text box or edit box, body 60: rectangle 0; text 8 (32 bytes); text id
// 40; control id 44; style 48 (0: 0x5A8; mapped); edit flag 52; font 56.
bool BuildTextBox(LayoutLoader& loader, LayoutReader& reader) {
  Body r;
  if (!r.Read(reader, 38)) return false;
  uint32_t style = ce::get_le32(r.b + 48);
  if (!style) style = 0x5A8;
  const DWORD mapped = MapLayoutStyle(style);
  const auto id = static_cast<WORD>(S16(r.b + 44));
  if (r.b[52]) {
    LayoutAddChild(loader.Owner(), new CEditText(RectAt(r.b), id, mapped,
                                                 reinterpret_cast<const WCHAR*>(u"0"), 100));
    return true;
  }
  const uint32_t textId = ce::get_le32(r.b + 40);
  std::unique_ptr<CFramedTextBox> box;
  if (textId)
    box = std::make_unique<CFramedTextBox>(RectAt(r.b), static_cast<WORD>(textId), id, mapped);
  else
    box = std::make_unique<CFramedTextBox>(ConvertLayoutText(r.b + 8, 32), RectAt(r.b), id, mapped);
  box->SetFont(FontOrDefault(static_cast<uint16_t>(S16(r.b + 56))));
  LayoutAddChild(loader.Owner(), box.release());
  return true;
}

}  // namespace

void RegisterValueWidgetBuilders() {
  LayoutLoader::SetBuilder(4, BuildMultiLineText);
  LayoutLoader::SetBuilder(11, BuildFramedTextBox);
  LayoutLoader::SetBuilder(15, BuildComboBox);
  LayoutLoader::SetBuilder(25, BuildProgressBar);
  LayoutLoader::SetBuilder(27, BuildScrollBar);
  LayoutLoader::SetBuilder(38, BuildTextBox);
  LayoutLoader::SetItemListMaker([](const PegRect& rect, WORD id, DWORD style) -> PegWindow* {
    return new CItemList(rect, id, style);
  });
}

bool BuildStepBar(PegThing* owner, const LayoutRecordBuffer& record) {
  if (!owner) return false;
  const uint8_t* b = record.data() + 4;
  int steps = static_cast<int>(ce::get_le32(b + 20));
  if (!steps) steps = 100;
  LONG value = static_cast<LONG>(ce::get_le32(b + 24));
  if (!value) value = 10;
  auto* bar = new CStepBar(RectAt(b), steps, 0);
  bar->SetId(static_cast<WORD>(S16(b + 8)));
  bar->SetRange(516, static_cast<LONG>(ce::get_le32(b + 16)), steps);
  bar->SetValue(value);
  LayoutAddChild(owner, bar);
  return true;
}
