// Waypoint options page.
#include "editors/waypointoptions.h"

#include "appcontrols/controlfactory.h"
#include "items/itemholder.h"
#include "navcommon/displayformat.h"
#include "navcommon/messagebox.h"
#include "navscreens/navmenus.h"
#include "peg/pegmessage.h"
#include "peg/pegresource.h"
#include "peg/pegstring.h"
#include "ui/icontext.h"

namespace {

// String table ids for this page. They serve both as keys of the table in RegisterTexts and as the
// text ids given to the rows, so the two uses must stay in step.
enum : WORD {
  kTextOptions = 792,
  kTextAlertOff = 434,
  kTextAlertOn = 435,
  kTextDuplicateWaypoint = 588,
  kTextDeleteWaypoint = 559,
  kTextDeleteQuestion = 560,
};
constexpr WORD kAlertOffImage = 265, kAlertOnImage = 266;
constexpr uint16_t kAskBox = 58, kAskText = 300;
// The edit mode of an item the store already holds. In other modes Arrange takes the Duplicate and
// Delete rows away.
constexpr int32_t kExistingItem = 6;

// Turns a missing string into an empty one, so callers can hand the result on without a null
// check.
const WCHAR* Text(WORD id) {
  const WCHAR* t = PegLookupString(id);
  return t ? t : u"";
}

void RegisterTexts() {
  static const PegStringEntry kTexts[] = {
      {kTextOptions, u"Options"},
      {kTextAlertOff, u"Alert is OFF"},
      {kTextAlertOn, u"Alert is ON"},
      {kTextDuplicateWaypoint, u"Duplicate Waypoint"},
      {kTextDeleteWaypoint, u"Delete Waypoint"},
      {kTextDeleteQuestion, u"Delete Waypoint?"},
  };
  // One id stands for the whole table: all six entries are added together, so once this one is
  // found a further call adds nothing. That matters because both Initialize and
  // JoinWaypointOptionsPage call here.
  if (PegLookupString(kTextDeleteQuestion) != nullptr) return;
  PegAddStringTable(kTexts, sizeof(kTexts) / sizeof(kTexts[0]));
}

MadeControl MakePage(const ControlArgs& a) {
  return {new CWaypointOptionsPage(a.id, a.rect, a.node), &InitializeBaseControl};
}

}  // namespace

CWaypointOptionsPage::CWaypointOptionsPage(uint16_t id, const PegRect& rect, const LayoutNode* node)
    : CBaseControlInfoPage(id, rect, 0, nullptr, node) {}

bool CWaypointOptionsPage::CreateChildren() {
  // With a layout node the children come from the layout, and a failed load fails the page.
  // Without a node the rows below are built by hand.
  if (Node() && !LoadChildren()) return false;
  if (Find(kAlert, true)) return true;
  // Three rows 51 pixels apart from the page's top-left corner.
  const WORD ids[3] = {kAlert, kDuplicate, kDelete};
  // The alert row starts with the OFF text whatever the item says; Arrange corrects it right after
  // the children exist.
  const WORD texts[3] = {kTextAlertOff, kTextDuplicateWaypoint, kTextDeleteWaypoint};
  for (int i = 0; i < 3; ++i) {
    // On a page whose top is 60 the rows start at 64, 115 and 166, each ending 33 further down.
    const auto top = static_cast<int16_t>(Rect().top + 4 + 51 * i);
    const PegRect r{static_cast<int16_t>(Rect().left + 26), top,
                    static_cast<int16_t>(Rect().left + 214), static_cast<int16_t>(top + 33)};
    auto* t = new CIconText(r, texts[i], ids[i], kPegStyleEnabled | kPegFrameThin | kPegTextLeft);
    // Adds the click to the signals the row already sends; Message relies on it for the alert and
    // delete rows.
    t->SetSignals(static_cast<WORD>(t->SignalMask() | (1u << kPegSigClicked)));
    Add(t, false);
  }
  return true;
}

// The order matters: the rows refer to texts by id, and Arrange works on rows that must already be
// there.
bool CWaypointOptionsPage::Initialize() {
  RegisterTexts();
  if (!CreateChildren()) return false;
  Arrange();
  return true;
}

// Runs at initialization and again at each show. A row removed earlier is simply not found the
// next time, so repeating it does no harm.
void CWaypointOptionsPage::Arrange() {
  if (GetEditedItemSlot().editMode != kExistingItem) {
    // Nothing stored yet to duplicate or delete.
    for (WORD id : {kDuplicate, kDelete})
      if (PegThing* t = Find(id, true)) Destroy(t);
  }
  ShowAlertState(GetEditedItemSlot().holder.GetData().alert);
}

void CWaypointOptionsPage::ShowAlertState(bool on) {
  auto* alert = dynamic_cast<CIconText*>(Find(kAlert, true));
  if (!alert) return;
  alert->SetBitmap(2, on ? kAlertOnImage : kAlertOffImage);
  // The copy style has to be set before DataSet, so that the text is taken under it.
  alert->SetStyle(alert->Style() | kPegStyleCopyText);
  alert->DataSet(Text(on ? kTextAlertOn : kTextAlertOff));
  alert->Invalidate();
}

bool CWaypointOptionsPage::DeleteItem() {
  if (ShowMessageBox(kAskBox, kAskText, Text(kTextDeleteQuestion)) != kBoxYes) return false;
  CItemHolder holder = GetEditedItemSlot().holder;
  holder.Delete(true);
  // The item's screen goes with it.
  PegThing* host = Parent();
  // Climbs until the grandparent is the presentation manager, which leaves host one level below a
  // top-level window. For presentation, window, A, B, page it starts at B and stops at A.
  while (host && host->Parent() && host->Parent()->Parent() != Presentation())
    host = host->Parent();
  if (host) CloseOwnScreen(host);
  return true;
}

int CWaypointOptionsPage::Message(const PegMessage& m) {
  switch (m.type) {
    case PegSignalType(kAlert, kPegSigClicked): {
      // A reference into the shared slot, so the toggle changes the edited item itself; the
      // modified flag records that it differs. Nothing is written to the store here.
      CItemEditData& d = GetEditedItemSlot().holder.GetData();
      d.alert = !d.alert;
      d.modified = true;
      ShowAlertState(d.alert);
      return 0;
    }
    case PegSignalType(kDelete, kPegSigClicked): DeleteItem(); return 0;
    // Breaks instead of returning, so the base class still handles the show message.
    case kPegMsgShow: Arrange(); break;
    default: break;
  }
  return CBaseControlInfoPage::Message(m);
}

void JoinWaypointOptionsPage() {
  RegisterTexts();
  ControlFactory::JoinClass(CWaypointOptionsPage::kClassId, &MakePage);
}
