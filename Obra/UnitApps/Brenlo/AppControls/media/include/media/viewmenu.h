// The View menu (class 3104, screen 4): six picture buttons in two columns
// leading to Local Info, Tracks, Media, Profiles, Maps and Settings. Local
// Info first makes the current position the selected location; Media hands
// over to the media application when it runs. The arrow keys wrap round
// the columns and rows through the focus links; the menu closes itself
// when it is covered without a button having been used. UI thread.
#pragma once

#include <cstdint>

#include "navscreens/navmenus.h"
#include "ui/basecontrol.h"

class CViewMenu : public CBaseControl {
 public:
  static constexpr uint16_t kClassId = 3104;
  enum : WORD {
    kMaps = 3,
    kLocalInfo = 5,
    kTracks = 7,
    kProfiles = 9,
    kSettings = 11,
    kMedia = 13,
  };

  CViewMenu(uint16_t id, const PegRect& rect, const LayoutNode* node);
  bool Initialize() override;
  bool CreateChildren() override;
  int Message(const PegMessage& m) override;
  const FocusTable& Links() const { return m_links; }
  bool KeepOpen() const { return m_keepOpen; }

 private:
  FocusTable m_links;
  bool m_keepOpen = false;
};

void JoinViewMenu();
