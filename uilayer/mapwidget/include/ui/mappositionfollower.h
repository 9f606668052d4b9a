// Keeps a map widget on the receiver's position: a consumer of the location
// provider's PVT records. Records arrive on the provider's thread and are
// kept under a lock; the widget's kit timer takes the newest one on the UI
// thread and hands its position and heading to the widget, which then
// repaints. The timer runs while the widget is shown.
#pragma once

#include <mutex>

#include "ovnbccomponent.h"
#include "ovnldprecords.h"
#include "peg/pegmessage.h"

class CMapWidget;

class CMapPositionFollower : public ovnBCComponent {
 public:
  static constexpr WORD kTimer = 99;
  static constexpr uint32_t kPriority = 251;

  // Subscribes to the provider when the engine has one.
  explicit CMapPositionFollower(CMapWidget* widget);
  ~CMapPositionFollower() override;
  CMapPositionFollower(const CMapPositionFollower&) = delete;
  CMapPositionFollower& operator=(const CMapPositionFollower&) = delete;

  ovnConsumerCallback_t GetConsumerCallback(ovnDataID_t id) override;
  // A widget message the widget does not handle itself; 1 asks for a
  // repaint.
  int Handle(const PegMessage& m);
  // Any thread: keeps the record for the next timer.
  void Feed(const ovnPVTData_t& record);
  bool Subscribed() const { return m_publisher != nullptr; }

 private:
  static void OnPvtData(ovnBCComponent* consumer, ovnBCComponent* publisher, ovnDataID_t id,
                        ovnCData<>* data);
  CMapWidget* m_widget;
  ovnBCComponent* m_publisher = nullptr;
  std::mutex m_lock;
  ovnPVTData_t m_record;
  bool m_fresh = false;
};
