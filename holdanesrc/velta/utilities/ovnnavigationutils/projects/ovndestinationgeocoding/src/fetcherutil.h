// Helpers shared by the place fetchers' sources.
#pragma once

#include <cstdint>
#include <cstring>

#include "geocoding/placerequests.h"

namespace ovnfetch {

// The options record of a request of the given class, or the defaults.
template <typename Request, typename Options>
const Options& OptionsOf(const ovnBCRequest* request) {
  static const Options defaults{};
  const Request* r = dynamic_cast<const Request*>(request);
  return r != nullptr ? r->GetOptions() : defaults;
}

// Paging: the cursor of the first read and of every following read.
inline int32_t FirstCursor(int32_t direction) {
  return direction == 0 ? 1 : (direction == 1 || direction == 2) ? direction : 3;
}
inline int32_t NextCursor(int32_t direction) {
  return (direction == 1 || direction == 2) ? direction : 1;
}
inline bool Below(int32_t n, int32_t maximum) { return maximum == -1 || n < maximum; }

inline void CopyCut(char* out, size_t size, const char* text) {
  if (size == 0) return;
  const size_t n = text != nullptr ? strnlen(text, size - 1) : 0;
  if (n != 0) std::memmove(out, text, n);
  out[n] = 0;
}

}  // namespace ovnfetch
