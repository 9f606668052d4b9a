// The settings menu (screen 35, class 3162): "Navigation" opens the
// navigation options through the screen's links; the other items hand over
// to the shell's own screens. The menu stays while the user is in a screen
// it opened and closes itself when any other screen covers it. UI thread.
#pragma once

#include <cstdint>

#include "ce/types.h"
#include "items/titledscreen.h"
#include "settings/profilescreens.h"

class CSettingsMenu : public CTitledScreen {
 public:
  static constexpr uint16_t kClassId = 3162;
  enum : uint16_t {
    kNavigation = 1,
    kVolumeBrightness = 2,
    kMemory = 3,
    kConnectivity = 4,
    kAbout = 5,
    kDiagnostics = 7,
  };
  CSettingsMenu(uint16_t id, const PegRect& rect, ovnCNamedObjectMap* map, const LayoutNode* node);
  // The children, then the focus on the first item once shown.
  bool Initialize() override;
  bool CreateChildren() override;
  int Message(const PegMessage& m) override;
  bool OpenedShellScreen() const { return m_openedShellScreen; }

 private:
  // Clears the light of every item but the current one.
  void DimAllButCurrent();
  FocusLinkMap m_focusLinks;
  bool m_openedShellScreen = false;
  DWORD m_processId;
};

void JoinSettingsMenu();
