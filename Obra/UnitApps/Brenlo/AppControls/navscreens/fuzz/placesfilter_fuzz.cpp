// libFuzzer target: a stored places filter read onto a filter of two maps
// (one of them the name the input most likely carries), then written back
// and read again: the second read must take what the first one set.
#include <cstdint>
#include <cstdlib>

#include "navscreens/placesfilter.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::vector<MapCategories> maps = {{"Town.imi", {1, 2, 3, 4, 5, 6}},
                                           {"Lakes", {10, 11, 300, 65535}}};
  PlacesFilter read(0x0D01106Au, maps);
  read.Deserialize(data, size);
  const std::vector<uint8_t> back = read.Serialize();
  PlacesFilter again(0x0D01106Au, maps);
  if (!again.Deserialize(back.data(), back.size())) std::abort();
  if (again.GetEnabledCount() != read.GetEnabledCount()) std::abort();
  return 0;
}
