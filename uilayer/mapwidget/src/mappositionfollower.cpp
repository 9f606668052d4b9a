// The map widget's position feeder; see mappositionfollower.h.
#include "ui/mappositionfollower.h"

#include "ovndataids.h"
#include "ovnmanager.h"
#include "peg/pegkit.h"
#include "ui/mapwidget.h"

// Takes position records from the component that publishes LDP_PVT_DATA_ID and moves the map
// widget through the kit's message queue. A delivered record goes into one record shared by all
// followers, then a message for this follower's widget is posted; Handle later reads the shared
// record. The message holds no position, so a burst ends at the newest one. m_publisher is set
// only after a successful subscription, so the destructor ends just that.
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

namespace {
// The newest record, one for all followers.
ovnCData<ovnPVTData_t>& SharedPvt() {
  static ovnCData<ovnPVTData_t> shared(LDP_PVT_DATA_ID);
  return shared;
}
}  // namespace

void CMapPositionFollower::Feed(const ovnPVTData_t& record) {
  // Stored before posting, so the handler finds this record or a newer one.
  SharedPvt().Store(record);
  if (PegKit* kit = PegKit::Current()) {
    PegMessage m(kMsgPvt, m_widget, static_cast<SHORT>(LDP_PVT_DATA_ID & 0x7FFF));
    m.words[0] = static_cast<LONG>(LDP_PVT_DATA_ID);
    kit->Queue().MergePost(m);
  }
}

// Returns 1 only when the widget was moved. The course is truncated, so 53.5 becomes 53.
int CMapPositionFollower::Handle(const PegMessage& m) {
  if (m.type != kMsgPvt || static_cast<uint32_t>(m.words[0]) != LDP_PVT_DATA_ID) return 0;
  ovnPVTData_t record;
  if (SharedPvt().Load(record) != 0) return 0;
  const auto& p = record.m_Position;
  // Both coordinates must be zero to count as no position, so a fix on the equator passes.
  if (record.m_nFixMode == OVN_FIX_MODE_NONE || (p.m_dLongitude == 0.0 && p.m_dLatitude == 0.0))
    return 0;
  // The heading in whole degrees.
  m_widget->SetPosition(p.m_dLatitude, p.m_dLongitude,
                        static_cast<double>(static_cast<int32_t>(record.m_fCourse)));
  return 1;
}
