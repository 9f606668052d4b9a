// Test helper: the serial-port provider recording what the decoder
// committed at each completed epoch (before fix processing), with the
// sentences seen.
#pragma once

#include <mutex>
#include <vector>

#include "ldpcom/ovnldpcom.h"

class RecordingLdp : public ovnCLdpCom {
 public:
  using ovnCLdpCom::ovnCLdpCom;
  struct Epoch {
    double time;
    ovnPositionData_t position;
    ovnPVTData_t pvt;
    bool counts;  // the base publishes a fix for it
    bool gga;
  };
  std::vector<Epoch> Epochs() {
    std::lock_guard<std::mutex> g(lock_);
    return epochs_;
  }

 protected:
  // The epoch is taken before the fix processing changes it, and listed
  // only after the processing has published it: a test that sees an epoch
  // listed then finds its publications too.
  void OnEpochComplete() override {
    const Epoch epoch{m_dEpochTime, m_Position, m_PVT, m_bRmcSeen || (m_bGgaSeen && m_bVtgSeen),
                      m_bGgaSeen != 0};
    ovnCLdpCom::OnEpochComplete();
    std::lock_guard<std::mutex> g(lock_);
    epochs_.push_back(epoch);
  }

 private:
  std::mutex lock_;
  std::vector<Epoch> epochs_;
};
