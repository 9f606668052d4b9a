// A main map control for tests of screens that open the modal map
// screens: made by the control factory on a screen of its own that is
// not shown, the first map control of the run. UI thread only.
#pragma once

#include <memory>

#include "appcontrols/controlfactory.h"
#include "ce/bytes.h"
#include "mapscreens/mapcontrol.h"

namespace maptest {

class MainMapControl {
 public:
  // False when the factory refuses the control.
  bool Make() {
    if (!JoinMapControlClass()) return false;
    m_screen = std::make_unique<CBaseControl>(50, PegRect{0, 0, 239, 296}, 0, nullptr, nullptr);
    LayoutRecordBuffer r{};
    ce::put_le32(r.data(), 2);
    uint8_t* b = r.data() + 4;
    ce::put_le16(b + 4, 239);
    ce::put_le16(b + 6, 296);
    ce::put_le32(b + 8, (uint32_t{8} << 16) | kMapControlClass);
    return ControlFactory::Instance()->Create(m_screen.get(), r, nullptr) &&
           ::MainMapControl() != nullptr;
  }
  void Remove() { m_screen.reset(); }

 private:
  std::unique_ptr<CBaseControl> m_screen;
};

}  // namespace maptest
