// The date picked on the date entry screen (screen 102), shared through
// the presentation's named-object map under id 22 and no name: a text
// that is not empty marks a date the entry screen wrote; the reader takes
// day, month and year and resets it. UI thread.
#pragma once

#include <cstdint>

#include "ovncontainers.h"

constexpr int32_t kDateSelectionId = 22;

class CDateSelection : public ovnCNamedObjectKey {
 public:
  static constexpr int kTextLength = 30;
  CDateSelection() : ovnCNamedObjectKey(kDateSelectionId, nullptr) { Reset(); }
  // The text empty, day, month and year 0.
  void Reset();
  bool Picked() const { return text[0] != 0; }

  char16_t text[kTextLength] = {};
  uint16_t day = 0, month = 0, year = 0;
};

// The selection of the map (or, without one, of a process-wide map),
// made reset and inserted on first use; null only when it cannot be
// inserted.
CDateSelection* GetDateSelection(ovnCNamedObjectMap* map);
