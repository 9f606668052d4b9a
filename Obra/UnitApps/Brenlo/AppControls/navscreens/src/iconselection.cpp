// Icon selection screen.
#include "navscreens/iconselection.h"

#include <cstring>

#include "appcontrols/controlfactory.h"
#include "peg/pegresource.h"
#include "peg/pegscreen.h"
#include "peg/pegstring.h"
#include "ui/layoutloader.h"

namespace {

// Shows a grid of icons and leaves the chosen index in an IconSelectionData kept in the object
// map. The icon set mode must be set before the screen is created, since it selects the grid. Each
// button notes its id in g_focused while it is current; a click on an icon or on button 1 turns
// that id into the selection, and button 2 clears the chosen flag. Both ways end in Close, which
// posts a key message.
uint8_t g_mode = 0;
int32_t g_focused = 0;

// Sizes are in pixels. icon0 is the first bitmap id for the normal state, icon12 the first for
// pressed and current; icon i adds i to either.
struct Grid {
  int count, cell, perRow, left, top, iconSize;
  WORD icon0, icon12;
};
constexpr Grid kGeocaches{13, 38, 6, 7, 30, 20, 808, 823};
constexpr Grid kWaypoints{42, 34, 7, 2, 25, 16, 472, 514};

SHORT S(int v) { return static_cast<SHORT>(v); }

MadeControl MakeIconSelection(const ControlArgs& a) {
  return {new CIconSelectionControl(a.id, a.rect, a.map, a.node), &InitializeBaseControl};
}

}  // namespace

IconSelectionData::IconSelectionData() : ovnCNamedObjectKey(kIconSelectionKey, nullptr) {
  std::memset(textA, 0, sizeof textA);
  std::memset(textB, 0, sizeof textB);
  Reset();
}

// Cuts the texts at their first character, the external buffer too if there is one. The selected
// and chosen fields are not touched.
void IconSelectionData::Reset() {
  word = 0;
  textA[0] = 0;
  textB[0] = 0;
  if (external) external[0] = 0;
}

// Finds the shared record or makes it on first use. Callers must check for null: the map may
// refuse the insert, or hold another type under this key.
IconSelectionData* GetIconSelectionData(ovnCNamedObjectMap& map) {
  if (ovnCNamedObjectKey* found = map.Find(kIconSelectionKey, nullptr))
    return dynamic_cast<IconSelectionData*>(found);
  auto* made = new IconSelectionData;
  if (map.Insert(made) != 1) {
    delete made;
    return nullptr;
  }
  return made;
}

void SetIconSetMode(uint8_t geocaches) { g_mode = geocaches; }
uint8_t IconSetMode() { return g_mode; }
int32_t FocusedIconId() { return g_focused; }
void SetFocusedIconId(int32_t id) { g_focused = id; }

CIconSelButton::CIconSelButton(const PegRect& rect, WORD id, const PegRect& iconArea)
    : CIconButton(rect, 316, 317, 317, id, 0x80000001), m_iconArea(iconArea) {}

int CIconSelButton::Message(const PegMessage& m) {
  // Noted before the base class handles the message, so a click it reports finds this id already
  // in g_focused.
  if (Status() & kPegStatCurrent) g_focused = Id();
  return CIconButton::Message(m);
}

// States are 0 normal, 1 pressed, 2 current and 3 disabled; others are ignored. Icon 0 means
// nothing is drawn over the button.
void CIconSelButton::SetIcon(int state, WORD icon) {
  if (state < 0 || state > 3) return;
  m_icons[state] = icon;
  if (IsVisible()) Invalidate();
}

void CIconSelButton::Draw() {
  CIconButton::Draw();
  PegScreen* s = Screen();
  if (!s || !IsVisible()) return;
  int state = 0;
  // The order sets the priority: disabled wins over pressed, and pressed over current.
  if (!(Style() & kPegStyleEnabled))
    state = 3;
  else if (Style() & kPegStylePressed)
    state = 1;
  else if (Status() & kPegStatCurrent)
    state = 2;
  if (const PegBitmap* b = m_icons[state] ? PegGetBitmap(m_icons[state]) : nullptr) {
    s->BeginDraw(this);
    s->Bitmap({m_iconArea.left, m_iconArea.top}, b);
    s->EndDraw();
  }
}

CIconSelectionControl::CIconSelectionControl(uint16_t id, const PegRect& rect,
                                             ovnCNamedObjectMap* map, const LayoutNode* node)
    : CBaseControl(id, rect, 0, map, node) {}

bool CIconSelectionControl::CreateChildren() {
  m_focusPosted = false;
  if (!Node() || !LoadChildren() || !ObjectMap()) return false;
  IconSelectionData* data = GetIconSelectionData(*ObjectMap());
  if (!data) return false;
  const Grid& g = IconSetMode() ? kGeocaches : kWaypoints;
  m_count = g.count;
  m_preselected = nullptr;
  for (int i = 0; i < g.count; ++i) {
    // Waypoint icon 9 is in column 2 of row 1, so x is 2 + 2 * 34 = 70 and y is 25 + 34 = 59.
    const int x = g.left + (i % g.perRow) * g.cell, y = g.top + (i / g.perRow) * g.cell;
    const PegRect cell{S(x), S(y), S(x + g.cell), S(y + g.cell)};
    // Edges are inclusive, hence the - 1: a 16-pixel icon starting at 79 ends at 94.
    const PegRect icon{S(x + 9), S(y + 9), S(x + 9 + g.iconSize - 1), S(y + 9 + g.iconSize - 1)};
    auto* b = new CIconSelButton(cell, static_cast<WORD>(kFirstIcon + i), icon);
    b->SetIcon(0, static_cast<WORD>(g.icon0 + i));
    b->SetIcon(1, static_cast<WORD>(g.icon12 + i));
    b->SetIcon(2, static_cast<WORD>(g.icon12 + i));
    b->AddStatus(kPegStatFocus | 0x400);
    Add(b, false);
    // If the stored index lies outside this grid, nothing is preselected.
    if (i == data->selected[0]) m_preselected = b;
  }
  return true;
}

bool CIconSelectionControl::Initialize() {
  if (!CreateChildren()) return false;
  // The screen, not the control, is made current as it opens.
  if (m_preselected) PostFocusPreselected();
  return true;
}

void CIconSelectionControl::PostFocusPreselected() {
  // Through the queue: the kit finishes making the screen current first.
  if (PegMessageQueue* q = MessageQueue()) q->Post(PegMessage(kMsgFocusPreselected, this));
}

// Posted, not called, so that the running handler finishes before the message is handled. The
// focused id travels in words[0].
void CIconSelectionControl::Close() {
  PegMessage close(kPegMsgKeyDown, nullptr, 3);
  close.words[0] = FocusedIconId();
  if (PegMessageQueue* q = MessageQueue()) q->Post(close);
}

int CIconSelectionControl::Message(const PegMessage& m) {
  const WORD last = static_cast<WORD>(kFirstIcon + m_count - 1);
  // Done only once; otherwise each later return to this screen would pull the focus back to the
  // preselected icon.
  if (m.type == kPegMsgCurrent && !m_focusPosted && m_preselected) {
    m_focusPosted = true;
    PostFocusPreselected();
    return CBaseControl::Message(m);
  }
  if (m.type == kMsgFocusPreselected) {
    PegPresentationManager* pm = Presentation();
    // An icon the user touched before the post came keeps the focus: it is
    // the one the touch chooses.
    PegThing* current = pm ? pm->CurrentThing() : nullptr;
    const bool touched = current && current != this && current->Parent() == this &&
                         current->Id() >= kFirstIcon && current->Id() <= last;
    if (pm && m_preselected && !touched) pm->SetCurrentThing(m_preselected);
    return 0;
  }
  // Key 608 steps back and 609 forward, wrapping at the ends. If the current object is not an
  // icon, 608 goes to the last one and 609 to the first.
  if (m.type == kPegMsgKeyDown && (m.param == 608 || m.param == 609) && m_count > 0) {
    PegPresentationManager* pm = Presentation();
    const PegThing* current = pm ? pm->CurrentThing() : nullptr;
    const int id = current ? current->Id() : 0;
    WORD next;
    if (m.param == 608)
      next = id <= kFirstIcon || id > last ? last : static_cast<WORD>(id - 1);
    else
      next = id >= last || id < kFirstIcon ? kFirstIcon : static_cast<WORD>(id + 1);
    if (PegThing* t = Find(next, false); t && pm) pm->SetCurrentThing(t);
    return 0;
  }
  if (m.type == PegSignalType(2, kPegSigClicked)) {
    if (IconSelectionData* d = ObjectMap() ? GetIconSelectionData(*ObjectMap()) : nullptr)
      d->chosen = 0;
    Close();
    return 0;
  }
  // Signals of neighbouring ids are 16 apart, so a remainder of 0 keeps the clicks and drops other
  // signals of the same buttons.
  const bool icon = m.type >= PegSignalType(kFirstIcon, kPegSigClicked) &&
                    m.type <= PegSignalType(49, kPegSigClicked) &&
                    (m.type - PegSignalType(kFirstIcon, kPegSigClicked)) % 16 == 0;
  if (m.type == PegSignalType(1, kPegSigClicked) || icon) {
    if (IconSelectionData* d = ObjectMap() ? GetIconSelectionData(*ObjectMap()) : nullptr) {
      const int32_t focused = FocusedIconId();
      // A focused id left over from another screen chooses nothing.
      if (focused >= kFirstIcon && focused <= last) {
        // Stored as an index from zero, the form CreateChildren compares for preselection: id
        // kFirstIcon + 5 is stored as 5.
        for (int32_t& s : d->selected) s = focused - kFirstIcon;
        d->chosen = 1;
      } else {
        d->chosen = 0;
      }
    }
    Close();
    return 0;
  }
  return CBaseControl::Message(m);
}

void JoinIconSelection() {
  // The screen's title (its layout names the text).
  static const PegStringEntry kTexts[] = {{874, u"Select Icon"}};
  PegAddStringTable(kTexts, 1);
  ControlFactory::JoinClass(CIconSelectionControl::kClassId, &MakeIconSelection);
}
