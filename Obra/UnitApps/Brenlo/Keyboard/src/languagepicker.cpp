// Text list control and UI language picker.
#include "keyboard/languagepicker.h"

#include <atomic>
#include <string>

#include "ce/bytes.h"
#include "ovndatablob.h"
#include "ovnmanager.h"
#include "ovnsavedsettingdata.h"
#include "peg/pegkit.h"
#include "peg/pegstring.h"
#include "ui/layoutloader.h"
#include "ui/icontext.h"
#include "ui/scrolllist.h"

namespace {

constexpr int kRowHeight = 20;
constexpr WORD kSelectSignal =
    PegSignalType(CTextListControl::kListId, kPegSigListSelect);                    // 0x81EC
constexpr WORD kOkClicked = PegSignalType(CLanguagePicker::kOkId, kPegSigClicked);  // 0x8644
constexpr uint8_t kPriority = 251;

// Written by the setting's delivery on the publisher's thread.
std::atomic<uint16_t> g_currentUiLanguage{0};

const char16_t* const kLanguageNames[CLanguagePicker::kLanguages] = {
    u"English",    u"UK English", u"France",  u"German",    u"Spanish", u"Italian",
    u"Portuguese", u"Finnish",    u"Swedish", u"Norwegian", u"Dutch",   u"Chinese",
    u"Japanese",   u"Arabic",     u"Korean",  u"Cyillic",   u"Greek",
};

// Row -> column. The rows follow the picker's order, which is not the
// tables' column order: a row number used as the column showed German in
// Spanish, Spanish in Italian and so on.
constexpr WORD kColumns[CLanguagePicker::kLanguages] = {0, 0, 1, 2, 5, 4, 10, 8, 9,
                                                        7, 3, 0, 0, 0, 0, 0,  0};

// A row of the list: its id is the value the picker reads back.
class CTextRow : public CIconText {
 public:
  CTextRow(const WCHAR* text, const WCHAR* data, const PegRect& r, WORD id, DWORD style,
           uint32_t extra)
      : CIconText(text, r, id, style),
        m_data(data ? reinterpret_cast<const char16_t*>(data) : u""),
        m_extra(extra) {}
  const std::u16string& Data() const { return m_data; }
  uint32_t Extra() const { return m_extra; }

 private:
  std::u16string m_data;
  uint32_t m_extra;
};

}  // namespace

WORD UiLanguageColumn(int row) {
  return row >= 0 && row < CLanguagePicker::kLanguages ? kColumns[row] : 0;
}

uint16_t CurrentUiLanguage() { return g_currentUiLanguage.load(); }

void SwitchUiLanguage(int row) {
  PegSetLanguage(UiLanguageColumn(row));
  PegKit* kit = PegKit::Current();
  if (!kit) return;
  // The presentation manager hands 19 to every window; 14 repaints them.
  kit->Queue().Post(PegMessage(kPegMsgLanguage, &kit->Presentation()));
  kit->Queue().Post(PegMessage(kPegMsgPaint, &kit->Presentation()));
}

// --- Text list control -------------------------------------------------------

CTextListControl::CTextListControl(uint16_t id, const PegRect& rect, uint32_t)
    : CBaseControl(id, rect, 0, nullptr, nullptr) {
  Initialize();
}

bool CTextListControl::Initialize() {
  if (m_list) return true;
  LayoutLoader loader(this);
  const PegRect& r = Rect();
  loader.AddScrollList(r.left, r.top, r.right, r.bottom, kListId);
  for (PegThing* k = First(); k; k = k->Next())
    if (k->Id() == kListId && dynamic_cast<CScrollList*>(k)) m_list = static_cast<CScrollList*>(k);
  return true;
}

void CTextListControl::AddRowWithId(const WCHAR* text, const WCHAR* data, WORD id, uint32_t extra,
                                    bool show) {
  if (!m_list) return;
  const PegRect c = m_list->ClientRect();
  PegRect r = {c.left, c.top, static_cast<SHORT>(c.right - CScrollList::kScrollBarWidth), c.top};
  if (const int n = m_list->Count(); n > 0)
    if (PegThing* last = m_list->GetItem(n - 1))
      r.top = static_cast<SHORT>(last->Rect().bottom + 1);
  r.bottom = static_cast<SHORT>(r.top + kRowHeight - 1);
  auto* row = new CTextRow(text, data, r, id, kPegStyleEnabled | kPegTextLeft, extra);
  row->SetFont(static_cast<WORD>(m_rowFont));
  row->SetSignals(static_cast<WORD>(row->SignalMask() | (1u << kPegSigClicked)));
  m_list->Add(row, show);
  if (id >= m_nextRowId) m_nextRowId = static_cast<uint16_t>(id + 1);
}

int CTextListControl::SelectedRowId() const {
  PegThing* row = m_list ? m_list->GetSelected() : nullptr;
  return row ? row->Id() : -1;
}

int CTextListControl::SelectedRowIndex() const {
  PegThing* row = m_list ? m_list->GetSelected() : nullptr;
  return row ? m_list->IndexOf(row) : -1;
}

int CTextListControl::Message(const PegMessage& m) {
  if (m.type == kSelectSignal) {
    if (PegThing* parent = Parent()) {
      parent->Message(m);
      PegMessage told(kSelectedMessage, parent, 100);
      told.source = this;
      parent->Message(told);
    }
    return 0;
  }
  // A tapped row becomes the selection; the list signals it when it changed.
  if (m.type >= kPegMsgFirstSignal && (m.type - kPegMsgFirstSignal) % 16 == kPegSigClicked &&
      m_list && m.source && m_list->IndexOf(m.source) >= 0) {
    m_list->ItemTouched(m.source);
    return 0;
  }
  return CBaseControl::Message(m);
}

// --- Language picker ---------------------------------------------------------

CLanguagePicker::CLanguagePicker(uint16_t id, const PegRect& rect, const LayoutNode* node)
    : CBaseControl(id, rect, 0, nullptr, node) {
  Initialize();
  m_owner = ovnCManager::GetComponent(kUiLanguageSetting);
  if (!m_owner) return;
  if (SubscribeTo(m_owner, kUiLanguageSetting, kPriority) != 0) {
    // Nothing stored yet: store the current language, then follow it.
    ApplyLanguage(CurrentUiLanguage());
    SubscribeTo(m_owner, kUiLanguageSetting, kPriority);
  }
}

CLanguagePicker::~CLanguagePicker() {
  if (m_owner) UnsubscribeFrom(m_owner, kUiLanguageSetting);
}

bool CLanguagePicker::Initialize() { return CreateChildren(); }

bool CLanguagePicker::CreateChildren() {
  if (Node()) {
    LoadChildren();
    m_list = dynamic_cast<CTextListControl*>(Find(kListControlId, true));
  }
  if (!m_list) return true;
  for (int i = 0; i < kLanguages; ++i) {
    const WCHAR* name = reinterpret_cast<const WCHAR*>(kLanguageNames[i]);
    m_list->AddRowWithId(name, name, static_cast<WORD>(i), 1, true);
  }
  m_list->SetRowFont(CurrentUiLanguage());
  return true;
}

bool CLanguagePicker::ApplyLanguage(uint16_t row) {
  SwitchUiLanguage(row);
  // The row's place is the language: its id is the list's for row 0.
  const int selected = m_list ? m_list->SelectedRowIndex() : -1;
  if (selected < 0) return false;
  g_currentUiLanguage = static_cast<uint16_t>(selected);
  uint8_t bytes[2];
  ce::put_le16(bytes, row);
  CSavedSettingData data(kUiLanguageSetting, 0);
  if (data.SetValue(bytes, sizeof bytes) != 0) return false;
  if (m_owner)
    m_owner->DoAction(&data);
  else
    ovnCManager::DoAction(kUiLanguageSetting, &data);
  return true;
}

int CLanguagePicker::Message(const PegMessage& m) {
  if (m.type == kSelectSignal) {
    if (m_list) {
      const int row = m_list->SelectedRowIndex();
      if (row >= 0) m_pending = static_cast<uint16_t>(row);
    }
    return Parent() ? Parent()->Message(m) : 0;
  }
  if (m.type == kOkClicked) {
    ApplyLanguage(m_pending);
    return 0;
  }
  return CBaseControl::Message(m);
}

ovnConsumerCallback_t CLanguagePicker::GetConsumerCallback(ovnDataID_t id) {
  return id == kUiLanguageSetting ? &OnSetting : nullptr;
}

void CLanguagePicker::OnSetting(ovnBCComponent*, ovnBCComponent*, ovnDataID_t id,
                                ovnCData<>* data) {
  if (id != kUiLanguageSetting || data == nullptr) return;
  auto* blob = dynamic_cast<ovnCData<ovnDataBlob>*>(data);
  if (!blob) return;
  ovnDataBlob value;
  if (blob->Load(value) != 0 || value.m_nLength < 2 || !value.m_pValue) return;
  g_currentUiLanguage = ce::get_le16(value.m_pValue);
}
