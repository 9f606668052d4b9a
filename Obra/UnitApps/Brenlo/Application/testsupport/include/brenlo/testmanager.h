// The engine manager the screen tests start their component tables with:
// no platform, no saved-settings path, no configuration.
#pragma once

#include "ovnmanager.h"

namespace brenlotest {

class TestManager : public ovnCManager {
 public:
  int32_t InitPlatform(const WCHAR*) override { return 0; }
  int32_t OnSetSavedSettingsPath(int32_t) override { return 0; }
  int32_t TerminatePlatform() override { return 0; }
  int32_t Configuration() override { return 0; }
};

}  // namespace brenlotest
