// Data fields.
#include "ui/datafields.h"

#include <cmath>
#include <cstdio>
#include <mutex>

#include "ovndataids.h"
#include "ovnmanager.h"
#include "peg/pegkit.h"
#include "peg/pegwidgets.h"
#include "ui/skinbuttons.h"
#include "ui/textboxes.h"

// Turns the last PVT record into the text of one data field and lets the user switch the field to
// another kind. A provider callback copies each record it can load into one shared record under a
// lock, and the UI side formats a copy taken under the same lock. Storing a record leaves the
// shown text alone; the field formats anew when the chooser delivers a different kind or when
// UpdateValue is called. The chooser posts its result through the kit queue and deletes itself, so
// the field acts on it later, from its own Message.
const DataFieldInfo DataFieldList[kDataFieldCount + 1] = {
    {0, u"Date", kDataFieldFix},
    {1, u"Time", kDataFieldFix},
    {2, u"Accuracy", kDataFieldFix},
    {3, u"Speed", kDataFieldFix},
    {4, u"Heading", kDataFieldFix},
    {5, u"Altitude", kDataFieldFix},
    {6, u"Bearing", kDataFieldRoute},
    {7, u"Distance to Next", kDataFieldRoute},
    {8, u"Distance to End", kDataFieldRoute},
    {9, u"Estimated Time of Arrival", kDataFieldRoute},
    {10, u"Direction", kDataFieldRoute},
    {11, u"Time to Next", kDataFieldRoute},
    {12, u"Time to End", kDataFieldRoute},
    {13, u"Off Course", kDataFieldRoute},
    {14, u"AVG. Speed", kDataFieldTrip},
    {15, u"MAX Speed", kDataFieldTrip},
    {16, nullptr, kDataFieldNone},
};

const WCHAR* const DataFieldNoDataText[kDataFieldCount + 1] = {
    u"--:--:--",    u"--:--",   u"- - -",   u"- - -", u"- - -\u00B0", u"- - -",
    u"- - -\u00B0", u"- - - -", u"- - - -", u"--:--", u"- - -\u00B0", u"--:--",
    u"--:--",       u"---",     u"- - -",   u"- - -", nullptr,
};

namespace {

std::mutex g_pvtLock;
// Hands out a bare reference, so a caller must hold g_pvtLock for as long as it uses the record.
ovnPVTData_t& Last() {
  static ovnPVTData_t record;
  return record;
}

// The chooser's inner list: its items' clicks go on to the chooser.
class ChooserList : public PegListWindow {
 public:
  using PegListWindow::PegListWindow;
  int Message(const PegMessage& m) override {
    if (m.type == PegSignalType(CDataFieldChooser::kItemId, kPegSigClicked) && Parent())
      return Parent()->Message(m);
    return PegListWindow::Message(m);
  }
};

// Rejects 16 although the tables have an entry there: it stands for no kind chosen and its texts
// are null.
bool ValidKind(int32_t kind) { return kind >= 0 && kind < kDataFieldCount; }

// Widens char by char, which is right for ASCII only; the degree sign is therefore appended
// afterwards as UTF-16.
std::u16string Widen(const char* s) {
  return std::u16string(s, s + std::char_traits<char>::length(s));
}

// Truncated toward zero; values a float holds but an int does not give 0.
int Whole(double v) { return std::isfinite(v) && std::fabs(v) < 2e9 ? static_cast<int>(v) : 0; }

}  // namespace

ovnPVTData_t LastPvtRecord() {
  std::lock_guard<std::mutex> guard(g_pvtLock);
  // The return value is copied before the guard unlocks, so the caller gets a whole record even
  // while the provider's thread stores the next one.
  return Last();
}

void StoreLastPvtRecord(const ovnPVTData_t& record) {
  std::lock_guard<std::mutex> guard(g_pvtLock);
  Last() = record;
}

std::u16string FormatDataField(int32_t kind, const ovnPVTData_t& r) {
  // The range check must come first, as it guards the table index. Kind 7 is in range but belongs
  // to the route group, so it gives an empty text.
  if (!ValidKind(kind) || DataFieldList[kind].group != kDataFieldFix) return {};
  char text[20] = {};
  switch (kind) {
    case 0:
      std::snprintf(text, sizeof text, "%04d/%02d/%02d", r.m_Time.m_nYear, r.m_Time.m_nMonth,
                    r.m_Time.m_nDay);
      break;
    case 1:
      std::snprintf(text, sizeof text, "%02d:%02d:%02d", r.m_Time.m_nHour, r.m_Time.m_nMinute,
                    r.m_Time.m_nSecond);
      break;
    case 3:  // the record holds metres per second
      // Cut, not rounded: 3.59 m/s is 12.9 km/h and shows as "  12 Km/H".
      std::snprintf(text, sizeof text, "%4d Km/H", Whole(r.m_fSpeed * 3.6));
      break;
    case 4: {
      std::snprintf(text, sizeof text, "%03d ", Whole(r.m_fCourse));
      return Widen(text) + u"\u00B0";
    }
    case 5: std::snprintf(text, sizeof text, "%8.02f meters ", r.m_Position.m_dAltitude); break;
    // Kind 2 is in the fix group but has no case, so its text stays empty.
    default: break;
  }
  return Widen(text);
}

CGpsDataField::CGpsDataField(const PegRect& rect, WORD id, int32_t kind, PegThing* owner)
    : CBaseControl(id, rect, 0, nullptr, nullptr), m_kind(kind), m_owner(owner) {
  // m_publisher is set only when the subscription succeeds, so the destructor ends just what was
  // begun. The callback touches only the shared record and may therefore run before the child
  // controls exist.
  if (ovnBCComponent* ldp = ovnCManager::GetComponent(LDP_PVT_DATA_ID))
    if (SubscribeTo(ldp, LDP_PVT_DATA_ID, 251) == 0) m_publisher = ldp;
  Initialize();
}

CGpsDataField::~CGpsDataField() {
  if (m_publisher) UnsubscribeFrom(m_publisher, LDP_PVT_DATA_ID);
}

bool CGpsDataField::Initialize() { return CreateChildren(); }

bool CGpsDataField::CreateChildren() {
  // The constructor already comes here through Initialize; a later call must not add a second pair
  // of controls.
  if (m_name) return true;
  const PegRect& r = Rect();
  const int height = r.bottom - r.top;
  // The caption takes the upper half less 3, and the value starts 2 below it. For top 40 and
  // bottom 99 the height is 59, the caption ends at 67 and the value runs from 69 to 99.
  const SHORT nameBottom = static_cast<SHORT>(r.top + (height + 1) / 2 - 3);
  m_name = new CSkinButton({r.left, r.top, r.right, nameBottom}, nullptr, kNamePromptId, 0x81);
  m_name->SetColour(kPegColourText, 0);
  m_name->SetColour(kPegColourNormal, 15);
  m_value = new CTextView(nullptr, {r.left, static_cast<SHORT>(nameBottom + 2), r.right, r.bottom},
                          kValuePromptId, 0x10000082, 32);
  if (ValidKind(m_kind)) {
    m_name->DataSet(DataFieldList[m_kind].name);
    m_value->SetText(DataFieldNoDataText[m_kind]);
  }
  Add(m_name);
  Add(m_value);
  return true;
}

ovnConsumerCallback_t CGpsDataField::GetConsumerCallback(ovnDataID_t id) {
  return id == LDP_PVT_DATA_ID ? &CGpsDataField::OnPvtData : nullptr;
}

void CGpsDataField::OnPvtData(ovnBCComponent*, ovnBCComponent*, ovnDataID_t, ovnCData<>* data) {
  ovnPVTData_t record;
  // The cast relies on GetConsumerCallback handing out this callback for LDP_PVT_DATA_ID only. A
  // failed load keeps the previous record.
  if (data && static_cast<ovnCData<ovnPVTData_t>*>(data)->Load(record) == 0)
    StoreLastPvtRecord(record);
}

void CGpsDataField::SelectKind(int32_t kind) {
  // Choosing the current kind again leaves both the text and m_changed as they are.
  if (kind == m_kind || !ValidKind(kind)) return;
  m_kind = kind;
  if (m_name) m_name->DataSet(DataFieldList[kind].name);
  if (m_value) m_value->SetText(DataFieldNoDataText[kind]);
  m_changed = true;
}

void CGpsDataField::UpdateValue() {
  const std::u16string text = FormatDataField(m_kind, LastPvtRecord());
  if (m_value) m_value->SetText(text.c_str());
}

void CGpsDataField::SetSelectable(bool on) {
  m_selectable = on;
  if (!m_name) return;
  if (on) {
    m_name->SetSignals(1u << kPegSigClicked);
    m_name->AddStatus(0x444);
    // The kit's buttons take the pen only while enabled.
    m_name->SetStyle(m_name->Style() | kPegStyleEnabled);
    if (PegPresentationManager* p = Presentation()) p->SetCurrentThing(m_name);
  } else {
    m_name->RemoveStatus(0x444);
    m_name->SetStyle(m_name->Style() & ~static_cast<DWORD>(kPegStyleEnabled));
    // Moves the focus off the caption button, which has just been disabled.
    if (PegPresentationManager* p = Presentation()) p->SetCurrentThing(p->First());
  }
}

void CGpsDataField::OpenChooser() {
  if (!m_selectable) return;
  const PegRect o = m_owner ? m_owner->Rect() : Rect();
  // Insets the owner's rectangle by 50 at each side, 10 at the top and 5 at the bottom.
  const PegRect r = {static_cast<SHORT>(o.left + 50), static_cast<SHORT>(o.top + 10),
                     static_cast<SHORT>(o.right - 50), static_cast<SHORT>(o.bottom - 5)};
  if (PegPresentationManager* p = Presentation()) {
    auto* chooser = new CDataFieldChooser(r, DataFieldList, this, kChooserResult);
    p->Add(chooser);
    p->SetCurrentThing(chooser->Items());
  }
}

int CGpsDataField::Message(const PegMessage& m) {
  if (m.type == kChooserResult) {
    if (m.words[0] != 0) {
      SelectKind(m.param);
      // SelectKind has put the no-data text in place; UpdateValue now replaces it, with an empty
      // text for kinds that FormatDataField does not fill.
      if (m_changed) {
        UpdateValue();
        m_changed = false;
      }
    }
    Redraw();
    return 0;
  }
  if (m.type == PegSignalType(kNamePromptId, kPegSigClicked)) {
    OpenChooser();
    return 0;
  }
  if (m.type == kPegMsgKeyDown && m.param == kPegKeyEnter) OpenChooser();
  return CBaseControl::Message(m);
}

void CGpsDataField::Draw() {
  if (!IsVisible()) return;
  PegWindow::Draw();
}

CDataFieldChooser::CDataFieldChooser(const PegRect& rect, const DataFieldInfo* catalogue,
                                     PegThing* owner, WORD result)
    : PegListWindow(rect, 16, kPegFrameThin),
      m_owner(owner),
      m_result(result),
      m_catalogue(catalogue) {
  FillList();
}

void CDataFieldChooser::FillList() {
  m_list = new ChooserList(Rect(), 1, kPegFrameThin);
  m_list->SetScrollMode(0x01);
  // The walk stops at the entry with id 16, whose name is null; a null catalogue gives an empty
  // list.
  for (const DataFieldInfo* e = m_catalogue; e && e->id != kDataFieldCount; ++e) {
    // A text button: the kit's items that click under the pen.
    auto* item = new PegTextButton({0, 0, 150, 20}, e->name, kItemId, 0x90000040);
    m_list->Add(item, false);
  }
  Add(m_list);
}

// The result is addressed to the owner, so purging the chooser's own messages does not drop it.
// The object is gone on return, so callers must leave at once without touching a member.
void CDataFieldChooser::Finish(bool accepted, int kind) {
  PegMessage result(m_result, m_owner, static_cast<SHORT>(kind));
  result.words[0] = accepted ? 1 : 0;
  MessageQueue()->Post(result);
  if (PegPresentationManager* p = Presentation()) p->Remove(this);
  MessageQueue()->Purge(this);
  delete this;
}

int CDataFieldChooser::Message(const PegMessage& m) {
  if (m.type == kPegMsgKeyDown && m.param == kPegKeyEscape) {
    Finish(false, 0);
    return 0;
  }
  if (m.type == PegSignalType(kItemId, kPegSigClicked)) {
    // The row index is reported as the kind, which holds only while catalogue ids equal their
    // positions and FillList keeps their order.
    Finish(true, m_list->Selected());
    return 0;
  }
  return PegListWindow::Message(m);
}

void CDataFieldChooser::Draw() {
  if (!IsVisible()) return;
  DrawChildren();
  ClearInvalid();
}
