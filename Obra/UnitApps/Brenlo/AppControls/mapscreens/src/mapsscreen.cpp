// The Maps screen; see mapsscreen.h.
#include "mapscreens/mapsscreen.h"

#include <exception>

#include "appcontrols/controlfactory.h"
#include "brenlo/brenloexception.h"
#include "mapscreens/mapdetailsscreen.h"
#include "mapscreens/mapimagemanager.h"
#include "navcommon/messagebox.h"
#include "navcommon/position.h"
#include "peg/pegmessage.h"
#include "peg/pegresource.h"
#include "peg/pegstring.h"
#include "peg/pegwidgets.h"
#include "ui/guiengine.h"
#include "ui/icontext.h"
#include "ui/screenmanager.h"

// Shows the available maps as rows under category headings, or a message when there are none, and
// lets the user choose which are on. A scan fills m_groups, which holds the choice; the list rows
// mirror it by position, so groups and list must change together. Toggling touches only these two,
// and Save hands the groups to the image manager and closes the screen. Message turns keys and
// button signals into these steps. The chosen map travels to the details screen in SelectionSlot,
// and OnReturn reads the slot to see which entry has to go.
bool g_mapDeleted = false;

namespace {

constexpr uint16_t kMapScreenId = 23;
constexpr uint16_t kErrorBoxLayout = 66;
constexpr uint16_t kBoxText = 302;

WORD Signal(WORD id, BYTE n) { return PegSignalType(id, n); }

// Coordinate sums are int, and brace initialisation of a SHORT field rejects a narrowing int, so
// the rectangles below go through this cast.
SHORT S(int v) { return static_cast<SHORT>(v); }

}  // namespace

// Both classes are joined before the results are combined, so a failure of the first does not keep
// the second from being tried.
bool JoinMapScreenClasses() {
  const bool maps = ControlFactory::JoinClass(kMapsScreenClass, [](const ControlArgs& a) {
    return MadeControl{new CMapsScreen(a.id, a.rect, a.map, a.node), &InitializeBaseControl};
  });
  const bool details = ControlFactory::JoinClass(kMapDetailsClass, [](const ControlArgs& a) {
    return MadeControl{new CMapDetailsScreen(a.id, a.rect, a.map, a.node), &InitializeBaseControl};
  });
  return maps && details;
}

// Returns 0 when the cached position has a fix, otherwise 1. The result is 1 even when no screen
// manager or kit exists to show the box, so it does not tell whether the user saw the question.
int32_t RequireFixOrAskDate() {
  ovnPositionData_t cached;
  // The fix state is read only after the call has returned 0; cached is not initialised before
  // that.
  if (GetCachedPosition(&cached) == 0 && cached.m_nFixState != 0) return 0;
  CScreenManager* sm = CGuiEngine::Instance()->GetScreenManager();
  if (sm != nullptr && sm->Kit() != nullptr)
    RunMessageBox(60, kBoxText, PegLookupString(762), 1, 1);
  return 1;
}

void RegisterMapsScreenTexts() {
  static const PegStringEntry kTexts[] = {
      {762, u"No GPS Fix Available. Please Select Today's Date."},
      {718, u"Maps"},
      {765, u"No Maps Available"},
      {722, u"Map Details"},
      {600, u"Enable Map"},
      {572, u"Disable Map"},
      {571, u"Disable Detail Maps"},
  };
  PegAddStringTable(kTexts, sizeof kTexts / sizeof kTexts[0]);
}

SelectionSlot& SelectionSlot::Instance() {
  static SelectionSlot slot;
  return slot;
}

std::any MakeMapPresentationAny(const MapPresentationPtr& presentation) {
  return std::any(presentation);
}

// The pointer form of any_cast gives null instead of throwing, so an empty slot, a value of
// another type and a stored null pointer all look the same to the caller.
MapPresentationPtr AnyCastMapPresentation(const std::any& value) {
  const MapPresentationPtr* p = std::any_cast<MapPresentationPtr>(&value);
  return p != nullptr ? *p : nullptr;
}

CMapsScreen::CMapsScreen(uint16_t id, const PegRect& rect, ovnCNamedObjectMap* owner,
                         const LayoutNode* node)
    : CBaseControl(id, rect, 0, owner, node) {
  // The flag is shared by the whole program, so a new screen lowers it; when it is up, the cancel
  // key reloads the map images.
  g_mapDeleted = false;
}

CMapsScreen::~CMapsScreen() = default;

// The children come first because the scan ends in ShowList or ShowNoMaps, and both take their
// position from the title button.
bool CMapsScreen::Initialize() {
  if (!CreateChildren()) return false;
  return OnCardEvent(CardEvent{});
}

// Each child goes on top of those before it (the kit's first child is the
// topmost).
bool CMapsScreen::CreateChildren() {
  const PegRect& r = Rect();
  const int tw = BitmapWidth(914), th = BitmapHeight(914);
  // Centres the bitmap in a width of 240: one 200 wide starts 20 from the left. Edges are
  // inclusive, hence the -1 on the right side: 20 to 219 is 200 pixels.
  const int tx = r.left + (240 - tw) / 2;
  const PegRect titleRect = {S(tx), S(r.top + 5), S(tx + tw - 1), S(r.top + 5 + th - 1)};
  auto* title = new PegBitmapButton(titleRect, 914, kMapsTitle, 1);
  title->SetFace(PegBitmapButton::kPressed, 914);
  title->SetFace(PegBitmapButton::kFocused, 914);
  title->RemoveStatus(0x44);
  auto* titleText = new MapLabel(titleRect, 718, 1, 0x40000081, 34);
  titleText->SetColour(kPegColourText, 15);
  titleText->SetColour(kPegColourSelectedText, 15);
  titleText->SetColour(kPegColourNormal, 25);
  titleText->SetColour(kPegColourSelected, 25);
  Add(title, false);
  // Over the band: a later child is on top.
  Add(titleText, false);

  const int fw = BitmapWidth(913), fh = BitmapHeight(913);
  const int fx = r.left + (240 - fw) / 2;
  // Added before the two buttons, whose rectangles start 17 pixels further down, so that they lie
  // on top of it.
  auto* footer = new PegBitmapButton(
      {S(fx), S(r.top + 245), S(fx + fw - 1), S(r.top + 245 + fh - 1)}, 913, 0, 1);
  footer->RemoveStatus(0x44);
  Add(footer, false);

  auto* back = new CIconButton({S(r.left + 23), S(r.top + 262), S(r.left + 115), S(r.top + 291)},
                               928, 929, 929, kMapsBack, 0x80000001);
  Add(back, false);
  auto* save = new CIconButton({S(r.left + 125), S(r.top + 262), S(r.left + 217), S(r.top + 291)},
                               150, 151, 151, kMapsSave, 0x80000001);
  save->SetSignals(static_cast<WORD>(SignalMask() | 0x16));
  back->SetSignals(static_cast<WORD>(back->SignalMask() | 0x16));
  Add(save, false);

  // Starts one row under the title and is as high as its bitmap: with a title bottom of 30 and a
  // height of 200 it covers rows 31 to 230. ShowList gives the list the same rectangle and adds it
  // later, so the list covers this picture.
  auto* background = new PegBitmapButton({titleRect.left, S(titleRect.bottom + 1), titleRect.right,
                                          S(titleRect.bottom + BitmapHeight(932))},
                                         932, 0, 1);
  background->RemoveStatus(0x444);
  Add(background, false);
  return true;
}

// The content of the event does not matter: a call leads to a full scan, and Initialize uses an
// empty event for the first one.
bool CMapsScreen::OnCardEvent(const CardEvent& /*event*/) {
  Rescan();
  return true;
}

// Replaces m_groups as a whole, so group and entry indexes found earlier are no longer valid
// afterwards.
void CMapsScreen::Rescan() {
  m_groups = GroupMapsByCategory(CMapImageManager::Instance().ScanAvailable());
  if (m_groups.Count() > 0)
    ShowList();
  else
    ShowNoMaps();
}

// Swaps the message for the list. The list is created once and kept, but its rows are filled again
// on each call, so this also serves as the refresh after m_groups has changed.
void CMapsScreen::ShowList() {
  if (m_noMaps != nullptr) {
    // Remove takes the child out of the screen and the delete frees it. The member must then be
    // null, because other methods test m_list to learn whether there is a list at all.
    delete Remove(m_noMaps);
    m_noMaps = nullptr;
  }
  if (m_list == nullptr) {
    const PegThing* title = Find(kMapsTitle, false);
    const PegRect t = title->Rect();
    m_list = new MapListBox({t.left, S(t.bottom + 1), t.right, S(t.bottom + BitmapHeight(932))},
                            kMapsList);
    m_list->AddStatus(0x100);
    m_list->SetSignals(static_cast<WORD>(m_list->SignalMask() | 0x6));
    Add(m_list);
  }
  FillList();
}

// The counterpart of ShowList: after either method only one of m_list and m_noMaps is set.
void CMapsScreen::ShowNoMaps() {
  if (m_list != nullptr) {
    delete Remove(m_list);
    m_list = nullptr;
  }
  if (m_noMaps == nullptr) {
    const PegRect t = Find(kMapsTitle, false)->Rect();
    // Up to 1000 characters; the text is the kit's to wrap.
    auto* text =
        new PegTextBox({t.left, S(t.bottom + 1 + 50), t.right, S(t.bottom + BitmapHeight(932))},
                       nullptr, 0, 0x40000481, 34);
    text->SetColour(kPegColourText, 4);
    text->SetColour(kPegColourSelectedText, 4);
    text->SetColour(kPegColourNormal, 25);
    text->SetColour(kPegColourSelected, 25);
    text->RemoveStatus(0x444);
    text->DataSet(PegLookupString(765));
    m_noMaps = text;
    Add(text);
  }
  if (PegThing* save = Find(kMapsSave, false)) {
    save->AddStatus(0x100);
    // With the list gone the focus needs a new place, but it is moved only while this screen is
    // visible, so a hidden screen does not take it from another.
    if (PegPresentationManager* pm = Presentation(); pm && IsVisible()) pm->SetCurrentThing(save);
  }
}

// Rebuilds the items and the vector of presentations side by side. Each item added gets one vector
// entry, so the same index serves both; a missing or extra push would make later rows act on the
// wrong map.
void CMapsScreen::FillList() {
  m_list->RemoveAllRows();
  const int w = m_list->Rect().right - m_list->Rect().left + 1;
  auto& rows = m_list->Rows();
  for (uint32_t i = 0; i < m_groups.Count(); ++i) {
    const MapGroup& g = m_groups.Groups()[i];
    // Heading ids go up in hundreds and the maps follow their heading: the second group has
    // heading 200 and its third map is 203. Ids stay distinct with up to 99 maps in a group.
    const WORD h = static_cast<WORD>(100 * (i + 1));
    m_list->Add(new MapListHeading(g.title.c_str(), {0, 0, S(w - 1), 20}, h), false);
    // A heading has no map; the null keeps the indexes in step and makes the row actions skip it.
    rows.push_back(nullptr);
    for (uint32_t j = 0; j < g.entries.Count(); ++j) {
      const MapPresentationEntry e = g.entries.EntryAt(j);
      const std::u16string name = e.presentation->GetDisplayName();
      auto* row = new MapListRow(name.c_str(), {0, 0, S(w - 1), 25}, static_cast<WORD>(h + j + 1));
      // The status is tested first, so a map that is selected but has a nonzero status is shown as
      // unusable, not as enabled.
      if (e.presentation->GetStatus() != 0)
        row->SetRowState(kMapRowUnusable);
      else if (e.selected)
        row->SetRowState(kMapRowEnabled);
      m_list->Add(row, false);
      rows.push_back(e.presentation);
    }
  }
  // Item 0 is the first heading, so the first map is item 1.
  if (m_list->Count() > 1) m_list->Select(1);
  m_list->Invalidate();
}

// The two outputs are written only when the result is true. A null pointer, as a heading row
// gives, is never found.
bool CMapsScreen::FindInGroups(const MapPresentationPtr& p, uint32_t* group,
                               uint32_t* entry) const {
  if (p == nullptr) return false;
  for (uint32_t g = 0; g < m_groups.Count(); ++g) {
    const int32_t e = m_groups.Groups()[g].entries.IndexOf(p);
    if (e >= 0) {
      *group = g;
      *entry = static_cast<uint32_t>(e);
      return true;
    }
  }
  return false;
}

// Mirrors the order of FillList: one heading per group, then its maps. With 3 maps in group 0,
// entry 2 of group 1 is row 1 + (3 + 1) + 2 = 7. A change in the layout of the list has to be made
// here too.
int CMapsScreen::RowOf(uint32_t group, uint32_t entry) const {
  int row = 1;
  for (uint32_t g = 0; g < group; ++g)
    row += static_cast<int>(m_groups.Groups()[g].entries.Count()) + 1;
  return row + static_cast<int>(entry);
}

void CMapsScreen::SetRow(uint32_t group, uint32_t entry, int32_t state) {
  if (m_list == nullptr) return;
  // The cast yields null for a heading or a null item, and then no row is changed.
  if (auto* row = dynamic_cast<MapListRow*>(m_list->Item(RowOf(group, entry))))
    row->SetRowState(state);
}

// Flips the map of the selected row after switching off those that may not be on with it. Base
// maps exclude others of their group; detail and marine maps exclude each other and images; images
// exclude detail and marine maps. Headings and maps with a nonzero status are left alone.
void CMapsScreen::ToggleSelected() {
  if (m_list == nullptr) return;
  const MapPresentationPtr p = m_list->RowPresentation(m_list->Selected());
  if (p == nullptr || p->GetStatus() != 0) return;
  uint32_t g = 0, e = 0;
  if (!FindInGroups(p, &g, &e)) return;
  auto& groups = m_groups.Groups();
  // Clears the flag in either mode. With onlyUsable set, a row whose map has a nonzero status is
  // not repainted and so keeps its unusable look.
  auto disable = [&](uint32_t gi, uint32_t ei, bool onlyUsable) {
    MapPresentationEntry& x = groups[gi].entries.Entries()[ei];
    x.selected = false;
    if (!onlyUsable || x.presentation->GetStatus() == 0) SetRow(gi, ei, kMapRowNone);
  };
  const int32_t category = groups[g].category;
  if (category == kMapTypeBase) {
    for (uint32_t i = 0; i < groups[g].entries.Count(); ++i)
      if (i != e && groups[g].entries.Entries()[i].selected) disable(g, i, false);
  } else if (category == kMapTypeDetail || category == kMapTypeMarine) {
    for (uint32_t gi = 0; gi < groups.size(); ++gi) {
      const int32_t c = groups[gi].category;
      if (c == kMapTypeDetail || c == kMapTypeMarine) {
        for (uint32_t i = 0; i < groups[gi].entries.Count(); ++i)
          if (!(gi == g && i == e) && groups[gi].entries.Entries()[i].selected)
            disable(gi, i, false);
      } else if (c == kMapTypeImage) {
        for (uint32_t i = 0; i < groups[gi].entries.Count(); ++i) disable(gi, i, true);
      }
    }
  } else if (category == kMapTypeImage) {
    for (uint32_t gi = 0; gi < groups.size(); ++gi) {
      const int32_t c = groups[gi].category;
      if (c == kMapTypeDetail || c == kMapTypeMarine)
        for (uint32_t i = 0; i < groups[gi].entries.Count(); ++i) disable(gi, i, true);
    }
    if ((groups[g].flags & kMapGroupMultiSelect) == 0) {
      // The loop below clears the flags of image groups without multi-select, this map's included.
      // Its old value is kept and put back afterwards, so a map that was on still flips to off.
      const bool was = groups[g].entries.Entries()[e].selected;
      // Stays -1 when no image group allows multi-select; no index matches it then, and no group
      // is exempt from the repainting.
      int32_t lastMulti = -1;
      for (uint32_t gi = 0; gi < groups.size(); ++gi)
        if (groups[gi].category == kMapTypeImage && (groups[gi].flags & kMapGroupMultiSelect))
          lastMulti = static_cast<int32_t>(gi);
      for (uint32_t gi = 0; gi < groups.size(); ++gi) {
        if (groups[gi].category != kMapTypeImage) continue;
        const bool provider = (groups[gi].flags & kMapGroupMultiSelect) == 0;
        for (uint32_t i = 0; i < groups[gi].entries.Count(); ++i) {
          MapPresentationEntry& x = groups[gi].entries.Entries()[i];
          if (provider) x.selected = false;
          if (static_cast<int32_t>(gi) != lastMulti && x.presentation->GetType() == kMapTypeImage &&
              x.presentation->GetStatus() == 0)
            SetRow(gi, i, kMapRowNone);
        }
      }
      groups[g].entries.Entries()[e].selected = was;
    }
  }
  MapPresentationEntry& mine = groups[g].entries.Entries()[e];
  mine.selected = !mine.selected;
  SetRow(g, e, mine.selected ? kMapRowEnabled : kMapRowNone);
}

// Covers every group that is not a base group, images included. Rows with a nonzero status keep
// their look, while the flags are cleared regardless of status.
void CMapsScreen::DisableDetailMaps() {
  if (m_list != nullptr) {
    for (int i = 0; i < m_list->Count(); ++i) {
      const MapPresentationPtr p = m_list->RowPresentation(i);
      if (p != nullptr && p->GetType() != kMapTypeBase && p->GetStatus() == 0)
        if (auto* row = dynamic_cast<MapListRow*>(m_list->Item(i))) row->SetRowState(kMapRowNone);
    }
  }
  for (auto& group : m_groups.Groups())
    if (group.category != kMapTypeBase)
      for (auto& x : group.entries.Entries()) x.selected = false;
}

void CMapsScreen::OpenOptions() {
  if (m_list == nullptr) return;
  const MapPresentationPtr p = m_list->RowPresentation(m_list->Selected());
  uint32_t g = 0, e = 0;
  const bool found = FindInGroups(p, &g, &e);
  auto* menu = new MapOptionsMenu(0);
  if (p != nullptr && p->GetStatus() != 0) menu->SetToggleEnabled(false);
  // A heading row or a map not found counts as not selected, so the text is the one for a map that
  // is off.
  menu->SetToggleText(!(found && m_groups.Groups()[g].entries.Entries()[e].selected));
  bool anyDetail = false;
  for (const auto& group : m_groups.Groups())
    if (group.category != kMapTypeBase)
      for (const auto& x : group.entries.Entries()) anyDetail |= x.selected;
  // Must come before the rectangle is read, so that the centring below works with the final set of
  // items.
  if (anyDetail) menu->AddDisableDetailItem();
  const PegRect& c = ClientRect();
  const PegRect& mr = menu->Rect();
  const int left = c.left + (c.Width() - mr.Width()) / 2;
  const int top = c.top + (c.Height() - mr.Height()) / 2;
  menu->Resize({S(left), S(top), S(left + mr.Width() - 1), S(top + mr.Height() - 1)});
  // Back to the list, unless another screen took the focus meanwhile.
  menu->SetOnClose([this] {
    // Runs when the menu closes, so the list is tested again: it may have been replaced by the
    // message since the menu opened.
    PegPresentationManager* pm = Presentation();
    if (pm != nullptr && m_list != nullptr && pm->CurrentThing() == this)
      if (PegThing* row = m_list->Item(m_list->Selected())) pm->SetCurrentThing(row);
  });
  Add(menu);
  if (PegPresentationManager* pm = Presentation())
    if (PegThing* first = menu->Find(kMapItemDetails)) pm->SetCurrentThing(first);
}

// The slot is filled before the parent hears of it, because Message is called directly and not
// posted to the queue. With no list the slot stays empty.
void CMapsScreen::OpenDetails() {
  SelectionSlot& slot = SelectionSlot::Instance();
  slot.Clear();
  if (m_list != nullptr)
    slot.Set(MakeMapPresentationAny(m_list->RowPresentation(m_list->Selected())));
  if (Parent() != nullptr) {
    PegMessage result(0x4005, nullptr, kMapsResultDetails);
    Parent()->Message(result);
  }
}

// Takes a presentation still in the slot as one to be removed from the groups, then refreshes the
// view. With an empty slot the list and its selection stay untouched.
void CMapsScreen::OnReturn() {
  SelectionSlot& slot = SelectionSlot::Instance();
  const MapPresentationPtr gone = AnyCastMapPresentation(slot.Copy());
  if (gone != nullptr) {
    uint32_t g = 0, e = 0;
    if (FindInGroups(gone, &g, &e)) {
      auto& groups = m_groups.Groups();
      if (groups[g].entries.PresentationAt(e) == gone) {
        groups[g].entries.RemoveAt(e);
        // An empty group would leave a heading without maps and keep the count above zero, so that
        // the message would not appear.
        if (groups[g].entries.Count() == 0) groups.erase(groups.begin() + g);
      }
    }
    if (m_groups.Count() > 0)
      ShowList();
    else
      ShowNoMaps();
  }
  // Without this the next return to the screen would act on the same presentation again.
  slot.Clear();
}

// Applies, reloads and only then stores the choice, so an exception in the first two steps skips
// the storing. No exception from these steps leaves the method, and the screens are closed after a
// failure too. With no groups it only closes.
void CMapsScreen::Save() {
  if (m_groups.Count() > 0) {
    try {
      CMapImageManager& maps = CMapImageManager::Instance();
      maps.ApplySelection(m_groups);
      ReloadMapImages();
      maps.SaveSelection();
    } catch (const std::bad_any_cast&) {
      RunMessageBox(kErrorBoxLayout, kBoxText, u"Internal error (bad cast)", 0, 0);
    } catch (const CBrenloException& e) {
      RunMessageBox(kErrorBoxLayout, kBoxText, e.GetMessage(), 0, 0);
    } catch (...) {
      RunMessageBox(kErrorBoxLayout, kBoxText, u"Unknown error", 0, 0);
    }
  }
  if (CScreenManager* sm = CGuiEngine::Instance()->GetScreenManager())
    CScreenManager::CloseScreensUntil(sm->GetPresentationManager(), kMapScreenId);
}

// Branches that return 0 end the message here; those that break pass it on to the base class as
// well, as the cancel and enter keys do.
int CMapsScreen::Message(const PegMessage& m) {
  switch (m.type) {
    case kPegMsgCurrent:
      if (m.target == this || m.target == nullptr) OnReturn();
      break;
    case kPegMsgKeyDown:
      switch (m.param) {
        case kPegKeyCancel:
          if (g_mapDeleted) ReloadMapImages();
          break;
        case kPegKeyEnter: ToggleSelected(); break;
        case 30: OpenOptions(); return 0;
        case kPegKeyUp:
          if (m_list != nullptr && (m.target == m_list || m.source == m_list)) {
            if (PegThing* save = Find(kMapsSave, false))
              if (PegPresentationManager* pm = Presentation()) pm->SetCurrentThing(save);
            return 0;
          }
          // From a button back into the list (whose focus signal picks
          // the row).
          if (PegPresentationManager* pm = Presentation(); pm && m_list != nullptr) {
            PegThing* current = pm->CurrentThing();
            // The parent is checked as well as the id, since a button elsewhere could carry the
            // same id.
            if (current != nullptr && (current->Id() == kMapsSave || current->Id() == kMapsBack) &&
                current->Parent() == this) {
              pm->SetCurrentThing(m_list);
              return 0;
            }
          }
          break;
        default: break;
      }
      break;
    default:
      if (m.type == Signal(kMapsSave, kPegSigFocusIn) ||
          m.type == Signal(kMapsBack, kPegSigFocusIn)) {
        // Remembered until the list gets the focus, which tells its handler below where the focus
        // came from.
        m_focusFromButton = true;
      } else if (m.type == Signal(kMapsSave, kPegSigClicked)) {
        Save();
        return 0;
      } else if (m.type == Signal(kMapsBack, kPegSigClicked)) {
        // Back is turned into a cancel key, so button and key share one path, including the reload
        // after a deletion. It is posted, so it is handled after the current message.
        if (PegMessageQueue* q = MessageQueue()) {
          PegMessage esc(kPegMsgKeyDown, nullptr, kPegKeyCancel);
          esc.source = this;
          q->Post(esc);
        }
      } else if (m.type == Signal(kMapsList, kPegSigFocusIn)) {
        if (m_focusFromButton && m_list != nullptr) {
          // The buttons lie below the list, so coming up from them lands on the last row. The flag
          // is used once; focus from elsewhere keeps the selected row.
          m_list->Select(m_list->Count() - 1);
          m_focusFromButton = false;
        }
      } else if (m.type == Signal(kMapItemDetails, kPegSigClicked)) {
        OpenDetails();
        return 0;
      } else if (m.type == Signal(kMapItemToggle, kPegSigClicked)) {
        ToggleSelected();
      } else if (m.type == Signal(kMapItemDisableDetail, kPegSigClicked)) {
        DisableDetailMaps();
      }
      break;
  }
  return CBaseControl::Message(m);
}
