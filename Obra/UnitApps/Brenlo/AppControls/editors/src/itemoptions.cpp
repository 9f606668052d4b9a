// Item options pages.
#include "editors/itemoptions.h"

#include "appcontrols/controlfactory.h"
#include "brenlo/appsingletons.h"
#include "brenlo/screencontroller.h"
#include "editors/iteminfopage.h"
#include "items/itemholder.h"
#include "items/toolbarclient.h"
#include "navcommon/displayformat.h"
#include "navcommon/messagebox.h"
#include "navscreens/navmenus.h"
#include "navscreens/textentry.h"
#include "peg/pegmessage.h"
#include "peg/pegresource.h"
#include "peg/pegstring.h"
#include "ui/icontext.h"

namespace {

// The duplicate, delete, question and name-title ids come in sets of four, one set per item kind.
// Each concrete page hands its set to the shared code through ItemTexts.
enum : WORD {
  kTextOptions = 792,
  kTextAlertOff = 434,
  kTextAlertOn = 435,
  kTextDuplicateWaypoint = 588,
  kTextDeleteWaypoint = 559,
  kTextDeleteWaypointQuestion = 560,
  kTextWaypointNameTitle = 615,
  kTextDuplicateGeocache = 585,
  kTextDeleteGeocache = 550,
  kTextDeleteGeocacheQuestion = 551,
  kTextGeocacheNameTitle = 605,
  kTextPointLimit = 814,
};
constexpr WORD kAlertOffImage = 265, kAlertOnImage = 266;
constexpr uint16_t kAskBox = 58, kAskText = 300, kNoticeBox = 60, kBoxText = 302;
constexpr int32_t kExistingItem = 6;
constexpr WORD kMsgFlowEvent = 0x4005;
constexpr int32_t kNameChars = 50;

// Gives an empty string when the id has no text, so callers can pass the result on without a null
// check.
const WCHAR* Text(WORD id) {
  const WCHAR* t = PegLookupString(id);
  return t ? t : u"";
}

// Runs both when the classes join the factory and when a page initializes, so the strings are
// registered before any row looks one up. The table is static and outlives the call.
void RegisterTexts() {
  static const PegStringEntry kTexts[] = {
      {kTextOptions, u"Options"},
      {kTextAlertOff, u"Alert is OFF"},
      {kTextAlertOn, u"Alert is ON"},
      {kTextDuplicateWaypoint, u"Duplicate Waypoint"},
      {kTextDeleteWaypoint, u"Delete Waypoint"},
      {kTextDeleteWaypointQuestion, u"Delete Waypoint?"},
      {kTextWaypointNameTitle, u"Enter Waypoint Name"},
      {kTextDuplicateGeocache, u"Duplicate Geocache"},
      {kTextDeleteGeocache, u"Delete Geocache"},
      {kTextDeleteGeocacheQuestion, u"Delete Geocache?"},
      {kTextGeocacheNameTitle, u"Enter Geocache Name"},
      {kTextPointLimit, u"The point limit for this unit has been reached."},
  };
  PegAddStringTable(kTexts, sizeof(kTexts) / sizeof(kTexts[0]));
}

template <class Page>
MadeControl MakePage(const ControlArgs& a) {
  return {new Page(a.id, a.rect, a.map, a.node), &InitializeBaseControl};
}

}  // namespace

// Builds no rows; that waits for Initialize, because the row texts come from the virtual
// ItemTexts, which the derived page supplies.
CItemOptionsPage::CItemOptionsPage(uint16_t id, const PegRect& rect, ovnCNamedObjectMap* map,
                                   const LayoutNode* node)
    : CBaseControlInfoPage(id, rect, 0, map, node) {}

// Message puts a title on the shared toolbar client, so the page resets that client when it goes
// away.
CItemOptionsPage::~CItemOptionsPage() { CToolbarClient::Instance().Reset(); }

// Uses the layout node's children when there is one, and builds the rows by hand only if that gave
// no alert row. Because of the same check, a second call adds nothing.
bool CItemOptionsPage::CreateChildren() {
  if (Node() && !LoadChildren()) return false;
  if (Find(kAlert, true)) return true;
  // Three rows 51 pixels apart from the page's top-left corner.
  const WORD ids[3] = {kAlert, kDuplicate, kDelete};
  const WORD texts[3] = {kTextAlertOff, ItemTexts().duplicate, ItemTexts().remove};
  for (int i = 0; i < 3; ++i) {
    // Tops fall 4, 55 and 106 pixels below the page's top. Each row ends 33 below its own top,
    // which leaves 18 pixels before the next.
    const auto top = static_cast<int16_t>(Rect().top + 4 + 51 * i);
    const PegRect r{static_cast<int16_t>(Rect().left + 26), top,
                    static_cast<int16_t>(Rect().left + 214), static_cast<int16_t>(top + 33)};
    auto* t = new CIconText(r, texts[i], ids[i], kPegStyleEnabled | kPegFrameThin | kPegTextLeft);
    // Adds the click to the signals already in the mask; the cases in Message depend on it.
    t->SetSignals(static_cast<WORD>(t->SignalMask() | (1u << kPegSigClicked)));
    Add(t, false);
  }
  return Find(kAlert, true) != nullptr;
}

bool CItemOptionsPage::Initialize() {
  RegisterTexts();
  if (!CreateChildren()) return false;
  Arrange();
  return true;
}

// A first page of another type leaves m_info as it was, and InfoPage then falls back to the
// property.
void CItemOptionsPage::LinkFirstPage(CBaseControlInfoPage* first) {
  if (auto* info = dynamic_cast<CItemInfoPage*>(first)) m_info = info;
}

CItemInfoPage* CItemOptionsPage::InfoPage() const {
  // The pointer form of any_cast gives null, not an exception, when the property is empty or holds
  // another type.
  if (m_info) return m_info;
  // The host's property holds the first page.
  auto* const* first = std::any_cast<CBaseControlInfoPage*>(&property);
  return first ? dynamic_cast<CItemInfoPage*>(*first) : nullptr;
}

// Runs at initialization and again on each show. Rows destroyed here are not rebuilt by a later
// call, and the Find check makes repeated calls harmless. Duplicating counts as stored, since the
// slot still holds the original item while its new name is being typed.
void CItemOptionsPage::Arrange() {
  if (SlotMode() != kExistingItem && SlotMode() != kDuplicating) {
    // Nothing stored yet to duplicate or delete.
    for (WORD id : {kDuplicate, kDelete})
      if (PegThing* t = Find(id, true)) Destroy(t);
  }
  ShowAlertState(Data().alert);
}

void CItemOptionsPage::ShowAlertState(bool on) {
  auto* alert = dynamic_cast<CIconText*>(Find(kAlert, true));
  if (!alert) return;
  alert->SetBitmap(2, on ? kAlertOnImage : kAlertOffImage);
  alert->SetStyle(alert->Style() | kPegStyleCopyText);
  alert->DataSet(Text(on ? kTextAlertOn : kTextAlertOff));
  alert->Invalidate();
}

// Prepares the name entry but does not open it; the caller does that with OpenNameEntry when this
// returns true. A refused question leaves the slot mode untouched.
bool CItemOptionsPage::StartDuplicate(bool skipConfirm) {
  if (!skipConfirm && ShowMessageBox(kAskBox, kAskText, Text(ItemTexts().duplicate)) != kBoxYes)
    return false;
  const std::u16string name = ItemName();
  PrepareTextEntry(name.c_str(), ItemTexts().nameTitle);
  // The limits go in after PrepareTextEntry, which sets up the entry they belong to.
  if (TextEntryData* entry = GetTextEntryData()) {
    entry->maxLength = kNameChars;
    entry->maskKind = 0;
    entry->entryMode = kEntryName;
  }
  // EntryClosed goes on to make the copy only if it finds this mode.
  SlotMode() = kDuplicating;
  return true;
}

// The flag is raised before the event is posted, so that the page recognizes the entry's closing
// when it becomes current again.
void CItemOptionsPage::OpenNameEntry() {
  m_duplicatePending = true;
  PostToOwnScreen(this, kMsgFlowEvent, static_cast<SHORT>(kDuplicate));
}

// Returns false without saving if the name is empty or unchanged. With "Camp" as the initial text,
// "Camp" makes no copy, while "Camp 2" goes on to Save and MakeDuplicate.
bool CItemOptionsPage::CreateDuplicate() {
  TextEntryData* entry = GetTextEntryData();
  if (!entry || entry->result == entry->initial || entry->result.empty()) return false;
  CItemInfoPage* info = InfoPage();
  // Pending edits are saved while the slot still holds the original. After MakeDuplicate the slot
  // holds the copy, and a failed save means no copy is made.
  if (!info || !info->Save()) return false;
  MakeDuplicate(entry->result);
  return true;
}

// Either sends the user back to the name entry with a message, or ends the duplication and puts
// the slot back in existing-item mode.
void CItemOptionsPage::EntryClosed() {
  CItemInfoPage* info = InfoPage();
  std::u16string message;
  if (info && !info->CheckEnteredName(&message)) {
    // The name again, without asking once more.
    m_skipConfirm = true;
    // Cleared before the message box opens, so that a focus change around the box cannot start
    // EntryClosed again. OpenNameEntry raises it anew for the next try.
    m_duplicatePending = false;
    ShowMessageBox(kNoticeBox, kBoxText, message.c_str());
    if (StartDuplicate(m_skipConfirm)) OpenNameEntry();
    return;
  }
  m_skipConfirm = false;
  m_duplicatePending = false;
  if (SlotMode() != kDuplicating) return;
  // Restored before the copy is attempted, so a rejected name or failed save also leaves the slot
  // in its normal mode.
  SlotMode() = kExistingItem;
  if (CreateDuplicate() && info) info->BeginNameChange();
  // Whatever happened, the page shows the slot's item.
  ShowAlertState(Data().alert);
}

// Deletes the stored item first, then closes the screen. Nothing on the page is used after the
// close.
bool CItemOptionsPage::DeleteItem() {
  if (ShowMessageBox(kAskBox, kAskText, Text(ItemTexts().question)) != kBoxYes) return false;
  DeleteStored();
  // The item's screen goes with it.
  PegThing* host = Parent();
  // Climbs until host is two levels below the presentation, or until the parents run out. With
  // presentation, window, host and page nested in that order, it stops at the host.
  while (host && host->Parent() && host->Parent()->Parent() != Presentation())
    host = host->Parent();
  if (host) CloseOwnScreen(host);
  return true;
}

// Button clicks are finished here and return 0. Focus and show messages do their part and then
// still go to the base class.
int CItemOptionsPage::Message(const PegMessage& m) {
  switch (m.type) {
    case PegSignalType(kAlert, kPegSigClicked): {
      CItemEditData& d = Data();
      // Only the edit data changes here; the modified flag marks it as differing from what is
      // stored.
      d.alert = !d.alert;
      d.modified = true;
      ShowAlertState(d.alert);
      return 0;
    }
    case PegSignalType(kDuplicate, kPegSigClicked):
      // Checked before the question, so nobody confirms a duplicate that has no room.
      if (UdsLimits::PointsFull()) {
        ShowMessageBox(kNoticeBox, kBoxText, Text(kTextPointLimit));
        return 0;
      }
      if (StartDuplicate(m_skipConfirm)) OpenNameEntry();
      return 0;
    case PegSignalType(kDelete, kPegSigClicked): DeleteItem(); return 0;
    case kPegMsgCurrent:
      CToolbarClient::Instance().SetTitle(Text(kTextOptions));
      // The name entry closed; not the focus coming back after a message box.
      if (m_duplicatePending && dynamic_cast<CInfoPageHost*>(m.source) &&
          m.param != kPegFocusGivenBack)
        EntryClosed();
      break;
    case kPegMsgShow: Arrange(); break;
    default: break;
  }
  return CBaseControlInfoPage::Message(m);
}

// ---- The two kinds

const CItemOptionsPage::Texts& CWaypointOptionsPage::ItemTexts() const {
  // Static, because the caller gets a reference that must stay valid after the return.
  static const Texts kTexts{kTextDuplicateWaypoint, kTextDeleteWaypoint,
                            kTextDeleteWaypointQuestion, kTextWaypointNameTitle};
  return kTexts;
}
CItemEditData& CWaypointOptionsPage::Data() const { return GetEditedItemSlot().holder.GetData(); }
int32_t& CWaypointOptionsPage::SlotMode() const { return GetEditedItemSlot().editMode; }
std::u16string CWaypointOptionsPage::ItemName() const {
  return GetEditedItemSlot().holder.GetName();
}
// The slot's holder is replaced by the copy, so Data and ItemName refer to the new item from here
// on.
void CWaypointOptionsPage::MakeDuplicate(const std::u16string& name) {
  EditedItemState<CItemHolder>& slot = GetEditedItemSlot();
  slot.holder = slot.holder.Duplicate(name.c_str());
}
// Works through a local holder, so the slot's own holder object is not the one Delete is called
// on.
void CWaypointOptionsPage::DeleteStored() {
  CItemHolder holder = GetEditedItemSlot().holder;
  holder.Delete(true);
}

const CItemOptionsPage::Texts& CGeocacheOptionsPage::ItemTexts() const {
  static const Texts kTexts{kTextDuplicateGeocache, kTextDeleteGeocache,
                            kTextDeleteGeocacheQuestion, kTextGeocacheNameTitle};
  return kTexts;
}
CItemEditData& CGeocacheOptionsPage::Data() const {
  return GetEditedGeocacheSlot().holder.GetData();
}
int32_t& CGeocacheOptionsPage::SlotMode() const { return GetEditedGeocacheSlot().editMode; }
std::u16string CGeocacheOptionsPage::ItemName() const {
  return GetEditedGeocacheSlot().holder.GetName();
}
// As for waypoints, the geocache slot moves on to the copy.
void CGeocacheOptionsPage::MakeDuplicate(const std::u16string& name) {
  EditedItemState<CGeocacheItemHolder>& slot = GetEditedGeocacheSlot();
  slot.holder = slot.holder.Duplicate(name.c_str());
}
void CGeocacheOptionsPage::DeleteStored() {
  CGeocacheItemHolder holder = GetEditedGeocacheSlot().holder;
  holder.Delete(true);
}

// Registers the texts first, then a maker for each page class under its own class id.
void JoinItemOptionsPages() {
  RegisterTexts();
  ControlFactory::JoinClass(CWaypointOptionsPage::kClassId, &MakePage<CWaypointOptionsPage>);
  ControlFactory::JoinClass(CGeocacheOptionsPage::kClassId, &MakePage<CGeocacheOptionsPage>);
}
