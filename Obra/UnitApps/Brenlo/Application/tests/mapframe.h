// The map page read off a whole frame (240 x 320, the toolbar band on
// top): the map's own band lies between the toolbar and the data-field
// panel, whose white would pass for streets.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "ce/framebuffer.h"

namespace mapframe {

#ifdef TREK_ART_DIR
// A pixel of the pack's image `id` as the build rendered it (clear pixels
// as the pack's colour key).
inline uint16_t ArtPixel(uint32_t id, int x, int y) {
  std::vector<uint16_t> px;
  int32_t w = 0, h = 0;
  bool keyed = false;
  if (!ce::read_png_565_keyed(std::string(TREK_ART_DIR) + "/app/" + std::to_string(id) + ".png",
                              0xF81F, &px, &w, &h, &keyed) ||
      x < 0 || y < 0 || x >= w || y >= h)
    return 0xF81F;
  return px[static_cast<size_t>(y) * w + x];
}
#endif

const uint16_t kMapGround = ce::rgb_to_565(0xC6, 0xCC, 0x9C);
constexpr size_t kBandTop = 40, kBandBottom = 23 + 200;  // the panel's top, on the screen

// The commonest colour of rows [top, bottom), columns [left, right).
inline uint16_t Commonest(const std::vector<uint16_t>& frame, size_t top, size_t bottom,
                          size_t left = 0, size_t right = 240) {
  std::map<uint16_t, size_t> counts;
  for (size_t i = top * 240; i < bottom * 240 && i < frame.size(); ++i)
    if (i % 240 >= left && i % 240 < right) ++counts[frame[i]];
  auto most = counts.begin();
  for (auto it = counts.begin(); it != counts.end(); ++it)
    if (it->second > most->second) most = it;
  return counts.empty() ? 0 : most->first;
}

// The street pixels of rows [top, bottom): white ones with white above or
// below (the town's streets are drawn white and wide; the track's white
// dashes are one row high).
inline size_t StreetPixels(const std::vector<uint16_t>& frame, size_t top, size_t bottom) {
  auto white = [&](size_t i) { return i < frame.size() && frame[i] == 0xFFFF; };
  size_t n = 0;
  for (size_t i = top * 240; i < bottom * 240 && i < frame.size(); ++i)
    n += white(i) && ((i >= 240 && white(i - 240)) || white(i + 240));
  return n;
}

inline uint16_t BandGround(const std::vector<uint16_t>& frame) {
  return Commonest(frame, kBandTop, kBandBottom);
}
inline size_t BandStreetPixels(const std::vector<uint16_t>& frame) {
  return StreetPixels(frame, kBandTop, kBandBottom);
}

// The map page is showing: nothing over the band, the ground its
// commonest colour and streets drawn on it.
inline bool MapShowing(const std::vector<uint16_t>& frame) {
  // The middle too: a shaded pop-up over it has no one commonest colour
  // of its own, and the ground beside it would win the whole band.
  return BandGround(frame) == kMapGround &&
         Commonest(frame, kBandTop, kBandBottom, 40, 200) == kMapGround &&
         BandStreetPixels(frame) > 100;
}

}  // namespace mapframe
