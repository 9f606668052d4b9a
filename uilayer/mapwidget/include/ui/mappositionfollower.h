// Keeps a map widget on the receiver's position: a consumer of the location
// provider's PVT records. Each record arrives on the provider's thread, goes
// into one data object all followers share, and posts message 0x4002 to the
// follower's widget; a pending one takes the new post in its place, so a
// burst of fixes moves the widget once. On the UI thread the widget hands the
// message to `Handle`, which gives the newest record's position and heading
// to the widget (and its view); a record at exactly 0, 0 or without a fix
// moves nothing.
#pragma once

#include "ovnbccomponent.h"
#include "ovnldprecords.h"
#include "peg/pegmessage.h"

class CMapWidget;

class CMapPositionFollower : public ovnBCComponent {
 public:
  static constexpr WORD kMsgPvt = 0x4002;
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
  // Any thread: keeps the record for every follower and tells the widget.
  void Feed(const ovnPVTData_t& record);
  bool Subscribed() const { return m_publisher != nullptr; }

 private:
  static void OnPvtData(ovnBCComponent* consumer, ovnBCComponent* publisher, ovnDataID_t id,
                        ovnCData<>* data);
  CMapWidget* m_widget;
  ovnBCComponent* m_publisher = nullptr;
};
