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
#include "ovnmanager.h"
#include "peg/pegkit.h"
#include "ui/icontext.h"
#include "ui/layoutloader.h"

namespace {

constexpr const char* kNavInfoClient = "NavInfo";
constexpr uint16_t kFocusHolder = 5;
constexpr uint16_t kPickerLink = 6;
// Redraws the live values once a second.
constexpr WORD kRefreshTimer = 3891;

bool IsClickOf(const PegMessage& m, uint16_t* id) {
  if (m.type < kPegMsgFirstSignal) return false;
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

// ---- the live fields -------------------------------------------------------

CNavFieldSet::CNavFieldSet() { Start(); }

CNavFieldSet::~CNavFieldSet() { Stop(); }

bool CNavFieldSet::AddField(int32_t type, CIconText* widget) {
  const int32_t seq = ++m_sequence;
  if (type == 0 || widget == nullptr) return false;
  m_fields[seq] = {type, widget};
  m_stale = true;
  return true;
}

bool CNavFieldSet::ChangeFieldType(int32_t oldType, CIconText* widget, int32_t newType) {
  for (auto& [seq, field] : m_fields)
    if (field.first == oldType && field.second == widget) {
      field.first = newType;
      m_stale = true;
      return true;
    }
  return false;
}

void CNavFieldSet::Start() {
  if (m_publisher != nullptr) return;
  ovnBCComponent* p = ovnCManager::GetComponent(LDP_PVT_DATA_ID);
  if (p != nullptr && SubscribeTo(p, LDP_PVT_DATA_ID, 251) == 0) m_publisher = p;
}

void CNavFieldSet::Stop() {
  if (m_publisher != nullptr) UnsubscribeFrom(m_publisher, LDP_PVT_DATA_ID);
  m_publisher = nullptr;
}

ovnConsumerCallback_t CNavFieldSet::GetConsumerCallback(ovnDataID_t id) {
  return id == LDP_PVT_DATA_ID ? &OnFix : nullptr;
}

void CNavFieldSet::OnFix(ovnBCComponent* consumer, ovnBCComponent*, ovnDataID_t id,
                         ovnCData<>* data) {
  auto* self = dynamic_cast<CNavFieldSet*>(consumer);
  if (self == nullptr || data == nullptr || id != LDP_PVT_DATA_ID) return;
  ovnCData<ovnPVTData_t> copy(LDP_PVT_DATA_ID);
  if (copy.SetData(data) != 0) return;
  ovnPVTData_t pvt;
  copy.Load(pvt);
  self->SetFix(pvt);
}

void CNavFieldSet::SetFix(const ovnPVTData_t& pvt) {
  std::lock_guard<std::mutex> guard(m_lock);
  m_fix = pvt;
  m_newFix = true;
}

std::u16string CNavFieldSet::ValueText(int32_t type, const ovnPVTData_t& pvt) {
  const bool fix = pvt.m_Position.m_nFixState != OVN_FIX_STATE_NONE;
  char text[64] = "-------";
  double speed = 1, distance = 1, height = 1;
  GetUnitFactors(&speed, &distance, &height);
  switch (type) {
    case 1:
      if (fix) std::snprintf(text, sizeof text, "%.1f", pvt.m_fSpeed * speed);
      break;
    case 13:
      if (fix) {
        int v = static_cast<int>(std::floor(pvt.m_fCourse + 0.5)) % 360;
        if (v < 0) v += 360;
        std::snprintf(text, sizeof text, "%02d\xB0", v);
      }
      break;
    case 8:
      if (fix)
        std::snprintf(text, sizeof text, "%02d",
                      static_cast<int>(pvt.m_Position.m_dAltitude * height));
      break;
    case 9: {
      WCHAR out[64] = {};
      if (fix && FormatTimeOfDay(pvt.m_Time, out, false, nullptr)) return out;
      break;
    }
    case 19:
    case 20: {
      WCHAR first[64] = {}, second[64] = {};
      if (fix && FormatPosition(pvt.m_Position.m_dLatitude, pvt.m_Position.m_dLongitude, first,
                                second) == 0)
        return type == 19 ? first : second;
      break;
    }
    default: break;
  }
  std::u16string out;
  for (const char* c = text; *c; ++c) out += static_cast<char16_t>(static_cast<unsigned char>(*c));
  return out;
}

void CNavFieldSet::Update() {
  ovnPVTData_t pvt;
  bool fresh = false;
  {
    std::lock_guard<std::mutex> guard(m_lock);
    pvt = m_fix;
    fresh = m_newFix;
    m_newFix = false;
  }
  const CUnitSettings* units = CUnitSettings::Instance();
  const int32_t format = units->coordinateFormat;
  // A redraw with the same fix and units keeps the values already set.
  const std::array<int32_t, 3> look = {units->unitsType, format, units->datum};
  const bool values = fresh || m_stale || look != m_look;
  m_stale = false;
  m_look = look;
  // The position is formatted once for both of its fields.
  std::u16string latitude, longitude;
  bool position = false;
  for (auto& [seq, field] : m_fields) {
    CIconText* w = field.second;
    const char16_t* caption = FieldTypeCaption(field.first, format);
    if (w->Caption() != caption) w->SetCaption(caption);
    if (!values) continue;
    std::u16string value;
    if (field.first == 19 || field.first == 20) {
      if (!position) {
        latitude = ValueText(19, pvt);
        longitude = ValueText(20, pvt);
        position = true;
      }
      value = field.first == 19 ? latitude : longitude;
    } else {
      value = ValueText(field.first, pvt);
    }
    const WCHAR* shown = w->DataGet();
    if (shown == nullptr || value != shown) w->DataSet(value.c_str());
  }
}

// ---- the stored layout -----------------------------------------------------

std::array<int32_t, 4> LoadNavInfoLayout() {
  uint8_t* bytes = nullptr;
  uint32_t length = 0;
  std::array<int32_t, 4> types = kNavInfoDefaults;
  if (ReadSavedSettingBytes(SS_NAVINFO_LAYOUT_ID, &bytes, &length, 0) && length >= 16)
    for (int i = 0; i < 4; ++i) types[i] = static_cast<int32_t>(ce::get_le32(bytes + 4 * i));
  delete[] bytes;
  return types;
}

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
  delete m_fields;
}

bool CNavInfoFieldsPage::Initialize() {
  if (m_fields == nullptr) m_fields = new CNavFieldSet;
  m_selected = 0;
  return CreateChildren();
}

bool CNavInfoFieldsPage::CreateChildren() {
  if (!LoadChildren()) return false;
  m_types = LoadNavInfoLayout();
  for (int i = 0; i < 4; ++i) {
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

void CNavInfoFieldsPage::Select(int slot) {
  for (int i = 0; i < 4; ++i)
    if (i + 1 != slot) SetLook(m_slots[i], false);
  SetLook(m_slots[slot - 1], true);
  PutFieldPickClient(ObjectMap(), kNavInfoClient, this);
  m_selected = slot;
  FieldPickSlot& result = GetFieldPickResult().navInfo;
  result.type = m_types[slot - 1];
  result.ready = 0;
  // The screen's link table turns control 6's click into opening the picker.
  if (PegMessageQueue* q = MessageQueue(); q != nullptr && Parent() != nullptr)
    q->Post(PegMessage(PegSignalType(kPickerLink, kPegSigClicked), Parent(), kPickerLink));
}

bool CNavInfoFieldsPage::ApplyPick() {
  FieldPickSlot& result = GetFieldPickResult().navInfo;
  if (result.ready == 0) return false;
  if (m_selected >= 1 && m_selected <= 4) {
    if (m_fields != nullptr)
      m_fields->ChangeFieldType(m_types[m_selected - 1], m_slots[m_selected - 1], result.type);
    m_types[m_selected - 1] = result.type;
  }
  result.ready = 0;
  m_selected = 0;
  for (CIconText* s : m_slots)
    if (s != nullptr) s->SetStyle(s->Style() & ~DWORD{kPegStyleHighlight});
  return true;
}

int CNavInfoFieldsPage::Message(const PegMessage& m) {
  if (ApplyPick()) Invalidate();
  uint16_t id = 0;
  switch (m.type) {
    case kPegMsgCurrent:
      if (m_fields != nullptr) m_fields->Start();
      SetTimer(kRefreshTimer, 10, 10);
      break;
    case kPegMsgTimer:
      if (m.param == kRefreshTimer) {
        Invalidate();
        return 0;
      }
      break;
    case kPegMsgNotCurrent:
      StoreLayout();
      if (m_fields != nullptr) m_fields->Stop();
      break;
    case kPegMsgHide:
      StoreLayout();
      KillTimer(kRefreshTimer);
      if (m_fields != nullptr) m_fields->Stop();
      break;
    default:
      if (IsClickOf(m, &id)) {
        if (id >= 1 && id <= 4) {
          Select(id);
          return 0;
        }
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
  delete m_fields;
}

bool CFieldPickerPage::Initialize() {
  if (m_fields == nullptr) m_fields = new CNavFieldSet;
  if (!CreateChildren()) return false;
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
  for (const FieldPickEntry& e : FieldPickerTable)
    if (auto* item = dynamic_cast<CIconText*>(Find(e.id, true))) m_fields->AddField(e.type, item);
  return true;
}

void CFieldPickerPage::Draw() {
  if (m_fields != nullptr) m_fields->Update();
  CBaseControl::Draw();
}

void CFieldPickerPage::SetPickResult(int32_t type) {
  if (FieldPickSlot* slot = FieldPickSlotOf(m_client)) {
    slot->type = type;
    slot->ready = 1;
  }
  if (PegMessageQueue* q = MessageQueue()) q->Post(PegMessage(kPegMsgKeyDown, this, kPegKeyCancel));
}

int CFieldPickerPage::Message(const PegMessage& m) {
  uint16_t id = 0;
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
