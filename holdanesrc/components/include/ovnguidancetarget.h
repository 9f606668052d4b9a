// The target of point-to-point guidance: an owned line of points to guide
// along (none by default). Serial form: a presence byte (1 when a line is
// held), then the line's own form. Callers link the line utility.
#pragma once

#include <cstdint>

#include "lineutil/ovncline.h"
#include "ovnserialstream.h"

struct ovnGuidanceTarget_t : public ovnSerialObject {
  ovnCLine* m_pLine = nullptr;  // owned, may be null

  ovnGuidanceTarget_t() = default;
  ovnGuidanceTarget_t(const ovnGuidanceTarget_t& other) { *this = other; }
  ovnGuidanceTarget_t& operator=(const ovnGuidanceTarget_t& other) {
    if (this == &other) return *this;
    ovnCLine* copy = other.m_pLine == nullptr ? nullptr : new ovnCLine(*other.m_pLine);
    delete m_pLine;
    m_pLine = copy;
    return *this;
  }
  ~ovnGuidanceTarget_t() override { delete m_pLine; }

  int32_t Serialize(ovnCSerialStream& s) const override {
    s << static_cast<uint8_t>(m_pLine != nullptr ? 1 : 0);
    return m_pLine != nullptr ? m_pLine->Serialize(s) : 0;
  }
  // A short or damaged form leaves no line.
  int32_t Deserialize(ovnCSerialStream& s) override {
    delete m_pLine;
    m_pLine = nullptr;
    uint8_t present = 0;
    s >> present;
    if (s.IsFailed()) return -1;
    if (present == 0) return 0;
    auto* line = new ovnCLine;
    if (line->Deserialize(s) != 0 || s.IsFailed()) {
      delete line;
      return -1;
    }
    m_pLine = line;
    return 0;
  }
};
