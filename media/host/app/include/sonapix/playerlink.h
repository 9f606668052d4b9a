// The navigation link as the player control library ("Tunedrive.dll")
// takes it: Request(code, text) goes to the host's CNavLink as a state
// notice (213 with the file that starts playing). The music and audiobook
// views hand it on to the player binding, which outlives their calls, so
// the host keeps one for its own life. UI thread only.
#pragma once

#include <cstdint>

#include "media/playerctl.h"
#include "sonapix/navlink.h"

class CPlayerLink final : public PlayerNavLink {
 public:
  // Null link: nothing is sent (every request answers 0).
  explicit CPlayerLink(CNavLink* link) : m_link(link) {}
  ~CPlayerLink() = default;
  CPlayerLink(const CPlayerLink&) = delete;
  CPlayerLink& operator=(const CPlayerLink&) = delete;

  int32_t Request(int32_t code, const WCHAR* text) override;

 private:
  CNavLink* m_link;
};
