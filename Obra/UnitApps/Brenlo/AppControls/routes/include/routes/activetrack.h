// The application's hold on the active track: one holder keeps a counted
// reference to the nav-info component's shared track object, and a
// throw-away consumer that subscribes for a moment makes the holder take
// the current one. Readers build the consumer on the stack, Subscribe,
// read the holder's line (under the line's own lock), and let the
// consumer go, which ends the subscription.
#pragma once

#include <cstdint>

#include "navinfo/ovnactivetrackref.h"
#include "ovnbccomponent.h"

class ActiveTrackLinePtr {
 public:
  ActiveTrackLinePtr() = default;
  virtual ~ActiveTrackLinePtr();
  ActiveTrackLinePtr(const ActiveTrackLinePtr&) = delete;
  ActiveTrackLinePtr& operator=(const ActiveTrackLinePtr&) = delete;

  // A shared object (kind 3) is held by reference; a serial one (kind 4) is
  // read back into an object of the holder's own; others are ignored.
  virtual void OnData(ovnCData<>* data);
  // Holds a new object read from the form; -1 (holding none) when it does
  // not read.
  virtual int32_t CreateFromBuffer(ovnDataID_t id, uint8_t* buffer, uint32_t length, uint16_t tag);

  ovnCActiveTrackRef* Get() const { return m_pHeld; }
  ovnCTrackLine* Line() const { return m_pHeld != nullptr ? m_pHeld->GetTrackLine() : nullptr; }
  void Reset();

 private:
  ovnCActiveTrackRef* m_pHeld = nullptr;
};

// The application-wide holder.
ActiveTrackLinePtr& ActiveTrackHolder();

class ActiveTrackConsumer : public ovnBCComponent {
 public:
  ~ActiveTrackConsumer() override;
  // Subscribes to the owner of the active track (priority 251) and has the
  // holder take the current object; the framework's status.
  int32_t Subscribe();
  ovnConsumerCallback_t GetConsumerCallback(ovnDataID_t id) override;

 private:
  ovnBCComponent* m_pOwner = nullptr;
};
