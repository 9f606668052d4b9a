#include "settings/alarmpages.h"

#include <cstdlib>
#include <string>
#include <vector>

#include "appcontrols/controlfactory.h"
#include "appscreens/sharedrecords.h"
#include "ce/bytes.h"
#include "navcommon/navtexts.h"
#include "peg/pegstring.h"
#include "pagekit.h"
#include "settings/profilescreens.h"
#include "ui/buttonlabels.h"
#include "ui/dropdown.h"
#include "ui/layoutloader.h"

namespace {

constexpr WORD kShowTimer = 3167;

void RegisterTexts() {
  static const PegStringEntry kTexts[] = {{782, u"On"},     {779, u"Off"},    {622, u"Exactly"},
                                          {326, u"15 Min"}, {374, u"30 Min"}, {347, u"1 Hour"},
                                          {469, u"Before"}, {427, u"After"}};
  for (const PegStringEntry& e : kTexts)
    if (!PegHasString(e.id)) PegAddStringTable(&e, 1);
}

using settingspages::LoadLayout;
using settingspages::Make;
using settingspages::Texts;

}  // namespace

CAlarmSwitchPage::CAlarmSwitchPage(uint16_t id, const PegRect& rect, ovnCNamedObjectMap* map,
                                   const LayoutNode* node)
    : CBaseControl(id, rect, 0, map, node), m_record(GetAlarmClockRecord(map)) {
  if (m_record != nullptr) m_record->status = 2;
}

bool CAlarmSwitchPage::CreateChildren() {
  if (!LoadLayout(this, Node())) return false;
  LetLabelsPassTaps(Find(kOn, false));
  LetLabelsPassTaps(Find(kOff, false));
  return true;
}

void CAlarmSwitchPage::PostLink(int32_t link) {
  if (PegMessageQueue* q = MessageQueue())
    q->Post(PegMessage(0x4005, Parent(), static_cast<SHORT>(link & 0xFFFF)));
}

int CAlarmSwitchPage::Message(const PegMessage& m) {
  switch (m.type) {
    case kPegMsgCurrent:
      // Set on the page it opened: this page goes too.
      if (!m_closing && m_record != nullptr && m_record->status == 0) {
        m_closing = true;
        PostLink(kOff);
      }
      break;
    case PegSignalType(kOn, kPegSigClicked):
      if (m_record != nullptr) PostLink(m_record->onLink);
      return 0;
    case PegSignalType(kOff, kPegSigClicked):
      if (m_record != nullptr) {
        m_record->status = 1;
        if (m_record->kind == 1 || m_record->kind == 2) m_record->offset[0] = 0;
      }
      // The screen's links close the page.
      if (Parent() != nullptr) Parent()->Message(m);
      return 0;
    default: break;
  }
  return CBaseControl::Message(m);
}

constexpr int16_t CAlarmOffsetPage::kMinutes[4];

CAlarmOffsetPage::CAlarmOffsetPage(uint16_t id, const PegRect& rect, ovnCNamedObjectMap* map,
                                   const LayoutNode* node)
    : CBaseControl(id, rect, 0, map, node), m_record(GetAlarmClockRecord(map)) {}

bool CAlarmOffsetPage::Initialize() {
  if (m_record != nullptr) m_record->status = 2;
  return CreateChildren();
}

bool CAlarmOffsetPage::CreateChildren() {
  if (!LoadLayout(this, Node())) return false;
  if (auto* title = dynamic_cast<PegPrompt*>(Find(kTitle, true)))
    title->DataSet(m_record != nullptr && m_record->title != nullptr ? m_record->title : u"");
  m_offset = dynamic_cast<CDropDownList*>(Find(kOffset, true));
  m_sign = dynamic_cast<CDropDownList*>(Find(kSign, true));
  // The entries are made first, so the stored choice shows and counts.
  RefillChoice(m_offset, Texts({622, 326, 374, 347}));
  RefillChoice(m_sign, Texts({469, 427}));
  const uint8_t* o = m_record != nullptr ? m_record->offset : nullptr;
  const auto v = static_cast<int32_t>(o != nullptr ? ce::get_le32(o) : 0);
  m_sign_ = v < 0 ? -1 : 1;
  if (m_sign) m_sign->SelectIndex(v < 0 || v < 0x10000 ? 0 : 1);
  const int minutes = std::abs(static_cast<int16_t>(o != nullptr ? ce::get_le16(o + 2) : 0));
  for (int i = 0; i < 4; ++i)
    if (kMinutes[i] == minutes && m_offset) m_offset->SelectIndex(i);
  FollowOffset();
  SetTimer(kShowTimer, 1, 0);
  return true;
}

void CAlarmOffsetPage::FollowOffset() {
  if (m_sign == nullptr) return;
  const bool exactly = m_offset == nullptr || m_offset->GetSelectedIndex() == 0;
  m_sign->SetStyle(exactly ? m_sign->Style() & ~kPegStyleEnabled
                           : m_sign->Style() | kPegStyleEnabled);
  m_sign->SetVisible(!exactly);
  if (Parent() != nullptr) Invalidate();
}

int CAlarmOffsetPage::Message(const PegMessage& m) {
  switch (m.type) {
    case kPegMsgTimer:
      // Showing the screen showed every child: the side follows again.
      if (m.param != kShowTimer) break;
      KillTimer(kShowTimer);
      if (m_firstShow) {
        m_firstShow = false;
        FollowOffset();
      }
      return 0;
    case PegSignalType(kOffset, kPegSigListSelect):
      if (m_offset != nullptr && !m_offset->IsOpen()) FollowOffset();
      break;
    case PegSignalType(kSet, kPegSigClicked):
      // The choices' entries have small ids too: only the key counts.
      if (m.source == nullptr || m.source->Parent() != this) break;
      if (m_record != nullptr) {
        m_record->status = 0;
        m_sign_ = m_sign != nullptr && m_sign->GetSelectedIndex() == 0 ? -1 : 1;
        const int i = m_offset != nullptr ? m_offset->GetSelectedIndex() : -1;
        if (i >= 0 && i < 4) {
          m_record->offset[0] = 1;
          m_record->offset[1] = 0;
          ce::put_le16(m_record->offset + 2, static_cast<uint16_t>(m_sign_ * kMinutes[i]));
        }
      }
      if (Parent() != nullptr) Parent()->Message(m);
      return 0;
    default: break;
  }
  return CBaseControl::Message(m);
}

void JoinAlarmPages() {
  RegisterTexts();
  ControlFactory::JoinClass(CAlarmSwitchPage::kClassId, &Make<CAlarmSwitchPage>);
  ControlFactory::JoinClass(CAlarmOffsetPage::kClassId, &Make<CAlarmOffsetPage>);
}
