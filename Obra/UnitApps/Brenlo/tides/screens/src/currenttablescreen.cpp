// The tidal current table: a current station's maxima and slacks on the
// engine date, with speeds and the flood and ebb directions.
#include <cmath>
#include <cstdio>
#include <vector>

#include "peg/pegmessage.h"
#include "screenhelpers.h"
#include "peg/pegstring.h"
#include "tidescreens/tidescreens.h"
#include "ui/dropdown.h"
#include "ui/listcontrol.h"
#include "ui/listrow.h"

namespace {

constexpr uint16_t kSelector = 4, kDate = 8, kFlood = 9, kEbb = 10, kList = 11;
constexpr WORD kSigSelected = 0x804C, kSigClose = 0x80C4, kMsgClose = 33;

std::u16string Ascii(const char* s) { return WidenName(s); }

}  // namespace

// A null list leaves the selector emptied. Item i is entry i of the list, so the selected index
// can be used directly as a station index.
void FillStationSelector(CDropDownList* selector, const uint8_t* list, int32_t count,
                         int32_t entrySize) {
  if (selector == nullptr) return;
  selector->RemoveAll();
  for (int32_t i = 0; list && i < count; ++i) {
    const std::u16string name = WidenName(StationListName(list, entrySize, i));
    ListRow::AddTextItem(selector, name.c_str(), static_cast<uint16_t>(5000 + i), 79, 80, 5,
                         0xd0000041);
    // A tap on the item chooses it, as on the drop-downs a layout builds.
    if (PegThing* item = selector->GetItem(i))
      item->SetSignals(static_cast<WORD>(item->SignalMask() | (1u << kPegSigClicked)));
  }
  if (count > 0) selector->SelectIndex(0);
}

std::u16string WidenName(const char* text) {
  std::u16string out;
  // The step through unsigned char keeps bytes above 0x7F from being sign-extended: 0xE9 becomes
  // U+00E9, not U+FFE9.
  for (; text && *text; ++text) out += static_cast<char16_t>(static_cast<unsigned char>(*text));
  return out;
}

void SetPromptText(PegThing* screen, uint16_t id, const std::u16string& text) {
  if (auto* prompt = dynamic_cast<PegPrompt*>(screen->Find(id, true))) {
    // The copy style must be set before DataSet, because callers pass temporary strings that are
    // gone once this returns.
    prompt->SetStyle(prompt->Style() | kPegStyleCopyText);
    prompt->DataSet(text.c_str());
    prompt->Invalidate();
  }
}

CCurrentTableScreen::CCurrentTableScreen(uint16_t id, const PegRect& rect, ovnCNamedObjectMap* map,
                                         const LayoutNode* node)
    : CBaseControl(id, rect, 0, map, node) {}

CCurrentTableScreen::~CCurrentTableScreen() { FreeStationList(m_list); }

bool CCurrentTableScreen::Initialize() {
  if (Node() == nullptr || !LoadChildren()) return false;
  m_selector = dynamic_cast<CDropDownList*>(Find(kSelector, true));
  // Taken from the database, not the list file. The array belongs to this screen until the
  // destructor frees it.
  m_list = GetStationList(&m_count, &m_entrySize, true, false);
  if (m_list == nullptr) {
    // Without current stations there is no table: the screen closes
    // rather than stand empty.
    if (PegMessageQueue* q = MessageQueue()) q->Post(PegMessage(kMsgClose, nullptr, 3));
    return false;
  }
  FillStationSelector(m_selector, m_list, m_count, m_entrySize);
  Fill();
  return true;
}

void CCurrentTableScreen::Fill() {
  // Keeps the index inside the list: with 40 stations, -1 becomes 0 and 40 becomes 39. Initialize
  // fills only with a non-null list, which holds at least one station.
  if (m_station < 0) m_station = 0;
  if (m_station > m_count - 1) m_station = m_count - 1;
  SYSTEMTIME date{};
  // This call comes first: it supplies the engine date shown below and replaces the kept events
  // that GetCurrentDayEvents then copies out.
  ComputeCurrentDay(&date, StationListName(m_list, m_entrySize, m_station));
  CurrentEventView events[11] = {};
  GetCurrentDayEvents(events);
  char buf[32];
  // Month, day and two-digit year: 5 March 2024 gives "03/05/24".
  std::snprintf(buf, sizeof buf, "%02d/%02d/%02d", date.wMonth, date.wDay, date.wYear % 100);
  SetPromptText(this, kDate, Ascii(buf));
  auto* list = dynamic_cast<CListControl*>(Find(kList, true));
  if (list) list->RemoveAllRows();
  const WCHAR* trueText = PegLookupString(947);
  for (int i = 0; i < 11; ++i) {
    const CurrentEventView& e = events[i];
    // An entry without an event (type 8) is skipped, not taken as the end, so later entries still
    // get their rows.
    if (e.type > 7) continue;
    if (e.type == 0 || e.type == 1) {
      // The fraction is dropped, not rounded: 359.7 shows as 359, never 360. With several maxima
      // of one type, the last one's direction stays in the field.
      std::snprintf(buf, sizeof buf, "%d ", static_cast<int>(std::trunc(e.direction)));
      SetPromptText(this, e.type == 0 ? kFlood : kEbb, Ascii(buf) + (trueText ? trueText : u""));
    }
    const std::u16string row = tidetext::CurrentRow(e);
    if (list)
      list->AddRow(row.c_str(), row.c_str(), 0xd0000081, false, i % 2 == 0 ? 177 : 178, 58, 0, 0);
  }
  if (list) list->Invalidate();
}

int CCurrentTableScreen::Message(const PegMessage& m) {
  if (m.type == kSigSelected && m_selector) {
    m_station = m_selector->GetSelectedIndex();
    Fill();
    Invalidate();
  } else if (m.type == kSigClose) {
    // The close is posted, so it is handled from the queue after this call and the base class can
    // still process the message.
    if (PegMessageQueue* q = MessageQueue()) q->Post(PegMessage(kMsgClose, nullptr, 3));
  }
  return CBaseControl::Message(m);
}
