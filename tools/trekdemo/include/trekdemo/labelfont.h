// The label font of the demo's frames: a public TrueType font of the
// system (Debian's DejaVu fonts) rendered once into the map view's bitmap
// font form - a strip of 4-bit coverage values, one column run per
// character of printable ASCII - and registered as the view's label font.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "kx/raster/canvas.h"

namespace trekdemo {

// Where the demo looks for its label font.
inline constexpr const char* kLabelFontPath =
    "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf";

class LabelFont {
 public:
  // Renders codes 32..126 at `pixels` em size; false with a message when
  // the file cannot be read as a font.
  bool Load(const std::string& path, int32_t pixels, std::string* error);
  const kxFont_t* Font() const { return m_loaded ? &m_font : nullptr; }

 private:
  bool m_loaded = false;
  std::vector<uint16_t> m_offsets;
  std::vector<uint8_t> m_strip;
  kxFont_t m_font{};
};

}  // namespace trekdemo
