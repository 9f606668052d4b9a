// The date a user picks on the date entry screen (102), handed to the
// screen that opened it: named object 22 (no name) of the presentation's
// named-object map. A non-empty text marks a picked date; the opener reads
// day, month and year and resets it. Header only, so any screen library
// can read it without linking the date entry page. UI thread.
#pragma once

#include <cstdint>
#include <string>

#include "ovncontainers.h"

constexpr int32_t kDateSelectionKey = 22;

class CDateSelection : public ovnCNamedObjectKey {
 public:
  // The text holds at most this many characters.
  static constexpr size_t kTextSize = 30;

  CDateSelection() : ovnCNamedObjectKey(kDateSelectionKey, nullptr) {}

  // Empty text, day, month and year 0.
  void Reset() {
    m_text.clear();
    day = month = year = 0;
  }
  // A picked date: the text "month/day/year", the three fields and the
  // changed flag.
  void Pick(uint16_t d, uint16_t m, uint16_t y) {
    const std::string t = std::to_string(m) + "/" + std::to_string(d) + "/" + std::to_string(y);
    m_text.assign(t.begin(), t.end());
    day = d;
    month = m;
    year = y;
    ovnSetChangedFlag(1);
  }
  bool Picked() const { return !m_text.empty(); }
  const std::u16string& Text() const { return m_text; }
  void SetText(const std::u16string& text) { m_text = text.substr(0, kTextSize - 1); }

  uint16_t day = 0;
  uint16_t month = 0;
  uint16_t year = 0;

 private:
  std::u16string m_text;
};

// The map's date selection; made reset and inserted when absent. Null when
// another kind of object holds key 22.
inline CDateSelection* GetDateSelection(ovnCNamedObjectMap& map) {
  if (ovnCNamedObjectKey* found = map.Find(kDateSelectionKey, nullptr))
    return dynamic_cast<CDateSelection*>(found);
  auto* made = new CDateSelection();
  if (map.Insert(made) != 1) {
    delete made;
    return nullptr;
  }
  return made;
}
