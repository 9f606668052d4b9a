// The navigation data fields page and the data-field picker.
#include "settings/navfields.h"

#include <cmath>
#include <cstdio>

#include "appcontrols/controlfactory.h"
#include "ce/bytes.h"
#include "navcommon/coordtext.h"
#include "navcommon/displayformat.h"
#include "navcommon/savedsetting.h"
#include "navcommon/usersettings.h"
#include "navscreens/datafieldpanel.h"
#include "ovnmanager.h"
#include "peg/pegkit.h"
#include "ui/icontext.h"
#include "ui/layoutloader.h"

namespace {

constexpr const char* kNavInfoClient = "NavInfo";
constexpr uint16_t kFocusHolder = 5;
constexpr uint16_t kPickerLink = 6;

bool IsClickOf(const PegMessage& m, uint16_t* id) {
  if (m.type < kPegMsgFirstSignal) return false;
  // A signal is coded as control id * 16 + signal number. Offset 100 leaves remainder 4, a click,
  // and 100 / 16 gives control 6.
  const int n = m.type - kPegMsgFirstSignal;
  if (n % 16 != 4) return false;
  *id = static_cast<uint16_t>(n / 16);
  return true;
}

void SetLook(PegThing* t, bool selected) {
  if (t == nullptr) return;
  const DWORD style = t->Style();
  t->SetStyle(selected ? style | kPegStyleHighlight : style & ~DWORD{kPegStyleHighlight});
  if (selected && PegKit::Current() != nullptr)
    PegKit::Current()->Presentation().SetCurrentThing(t);
  t->Invalidate();
}

template <typename Page>
MadeControl Make(const ControlArgs& a) {
  return {new Page(a.id, a.rect, a.map, a.node), &InitializeBaseControl};
}

}  // namespace

// ---- the stored layout -----------------------------------------------------

std::array<int32_t, 4> LoadNavInfoLayout() {
  // The defaults stand when the read fails or the value is shorter than 16 bytes; bytes past the
  // sixteenth are ignored. The buffer is ours to free whichever way the read went.
  uint8_t* bytes = nullptr;
  uint32_t length = 0;
  std::array<int32_t, 4> types = kNavInfoDefaults;
  if (ReadSavedSettingBytes(SS_NAVINFO_LAYOUT_ID, &bytes, &length, 0) && length >= 16)
    for (int i = 0; i < 4; ++i) types[i] = static_cast<int32_t>(ce::get_le32(bytes + 4 * i));
  delete[] bytes;
  return types;
}

// Writes the form LoadNavInfoLayout reads: four little-endian 32-bit types in slot order.
bool StoreNavInfoLayout(const std::array<int32_t, 4>& types) {
  uint8_t bytes[16];
  for (int i = 0; i < 4; ++i) ce::put_le32(bytes + 4 * i, static_cast<uint32_t>(types[i]));
  return StoreSavedSettingBytes(SS_NAVINFO_LAYOUT_ID, bytes, sizeof bytes, 1, 0);
}

// ---- screen 79 -------------------------------------------------------------

CNavInfoFieldsPage::CNavInfoFieldsPage(uint16_t id, const PegRect& rect, ovnCNamedObjectMap* map,
                                       const LayoutNode* node)
    : CBaseControl(id, rect, 0, map, node) {}

CNavInfoFieldsPage::~CNavInfoFieldsPage() {
  // Closed for good: the slots are kept for the next time.
  StoreLayout();
}

bool CNavInfoFieldsPage::Initialize() {
  m_selected = 0;
  if (!CreateChildren()) return false;
  // m_fields is set by now: CreateChildren makes the panel before it can succeed.
  m_fields->Update();
  return true;
}

bool CNavInfoFieldsPage::CreateChildren() {
  if (!LoadChildren()) return false;
  if (m_fields == nullptr) {
    m_fields = new CDataFieldPanel();
    Add(m_fields, false);
  }
  m_types = LoadNavInfoLayout();
  for (int i = 0; i < 4; ++i) {
    // Controls 1 to 4 of the layout are slots 0 to 3. A layout that lacks one of them fails the
    // whole page.
    m_slots[i] = dynamic_cast<CIconText*>(Find(static_cast<WORD>(i + 1), true));
    if (m_slots[i] == nullptr) return false;
    if (m_fields != nullptr) m_fields->AddField(m_types[i], m_slots[i]);
  }
  return true;
}

void CNavInfoFieldsPage::Draw() {
  // Uncovered by the picker: its pick shows in this drawing already.
  ApplyPick();
  if (m_fields != nullptr) m_fields->Update();
  CBaseControl::Draw();
}

void CNavInfoFieldsPage::ClearLooks() {
  for (CIconText* s : m_slots) SetLook(s, false);
}

void CNavInfoFieldsPage::StoreLayout() {
  // A failed store is not reported: the page shows the types either way.
  StoreNavInfoLayout(m_types);
}

// Marks a slot for change and asks for the picker. `slot` is the control id, 1 to 4, so the arrays
// are read at slot - 1. The client record and the current type have to be in place before the
// click is posted, because the picker looks for both when it initializes.
void CNavInfoFieldsPage::Select(int slot) {
  for (int i = 0; i < 4; ++i)
    if (i + 1 != slot) SetLook(m_slots[i], false);
  SetLook(m_slots[slot - 1], true);
  PutFieldPickClient(ObjectMap(), kNavInfoClient, this);
  m_selected = slot;
  FieldPickSlot& result = GetFieldPickResult().navInfo;
  result.type = m_types[slot - 1];
  // Drops an answer left from before, which ApplyPick would otherwise take as the pick for this
  // slot.
  result.ready = 0;
  // The screen's link table turns control 6's click into opening the picker.
  if (PegMessageQueue* q = MessageQueue(); q != nullptr && Parent() != nullptr)
    q->Post(PegMessage(PegSignalType(kPickerLink, kPegSigClicked), Parent(), kPickerLink));
}

// Takes over a finished pick once. Both Draw and Message call this, and whichever comes first
// clears the ready mark, so the other finds nothing to do. With slot 2 selected and type 9 picked,
// m_types[1] becomes 9 and its field shows the time.
bool CNavInfoFieldsPage::ApplyPick() {
  FieldPickSlot& result = GetFieldPickResult().navInfo;
  if (result.ready == 0) return false;
  if (m_selected >= 1 && m_selected <= 4) {
    if (m_fields != nullptr)
      m_fields->ChangeField(m_types[m_selected - 1], m_slots[m_selected - 1], result.type);
    // Only after ChangeField, which is given the old type as well as the new one.
    m_types[m_selected - 1] = result.type;
  }
  // Cleared even when no slot was selected, so a pick without a target is dropped instead of
  // waiting for the next selection.
  result.ready = 0;
  m_selected = 0;
  // The style is changed directly, not through SetLook, which would invalidate each slot while
  // Draw may be running. Message does its own Invalidate.
  for (CIconText* s : m_slots)
    if (s != nullptr) s->SetStyle(s->Style() & ~DWORD{kPegStyleHighlight});
  return true;
}

int CNavInfoFieldsPage::Message(const PegMessage& m) {
  if (ApplyPick()) Invalidate();
  uint16_t id = 0;
  switch (m.type) {
    case kPegMsgCurrent:
      if (m_fields != nullptr) m_fields->Subscribe();
      break;
    case kPegMsgNotCurrent:
    case kPegMsgHide:
      // The layout is stored each time the page is hidden or stops being current, as well as when
      // it is destroyed.
      StoreLayout();
      if (m_fields != nullptr) m_fields->Unsubscribe();
      break;
    default:
      if (IsClickOf(m, &id)) {
        if (id >= 1 && id <= 4) {
          Select(id);
          return 0;
        }
        // Only the look of the first slot changes here: m_selected stays as it is, and the click
        // still goes on to the base class.
        if (id == kFocusHolder) SetLook(m_slots[0], true);
      }
      break;
  }
  return CBaseControl::Message(m);
}

// ---- screen 80 -------------------------------------------------------------

CFieldPickerPage::CFieldPickerPage(uint16_t id, const PegRect& rect, ovnCNamedObjectMap* map,
                                   const LayoutNode* node)
    : CBaseControl(id, rect, 0, map, node) {}

CFieldPickerPage::~CFieldPickerPage() {
  // The client's record goes with the picker, so a later picker finds only
  // a client that asked again.
  if (ovnCNamedObjectMap* map = ObjectMap())
    for (const char* name : kFieldPickClients) map->Erase(0, name);
}

// Fails unless some client has registered. If several have, the first name in kFieldPickClients is
// served. The item for the client's present type is highlighted; a type without a control gives 0
// and no highlight.
bool CFieldPickerPage::Initialize() {
  if (!CreateChildren()) return false;
  m_fields->Update();
  m_client = nullptr;
  ovnCNamedObjectMap* map = ObjectMap();
  if (map == nullptr) return false;
  for (const char* name : kFieldPickClients)
    if (map->Find(0, name) != nullptr) {
      m_client = name;
      break;
    }
  if (m_client == nullptr) return false;
  if (const uint16_t control = FieldPickControlOf(FieldPickSlotOf(m_client)->type))
    if (PegThing* item = Find(control, true)) SetLook(item, true);
  return true;
}

bool CFieldPickerPage::CreateChildren() {
  if (!LoadChildren()) return false;
  if (m_fields == nullptr) {
    m_fields = new CDataFieldPanel();
    Add(m_fields, false);
  }
  // Items the layout does not have are passed over, so a layout may offer fewer fields than the
  // table lists.
  for (const FieldPickEntry& e : FieldPickerTable)
    if (auto* item = dynamic_cast<CIconText*>(Find(e.id, true))) m_fields->AddField(e.type, item);
  return true;
}

void CFieldPickerPage::Draw() {
  if (m_fields != nullptr) m_fields->Update();
  CBaseControl::Draw();
}

// Answers the client and closes by a posted cancel key, which is sent even when no slot was found.
// The type is written before the ready mark, since the client takes the type once it sees the
// mark.
void CFieldPickerPage::SetPickResult(int32_t type) {
  if (FieldPickSlot* slot = FieldPickSlotOf(m_client)) {
    slot->type = type;
    slot->ready = 1;
  }
  if (PegMessageQueue* q = MessageQueue()) q->Post(PegMessage(kPegMsgKeyDown, this, kPegKeyCancel));
}

int CFieldPickerPage::Message(const PegMessage& m) {
  uint16_t id = 0;
  // A click on control 18 gives type 13, the heading. Type 0 means the control is no field, and
  // the click is left to the base class.
  if (IsClickOf(m, &id))
    if (const int32_t type = FieldPickTypeOf(id)) {
      SetPickResult(type);
      return 0;
    }
  return CBaseControl::Message(m);
}

void JoinNavFieldScreens() {
  ControlFactory::JoinClass(CNavInfoFieldsPage::kClassId, &Make<CNavInfoFieldsPage>);
  ControlFactory::JoinClass(CFieldPickerPage::kClassId, &Make<CFieldPickerPage>);
}
