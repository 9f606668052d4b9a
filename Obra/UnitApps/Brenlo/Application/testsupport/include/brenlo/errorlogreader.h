// The error log's messages as tests read them back.
#pragma once

#include <cstring>
#include <string>
#include <vector>

#include "ovnerrorlog.h"

namespace brenlotest {

// The messages of the error log, oldest first.
inline std::vector<std::string> LoggedMessages() {
  std::vector<std::string> out;
  const int32_t n = ovnErrorLogQuery();
  if (n <= 0) return out;
  std::vector<char> b(static_cast<size_t>(n) * OVN_ERRORLOG_ENTRY_SIZE);
  if (ovnErrorLogRead(0, n, b.data()) != 0) return out;
  for (int32_t i = 0; i < n; ++i) {
    const char* m = b.data() + static_cast<size_t>(i) * OVN_ERRORLOG_ENTRY_SIZE + 52;
    out.emplace_back(m, strnlen(m, 74));
  }
  return out;
}

}  // namespace brenlotest
