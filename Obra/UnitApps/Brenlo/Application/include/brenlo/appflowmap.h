// The application's screen flow map: the navigation tables of every
// screen, the hot keys, and per-screen overrides of the hot keys for the
// screen on top (key 31 steps through the main pages). Products 3 and 5
// have one more page in the step. UI thread.
#pragma once

#include <cstdint>
#include <vector>

#include "ui/screenflowmap.h"

// Hot-key override: on `screen`, `key` opens `target` (-1: nothing).
struct FlowOverride {
  int32_t key;
  int16_t screen;
  int16_t target;
};

class CAppScreenFlowMap : public CScreenFlowMap {
 public:
  // The overrides are patched for the product variant given (3 and 5 add a
  // page); by default the one the application manager read.
  CAppScreenFlowMap();
  explicit CAppScreenFlowMap(int32_t variant);

  // The override for the top screen, else the hot-key table; -1 for none.
  int ScreenForKey(int32_t key) override;
  // The id of the kit's top screen, -1 without one.
  virtual int TopScreen() const;

  const std::vector<FlowOverride>& Overrides() const { return m_overrides; }

 private:
  std::vector<FlowOverride> m_overrides;  // ends at key -1
};
