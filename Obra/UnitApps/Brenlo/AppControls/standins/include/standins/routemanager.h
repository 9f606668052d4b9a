// Stand-in for the route screens' route manager until those screens are
// built: the one instance and its start, which always succeeds.
#pragma once

#include <cstdint>

class CRouteManager {
 public:
  static CRouteManager* Instance();
  // 0; counts the starts so a caller's start-up can be checked.
  int32_t Start();
  int32_t Starts() const { return m_starts; }

 private:
  int32_t m_starts = 0;
};
