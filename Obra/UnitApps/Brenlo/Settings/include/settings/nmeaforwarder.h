// Forwards the NMEA output component's sentences (GLL, GGA, GSA, GSV) to
// the shell's toolbar driver "SHL0:", unchanged, while the shell's NMEA
// output mode is 1 or 2. The program makes the forwarder at start, enables
// it at the main window's first paint, asks the shell again on every USB
// mode change and drops it at exit (all on the UI thread); sentences are
// written from the NMEA output component's thread.
#pragma once

#include "ovnbccomponent.h"

class CNmeaForwarder : public ovnBCComponent {
 public:
  ~CNmeaForwarder() override;
  // Subscribes to the four sentence ids of their owner; nothing without one.
  void Subscribe();
  void Unsubscribe();
  bool Subscribed() const { return m_pPublisher != nullptr; }
  ovnConsumerCallback_t GetConsumerCallback(ovnDataID_t id) override;

 private:
  static void OnSentence(ovnBCComponent* consumer, ovnBCComponent* publisher, ovnDataID_t id,
                         ovnCData<>* data);
  ovnBCComponent* m_pPublisher = nullptr;
};

void CreateNmeaForwarder();
// The first call turns forwarding on and asks the shell for its mode.
void EnableNmeaForwarding();
// Follows the shell's NMEA output mode (after a USB mode change).
void UpdateNmeaForwarding();
void DestroyNmeaForwarder();
// The program's forwarder, or null.
CNmeaForwarder* NmeaForwarder();
