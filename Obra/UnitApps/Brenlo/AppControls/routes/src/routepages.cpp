// The route editor's Points and Options pages; see routeeditor.h.
#include <algorithm>

#include "brenlo/appsingletons.h"
#include "ce/wstr.h"
#include "lists/itemlist.h"
#include "mapscreens/mapmodal.h"
#include "navcommon/displayformat.h"
#include "navscreens/textentry.h"
#include "routes/routecontexts.h"
#include "routes/routeeditor.h"
#include "routes/routetexts.h"
#include "routescreens.h"
#include "ui/actionoverlay.h"
#include "ui/icontext.h"
#include "ui/listcontrol.h"
#include "ui/scrolllist.h"
#include "userdata/udsexception.h"

using namespace routescreens;

namespace {

// Runs the editor page that lists a route's points and the one that duplicates or deletes the
// whole route. Both reach the route through the shared RouteEditContext and fetch it anew with
// RouteOf, since dialogs and other pages can replace it. On the Points page a tap opens an
// overlay, and messages then show or delete the selected point. Duplicating comes in two halves
// around the name entry screen, joined by m_pending, and ends with the copy taking the old route's
// place in the context.
constexpr DWORD kRowStyle = 0xD0000041;
constexpr WORD kRowFont = 39;
constexpr WORD kListWidget = 47;
constexpr WORD kMsgShowPoint = 0x4003, kMsgDeletePoint = 0x4016, kMsgCloseList = 0x4008;
// Used both as the entry screen's limit and for cutting the text that comes back.
constexpr size_t kNameChars = 50;

// A rectangle of the page, from its top left corner.
PegRect At(const PegThing* page, int left, int top, int right, int bottom) {
  // Only the page's top left corner counts, not its size: with the page at (0, 30), a top of 8 and
  // a bottom of 40 become 38 and 70.
  const PegRect& r = page->Rect();
  return {static_cast<SHORT>(r.left + left), static_cast<SHORT>(r.top + top),
          static_cast<SHORT>(r.left + right), static_cast<SHORT>(r.top + bottom)};
}

std::u16string WithName(WORD textId, const std::u16string& name) {
  // The text behind textId must have one place for a string, which the name fills.
  WCHAR text[160];
  ce_swprintf(text, 160, Text(textId), name.c_str());
  return text;
}

}  // namespace

// --- the Points page ---

bool CRoutePointsPage::Initialize() {
  RegisterTexts();
  m_context = GetRouteEditContext();
  // Without a route the page isn't created at all.
  if (RouteOf(m_context) == nullptr) return false;
  return CreateChildren();
}

bool CRoutePointsPage::CreateChildren() {
  if (Node() && !LoadChildren()) return false;
  // The built-in heading and list are made only if the layout didn't bring a list.
  if (Find(kListId, true) == nullptr) {
    Add(new CIconText(At(this, 30, 8, 218, 40), kTextEditPoints, 0, kPegStyleEnabled), false);
    auto* list = new CListControl(kListId, At(this, 30, 45, 218, 245), kListWidget);
    Add(list, false);
    list->Initialize();
  }
  // Looked up again so that a list from the layout and a built-in one end up in the same member; a
  // control of another type fails the page.
  m_list = dynamic_cast<CListControl*>(Find(kListId, true));
  if (m_list == nullptr) return false;
  FillList();
  SetTitle(Text(kTextPointsTitle));
  return true;
}

void CRoutePointsPage::FillList() {
  CRoute* route = RouteOf(m_context);
  if (m_list == nullptr || route == nullptr) return;
  m_list->SetRowStyle(1);
  // Rebuilt from scratch so that row i is always point i; showing and deleting use the row as
  // point index.
  m_list->RemoveAllRows();
  for (size_t i = 0; i < route->GetPointCount(); ++i) {
    std::u16string name;
    route->GetPointName(i, &name);
    m_list->AddRow(name.c_str(), name.c_str(), kRowStyle, true, 77, 78, 0, kRowFont);
  }
  // A filled list thus starts with a selected row, which the row actions need.
  if (CScrollList* inner = m_list->InnerList(); inner && inner->Count() > 0) inner->SelectIndex(0);
  m_list->Invalidate();
}

// Callers treat any negative result as no selection. A missing or empty list and an index past the
// last row give -1.
int CRoutePointsPage::SelectedRow() const {
  CScrollList* inner = m_list ? m_list->InnerList() : nullptr;
  if (inner == nullptr || inner->Count() == 0) return -1;
  const int row = inner->GetSelectedIndex();
  return row < inner->Count() ? row : -1;
}

void CRoutePointsPage::ShowSelectedOnMap() {
  CRoute* route = RouteOf(m_context);
  const int row = SelectedRow();
  if (route == nullptr || row < 0) return;
  PositionArray positions;
  // These are the route's points alone. GetPositions puts the current position first, which would
  // shift each row by one.
  route->GetPointPositions(&positions);
  if (static_cast<size_t>(row) >= positions.size()) return;
  const int32_t at[2] = {positions[static_cast<size_t>(row)].x,
                         positions[static_cast<size_t>(row)].y};
  ShowPositionOnMap(at);
}

void CRoutePointsPage::OpenRowActions() {
  if (m_list == nullptr || SelectedRow() < 0) return;
  // Left shows the point, right deletes it; over the whole page, as the
  // arrows stand past the row's ends.
  Add(new CItemActionOverlay(Rect(),
                             CItemActionOverlay::kFirstArrow | CItemActionOverlay::kSecondArrow,
                             449, 450, 451, 452, 291, 291, 448, m_list->InnerList()));
}

// Asks first, then removes the selected point, marks the context as changed and rebuilds the list.
void CRoutePointsPage::DeleteSelected() {
  CRoute* route = RouteOf(m_context);
  const int row = SelectedRow();
  if (route == nullptr || row < 0) return;
  // With three points one can go and two remain; with two the deletion is refused before any
  // question.
  if (route->GetPointCount() < 3) {
    ShowError(Text(kTextKeepTwoPoints));
    return;
  }
  if (Ask(Text(kTextDeletePoint)) != kYes) return;
  // The page may have gone with its route while the question was up.
  route = RouteOf(m_context);
  // The row is the one chosen before the question, and ErasePoint reports whether it could be
  // removed.
  if (route == nullptr || !route->ErasePoint(static_cast<size_t>(row))) return;
  m_context->ovnSetChangedFlag(1);
  FillList();
  // FillList has selected the first row; this moves to the row before the deleted one. Deleting
  // row 3 selects row 2, and deleting row 0 stays at 0.
  if (CScrollList* inner = m_list->InnerList(); inner && inner->Count() > 0)
    inner->SelectIndex(std::max(row - 1, 0));
}

int CRoutePointsPage::Message(const PegMessage& m) {
  switch (m.type) {
    case kPegMsgShow:
      // Another page may have changed the route or put a new one in.
      FillList();
      break;
    case kMsgShowPoint: ShowSelectedOnMap(); return 0;
    case kListMsgRowTapped: OpenRowActions(); return 0;
    case kMsgDeletePoint: DeleteSelected(); return 0;
    default: break;
  }
  return CTitledScreen::Message(m);
}

// --- the Options page ---

bool CRouteOptionsPage::Initialize() {
  RegisterTexts();
  m_context = GetRouteEditContext();
  if (RouteOf(m_context) == nullptr) return false;
  return CreateChildren();
}

bool CRouteOptionsPage::CreateChildren() {
  if (Node() && !LoadChildren()) return false;
  // The duplicate button stands for both: if the layout has it, neither is made here.
  if (Find(kDuplicate, true) == nullptr) {
    static const WORD kTexts[2] = {kTextDuplicateRoute, kTextDeleteRoute};
    for (int i = 0; i < 2; ++i) {
      // The buttons are 32 high and 51 apart, so they span 40 to 72 and 91 to 123.
      const int top = 40 + 51 * i;
      // The second id is kDuplicate + 1 and has to equal kDelete, since Message waits for that
      // id's click.
      auto* button =
          new CIconText(At(this, 13, top, 226, top + 32), kTexts[i],
                        static_cast<WORD>(kDuplicate + i), kPegStyleEnabled | kPegFrameThin);
      button->SetBitmap(0, 55);
      button->SetBitmap(1, 56);
      button->SetSignals(static_cast<WORD>(button->SignalMask() | (1u << kPegSigClicked)));
      Add(button, false);
    }
  }
  SetTitle(Text(kTextOptions));
  return true;
}

// First half of duplicating: checks the limit, asks, and opens the name entry with the route's own
// name. FinishDuplicate does the rest when the page is current again.
void CRouteOptionsPage::AskDuplicate() {
  CRoute* route = RouteOf(m_context);
  if (route == nullptr) return;
  if (UdsLimits::RoutesFull()) {
    ShowLimit(Text(kTextRouteLimit));
    return;
  }
  if (Ask(Text(kTextDuplicateRoute)) != kYes) return;
  TextEntryData* entry = GetTextEntryData();
  if (entry == nullptr) return;
  PrepareTextEntry(entry, route->name.c_str(), kTextEnterName);
  entry->maskKind = kEntryNoMask;
  entry->entryMode = kEntryName;
  entry->maxLength = static_cast<int32_t>(kNameChars);
  // Set before the flow event goes out, so the return from the entry is recognized.
  m_pending = 1;
  ToScreen(this, kDuplicate);
}

// Second half of duplicating; runs each time the page becomes current while m_pending is set.
void CRouteOptionsPage::FinishDuplicate() {
  CRoute* route = RouteOf(m_context);
  TextEntryData* entry = GetTextEntryData();
  // Unchanged: the entry is still up, or was left.
  if (route == nullptr || entry == nullptr || entry->result == entry->initial) return;
  const std::u16string name = entry->result.substr(0, kNameChars);
  // Cleared as soon as a changed text is there, so an empty name or a failed copy ends the attempt
  // and isn't tried again at the next focus.
  m_pending = 0;
  if (name.empty()) {
    ShowError(Text(kTextEmptyName));
    return;
  }
  // Stays null both when the store throws and when Duplicate returns nothing; one message then
  // covers both.
  std::unique_ptr<CRoute> copy;
  try {
    copy = route->Duplicate(name.c_str());
  } catch (const ovnCUDSException&) {
    // Told below, as a source gone from the store is.
  } catch (...) {
    ShowError(Text(kTextUnknownError));
    return;
  }
  if (!copy) {
    ShowError(WithName(kTextRouteNotMade, route->name));
    return;
  }
  // Id and name are read before the move, which leaves copy empty.
  m_context->filterOid = copy->objectId;
  m_context->filterText = copy->name;
  // Frees the route edited so far; pointers to it are stale from here on, so pages must ask
  // RouteOf again.
  m_context->route = std::move(copy);
  m_context->state = kRouteEditDuplicate;
  if (PegThing* button = Find(kDuplicate, true))
    if (PegPresentationManager* pm = Presentation()) pm->SetCurrentThing(button);
}

void CRouteOptionsPage::DeleteRoute() {
  CRoute* route = RouteOf(m_context);
  if (route == nullptr || Ask(Text(kTextDeleteRoute)) != kYes) return;
  // Fetched again, as the context may have changed while the question was up.
  route = RouteOf(m_context);
  bool deleted = false;
  // Goes on only if nothing was thrown and Delete itself reported success.
  if (route == nullptr || !RunRouteAction([&] { deleted = route->Delete(); }) || !deleted) return;
  // Keeps OfferSave from asking to save the deleted route. The origin is cast below without a
  // check, so it must be null or the list screen, as EditRoute sets it.
  m_context->state = kRouteEditDeleted;
  // The list drops the route and the editor closes.
  if (auto* list = static_cast<CItemListScreen*>(m_context->origin))
    list->Message(PegMessage(kMsgCloseList, list, static_cast<SHORT>(Id())));
}

int CRouteOptionsPage::Message(const PegMessage& m) {
  switch (m.type) {
    case kPegMsgCurrent:
      // Focus also comes back for other reasons, so the pending mark decides whether there is a
      // duplicate to finish.
      if (m_pending != 0) FinishDuplicate();
      break;
    case PegSignalType(kDuplicate, kPegSigClicked): AskDuplicate(); return 0;
    case PegSignalType(kDelete, kPegSigClicked): DeleteRoute(); return 0;
    default: break;
  }
  return CTitledScreen::Message(m);
}
