// The place search result list; see placeresultlist.h.
#include "placesearch/placeresultlist.h"

#include "placesearch/placeinfo.h"
#include "placesearch/placeoptions.h"
#include "placesearch/placepages.h"
#include "placesearch/placespell.h"

#include "placesearch/placepoint.h"
#include "placesearch/placeslist.h"
#include "routes/routecontexts.h"

#include <algorithm>
#include <cstring>

#include "appcontrols/controlfactory.h"
#include "brenlo/screencontroller.h"
#include "ce/utf.h"
#include "geocoding/placerecords.h"
#include "kx/maps/dbengine.h"
#include "mapscreens/mapimagemanager.h"
#include "navscreens/textentry.h"
#include "ovnholdanemanager.h"
#include "peg/pegmessage.h"
#include "peg/pegresource.h"
#include "peg/pegstring.h"
#include "peg/pegwidgets.h"
#include "ui/dropdown.h"
#include "ui/listcontrol.h"
#include "ui/listrow.h"
#include "ui/placesearchclient.h"
#include "ui/scrolllist.h"
#include "ui/twolinerow.h"

namespace {

// Runs the list screen that narrows a place search step by step: map, category or group,
// subcategory, then places or group members. A shared search client holds the state word, the
// chosen records and the results; Initialize reads the state and fills the rows, and Choose writes
// the choice and the next state back before it posts a navigation event. Rows carry only text, so
// a choice is found by its row index and the rows must keep the order of the records behind them.
// The destructor takes back this step's changes to the client.
constexpr DWORD kRowStyle = 0xD0000041;
// Enabled like the plain rows: a group gives the pen only to enabled
// objects, and a map or group row is chosen by a tap.
constexpr DWORD kTwoLineStyle = 0xD0000441;
constexpr WORD kRowFont = 33;
// This timer puts off the place search, so that Initialize returns first and the search runs from
// the message loop.
constexpr WORD kPlacesTimer = 1;
// An entry of this kind is handled as a group in ChooseCategoryRow even if its type is not
// ovnCGroupPlace.
constexpr uint16_t kGroupKind = 15;
// The bar splits the text into the two lines of a row.
constexpr const char16_t* kNoPlace = u"No Place was found|for this search.";

// Navigation events of the place search flow.
constexpr SHORT kEventPlaces = 115;
constexpr SHORT kEventNameEntry = 100;
constexpr SHORT kEventDone = 34;
constexpr SHORT kEventRouteCreation = 1000;

std::u16string Widen(const char* text) { return text != nullptr ? ce::from_ansi(text) : u""; }

// The name of a category, place, group or group member record.
const char* NameOf(const ovnBCPlace* p) {
  // A null or unlisted record falls through all the casts to the empty string, since dynamic_cast
  // of a null pointer gives null.
  if (auto* c = dynamic_cast<const ovnCCategoryPlace*>(p)) return c->GetName();
  if (auto* c = dynamic_cast<const ovnCPOIPlace*>(p)) return c->GetName();
  if (auto* c = dynamic_cast<const ovnCGroupPlace*>(p)) return c->GetName();
  if (auto* c = dynamic_cast<const ovnCGroupMemberPlace*>(p)) return c->GetName();
  return "";
}

// Copies the pointers, not the records, and leaves out null entries.
std::vector<ovnBCPlace*> Entries(const PlaceOutput& out) {
  std::vector<ovnBCPlace*> v;
  for (int32_t i = 0; i < out.GetCount(); ++i)
    if (ovnBCPlace* p = out.GetAt(i)) v.push_back(p);
  return v;
}

// The distance of a found place or group member from the search position
// (metres); -1 for the other records.
int32_t DistanceOf(const ovnBCPlace* p) {
  if (auto* c = dynamic_cast<const ovnCPOIPlace*>(p)) return c->GetDistance();
  if (auto* c = dynamic_cast<const ovnCGroupMemberPlace*>(p)) return c->GetDistance();
  return -1;
}

}  // namespace

// Prefers the caller's own map and falls back to the screen controller's, which is asked for only
// once EnsureObjectMap has succeeded. Null means there is no registry at all.
ovnCNamedObjectMap* PlaceScreensRegistry(ovnCNamedObjectMap* own) {
  if (own != nullptr) return own;
  CScreenController* c = GetScreenController();
  return c != nullptr && c->EnsureObjectMap() ? c->GetObjectMap() : nullptr;
}

std::u16string PlaceScreensText(WORD id) {
  const WCHAR* t = PegLookupString(id);
  return t != nullptr ? std::u16string(t) : u"";
}

CPlaceResultList::CPlaceResultList(uint16_t id, const PegRect& rect, ovnCNamedObjectMap* map,
                                   const LayoutNode* node)
    : CBaseControl(id, rect, 1, map, node) {}

CPlaceResultList::~CPlaceResultList() {
  KillTimer(kPlacesTimer);
  // Null when Initialize failed before it got the client; then there is nothing to take back.
  if (m_client == nullptr) return;
  // Only what belongs to the step shown here is dropped: a place list clears the name filter and
  // the subcategory, a subcategory list just the subcategory.
  if (m_shownState == kPlaceStatePlaces) {
    m_client->ClearNameFilter();
    m_client->SetSubcategory(nullptr);
  } else if (m_shownState == kPlaceStateSubcategories) {
    m_client->SetSubcategory(nullptr);
  }
  // In mode 0 this list chose the map to search, so leaving it withdraws that request as well.
  if (m_mode == 0) {
    m_client->SetRequestContext(nullptr, 0, nullptr);
    m_client->SetImageOnly(false);
  }
  // Puts back the state word that Initialize took from GetPreviousStateWord, which undoes the step
  // that led to this screen.
  m_client->SetState(m_previousState);
}

bool CPlaceResultList::CreateChildren() {
  if (Node() == nullptr || !LoadChildren()) return false;
  m_selector = dynamic_cast<CDropDownList*>(Find(kSelectorId, true));
  m_list = dynamic_cast<CListControl*>(Find(kListId, true));
  m_title = dynamic_cast<PegPrompt*>(Find(kTitleId, true));
  if (m_list != nullptr) {
    m_list->SetRowKind(2);
    m_list->SetRowStyle(1);
  }
  // SetUpTitle uses all three without a null check, so a layout that lacks one must fail here.
  return m_selector != nullptr && m_list != nullptr && m_title != nullptr;
}

bool CPlaceResultList::Initialize() {
  CBaseControl::Initialize();
  if (!CreateChildren()) return false;
  m_client = GetPlaceSearchClient(PlaceScreensRegistry(ObjectMap()));
  if (m_client == nullptr) return false;
  Listen(m_client);
  // Mode 0 means that no map has been chosen yet and this screen lists the maps. Otherwise the
  // mode is the request kind, which decides how groups, places and choices are handled later.
  m_mode = m_client->GetRequestImage() != nullptr ? m_client->GetRequestKind() : 0;
  SetUpTitle();
  m_previousState = m_client->GetPreviousStateWord();
  m_shownState = m_client->GetStateWord();
  // The map list does not depend on the state word, so the switch below is left out for it.
  if (m_mode == 0) return ShowDatabases();
  switch (m_shownState) {
    // ShowCategories moves the client on to kPlaceStateCategories once it has rows, which is why
    // m_shownState is read again after the switch.
    case kPlaceStateChooseCategory: ShowCategories(true); break;
    case kPlaceStateCategories: ShowCategories(false); break;
    case kPlaceStateSubcategories: ShowSubcategories(); break;
    // The rows come later, when the timer message calls ShowPlaces.
    case kPlaceStatePlaces: SetTimer(kPlacesTimer, 5, 0); break;
    case kPlaceStateGroups: ShowGroups(); break;
    case kPlaceStateGroupMembers:
      if (!ShowGroupMembers()) return false;
      break;
    default: return false;
  }
  // The state this screen leaves to the next one.
  if (m_shownState == kPlaceStateChooseCategory || m_shownState == kPlaceStateGroups)
    m_shownState = m_client->GetStateWord();
  return true;
}

void CPlaceResultList::SetUpTitle() {
  std::u16string title;
  const int32_t state = m_client->GetStateWord();
  if (state == kPlaceStateChooseCategory || state == kPlaceStateSubcategories) {
    title = PlaceScreensText(state == kPlaceStateChooseCategory ? 870 : 878);
    // Category and subcategory steps have no sort choice. Remove takes the control out of its
    // parent and delete frees it; from then on a null m_selector tells the other methods that
    // there is none.
    if (PegThing* parent = m_selector->Parent()) delete parent->Remove(m_selector, false);
    m_selector = nullptr;
  } else {
    title = u"Select ";
    if (state == kPlaceStateGroupMembers && m_client->GetGroup() != nullptr) {
      title += Widen(NameOf(m_client->GetGroup()));
    } else if (state == kPlaceStatePlaces && m_client->GetCategory() != nullptr) {
      // A single subcategory is picked without asking, so its name would be new to the user and
      // the category's is shown. With several, the chosen one is named, or the category if all
      // were taken.
      const bool several = m_client->Results(CPlaceSearchClient::kSubcategories).GetCount() > 1;
      ovnBCPlace* named = several && m_client->GetSubcategory() != nullptr
                              ? m_client->GetSubcategory()
                              : m_client->GetCategory();
      title += Widen(NameOf(named));
    }
    m_selector->RemoveAll();
    // The order is fixed: index 0 is by nearest and goes with sort flag 1, index 1 is by name and
    // goes with flag 0. SelectIndex below and the list-select case in Message both count on it.
    ListRow::AddTextItemById(m_selector, 475, 1, 77, 78, 5, kRowStyle);
    ListRow::AddTextItemById(m_selector, 474, 2, 77, 78, 5, kRowStyle);
    if (m_client->GetSortFlag() == 0) {
      // The name the text entry screen took.
      TextEntryData* entry = GetTextEntryData(PlaceScreensRegistry(ObjectMap()));
      if (entry != nullptr) {
        // The typed name becomes the filter for the coming search and the entry is then cleared,
        // so a later list does not pick it up again.
        m_client->SetNameFilter(entry->result.c_str());
        entry->Clear();
      }
    }
    const int32_t flag = m_client->GetSortFlag();
    m_selector->SelectIndex(flag == 1 ? 0 : 1);
  }
  // The member keeps the characters given to DataSet alive after this method returns; the local
  // string would not.
  m_titleText = title;
  m_title->DataSet(m_titleText.c_str());
}

// Lists the maps that have at least one category. ShowDatabases makes the rows from it and Choose
// builds it again to turn a row into a map, so its order must not depend on the caller.
std::vector<CPlaceResultList::Searchable> CPlaceResultList::SearchableDatabases() const {
  std::vector<Searchable> found;
  kxCDbHandle* handle = nullptr;
  if (ovnCHoldaneManager::GetDBHandle(&handle) != 0 || handle == nullptr) return found;
  kxCDbMapSet* images = ovnCHoldaneManager::GetMapImageList();
  if (images == nullptr) return found;
  std::vector<kxCDbMapImage*> list;
  // GetNextImage takes no position, so the walk's place is kept outside this loop. Collecting all
  // images first means that nothing done while probing can disturb the walk.
  for (kxCDbMapImage* i = images->GetFirstImage(); i != nullptr; i = images->GetNextImage())
    list.push_back(i);
  // A session of its own per image: the shared client keeps its context.
  for (kxCDbMapImage* image : list) {
    CPlaceSearchClient probe;
    // A type of 0 or less counts as kind 2, while 3 stays 3. The kind is never 0, which as a mode
    // would mean the map list again.
    const int32_t kind = image->GetType() > 0 ? image->GetType() : 2;
    probe.SetRequestContext(image, kind, nullptr);
    if (!probe.RefreshCategories(true) ||
        probe.Results(CPlaceSearchClient::kCategories).GetCount() == 0)
      continue;
    const char* name = image->GetPath();
    const char* file = name;
    // If no file name can be split off, the whole path is shown; a null path ends up as empty
    // brackets.
    if (name == nullptr || !CPlaceSearchClient::FileNameOfPath(name, &file)) file = name;
    found.push_back({image, kind, u"Points of Interest|(" + Widen(file) + u")"});
  }
  return found;
}

// Returns false only when the map database or its image list is missing. Finding no searchable map
// is a valid result: a notice takes the place of title and list, and the return value is true.
bool CPlaceResultList::ShowDatabases() {
  kxCDbHandle* handle = nullptr;
  if (ovnCHoldaneManager::GetDBHandle(&handle) != 0 || handle == nullptr ||
      ovnCHoldaneManager::GetMapImageList() == nullptr)
    return false;
  // Choose ignores every row while this flag is set, so one left from an earlier search must be
  // cleared.
  m_client->SetNoResults(false);
  const std::vector<Searchable> found = SearchableDatabases();
  m_list->doubleHeight = 1;
  for (const Searchable& s : found) AddTwoLineRow(s.text);
  if (!found.empty()) {
    m_titleText = PlaceScreensText(875);
    m_title->DataSet(m_titleText.c_str());
    m_list->doubleHeight = 0;
    FinishFill();
    return true;
  }
  if (PegThing* parent = m_title->Parent()) delete parent->Remove(m_title, false);
  if (PegThing* parent = m_list->Parent()) delete parent->Remove(m_list, false);
  // Both objects were just deleted. SelectedRow then answers -1 for the null list, which makes
  // Choose return without doing anything.
  m_title = nullptr;
  m_list = nullptr;
  const PegRect& r = Rect();
  auto* text = new PegTextBox({static_cast<SHORT>(r.left + 10), static_cast<SHORT>(r.top + 50),
                               static_cast<SHORT>(r.left + 220), static_cast<SHORT>(r.top + 296)},
                              nullptr, kNoMapsTextId, 0x40000481, 1092);
  text->SetColour(kPegColourText, 4);
  text->SetColour(kPegColourSelectedText, 4);
  text->DataSet(PegLookupString(767));
  m_noMaps = text;
  Add(text);
  return true;
}

void CPlaceResultList::AddRow(const std::u16string& text) {
  m_list->AddRow(text.c_str(), text.c_str(), kRowStyle, true, 77, 78, 0, kRowFont);
}

void CPlaceResultList::AddTwoLineRow(const std::u16string& text) {
  m_list->doubleHeight = 1;
  m_list->AddMultiLineRow(text.c_str(), text.c_str(), CListControl::kRowId, kTwoLineStyle, true,
                          419, 419, kRowFont, kRowFont, nullptr);
}

void CPlaceResultList::AddPlaceRow(const ovnBCPlace* place) {
  const int32_t metres = DistanceOf(place);
  std::u16string text = ShownPlaceName(NameOf(place));
  // Records without a distance get a plain row with the name alone.
  if (metres < 0) {
    AddRow(text);
    return;
  }
  // The name carries no line mark of its own: the row's lines are split there.
  std::replace(text.begin(), text.end(), u'|', u' ');
  // A place named Bar|Grill becomes Bar Grill on the first line, with the distance on the second.
  AddTwoLineRow(text + u"|" + PlaceDistanceText(metres));
}

// Clears the row bookkeeping together with the rows, because Choose reads a row index through
// m_categoryRows and m_allSubcategories. The methods that fill the list from categories, groups or
// places call it first.
void CPlaceResultList::EmptyRows() {
  m_list->RemoveAllRows();
  m_list->doubleHeight = 0;
  m_categoryRows.clear();
  m_allSubcategories = false;
}

// Selects the first row, so that the select key has a target at once; a list without rows is only
// redrawn.
void CPlaceResultList::FinishFill() {
  if (CScrollList* inner = m_list->InnerList(); inner != nullptr && inner->GetItem(0) != nullptr)
    inner->Select(inner->GetItem(0));
  Invalidate();
}

void CPlaceResultList::ShowCategories(bool fresh) {
  EmptyRows();
  if (m_mode == 2 || m_mode == 3) m_client->RefreshGroups(kResultCount, true);
  m_client->RefreshCategories(fresh);
  // Categories and groups share one vector, which is kept after the fill since ChooseCategoryRow
  // looks up the chosen row in it.
  m_categoryRows = Entries(m_client->Results(CPlaceSearchClient::kCategories));
  for (ovnBCPlace* g : Entries(m_client->Results(CPlaceSearchClient::kGroups)))
    m_categoryRows.push_back(g);
  // Sorted before the rows are added, so that row and vector index agree. strcmp compares bytes,
  // which puts Zoo before airport; on equal names the stable sort leaves the category ahead of the
  // group.
  std::stable_sort(m_categoryRows.begin(), m_categoryRows.end(),
                   [](const ovnBCPlace* a, const ovnBCPlace* b) {
                     return std::strcmp(NameOf(a), NameOf(b)) < 0;
                   });
  for (ovnBCPlace* p : m_categoryRows) AddRow(Widen(NameOf(p)));
  // With no rows the client keeps its state, so the step does not count as done.
  if (!m_categoryRows.empty()) {
    m_client->SetNoResults(false);
    m_client->SetState(kPlaceStateCategories);
  }
  FinishFill();
}

// Uses the subcategories the client already holds; ChooseCategoryRow refreshed them when the
// category was chosen.
void CPlaceResultList::ShowSubcategories() {
  EmptyRows();
  const std::vector<ovnBCPlace*> subs =
      Entries(m_client->Results(CPlaceSearchClient::kSubcategories));
  // The row for all subcategories makes sense only when there are two or more. It moves the others
  // down by one, and m_allSubcategories tells Choose to allow for that.
  if (subs.size() >= 2) {
    AddRow(PlaceScreensText(438));
    m_allSubcategories = true;
  }
  for (ovnBCPlace* p : subs) AddRow(Widen(NameOf(p)));
  FinishFill();
}

// The notice is a row like any other, so the flag set here is what keeps Choose from treating it
// as a place.
void CPlaceResultList::ShowNoResult() {
  m_client->SetNoResults(true);
  AddTwoLineRow(kNoPlace);
  if (m_selector != nullptr) DisableControl(m_selector);
}

void CPlaceResultList::ShowPlaces() {
  // The search is to run once per SetTimer; this also stops a timer still waiting when the list is
  // filled directly.
  KillTimer(kPlacesTimer);
  EmptyRows();
  // In mode 2 the list can stand at group members instead of places, and the state word tells
  // which.
  if (m_mode == 2 && m_client->GetStateWord() != kPlaceStatePlaces) {
    ShowGroupMembers();
  } else {
    // A name typed by the user leads to a search by that name, otherwise the places are refreshed
    // without one.
    if (m_client->GetNameFilter() != nullptr)
      m_client->SearchPlaces(m_client->GetNameFilter(), kResultCount);
    else
      m_client->RefreshPlacesFor(kResultCount, true, 4);
    const std::vector<ovnBCPlace*> places = Entries(m_client->Results(CPlaceSearchClient::kPlaces));
    if (places.empty()) {
      ShowNoResult();
    } else {
      m_client->SetNoResults(false);
      for (ovnBCPlace* p : places) AddPlaceRow(p);
    }
  }
  // The filter serves one search only; the next fill starts without it.
  m_client->ClearNameFilter();
  FinishFill();
}

void CPlaceResultList::ShowGroups() {
  EmptyRows();
  m_client->RefreshGroups(kResultCount, true);
  // Kept in the client's order, unsorted, and read again by row index in Choose.
  m_categoryRows = Entries(m_client->Results(CPlaceSearchClient::kGroups));
  for (ovnBCPlace* p : m_categoryRows) AddRow(Widen(NameOf(p)));
  m_client->SetState(kPlaceStateGroups);
  FinishFill();
}

// The result is true with or without members, as an empty group is shown by the notice row.
bool CPlaceResultList::ShowGroupMembers() {
  EmptyRows();
  m_client->RefreshGroupEntries(kResultCount, true);
  const std::vector<ovnBCPlace*> members =
      Entries(m_client->Results(CPlaceSearchClient::kGroupEntries));
  if (members.empty()) {
    if (m_selector != nullptr) ShowNoResult();
  } else {
    m_client->SetNoResults(false);
    for (ovnBCPlace* p : members) AddPlaceRow(p);
  }
  if (m_mode == 1) m_client->ClearNameFilter();
  FinishFill();
  return true;
}

// Fills the list again after the sort choice changed. It goes by the client's present state word,
// not by m_shownState, and places again wait for the timer.
void CPlaceResultList::ShowAgain() {
  switch (m_client->GetStateWord()) {
    case kPlaceStateChooseCategory: ShowCategories(true); break;
    case kPlaceStateCategories: ShowCategories(false); break;
    case kPlaceStateSubcategories: ShowSubcategories(); break;
    case kPlaceStatePlaces: SetTimer(kPlacesTimer, 5, 0); break;
    case kPlaceStateGroupMembers: ShowGroupMembers(); break;
    default: break;
  }
}

// Gives -1 when the list or its inner list is missing, which Choose takes as no choice.
int32_t CPlaceResultList::SelectedRow() const {
  CScrollList* inner = m_list != nullptr ? m_list->InnerList() : nullptr;
  return inner != nullptr ? inner->GetSelectedIndex() : -1;
}

// Counts by asking for items until one is null, so the cost grows with the number of rows.
int32_t CPlaceResultList::RowCount() const {
  CScrollList* inner = m_list != nullptr ? m_list->InnerList() : nullptr;
  int32_t n = 0;
  while (inner != nullptr && inner->GetItem(n) != nullptr) ++n;
  return n;
}

std::u16string CPlaceResultList::RowText(int32_t row) const {
  CScrollList* inner = m_list != nullptr ? m_list->InnerList() : nullptr;
  PegThing* item = inner != nullptr ? inner->GetItem(row) : nullptr;
  // Plain rows are prompts and the others are CTwoLineRow objects, so both types are tried; a
  // missing row gives an empty string.
  if (auto* p = dynamic_cast<PegPrompt*>(item); p != nullptr && p->DataGet() != nullptr)
    return p->DataGet();
  if (auto* t = dynamic_cast<CTwoLineRow*>(item)) return t->DataGet();
  return u"";
}

std::u16string CPlaceResultList::Title() const { return m_titleText; }

// Posts the event to the parent instead of acting at once, so the caller finishes its changes to
// the client before the screen changes. Without a message queue the event is dropped.
void CPlaceResultList::Navigate(SHORT event, LONG data) {
  PegMessageQueue* q = MessageQueue();
  if (q == nullptr) return;
  PegMessage m(0x4005, Parent(), event);
  m.words[0] = data;
  q->Post(m);
}

void CPlaceResultList::ChooseCategoryRow(int32_t row, const PegMessage& m) {
  if (row < 0 || row >= static_cast<int32_t>(m_categoryRows.size())) return;
  ovnBCPlace* entry = m_categoryRows[static_cast<size_t>(row)];
  // A group skips the subcategory step and leads straight to its members.
  if (entry->GetKind() == kGroupKind || dynamic_cast<ovnCGroupPlace*>(entry) != nullptr) {
    m_client->SetGroup(entry);
    m_client->SetState(kPlaceStateGroupMembers);
    Navigate(kEventPlaces, 0);
    return;
  }
  m_client->SetCategory(entry);
  if (m_selector != nullptr) DisableControl(m_selector);
  m_client->RefreshSubcategories(true);
  const PlaceOutput& subs = m_client->Results(CPlaceSearchClient::kSubcategories);
  // A category without subcategories leads nowhere: the state stays and no event is posted.
  if (subs.GetCount() == 0) return;
  if (subs.GetCount() == 1) {
    // One subcategory needs no choosing.
    m_client->SetSubcategory(subs.GetAt(0));
    m_client->SetState(kPlaceStatePlaces);
  } else {
    m_client->SetState(kPlaceStateSubcategories);
  }
  if (m_mode == 2 && m_client->GetStateWord() == kPlaceStateSubcategories)
    Navigate(m.param, 1);
  else
    Navigate(kEventPlaces, 0);
}

// Turns the selected row into a choice in the client and moves on. The record and the state are
// set before Navigate, because the next screen reads them from the client.
void CPlaceResultList::Choose(const PegMessage& m) {
  if (m_client->GetNoResults()) return;
  const int32_t row = SelectedRow();
  if (row < 0) return;
  if (m_mode == 0) {
    const std::vector<Searchable> found = SearchableDatabases();
    // The maps were listed afresh, so the row may lie beyond the new list.
    if (row >= static_cast<int32_t>(found.size())) return;
    const Searchable& s = found[static_cast<size_t>(row)];
    // With an image and its kind set, the next list finds a mode other than 0 and starts with
    // categories or groups.
    m_client->SetRequestContext(s.image, s.kind, nullptr);
    m_client->SetImageOnly(true);
    Navigate(m.param, 1);
    return;
  }
  // Goes by the state this list was filled for, which Initialize stored.
  switch (m_shownState) {
    case kPlaceStateCategories:
    case kPlaceStateChooseCategory: ChooseCategoryRow(row, m); return;
    case kPlaceStateGroups:
      if (row < static_cast<int32_t>(m_categoryRows.size())) {
        m_client->SetGroup(m_categoryRows[static_cast<size_t>(row)]);
        m_client->SetState(kPlaceStateGroupMembers);
        Navigate(kEventPlaces, 0);
      }
      return;
    case kPlaceStateGroupMembers: {
      const PlaceOutput& members = m_client->Results(CPlaceSearchClient::kGroupEntries);
      if (row < members.GetCount()) m_client->SelectGroupEntry(members.GetAt(row));
      // A map searched by groups has no place step: its members join a
      // route being made here.
      if (RouteCreationContext* creation = GetRouteCreationContext();
          m_mode == 1 && row < members.GetCount() && creation != nullptr && creation->route) {
        CRoutePoint point;
        // MakePlacePoint reads the choice from the client, so SelectGroupEntry must have run
        // before it.
        creation->route->Append(*MakePlacePoint(&point, m_client, 0));
        Navigate(kEventRouteCreation, 0);
        return;
      }
      Navigate(kEventPlaces, 0);
      return;
    }
    case kPlaceStateSubcategories: {
      const PlaceOutput& subs = m_client->Results(CPlaceSearchClient::kSubcategories);
      // With the row for all in front, row 0 gives -1 and so a null subcategory, meaning all, and
      // row 2 gives entry 1. Without it, row 0 is entry 0.
      const int32_t index = m_allSubcategories ? row - 1 : row;
      m_client->SetSubcategory(index >= 0 && index < subs.GetCount() ? subs.GetAt(index) : nullptr);
      m_client->SetState(kPlaceStatePlaces);
      Navigate(kEventPlaces, 0);
      return;
    }
    case kPlaceStatePlaces: {
      const PlaceOutput& places = m_client->Results(CPlaceSearchClient::kPlaces);
      if (row >= places.GetCount()) return;
      // Selected first, since both the route point below and the next screen take the place from
      // the client.
      m_client->SelectPlace(places.GetAt(row));
      if (RouteCreationContext* creation = GetRouteCreationContext();
          creation != nullptr && creation->route) {
        // Picked for the route being made.
        CRoutePoint point;
        creation->route->Append(*MakePlacePoint(&point, m_client, 0));
        Navigate(kEventRouteCreation, 0);
      } else if (m_mode == 3)
        Navigate(kEventPlaces, 0);
      else
        Navigate(m.param, 2);
      return;
    }
    default: return;
  }
}

// The rows no longer match the client's results, so the list closes itself. m_pending is set
// first, because it makes the cancel key posted here pass through Message to the base class.
void CPlaceResultList::OnPlaceResultsChanged() {
  m_pending = true;
  // The screen window may hold the keys itself: on top all the same.
  const bool onTop = m_current || (Parent() != nullptr && (Parent()->Status() & kPegStatCurrent));
  if (onTop) {
    if (PegMessageQueue* q = MessageQueue())
      q->Post(PegMessage(kPegMsgKeyDown, this, kPegKeyCancel));
    return;
  }
  // Covered: the keys come back to this list when its screen is on top
  // again, and with them the close.
  if (CScreenController* c = GetScreenController())
    if (CUiPresentation* p = c->Presentation())
      if (auto* w = dynamic_cast<CScreenWindow*>(p->FindWrapper(Parent()))) w->KeepFocus(this);
}

int CPlaceResultList::Message(const PegMessage& m) {
  switch (m.type) {
    case kListMsgActivate: Choose(m); return 0;
    case kPegMsgTimer:
      // Parameter 0 is accepted as well as the timer's own id.
      if (m.param == kPlacesTimer || m.param == 0) ShowPlaces();
      return 0;
    case kPegMsgCurrent:
      // Completes a close that was put off while the list was covered: it posts the cancel key as
      // soon as the list is current again.
      if (m_pending) {
        if (PegMessageQueue* q = MessageQueue())
          q->Post(PegMessage(kPegMsgKeyDown, this, kPegKeyCancel));
      } else {
        m_current = true;
        if (m_client != nullptr && m_client->GetSortFlag() == 1) m_client->SetNoResults(false);
      }
      return CBaseControl::Message(m);
    case kPegMsgNotCurrent: m_current = false; return CBaseControl::Message(m);
    case kPegMsgKeyDown:
      // Pending results: the Back key goes on to the screen, which closes.
      if (m.param == kPegKeyCancel && !m_pending) {
        // While a search by name is shown, Back returns to the list by nearest: flag 1, no filter,
        // and a new fill for places or group members. The key is not passed on, so the screen
        // stays open.
        if (m_client != nullptr && m_client->GetSortFlag() == 0) {
          m_client->SetSortFlag(1);
          m_client->ClearNameFilter();
          if (m_client->GetStateWord() == kPlaceStatePlaces) ShowPlaces();
          if (m_client->GetStateWord() == kPlaceStateGroupMembers) ShowGroupMembers();
        }
        return 0;
      }
      return CBaseControl::Message(m);
    case kPegMsgKeyUp:
      // The done event goes out when the key is released, not when it is pressed.
      if (m.param == kPegKeyCancel)
        if (PegMessageQueue* q = MessageQueue()) q->Post(PegMessage(0x4005, nullptr, kEventDone));
      return 0;
    case 0x4007: Navigate(kEventNameEntry, 1); return 0;
    case PegSignalType(kSelectorId, kPegSigListSelect): {
      if (m_client == nullptr || m_selector == nullptr) return 0;
      // Sorting by nearest refills this list in place. Sorting by name needs a text first, so the
      // entry is prepared and its screen opened; SetUpTitle later takes the typed name.
      if (m_selector->GetSelectedIndex() == 0) {
        m_client->SetSortFlag(1);
        ShowAgain();
      } else {
        m_client->SetSortFlag(0);
        PrepareTextEntry(GetTextEntryData(PlaceScreensRegistry(ObjectMap())), nullptr, 868);
        Navigate(kEventNameEntry, 0);
      }
      return 0;
    }
    default: return CBaseControl::Message(m);
  }
}

// Registers the texts and control classes of the place search screens; the result tells only
// whether the result list's own class was joined.
bool JoinPlaceSearchScreens() {
  static const PegStringEntry kTexts[] = {
      {868, u"Search For:"},
      {870, u"Select Category"},
      {875, u"Select Map for Search"},
      {878, u"Select SubCategory"},
      {438, u"All SubCategories"},
      {475, u"by: Nearest"},
      {474, u"by: Name"},
      {767, u"No Places Found. Please enable a searchable map."},
      {766, u"No Places Found"},
      {477, u"by: Search"},
      {869, u"Select"},
      {880, u"Select Waypoint"},
  };
  PegAddStringTable(kTexts, sizeof kTexts / sizeof kTexts[0]);
  JoinPlacesList();
  JoinPlaceOptionsScreen();
  JoinPlaceInfoScreen();
  JoinPlaceSearchPages();
  JoinPlaceSpellEntry();
  // The initializer of a local static runs once, so calling this function again does not add a
  // second reload listener.
  static const bool listening = [] {
    // The shared client lets go of the old maps before each reload.
    CMapImageManager::Instance().AddReloadListener([] {
      CScreenController* c = GetScreenController();
      // Looked up at each reload, because the client may not exist yet when the listener is added.
      // GetObjectMap is used without EnsureObjectMap, so a reload does not ask for a map to be set
      // up.
      ovnCNamedObjectMap* map = c != nullptr ? c->GetObjectMap() : nullptr;
      ovnCNamedObjectKey* found =
          map != nullptr ? map->Find(CPlaceSearchClient::kObjectId, nullptr) : nullptr;
      // If there is no map or no client, the cast gives null and nothing is told.
      if (auto* client = dynamic_cast<CPlaceSearchClient*>(found)) client->OnMapsChanging();
    });
    return true;
  }();
  (void)listening;
  return ControlFactory::JoinClass(CPlaceResultList::kClassId, [](const ControlArgs& a) {
    return MadeControl{new CPlaceResultList(a.id, a.rect, a.map, a.node), &InitializeBaseControl};
  });
}
