// Built-in layout builders of the widget layer.
#include "ui/widgetbuilders.h"

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "ce/bytes.h"
#include "ce/time.h"
#include "peg/pegresource.h"
#include "peg/pegscreen.h"
#include "peg/pegstring.h"
#include "ui/animation.h"
#include "ui/buttonlabels.h"
#include "ui/calendar.h"
#include "ui/choicebuttons.h"
#include "ui/dropdown.h"
#include "ui/guiengine.h"
#include "ui/icontext.h"
#include "ui/keys.h"
#include "ui/labels.h"
#include "ui/slidingpanel.h"
#include "ui/timechart.h"

namespace {

PegRect RectAt(const uint8_t* p) {
  return {static_cast<SHORT>(ce::get_le16(p)), static_cast<SHORT>(ce::get_le16(p + 2)),
          static_cast<SHORT>(ce::get_le16(p + 4)), static_cast<SHORT>(ce::get_le16(p + 6))};
}
int16_t S16(const uint8_t* p) { return static_cast<int16_t>(ce::get_le16(p)); }
uint16_t U16(const uint8_t* p) { return ce::get_le16(p); }
uint32_t U32(const uint8_t* p) { return ce::get_le32(p); }
WORD FontOrDefault(uint32_t font) { return static_cast<WORD>(font ? font : GetDefaultFont()); }

// An 8-bit text field up to its zero byte, at most `field` bytes.
std::string Text8(const uint8_t* p, size_t field) {
  size_t n = 0;
  while (n < field && p[n]) ++n;
  return std::string(reinterpret_cast<const char*>(p), n);
}

// The current record's body behind its tag; `b` points at the body.
struct Body {
  LayoutRecordBuffer record;
  const uint8_t* b = record.data() + 4;
  bool Read(LayoutReader& reader, uint32_t tag) {
    record.fill(0);
    ce::put_le32(record.data(), tag);
    return reader.ReadBody(record.data(), record.size());
  }
};

// `count` entries of `width` bytes from a data handle; fewer when the
// block is shorter.
const uint8_t* Entries(LayoutReader& reader, uint32_t handle, size_t width, size_t* count) {
  const LayoutData* d = reader.Data(handle);
  if (!d || !d->bytes) {
    *count = 0;
    return nullptr;
  }
  *count = std::min(*count, d->size / width);
  return d->bytes;
}

bool Nested(PegThing* owner, LayoutReader& reader, uint32_t list) {
  LayoutLoader nested(owner);
  return nested.Load(reader.List(list), nullptr);
}

// Frame animation, body 20: rectangle 0; control id 8 (s16); frame count
// 12; data handle of the frame bitmap ids (32 bits each) 16.
bool BuildFrameAnimation(LayoutLoader& loader, LayoutReader& reader) {
  Body r;
  if (!r.Read(reader, 0)) return false;
  auto a = std::make_unique<CFrameAnimation>(RectAt(r.b), static_cast<WORD>(S16(r.b + 8)), 1, 0);
  size_t count = U32(r.b + 12);
  if (const uint8_t* ids = Entries(reader, U32(r.b + 16), 4, &count)) {
    std::vector<DWORD> frames(count);
    for (size_t i = 0; i < count; ++i) frames[i] = ce::get_le32(ids + 4 * i);
    a->SetFrames(frames.data(), static_cast<int>(count));
  }
  LayoutAddChild(loader.Owner(), a.release());
  return true;
}

// Drop-down list, body 1072:
//    0  8  rectangle                  1024 2,2 item bitmaps 0, 1
//    8  2  control id                 1028 2   backdrop bitmap
//   16 512 item texts split at '|'    1030 2   font (0: default)
//  528 480 item text ids (120 x 32)   1032 2,2 text inset, y offset
// 1008  2  item count (of the ids)    1036 2,2 caption x, y
// 1012  4  style (0: 0x220), mapped   1040 2,2 item text inset, y offset
// 1016  4  item style (0: 0x2A0)      1044 4   caption text id
// 1020 2,2 background bitmaps 0, 1    1048 2   caption font
// 1052 4 caption colour; 1056, 1060 colours 2, 3; 1064 item colour;
// 1068 2 item font (0: default)
bool BuildDropDown(LayoutLoader& loader, LayoutReader& reader) {
  Body r;
  if (!r.Read(reader, 5)) return false;
  const uint8_t* b = r.b;
  uint32_t style = U32(b + 1012), itemStyle = U32(b + 1016);
  if (!style) style = 0x220;
  if (!itemStyle) itemStyle = 0x2A0;
  const PegRect rect = RectAt(b);
  auto d = std::make_unique<CDropDownList>(rect, U16(b + 8), MapLayoutStyle(style));
  d->SetCaptionById(static_cast<WORD>(U32(b + 1044)));
  d->SetCaptionLook(U16(b + 1048), S16(b + 1036), S16(b + 1038), static_cast<BYTE>(U32(b + 1052)));
  d->SetFont(FontOrDefault(static_cast<uint16_t>(S16(b + 1030))));
  d->SetTextInset(S16(b + 1032));
  d->SetTextYOffset(S16(b + 1034));
  d->SetColour(kPegColourText, static_cast<BYTE>(U32(b + 1056)));
  d->SetColour(kPegColourSelectedText, static_cast<BYTE>(U32(b + 1060)));
  for (int i = 0; i < 2; ++i)
    if (const int16_t id = S16(b + 1020 + 2 * i)) d->SetBitmap(i, static_cast<WORD>(id));
  if (const int16_t id = S16(b + 1028)) d->SetBackdrop(static_cast<WORD>(id));

  PegRect itemRect = rect;
  const PegBitmap* itemBitmap = PegGetBitmap(static_cast<WORD>(S16(b + 1024)));
  itemRect.bottom = static_cast<SHORT>(rect.top + (itemBitmap ? itemBitmap->height : 0) - 1);
  // The pop-up's entries are made when it is first needed: a screen of
  // choice rows shows only their selected texts.
  struct Look {
    PegRect rect;
    DWORD style;
    WORD bitmaps[2], font;
    int16_t inset, y;
    BYTE colour;
  };
  const Look look{itemRect,
                  MapLayoutStyle(itemStyle),
                  {static_cast<WORD>(S16(b + 1024)), static_cast<WORD>(S16(b + 1026))},
                  FontOrDefault(U16(b + 1068)),
                  S16(b + 1040),
                  S16(b + 1042),
                  static_cast<BYTE>(U32(b + 1064))};
  auto make = [look](int index, const WCHAR* text) -> PegThing* {
    auto* t = new CIconText(text, look.rect, static_cast<WORD>(index + 1), look.style);
    t->SetBitmap(0, look.bitmaps[0]);
    t->SetBitmap(1, look.bitmaps[1]);
    t->SetFont(look.font);
    t->SetTextInset(look.inset);
    t->SetTextYOffset(look.y);
    t->SetColour(kPegColourText, look.colour);
    t->SetColour(kPegColourSelectedText, look.colour);
    t->SetSignals(static_cast<WORD>(t->SignalMask() | (1u << kPegSigClicked)));
    return t;
  };
  const int count = std::min<int>(U16(b + 1008), 120);
  if (count > 0) {
    std::vector<WORD> ids(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i)
      ids[static_cast<size_t>(i)] = static_cast<WORD>(U32(b + 528 + 4 * i));
    d->DeferEntriesById(std::move(ids), make);
  } else {
    std::vector<std::string> pieces;
    SplitText(Text8(b + 16, 512), '|', pieces);
    std::vector<std::u16string> texts;
    texts.reserve(pieces.size());
    for (const std::string& p : pieces)
      texts.emplace_back(ConvertLayoutText(reinterpret_cast<const uint8_t*>(p.data()), p.size()));
    d->DeferEntries(std::move(texts), make);
  }
  d->SelectIndex(0);
  LayoutAddChild(loader.Owner(), d.release());
  return true;
}

// Keyboard key, body 308: rectangle 0; text 8 (30 bytes); control id 38
// (s16); text id 40; enabled flag 44 (byte); extra-style flag 46 (16
// bits); image file path 48 (260 bytes).
bool BuildKey(LayoutLoader& loader, LayoutReader& reader) {
  Body r;
  if (!r.Read(reader, 12)) return false;
  const uint8_t* b = r.b;
  DWORD style = b[44] ? 0x90000000 : 0x7FFFFFFF;
  if (U16(b + 46)) style |= 0x400;
  const uint32_t textId = U32(b + 40);
  // The string table's text outlives the key; the converted text does not,
  // so that key keeps no alternate (it shows its own copy either way).
  const WCHAR* primary =
      textId ? PegLookupString(static_cast<WORD>(textId)) : ConvertLayoutText(b + 8, 30);
  const WCHAR* alternate = textId ? primary : nullptr;
  const std::string path = Text8(b + 48, 260);
  auto key = std::make_unique<CKeyButton>(RectAt(b), primary, alternate, CKeyButton::kCharacterKey,
                                          static_cast<WORD>(S16(b + 38)), style, path.c_str());
  LayoutAddChild(loader.Owner(), key.release());
  return true;
}

// Calendar, body 112: rectangle 0; month name ids 8 (12 x 32 bits);
// weekday name ids 56 (7 x 32, Sunday first); title id 84; part bitmaps
// 88..100 (7 x 16 bits); control id 102; fonts 104 title, 106 spinners,
// 108 weekday labels, 110 day cells.
const WCHAR* g_monthNames[12];
const WCHAR* g_weekdayNames[7];

bool BuildCalendar(LayoutLoader& loader, LayoutReader& reader) {
  Body r;
  if (!r.Read(reader, 13)) return false;
  const uint8_t* b = r.b;
  for (int i = 0; i < 12; ++i)
    g_monthNames[i] = PegLookupString(static_cast<WORD>(U32(b + 8 + 4 * i)));
  for (int i = 0; i < 7; ++i)
    g_weekdayNames[i] = PegLookupString(static_cast<WORD>(U32(b + 56 + 4 * i)));
  const PegRect rect = RectAt(b);
  const int L = rect.left, T = rect.top, R = rect.right;
  auto box = [](int l, int t, int rr, int bb) {
    return PegRect{static_cast<SHORT>(l), static_cast<SHORT>(t), static_cast<SHORT>(rr),
                   static_cast<SHORT>(bb)};
  };
  CalendarRecord rec;
  rec.monthNames = g_monthNames;
  rec.weekdayNames = g_weekdayNames;
  rec.titleText = static_cast<WORD>(U32(b + 84));
  rec.titleFont = U16(b + 104);
  rec.spinnerFont = U16(b + 106);
  rec.weekdayFont = U16(b + 108);
  rec.dayFont = U16(b + 110);
  rec.titleColour = rec.spinnerColour = rec.weekdayColour = 15;
  rec.currentDayColour = 0;
  rec.otherDayColour = 7;
  // The white labels stand on the calendar's dark band (colour 25 of the
  // application's table; black where the table is the kit's).
  rec.labelGround = 25;
  rec.title = box(L, T, R, T + 21);
  rec.monthSpinner = box(L + 34, T + 24, L + 206, T + 43);
  rec.yearSpinner = box(L + 34, T + 44, L + 206, T + 61);
  rec.firstWeekday = box(L + 8, T + 74, L + 39, T + 92);
  rec.firstDay = box(L + 8, T + 91, L + 39, T + 115);
  rec.previous = box(L + 11, T + 26, L + 35, T + 63);
  rec.next = box(L + 209, T + 26, L + 232, T + 63);
  SYSTEMTIME now;
  GetLocalTime(&now);
  rec.day = now.wDay;
  rec.monthIndex = now.wMonth - 1;
  rec.year = now.wYear;
  auto c = std::make_unique<CCalendar>(rect, rec);
  for (int i = 0; i < 7; ++i) c->SetPart(i, U16(b + 88 + 2 * i));
  c->SetId(U16(b + 102));
  LayoutAddChild(loader.Owner(), c.release());
  return true;
}

// Check box, body 48: rectangle 0; reserved 8 (36 bytes); control id 44.
bool BuildCheckBox(LayoutLoader& loader, LayoutReader& reader) {
  Body r;
  if (!r.Read(reader, 14)) return false;
  LayoutAddChild(loader.Owner(), new CCheckBox(RectAt(r.b), 0, 1, 0, 0,
                                               static_cast<WORD>(S16(r.b + 44)), 0x80000001));
  return true;
}

// Bitmap button with children, body 28: rectangle 0; control id 8; style
// 12 (mapped); normal and pressed bitmaps 16, 18; third bitmap 20; list
// of children 24.
bool BuildBitmapButton(LayoutLoader& loader, LayoutReader& reader) {
  Body r;
  if (!r.Read(reader, 18)) return false;
  const uint8_t* b = r.b;
  auto button =
      std::make_unique<CIconButton>(RectAt(b), U16(b + 16), U16(b + 18), U16(b + 20),
                                    static_cast<WORD>(S16(b + 8)), MapLayoutStyle(U32(b + 12)));
  if (const uint32_t list = U32(b + 24)) Nested(button.get(), reader, list);
  LayoutAddChild(loader.Owner(), button.release());
  return true;
}

// Image text button, body 48: rectangle 0; text 8 (36 bytes); control id
// 44.
bool BuildImageTextButton(LayoutLoader& loader, LayoutReader& reader) {
  Body r;
  if (!r.Read(reader, 26)) return false;
  LayoutAddChild(loader.Owner(),
                 new CImageTextButton(RectAt(r.b), ConvertLayoutText(r.b + 8, 36),
                                      static_cast<WORD>(S16(r.b + 44)), 0x90000000));
  return true;
}

// Sliding panel, body 32: rectangle 0; steps per slide 8, timer period
// 10, strip height 12 (s16 each); handle rectangle 14; position count 22;
// data handle of the position bitmap ids (16 bits each) 24; list of
// children 28.
bool BuildSlidingPanel(LayoutLoader& loader, LayoutReader& reader) {
  Body r;
  if (!r.Read(reader, 29)) return false;
  const uint8_t* b = r.b;
  const int positions = U16(b + 22);
  auto panel =
      std::make_unique<CSlidingPanel>(RectAt(b), S16(b + 8), S16(b + 10), S16(b + 12), positions);
  size_t count = static_cast<size_t>(positions);
  if (const uint8_t* ids = Entries(reader, U32(b + 24), 2, &count))
    for (size_t i = 0; i < count; ++i)
      panel->SetPositionBitmap(static_cast<int>(i), ce::get_le16(ids + 2 * i));
  panel->SetHandleRect(RectAt(b + 14));
  const bool ok = Nested(panel.get(), reader, U32(b + 28));
  if (ok) LayoutAddChild(loader.Owner(), panel.release());
  return ok;
}

// Text prompt, body 68: rectangle 0; text 8 (30 bytes); control id 38;
// style 40 (mapped); text id 44 (0: the text); colours 48, 52, 56, 60
// for colour indices 2, 3, 1, 0; font 64 (0: default).
// A prompt laid out inside a button is its label: the pen on it presses
// the button (the kit hands the pen to the top object under it, the label).
template <class... A>
std::unique_ptr<PegPrompt> MakePrompt(bool label, A&&... a) {
  if (label) return std::make_unique<CButtonLabel>(std::forward<A>(a)...);
  return std::make_unique<PegPrompt>(std::forward<A>(a)...);
}

bool BuildTextPrompt(LayoutLoader& loader, LayoutReader& reader) {
  Body r;
  if (!r.Read(reader, 31)) return false;
  const uint8_t* b = r.b;
  const DWORD style = MapLayoutStyle(U32(b + 40));
  const auto id = static_cast<WORD>(S16(b + 38));
  const uint32_t textId = U32(b + 44);
  // A plain window (a screen, a page) is no button: the cast, dear when it
  // fails, only for other owners.
  PegThing* owner = loader.Owner();
  const bool label = owner != nullptr && owner->Type() != kPegTypeWindow &&
                     dynamic_cast<PegButtonBase*>(owner) != nullptr;
  std::unique_ptr<PegPrompt> p;
  if (textId)
    p = MakePrompt(label, RectAt(b), static_cast<WORD>(textId), id, style);
  else  // the shared conversion buffer changes: the prompt keeps a copy
    p = MakePrompt(label, RectAt(b), ConvertLayoutText(b + 8, 30), id, style | kPegStyleCopyText);
  p->SetColour(kPegColourText, static_cast<BYTE>(U32(b + 48)));
  p->SetColour(kPegColourSelectedText, static_cast<BYTE>(U32(b + 52)));
  p->SetColour(kPegColourSelected, static_cast<BYTE>(U32(b + 56)));
  p->SetColour(kPegColourNormal,
               static_cast<BYTE>(U32(b + ((style & kPegStyleProgram) ? 56 : 60))));
  p->SetFont(FontOrDefault(static_cast<uint16_t>(S16(b + 64))));
  LayoutAddChild(loader.Owner(), p.release());
  return true;
}

// Status bar, body 16: rectangle 0; control id 8; data handle of the
// first status field 12. A field: id 0 (16 bits), text 2 (30 bytes), data
// handle of the next field 32; 36 bytes.
bool BuildStatusBar(LayoutLoader& loader, LayoutReader& reader) {
  Body r;
  if (!r.Read(reader, 32)) return false;
  auto bar = std::make_unique<CStatusBar>(RectAt(r.b), static_cast<WORD>(S16(r.b + 8)));
  // A chain that comes back on itself ends at the table's size.
  uint32_t next = U32(r.b + 12);
  for (size_t guard = 0; next && guard < 1024; ++guard) {
    size_t one = 1;
    const uint8_t* f = Entries(reader, next, 36, &one);
    if (!f || one == 0) break;
    const std::string text = Text8(f + 2, 30);
    if (text.empty() || !bar->AddTextField(ce::get_le16(f), text.c_str(), 0)) return false;
    next = ce::get_le32(f + 32);
  }
  LayoutAddChild(loader.Owner(), bar.release());
  return true;
}

// Data table, body 60: left 0, top 2 (s16); column count 4; row count 6
// (below 1: 1); ten column entries 8 (width, force flag; 16 bits each);
// two values 48, 50; control id 52; table flags 56.
bool BuildDataTable(LayoutLoader& loader, LayoutReader& reader) {
  Body r;
  if (!r.Read(reader, 37)) return false;
  const uint8_t* b = r.b;
  DataTableColumn cols[CDataTable::kColumnEntries];
  for (int i = 0; i < CDataTable::kColumnEntries; ++i)
    cols[i] = {U16(b + 8 + 4 * i), U16(b + 10 + 4 * i)};
  const PegRect rect = {S16(b), S16(b + 2), 0, 0};
  LayoutAddChild(loader.Owner(),
                 new CDataTable(U16(b + 52), rect, std::max<int>(S16(b + 6), 1), U16(b + 4), cols,
                                U16(b + 48), U16(b + 50), U16(b + 56)));
  return true;
}

// Caption bar with close key, body 40: text 0 (30 bytes); close-key flag
// 30 (byte).
bool BuildCaptionBar(LayoutLoader& loader, LayoutReader& reader) {
  Body r;
  if (!r.Read(reader, 39)) return false;
  PegThing* owner = loader.Owner();
  if (!owner) return false;
  const PegRect o = owner->Rect();
  const bool close = r.b[30] != 0;
  const std::string text = Text8(r.b, 30);
  if (!text.empty()) {
    const PegRect area = {static_cast<SHORT>(o.left + 5), static_cast<SHORT>(o.top + 5),
                          static_cast<SHORT>(o.right - (close ? 35 : 5)), o.bottom};
    LayoutAddChild(owner, new CCaptionBar(owner, area, text.c_str(), 1, 0, 0));
  }
  if (close) {
    auto* key =
        new CKeyButton({static_cast<SHORT>(o.right - 30), static_cast<SHORT>(o.top + 5),
                        static_cast<SHORT>(o.right - 5), static_cast<SHORT>(o.top + 30)},
                       reinterpret_cast<const WCHAR*>(u"X"), reinterpret_cast<const WCHAR*>(u"X"),
                       CKeyButton::kCharacterKey, 1003, 0x90000000, nullptr);
    key->AddStatus(kPegStatNonClient);
    key->RemoveStatus(kPegStatFocus);
    LayoutAddChild(owner, key);
  }
  return true;
}

// Title band with children, body 12: control id 0; list of children 4;
// bitmap 8 (s16).
bool BuildTitleBand(LayoutLoader& loader, LayoutReader& reader) {
  Body r;
  if (!r.Read(reader, 40)) return false;
  PegThing* owner = loader.Owner();
  if (!owner) return false;
  const PegRect o = owner->Rect();
  auto* band =
      new CIconText({static_cast<SHORT>(o.left + 5), 0, static_cast<SHORT>(o.right - 5), 30}, 0,
                    U16(r.b), 0xD0000041);
  const auto bitmap = static_cast<WORD>(S16(r.b + 8));
  band->SetBitmap(0, bitmap);
  band->SetBitmap(1, bitmap);
  LayoutAddChild(owner, band);
  const uint32_t list = U32(r.b + 4);
  if (list) Nested(band, reader, list);
  LayoutAddChild(owner, band);
  return list != 0;
}

// Time chart, body 92: rectangle 0; control id 8; data handle of the
// samples (8 bytes each) 12; count 16; copy flag 20; value kind 24; value
// type 28; margin 32; curve line width 36; band count 40; bitmap slots as
// 16-bit halves, low first: 44 (4, 5), 48 (6, 7), 52 (3, 0), 56 (1, 2);
// colour slots as halves: 60 (0, 1), 64 (2, 3), 68 (4, 5), 72 (8, 9), 76
// (10, 6), 80 (7, then the start caption id); 84 (end caption id, then
// the caption font); value font 88.
bool BuildTimeChart(LayoutLoader& loader, LayoutReader& reader) {
  Body r;
  if (!r.Read(reader, 41)) return false;
  const uint8_t* b = r.b;
  auto chart = std::make_unique<CTimeChart>(RectAt(b), U16(b + 8));
  chart->SetFonts(FontOrDefault(U16(b + 86)), FontOrDefault(U16(b + 88)));
  size_t count = U32(b + 16);
  if (const uint8_t* values = Entries(reader, U32(b + 12), 8, &count))
    chart->SetValues(values, static_cast<int>(U32(b + 24)), static_cast<int>(U32(b + 28)),
                     b[20] != 0, static_cast<int>(count));
  static const int kBitmapSlots[8] = {4, 5, 6, 7, 3, 0, 1, 2};
  for (int i = 0; i < 8; ++i) chart->SetBitmap(kBitmapSlots[i], U16(b + 44 + 2 * i));
  static const int kColourSlots[11] = {0, 1, 2, 3, 4, 5, 8, 9, 10, 6, 7};
  for (int i = 0; i < 11; ++i)
    chart->SetColour(kColourSlots[i], static_cast<BYTE>(U16(b + 60 + 2 * i)));
  chart->SetCaptionTexts(U16(b + 82), U16(b + 84));
  chart->SetMargin(static_cast<int>(U32(b + 32)));
  chart->SetLineWidth(static_cast<int>(U32(b + 36)));
  chart->SetBandCount(static_cast<int>(U32(b + 40)));
  LayoutAddChild(loader.Owner(), chart.release());
  return true;
}

}  // namespace

void RegisterWidgetBuilders() {
  static const struct {
    uint32_t tag;
    LayoutBuilder builder;
  } kBuilders[] = {
      {0, BuildFrameAnimation},   {5, BuildDropDown},      {12, BuildKey},
      {13, BuildCalendar},        {14, BuildCheckBox},     {18, BuildBitmapButton},
      {26, BuildImageTextButton}, {29, BuildSlidingPanel}, {31, BuildTextPrompt},
      {32, BuildStatusBar},       {37, BuildDataTable},    {39, BuildCaptionBar},
      {40, BuildTitleBand},       {41, BuildTimeChart},
  };
  for (const auto& b : kBuilders) LayoutLoader::SetBuilder(b.tag, b.builder);
  RegisterValueWidgetBuilders();
}

// Unlisted tags (bodies after the tag word):
//  6 multi-line button: rectangle 0; id 8; text id 12; style 16; normal,
//    pressed, focused bitmaps 20, 22, 24; separator 26 (signed byte).
//  8 radio button: rectangle 0; text id 8; id 12; style 16; bitmaps 20,
//    22, 24.
//  9 two-text label: rectangle 0; id 8; background 10; text ids 12, 16;
//    fonts 20, 24; x offset of text B 28; a value 32.
// 10 cycle button: rectangle 0; id 8; ten 30-byte texts 10; count 310
//    (at most 10); normal, focused bitmaps 312, 314; left and right
//    markers 316, 318; style 320.
bool BuildUnlistedWidget(PegThing* owner, const LayoutRecordBuffer& record) {
  if (!owner) return false;
  const uint8_t* b = record.data() + 4;
  PegThing* made = nullptr;
  switch (ce::get_le32(record.data())) {
    case 6:
      made = new CMultiLineButton(
          RectAt(b), U16(b + 20), U16(b + 22), U16(b + 24), static_cast<WORD>(U32(b + 12)),
          static_cast<WCHAR>(static_cast<int8_t>(b[26])), U16(b + 8), U32(b + 16));
      break;
    case 8:
      made = new CRadioButton(RectAt(b), U16(b + 20), U16(b + 22), U16(b + 24),
                              static_cast<WORD>(U32(b + 8)), U16(b + 12), U32(b + 16));
      break;
    case 9:
      made = new CTwoTextLabel(RectAt(b), U16(b + 10), U32(b + 12), U32(b + 16), U16(b + 8),
                               U32(b + 20), U32(b + 24), U16(b + 28), U32(b + 32));
      break;
    case 10: {
      const int count = std::clamp<int>(S16(b + 310), 0, 10);
      std::vector<std::u16string> texts;
      for (int i = 0; i < count; ++i)
        texts.emplace_back(
            reinterpret_cast<const char16_t*>(ConvertLayoutText(b + 10 + 30 * i, 30)));
      std::vector<const WCHAR*> list;
      for (const std::u16string& t : texts)
        list.push_back(reinterpret_cast<const WCHAR*>(t.c_str()));
      made = new CCycleButton(RectAt(b), U16(b + 312), U16(b + 314), U16(b + 318), U16(b + 316),
                              list.data(), count, U16(b + 8), U32(b + 320));
      break;
    }
    case 30: return BuildStepBar(owner, record);
    default: return false;
  }
  LayoutAddChild(owner, made);
  return true;
}
