// The map widget's position feeder; see mappositionfollower.h.
#include "ui/mappositionfollower.h"

#include "ovndataids.h"
#include "ovnmanager.h"
#include "ui/mapwidget.h"

CMapPositionFollower::CMapPositionFollower(CMapWidget* widget) : m_widget(widget) {
  if (ovnBCComponent* ldp = ovnCManager::GetComponent(LDP_PVT_DATA_ID))
    if (SubscribeTo(ldp, LDP_PVT_DATA_ID, kPriority) == 0) m_publisher = ldp;
}

CMapPositionFollower::~CMapPositionFollower() {
  if (m_publisher) UnsubscribeFrom(m_publisher, LDP_PVT_DATA_ID);
}

ovnConsumerCallback_t CMapPositionFollower::GetConsumerCallback(ovnDataID_t id) {
  return id == LDP_PVT_DATA_ID ? &CMapPositionFollower::OnPvtData : nullptr;
}

void CMapPositionFollower::OnPvtData(ovnBCComponent* consumer, ovnBCComponent*, ovnDataID_t,
                                     ovnCData<>* data) {
  ovnPVTData_t record;
  if (consumer && data && static_cast<ovnCData<ovnPVTData_t>*>(data)->Load(record) == 0)
    static_cast<CMapPositionFollower*>(consumer)->Feed(record);
}

void CMapPositionFollower::Feed(const ovnPVTData_t& record) {
  std::lock_guard<std::mutex> guard(m_lock);
  m_record = record;
  m_fresh = true;
}

int CMapPositionFollower::Handle(const PegMessage& m) {
  switch (m.type) {
    case kPegMsgShow:
    case kPegMsgCurrent:
      m_widget->KillTimer(kTimer);
      m_widget->SetTimer(kTimer, 1, 1);
      return 0;
    case kPegMsgHide: m_widget->KillTimer(kTimer); return 0;
    case kPegMsgTimer: {
      if (m.param != kTimer) return 0;
      ovnPVTData_t record;
      {
        std::lock_guard<std::mutex> guard(m_lock);
        if (!m_fresh) return 0;
        record = m_record;
        m_fresh = false;
      }
      if (record.m_nFixMode == OVN_FIX_MODE_NONE) return 0;
      m_widget->SetPosition(record.m_Position.m_dLatitude, record.m_Position.m_dLongitude,
                            record.m_fCourse);
      return 1;
    }
    default: return 0;
  }
}
