// The shell's key mapper: the UI layer's flow map with the shell's nearly
// empty tables (the start target 16, the main screen, and nothing else: the
// shell's screens take their keys themselves) and a translation that can
// combine two keys, where a first key whose entry has kind 6 arms the
// sequence table for the second. UI thread only.
#pragma once

#include <cstdint>

#include "ui/screenflowmap.h"

// Sequence table entry; the table ends at the entry whose marker is -1.
struct FlowSequenceEntry {
  int16_t marker;
  int16_t key;
  int16_t target;
};

class ShellKeyMapper : public CScreenFlowMap {
 public:
  // Each null table is replaced by the built-in one.
  ShellKeyMapper(const FlowScreenEntry* screens = nullptr, const FlowHotKey* starts = nullptr,
                 const FlowSequenceEntry* sequences = nullptr,
                 const FlowScreenEntry* sequenceScreens = nullptr);

  // The target of a key (or of two keys in sequence) on the request's
  // screen, the request's offset added to the matching entry's position;
  // -1 for none. Fills the request's result and transition.
  int TranslateSequence(FlowRequest* request);
  int Mode() const { return m_selector; }

 private:
  const FlowSequenceEntry* sequences_;
};
