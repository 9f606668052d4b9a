// The map menu; see mapmenu.h.
#include "mapscreens/mapmenu.h"

#include "appcontrols/controlfactory.h"
#include "mapscreens/maplistwidgets.h"
#include "peg/pegmessage.h"
#include "peg/pegstring.h"
#include "peg/pegwidgets.h"
#include "ui/icontext.h"
#include "ui/listcontrol.h"
#include "ui/scrolllist.h"

namespace {

constexpr WORD kOptionsText = 792;
constexpr WORD kTitleBitmap = 326;
constexpr WORD kBottomBitmap = 325;
constexpr int kBarHeight = 11;
constexpr WORD kBarFont = 33;

SHORT S(int v) { return static_cast<SHORT>(v); }

PegRect R(int l, int t, int r, int b) { return {S(l), S(t), S(r), S(b)}; }

// A bar at the parent's left edge and width, ending at its bottom.
LayoutTextRecord AppendLayoutTextRecord(const PegRect& parent, WORD stringId, int height,
                                        WORD bitmap) {
  return {R(parent.left, parent.bottom - height, parent.right, parent.bottom), stringId, bitmap};
}

void AddBar(PegThing* parent, const LayoutTextRecord& bar) {
  auto* button = new PegBitmapButton(bar.rect, bar.bitmap, 0, 0);
  button->SetFace(PegBitmapButton::kPressed, bar.bitmap);
  button->SetFace(PegBitmapButton::kFocused, bar.bitmap);
  parent->Add(button, false);
  auto* text = new MapLabel(bar.rect, bar.stringId, 0, 0x1C1, kBarFont);
  text->SetColour(kPegColourText, 15);
  text->SetColour(kPegColourSelectedText, 15);
  text->SetColour(kPegColourNormal, 0);
  text->SetColour(kPegColourSelected, 0);
  parent->Add(text, false);
}

}  // namespace

MapMenuLayout& MapMenuLayout24() {
  static MapMenuLayout layout = [] {
    MapMenuLayout l{};
    l.screen = R(27, 6, 213, 291);
    l.control = l.screen;
    l.title = {R(27, 6, 213, 30), kOptionsText, kTitleBitmap};
    l.list = R(27, 30, 223, 291);
    l.bottom = AppendLayoutTextRecord(l.control, 0, kBarHeight, kBottomBitmap);
    return l;
  }();
  return layout;
}

void MoveLayoutTextRecord(LayoutTextRecord* bar, int16_t top) {
  const int height = bar->rect.bottom - bar->rect.top;
  bar->rect.top = top;
  bar->rect.bottom = S(top + height);
}

void SizeMapMenu(int32_t count, PegRect* out) {
  MapMenuLayout& l = MapMenuLayout24();
  PegRect& s = l.screen;
  if (count < 6) {
    s.right = S(s.left + 181);
    s.bottom = S(s.top + 50 * count + 35);
  } else {
    // An absolute edge, not one from the left.
    s.right = 186;
    s.bottom = S(s.top + 285);
  }
  l.control.right = s.right;
  l.control.bottom = s.bottom;
  MoveLayoutTextRecord(&l.bottom, S(s.bottom - kBarHeight));
  l.list.bottom = S(s.bottom - kBarHeight);
  if (out != nullptr) *out = s;
}

bool JoinMapMenuClass() {
  return ControlFactory::JoinClass(kMapMenuClass, [](const ControlArgs& a) {
    return MadeControl{new CMapMenuList(a.id, a.rect, a.node), &InitializeBaseControl};
  });
}

void RegisterMapMenuTexts() {
  static const PegStringEntry kTexts[] = {{kOptionsText, u"Options"}};
  PegAddStringTable(kTexts, sizeof kTexts / sizeof kTexts[0]);
}

CMapMenuList::CMapMenuList(uint16_t id, const PegRect& rect, const LayoutNode* node)
    : CBaseControl(id, rect, 0, nullptr, node) {}

CMapMenuList::~CMapMenuList() = default;

// The children come from the layout's rectangles: the title, the list over
// it (drawn above), the bottom bar.
bool CMapMenuList::CreateChildren() {
  m_actions = GetNavigationMenu(this);
  const MapMenuLayout& l = MapMenuLayout24();
  // The screen and the menu take the size the map's Enter gave the layout.
  if (Parent() != nullptr && Parent()->Rect() != l.screen) Parent()->Resize(l.screen);
  if (Rect() != l.control) Resize(l.control);
  AddBar(this, l.title);
  auto* list = new CListControl(kMapMenuListId, l.list, 47, 1);
  if (!AddAndInitialize(this, list)) return false;
  m_list = list;
  AddBar(this, l.bottom);
  FillList();
  return true;
}

void CMapMenuList::FillList() {
  m_list->SetRowHeight(49);
  CScrollList* inner = m_list->InnerList();
  if (inner == nullptr) return;
  for (const auto& action : m_actions) {
    const WCHAR* text = action->text.c_str();
    m_list->AddRow(text, text, 0xD0000041, false, 113, 114, 0, 0);
    if (auto* row = dynamic_cast<CIconText*>(inner->GetItem(inner->Count() - 1))) {
      row->SetFont(kBarFont);
      row->SetTextInset(10);
      row->SetTextYOffset(15);
    }
  }
  inner->SelectIndex(0);
}

void CMapMenuList::OnShow() {
  if (PegThing* parent = Parent()) {
    parent->SetStyle(parent->Style() | 0x40000000);
    parent->RemoveStatus(0x8000);
  }
  RemoveStatus(0x8000);
  SetStyle(Style() | 0x40000000);
}

void CMapMenuList::PostClose() {
  if (PegMessageQueue* q = MessageQueue()) {
    PegMessage esc(kPegMsgKeyDown, this, kPegKeyCancel);
    esc.words[0] = kPegKeyCancel;
    q->Post(esc);
  }
}

int CMapMenuList::Message(const PegMessage& m) {
  CScrollList* inner = m_list != nullptr ? m_list->InnerList() : nullptr;
  switch (m.type) {
    case kPegMsgShow: OnShow(); break;
    case kPegMsgNotCurrent:
      if (m_closeWhenNotCurrent) PostClose();
      break;
    case kPegMsgKeyDown:
      if (inner != nullptr && inner->Count() > 0) {
        const int last = inner->Count() - 1;
        if (m.param == kPegKeyUp && inner->GetSelectedIndex() == 0)
          inner->SelectIndex(last);
        else if (m.param == kPegKeyDown && inner->GetSelectedIndex() == last)
          inner->SelectIndex(0);
      }
      break;
    case kListMsgActivate:
    case kListMsgRowTapped: {
      const int index = inner != nullptr ? inner->GetSelectedIndex() : -1;
      if (index < 0 || static_cast<size_t>(index) >= m_actions.size()) return 0;
      NavMenuEntry* action = m_actions[static_cast<size_t>(index)].get();
      if (action == nullptr || action->command == nullptr) return 0;
      if (action->id == kNavMenuGoToId) PostClose();
      action->command->Execute();
      return 0;
    }
    default: break;
  }
  return CBaseControl::Message(m);
}
