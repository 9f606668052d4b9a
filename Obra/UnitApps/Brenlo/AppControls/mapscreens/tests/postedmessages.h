// The messages posted to the kit's queue since it was last drained, for
// the map control tests.
#pragma once

#include <vector>

#include "peg/pegthing.h"

namespace maptest {

inline std::vector<PegMessage> Drain() {
  std::vector<PegMessage> out;
  PegMessage m;
  while (PegThing::MessageQueue()->TryTake(&m)) out.push_back(m);
  return out;
}

}  // namespace maptest
