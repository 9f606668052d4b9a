// The item list screen; see itemlist.h.
#include "lists/itemlist.h"

#include <algorithm>
#include <any>
#include <typeinfo>

#include "brenlo/screencontroller.h"
#include "ce/bytes.h"
#include "ce/utf.h"
#include "items/itemstore.h"
#include "navcommon/displayformat.h"
#include "navcommon/navtexts.h"
#include "navcommon/savedsetting.h"
#include "navscreens/textentry.h"
#include "peg/pegstring.h"
#include "ui/actionoverlay.h"
#include "ui/dropdown.h"
#include "ui/guiengine.h"
#include "ui/listcontrol.h"
#include "ui/listrow.h"
#include "ui/textboxes.h"
#include "ui/textutils.h"
#include "ui/virtuallist.h"

namespace {

// A kind's position here is its slot in the saved setting, so the order is part of the stored
// format. Moving or inserting a class id would make each list read another list's stored sort.
constexpr uint16_t kListKinds[6] = {3215, 3223, 3218, 3216, 3217, 3105};
constexpr uint16_t kErrorBox = 66, kErrorLayout = 302;
constexpr DWORD kRowStyle = 0xD0000041;
constexpr WORD kRowFont = 39;
constexpr WORD kLightGroundImage = 442;  // images.bin: a light fill

// The screen's named-object map, else the screen controller's.
ovnCNamedObjectMap* Registry(ovnCNamedObjectMap* own) {
  // The screen's own map wins, so its slots stay apart from those of the controller. Callers must
  // accept null, which comes back when there is neither a map nor a controller able to provide
  // one.
  if (own != nullptr) return own;
  CScreenController* c = GetScreenController();
  return c != nullptr && c->EnsureObjectMap() ? c->GetObjectMap() : nullptr;
}

// Errors go through the controller when there is one; without it the plain message box shows the
// same box, layout and text.
uint16_t Dialog(uint16_t box, uint16_t layout, const WCHAR* text) {
  if (CScreenController* c = GetScreenController())
    return static_cast<uint16_t>(c->ShowDialog(box, layout, text, 1, 1));
  return ShowMessageBox(box, layout, text);
}

}  // namespace

void RegisterListTexts() {
  static const PegStringEntry kTexts[] = {
      {880, u"Select Waypoint"},    {873, u"Select Geocache"},    {475, u"by: Nearest"},
      {474, u"by: Name"},           {472, u"by: Date Added"},     {477, u"by: Search"},
      {772, u"No Waypoints Found"}, {761, u"No Geocaches Found"}, {559, u"Delete Waypoint"},
      {551, u"Delete Geocache?"},   {868, u"Search For:"},
  };
  PegAddStringTable(kTexts, sizeof kTexts / sizeof kTexts[0]);
}

bool NameStartsWith(const std::u16string& name, const std::u16string& text) {
  // An empty text returns before the comparison. Otherwise "Museum" passes for "mus", while "Mu"
  // fails because it is shorter than the text.
  if (text.empty()) return true;
  return StartsWithNoCase(name.c_str(), text.c_str(), static_cast<uint16_t>(name.size()),
                          static_cast<uint16_t>(text.size()));
}

int ListSortSlot(uint16_t classId) {
  for (int i = 0; i < 6; ++i)
    if (kListKinds[i] == classId) return i;
  return -1;
}

// --- provider and handler bases ---

void CItemProvider::SetSortOption(const SortOptionRef& option) {
  // The provider compares the two to see a search being entered or left, so this runs before Sort.
  // Choosing the same option again makes both point to one object, and then neither entering nor
  // leaving can be told from them.
  m_previous = m_current;
  m_current = option;
}

void CItemProvider::AddOption(int32_t mode, int32_t search, int32_t prompt, std::u16string label) {
  auto o = std::make_shared<ItemSortOption>();
  o->mode = mode;
  o->searchFlag = search;
  o->promptFlag = prompt;
  o->label = std::move(label);
  m_options.push_back(std::move(o));
}

void CItemListHandler::RowActionBitmaps(int which, uint16_t* normal, uint16_t* pressed) const {
  *normal = which == 1 ? 449 : which == 2 ? 451 : 0;
  *pressed = which == 1 ? 450 : which == 2 ? 452 : 0;
}

// --- the screen ---

CItemListScreen::CItemListScreen(uint16_t id, const PegRect& rect, const LayoutNode* node,
                                 ovnCNamedObjectMap* map, std::shared_ptr<CItemProvider> provider,
                                 std::shared_ptr<CItemListHandler> handler, std::u16string title,
                                 uint16_t classId)
    : CBaseControl(id, rect, 0, map, node),
      m_provider(std::move(provider)),
      m_handler(std::move(handler)),
      m_classId(classId),
      m_title(std::move(title)) {}

// By now the list or the empty text may be detached, and a detached one belongs to the screen
// alone. m_emptyShown tells which of the two that is, so it has to follow every Add and Remove of
// the pair.
CItemListScreen::~CItemListScreen() {
  // Back may close the screen's window before the list hears the key (the
  // window holds the keys itself then): the sort chosen is kept all the same.
  if (m_selector) {
    const int slot = ListSortSlot(m_classId);
    const int chosen = m_selector->GetSelectedIndex();
    // When the Back key was heard, the index is already stored and equal to the choice, so the
    // setting is not written a second time. A class without a slot or a selector without a choice
    // stores nothing.
    if (slot >= 0 && chosen >= 0 && m_sort.index[slot] != chosen) SetListSortIndex(chosen);
  }
  // The search entry's title and result live in the shared map under one key; erasing them keeps
  // this list's text from reaching the next user of that key.
  if (ovnCNamedObjectMap* map = Registry(ObjectMap())) map->Erase(kTextEntryKey, nullptr);
  // The one of the two that is off the screen is not among the children.
  if (m_emptyShown) {
    delete m_list;
  } else {
    delete m_empty;
  }
}

bool CItemListScreen::Initialize() {
  CBaseControl::Initialize();
  // The base's result is not looked at: success depends on a layout node being there and on the
  // children, of which the selector and the list are required.
  return Node() != nullptr && CreateChildren();
}

bool CItemListScreen::CreateChildren() {
  if (!LoadChildren()) return false;
  m_selector = dynamic_cast<CDropDownList*>(Find(kSelectorId, true));
  m_list = dynamic_cast<CVirtualListControl*>(Find(kListId, true));
  m_empty = dynamic_cast<PegTextBox*>(Find(kEmptyTextId, true));
  if (m_selector == nullptr || m_list == nullptr) return false;
  if (m_empty != nullptr) {
    m_empty->SetColour(2, 4);
    m_empty->SetColour(3, 4);
    // Its blue letters on a light ground, not on the dark page.
    if (auto* framed = dynamic_cast<CFramedTextBox*>(m_empty))
      framed->SetFrameImage(kFrameCentre, kLightGroundImage);
    // The empty text starts off the screen, detached but not deleted, which matches m_emptyShown
    // being false. The first FillRows puts it in place of the list if there are no rows.
    if (PegThing* p = m_empty->Parent()) p->Remove(m_empty, false);
  }
  if (!m_title.empty())
    if (auto* title = dynamic_cast<PegPrompt*>(Find(kTitleId, true)))
      title->DataSet(m_title.c_str());
  // The handler gets its screen before any row exists, so it can rely on m_screen in every action
  // a row starts.
  if (m_handler) m_handler->SetScreen(this);
  // This selects the provider's default first; the saved index below may then replace it. The
  // order matters, as the reverse would overwrite the saved sort with the default.
  FillSortSelector();

  // The saved sort of this list kind; an index this build's selector does
  // not have (a setting of another build) keeps the default.
  uint8_t bytes[sizeof m_sort.index] = {};
  // The setting is six little-endian 16-bit words, 12 bytes in all. The geocache list, class 3223,
  // has slot 1 and so reads bytes 2 and 3.
  if (ReadSavedSettingExact(kListSortSettingId, bytes, sizeof bytes, 0))
    for (int i = 0; i < 6; ++i) m_sort.index[i] = ce::get_le16(bytes + 2 * i);
  const int slot = ListSortSlot(m_classId);
  const int saved = slot >= 0 ? m_sort.index[slot] : 0;
  const auto& options = m_provider->GetSortOptions();
  // With four options a saved 3 selects the last one, while a saved 4 is passed over. A class
  // outside the six kinds counts as 0, the first option.
  if (saved < static_cast<int>(options.size())) {
    m_provider->SetSortOption(options[static_cast<size_t>(saved)]);
    m_selector->SelectIndex(saved);
  }
  // The sort option is set before loading because the provider may depend on it, and the rows are
  // filled last because FillRows only reads what the provider holds.
  m_provider->Load();
  if (m_provider->SortAfterLoad()) m_provider->Sort();
  FillRows();
  // The kit tells only the screen's window that it is shown: the list takes
  // the focus once the screen is up.
  if (PegMessageQueue* q = MessageQueue()) q->Post(PegMessage(kPegMsgShow, this, 0));
  return true;
}

void CItemListScreen::FillSortSelector() {
  m_selector->RemoveAll();
  const auto& options = m_provider->GetSortOptions();
  for (size_t i = 0; i < options.size(); ++i)
    ListRow::AddTextItem(m_selector, options[i]->label.c_str(),
                         static_cast<uint16_t>(kFirstOptionRow + i), 77, 78, 5, kRowStyle);
  const int first = m_provider->GetDefaultSortIndex();
  if (first >= 0 && first < static_cast<int>(options.size())) {
    m_provider->SetSortOption(options[static_cast<size_t>(first)]);
    m_selector->SelectIndex(first);
  }
}

int CItemListScreen::SelectedRow() const {
  CDescriptorList* inner = m_list != nullptr ? m_list->InnerList() : nullptr;
  // An empty list gives -1 whatever its current index says, so callers need one test for both no
  // list and no rows.
  if (inner == nullptr || inner->GetItemCount() == 0) return -1;
  return inner->GetCurrentIndex();
}

int CItemListScreen::RowCount() const {
  CDescriptorList* inner = m_list != nullptr ? m_list->InnerList() : nullptr;
  return inner != nullptr ? inner->GetItemCount() : 0;
}

void CItemListScreen::FillRows() {
  // The selection is read before ClearItems, which would lose it, and is put back below, cut to
  // the new count. With the last of five rows selected and four left, min(4, 3) selects row 3.
  const int selected = SelectedRow();
  m_list->ClearItems();
  const int n = m_provider->GetCount();
  for (int i = 0; i < n; ++i) {
    const std::u16string detail = m_provider->GetDetail(i);
    const std::u16string text =
        detail.empty()
            ? FitTextToWidth(m_provider->GetText(i), m_list, kRowFont, 32)
            : FitTextWithTail(m_provider->GetText(i), u"  " + detail, m_list, kRowFont, 32);
    m_list->AddItem(text.c_str(), kRowStyle, 110, 112, m_provider->GetIcon(i), kRowFont);
  }
  if (n == 0) {
    ShowEmptyText();
    return;
  }
  if (selected >= 0) m_list->InnerList()->SetCurrent(std::min(selected, n - 1));
  m_list->Refresh();
  ShowRows();
}

void CItemListScreen::ShowEmptyText() {
  // Without an empty text in the layout the list simply stays up with no rows. If the text is
  // already showing it is left as it is, and its wording is not fetched again.
  if (m_emptyShown || m_empty == nullptr) return;
  // False detaches the list without deleting it; ShowRows puts the same object back, so m_list
  // stays valid throughout.
  Remove(m_list, false);
  m_empty->DataSet(m_provider->GetEmptyText().c_str());
  Add(m_empty);
  m_emptyShown = true;
  // The list that may have held the keys is off the screen now, so the selector takes them.
  if (PegPresentationManager* p = Presentation()) p->SetCurrentThing(m_selector);
  Invalidate();
}

void CItemListScreen::ShowRows() {
  if (!m_emptyShown) return;
  Remove(m_empty, false);
  Add(m_list);
  m_emptyShown = false;
  Invalidate();
}

void CItemListScreen::OnSortSelected() {
  const int index = m_selector->GetSelectedIndex();
  const auto& options = m_provider->GetSortOptions();
  if (index < 0 || index >= static_cast<int>(options.size())) return;
  const SortOptionRef& option = options[static_cast<size_t>(index)];
  if (option->promptFlag) {
    // A prompting option does not reach the provider yet: the rows keep their former order until
    // the text comes back. PrepareSearchEntry sets the pending action first, so it is in place
    // when the list becomes current again.
    if (PrepareSearchEntry()) SendNavigationEvent(1010);
    return;
  }
  m_provider->SetSortOption(option);
  m_provider->Sort();
  FillRows();
}

bool CItemListScreen::PrepareSearchEntry() {
  TextEntryData* entry = GetTextEntryData(Registry(ObjectMap()));
  if (entry == nullptr) return false;
  entry->title = NavText(868);
  // Result and initial text are both emptied, so leaving the entry without typing looks like no
  // result, and ApplySearchText then changes nothing.
  entry->result.clear();
  entry->initial.clear();
  entry->maskKind = kEntryNoMask;
  entry->entryMode = kEntryName;
  entry->maxLength = 50;
  m_pending = kPendingSearch;
  return true;
}

void CItemListScreen::ApplySearchText() {
  ovnCNamedObjectMap* map = Registry(ObjectMap());
  TextEntryData* entry =
      map != nullptr ? dynamic_cast<TextEntryData*>(map->Find(kTextEntryKey, nullptr)) : nullptr;
  // Find only looks the entry up and does not create one. A missing entry, an empty result or an
  // unchanged text leaves the provider's option and the rows as they were.
  if (entry == nullptr || entry->result.empty() || entry->result == entry->initial) return;
  const int index = m_selector->GetSelectedIndex();
  const auto& options = m_provider->GetSortOptions();
  if (index < 0 || index >= static_cast<int>(options.size())) return;
  const SortOptionRef& option = options[static_cast<size_t>(index)];
  // The text is written into the shared option itself. The provider holds the same object, so a
  // second search in a row also changes the text seen through its previous option.
  option->searchText = entry->result;
  m_provider->SetSortOption(option);
  m_provider->Sort();
  FillRows();
}

void CItemListScreen::RunPendingAction() {
  const int32_t pending = m_pending;
  // The action is cleared before it runs, so it happens once and a new one set while it runs is
  // not wiped out afterwards.
  m_pending = kPendingNone;
  switch (pending) {
    // A search ends here without OnReturn, as does a return with nothing pending; the other four
    // actions go on to tell the handler.
    case kPendingSearch: ApplySearchText(); return;
    case kPendingUpdate:
      // With no rows the provider gets -1 here, so UpdateAt has to accept an index out of range.
      // RemoveItem checks the range itself.
      m_provider->UpdateAt(SelectedRow());
      FillRows();
      break;
    case kPendingRemove: RemoveItem(SelectedRow()); break;
    case kPendingReload:
      m_provider->Load();
      m_provider->Sort();
      FillRows();
      break;
    case kPendingReturn: break;
    default: return;
  }
  if (m_handler) m_handler->OnReturn();
}

bool CItemListScreen::ActivatePrimary() {
  if (!m_handler) return true;
  const int row = SelectedRow();
  // False means only that no row was selected. An action that failed still gives true, since
  // Guarded has already shown the error.
  if (row < 0) return false;
  Guarded([&] { m_handler->Primary(row); });
  return true;
}

void CItemListScreen::RemoveItem(int i) {
  if (i < 0 || i >= m_provider->GetCount()) return;
  m_provider->RemoveAt(i);
  FillRows();
  const int n = m_provider->GetCount();
  // FillRows keeps the old selection, which need not be row i, so it is set again from i. Removing
  // row 2 of five selects the row that moved up to 2; removing row 4 selects row 3.
  if (n > 0) m_list->InnerList()->SetCurrent(i < n ? i : n - 1);
}

void CItemListScreen::SendNavigationEvent(int event) {
  // The event travels as a signed 16-bit value, so it must not exceed 32767.
  PostToOwnScreen(this, 0x4005, static_cast<SHORT>(event));
}

void CItemListScreen::PostPickDone() { PostToOwnScreen(this, 0x4005, 34); }

void CItemListScreen::ShowRowActions() {
  if (!m_handler) return;
  const uint32_t actions = m_handler->RowActions();
  // No action bits means the tap itself is the action. With 3 both arrows appear, with 1 only the
  // first and with 2 only the second.
  if (actions == 0) {
    ActivatePrimary();
    return;
  }
  if (SelectedRow() < 0) return;
  uint16_t n1 = 0, p1 = 0, n2 = 0, p2 = 0;
  m_handler->RowActionBitmaps(1, &n1, &p1);
  m_handler->RowActionBitmaps(2, &n2, &p2);
  DWORD style = CItemActionOverlay::kIcons;
  if (actions & 1) style |= CItemActionOverlay::kFirstArrow;
  if (actions & 2) style |= CItemActionOverlay::kSecondArrow;
  // Over the whole screen: the arrows stand past the row's ends and the
  // icons above and below it, outside the list.
  Add(new CItemActionOverlayD(Rect(), style, n1, p1, n2, p2, 291, 291, 448, m_list->InnerList()));
}

void CItemListScreen::SetListSortIndex(int index) {
  const int slot = ListSortSlot(m_classId);
  // A negative index means the selector has no choice; storing it would turn into a large unsigned
  // value. All six slots are written together, so the other kinds keep the values read when this
  // screen was created.
  if (slot < 0 || index < 0) return;
  m_sort.index[slot] = static_cast<uint16_t>(index);
  uint8_t bytes[sizeof m_sort.index];
  for (int i = 0; i < 6; ++i) ce::put_le16(bytes + 2 * i, m_sort.index[i]);
  StoreSavedSettingBytes(kListSortSettingId, bytes, sizeof bytes, 1, 0);
}

template <class F>
void CItemListScreen::Guarded(F action) {
  // No exception from a handler gets past this point into the message loop. A failed any_cast on
  // the provider or the picked item is a std::bad_cast and lands in the first branch.
  try {
    action();
  } catch (const std::bad_cast&) {
    Dialog(kErrorBox, kErrorLayout, u"Internal error (bad cast)");
  } catch (const CBrenloException& e) {
    Dialog(kErrorBox, kErrorLayout, ce::from_utf8(e.what()).c_str());
  } catch (...) {
    Dialog(kErrorBox, kErrorLayout, u"Unknown error");
  }
}

int CItemListScreen::Message(const PegMessage& m) {
  switch (m.type) {
    case kPegMsgShow:
      m_list->AddStatus(0x100);
      m_selector->AddStatus(0x100);
      CBaseControl::Message(m);
      // The base handles the message first and the focus is set after it. With the empty text up,
      // ShowEmptyText has already given the keys to the selector.
      if (!m_emptyShown)
        if (PegPresentationManager* p = Presentation()) p->SetCurrentThing(m_list->InnerList());
      return 0;
    case kPegMsgCurrent: {
      // The pending action runs before the focus is chosen below, because its refill may swap the
      // rows for the empty text or back, and the choice depends on m_emptyShown.
      RunPendingAction();
      if (CScreenController* c = GetScreenController())
        if (CUiPresentation* p = c->Presentation()) p->CloseScreen(68);
      const int r = CBaseControl::Message(m);
      // The keys given to the screen itself (its window's kept control went)
      // go on to the rows, or to the selector in place of none.
      if (PegPresentationManager* p = Presentation(); p && m_list && p->CurrentThing() == this)
        p->SetCurrentThing(m_emptyShown ? static_cast<PegThing*>(m_selector) : m_list->InnerList());
      return r;
    }
    case kPegMsgNotCurrent:
      // A screen opened over the list: the keys come back to the rows (or
      // the selector) when it closes, and with them the pending action.
      if (CScreenController* c = GetScreenController())
        if (CUiPresentation* p = c->Presentation())
          if (auto* w = dynamic_cast<CScreenWindow*>(p->FindWrapper(Parent())))
            w->KeepFocus(m_emptyShown || !m_list ? static_cast<PegThing*>(m_selector)
                                                 : m_list->InnerList());
      return CBaseControl::Message(m);
    case kPegMsgKeyDown: {
      const int key = m.param;
      // The handler sees the key first and with -1 when there is no row. If it returns false
      // nothing else happens, so a Back key it stops does not store the sort here.
      if (m_handler && !m_handler->KeyPressed(SelectedRow(), key)) return 0;
      if (key == kPegKeyCancel) SetListSortIndex(m_selector->GetSelectedIndex());
      if (key == kPegKeyLeft)
        if (PegPresentationManager* p = Presentation()) p->SetCurrentThing(m_selector);
      return CBaseControl::Message(m);
    }
    case kPegMsgKeyUp:
      // Left moves to the selector on release as well as on press, and the release ends here
      // instead of going on to the base.
      if (m.param == kPegKeyLeft) {
        if (PegPresentationManager* p = Presentation()) p->SetCurrentThing(m_selector);
        return 0;
      }
      return CBaseControl::Message(m);
    case 0x4003:
      if (m_handler && SelectedRow() >= 0) {
        // The row is fixed before the action starts, so the handler works on the row that was
        // selected at the event even if the list changes meanwhile.
        const int row = SelectedRow();
        Guarded([&] { m_handler->Activate(row); });
      }
      return 0;
    case 0x4007: return 0;
    case 0x4008:
      if (PegThing* p = Parent()) p->Message(PegMessage(0x400A, nullptr, m.param));
      if (PegMessageQueue* q = MessageQueue()) q->Post(PegMessage(0x4006, nullptr, 0));
      return 0;
    case kListMsgRowTapped: ShowRowActions(); return 0;
    case 0x4016:
      // Deleting needs a selected row just as activating does. The screen removes nothing itself:
      // the handler decides, and a row goes through RemoveItem or a pending removal.
      if (m_handler && SelectedRow() >= 0) {
        const int row = SelectedRow();
        Guarded([&] { m_handler->Delete(row); });
      }
      return 0;
    case PegSignalType(kSelectorId, kPegSigListSelect): OnSortSelected(); return 0;
    default: return CBaseControl::Message(m);
  }
}
