// Map data-field panel.
#include "navscreens/mapdatafieldpanel.h"

#include "navcommon/savedsetting.h"
#include "navscreens/datafieldpanel.h"
#include "settings/fieldpick.h"
#include "peg/pegresource.h"
#include "peg/pegscreen.h"
#include "ui/icontext.h"

namespace {

// Lays four selectable data cells and a map scale on a sliding panel along the bottom of the map.
// CMapScaleSlide draws the scale and hands cell clicks up to CMapDataFieldPanel, which notes the
// cell and asks the screen to open the chooser. The choice comes back through the pick slot named
// "MapControl": the panel looks there on every message, then swaps the field and saves all four
// types.
constexpr WORD kCellSignals[4] = {0x92C4, 0x92D4, 0x92E4, 0x92F4};
constexpr WORD kScaleFont = 37;
constexpr BYTE kScaleColour = 0;     // the text and the bar
constexpr BYTE kOutlineColour = 15;  // the text's one-pixel outline

// The screen the panel is on: the ancestor just below the presentation.
PegThing* ScreenOf(PegThing* t) {
  while (t && t->Parent() && t->Parent()->Parent()) t = t->Parent();
  return t;
}

}  // namespace

CMapScaleSlide::CMapScaleSlide(const PegRect& rect, MapScaleText scale)
    : CSlidingPanel(rect, 10, 1, 20, 3), m_scale(std::move(scale)) {}

void CMapScaleSlide::Draw() {
  PegScreen* s = Screen();
  if (!s || !IsVisible()) return;
  s->BeginDraw(this);
  // Without a scale callback the text is empty and only the bar is drawn.
  const std::u16string text = m_scale ? m_scale() : std::u16string();
  const PegFont* font = PegGetFont(kScaleFont);
  const int x0 = Rect().left, y1 = Rect().top + 18;
  if (!text.empty() && font) {
    const WCHAR* t = text.c_str();
    // Centres the text in the 84 pixels above the bar: a text 40 wide starts 22 pixels in. With
    // the panel's top at 223 and a font 12 high, y is 241 - 2 - 12 = 227.
    const int x = x0 + (84 - s->TextWidth(t, font)) / 2, y = y1 - 2 - s->TextHeight(font);
    const PegColour outline = PegGetColour(kOutlineColour);
    // Four copies, each shifted by one pixel, form the outline; the text must come after them or
    // they would cover it.
    for (auto [dx, dy] : {std::pair{0, -1}, {0, 1}, {-1, 0}, {1, 0}})
      s->DrawText({static_cast<SHORT>(x + dx), static_cast<SHORT>(y + dy)}, t, outline, font);
    s->DrawText({static_cast<SHORT>(x), static_cast<SHORT>(y)}, t, PegGetColour(kScaleColour),
                font);
  }
  PegBrush line;
  line.line = PegGetColour(kScaleColour);
  line.width = 2;
  // Two uprights joined by a base line, from 3 to 80 pixels in.
  s->Line(x0 + 3, y1 - 14, x0 + 3, y1 - 3, line);
  s->Line(x0 + 80, y1 - 14, x0 + 80, y1 - 3, line);
  s->Line(x0 + 3, y1 - 3, x0 + 80, y1 - 3, line);
  s->EndDraw();
  // The state's bitmap and the cells.
  CSlidingPanel::Draw();
}

int CMapScaleSlide::Message(const PegMessage& m) {
  // The cells are children of the slide, so their clicks arrive here first; the panel above is the
  // one that knows the field types.
  for (WORD signal : kCellSignals)
    if (m.type == signal && Parent()) return Parent()->Message(m);
  return CSlidingPanel::Message(m);
}

CMapDataFieldPanel::CMapDataFieldPanel(const PegRect& r, ovnCNamedObjectMap* map, WORD id,
                                       MapScaleText scale)
    : PegWindow(r, 0x40000001), m_map(map) {
  SetId(id);
  m_fields = new CDataFieldPanel();
  Add(m_fields, false);
  int32_t saved[4];
  // When nothing can be read, m_types keeps the values it already has.
  if (ReadSavedSettingExact(SS_MAP_DATA_FIELDS_ID, saved, sizeof saved, 0))
    for (int i = 0; i < 4; ++i) m_types[i] = saved[i];
  // For a panel of 0, 223, 239, 319, h is 119 and mid is 223 + 39 = 262. The cells then span x 0
  // to 119 and 120 to 239, and y 241 to 279 and 280 to 319; the 18 rows above them are for the
  // scale. As h is used as an x position, the panel has to start at x 0.
  const int h = (r.right - r.left + 1) / 2 - 1, mid = r.top + (r.bottom - r.top - 18) / 2;
  const PegRect rects[4] = {
      {r.left, static_cast<SHORT>(r.top + 18), static_cast<SHORT>(h), static_cast<SHORT>(mid + 17)},
      {static_cast<SHORT>(h + 1), static_cast<SHORT>(r.top + 18), r.right,
       static_cast<SHORT>(mid + 17)},
      {r.left, static_cast<SHORT>(mid + 18), static_cast<SHORT>(h), r.bottom},
      {static_cast<SHORT>(h + 1), static_cast<SHORT>(mid + 18), r.right, r.bottom}};
  m_slide = new CMapScaleSlide(r, std::move(scale));
  m_slide->SetStyle(m_slide->Style() | 0x40000000);
  m_slide->SetPositionBitmap(0, 211);
  m_slide->SetPositionBitmap(1, 211);
  m_slide->SetPositionBitmap(2, 210);
  m_slide->SetHandleRect({170, 0, 240, 320});
  m_slide->SetType(526);
  Add(m_slide);
  for (int i = 0; i < 4; ++i) {
    auto* cell = new CIconText(u"", rects[i], static_cast<WORD>(kFirstCell + i), 0xD0000041);
    cell->SetColour(kPegColourText, 136);
    cell->SetColour(kPegColourSelectedText, 136);
    cell->SetStyle(cell->Style() | 0x40000000);
    cell->SetSecondText(0, 37, 4, 5, 2);
    cell->SetColour(kPegColourNormal, 0);
    cell->SetColour(kPegColourSelected, 0);
    // Adds the click to the signals the cell already sends; Message depends on it.
    cell->SetSignals(static_cast<WORD>(cell->SignalMask() | (1u << kPegSigClicked)));
    m_cells[i] = cell;
    m_fields->AddField(m_types[i], cell);
  }
  m_marker = new CIconText(u"", {240, 0, static_cast<SHORT>(r.right + 1), 1}, 303, 0xD0000041);
  m_slide->Add(m_marker);
  for (int i = 3; i >= 0; --i) m_slide->Add(m_cells[i]);
}

// Taken out of the window before it is deleted, so that the window's own clean-up does not meet a
// freed child.
CMapDataFieldPanel::~CMapDataFieldPanel() { delete Remove(m_fields, false); }

SHORT CMapDataFieldPanel::DataTop() const {
  // The panel's bottom is the answer when no cell lies above it.
  SHORT top = Rect().bottom;
  for (const CIconText* cell : m_cells)
    if (cell != nullptr && cell->Rect().top < top) top = cell->Rect().top;
  return top;
}

void CMapDataFieldPanel::ResetLayout() {
  m_slide->Close();
  m_slide->SetHandleRect({170, 77, 240, 397});
}

void CMapDataFieldPanel::Draw() {
  if (!IsVisible()) return;
  // Values are refreshed first, so the cells drawn next show current data.
  m_fields->Update();
  DrawChildren();
  // The focus rests on the marker cell, off the screen's edge, so that no
  // data cell shows as focused while keys still reach the map above it.
  if (MapPanelRedrawFlag() && m_marker != nullptr)
    if (PegPresentationManager* pm = Presentation()) pm->SetCurrentThing(m_marker);
}

void CMapDataFieldPanel::ApplyPick() {
  FieldPickSlot* pick = FieldPickSlotOf("MapControl");
  // Runs on every message, so the usual case must leave at once.
  if (!pick->ready) return;
  if (m_currentCell >= 1 && m_currentCell <= 4) {
    // ChangeField needs the old type, so m_types is updated only afterwards.
    m_fields->ChangeField(m_types[m_currentCell - 1], m_cells[m_currentCell - 1], pick->type);
    m_types[m_currentCell - 1] = pick->type;
  }
  // Cleared even if no cell was waiting, so that one pick is applied at most once.
  pick->ready = false;
  m_currentCell = 0;
  StoreSavedSettingBytes(SS_MAP_DATA_FIELDS_ID, m_types, sizeof m_types, 1, 0);
  Invalidate();
}

int CMapDataFieldPanel::Message(const PegMessage& m) {
  ApplyPick();
  int cell = 0;
  for (int i = 0; i < 4; ++i)
    if (m.type == kCellSignals[i]) cell = i + 1;
  if (cell == 0) return PegWindow::Message(m);
  // Stops Draw from pulling the focus back to the marker.
  MapPanelRedrawFlag() = false;
  PutFieldPickClient(m_map, "MapControl", this);
  // Kept until ApplyPick runs, because the pick itself does not say which cell it is for.
  m_currentCell = cell;
  FieldPickSlotOf("MapControl")->type = m_types[cell - 1];
  // Every cell reaches the map screen as cell 300, whose key opens the
  // chooser.
  if (PegThing* screen = ScreenOf(this))
    if (PegMessageQueue* q = MessageQueue()) {
      PegMessage open(kCellSignals[0], screen, static_cast<SHORT>(kFirstCell));
      open.source = this;
      q->Post(open);
    }
  return PegWindow::Message(m);
}

PegThing* MakeMapDataFieldPanel(const PegRect& mapRect, ovnCNamedObjectMap* map,
                                MapScaleText scale) {
  PegRect r = mapRect;
  // The panel covers the lowest part of the map: a bottom of 319 gives a top of 223.
  r.top = static_cast<SHORT>(r.bottom - 96);
  return new CMapDataFieldPanel(r, map, 0, std::move(scale));
}
