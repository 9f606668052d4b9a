// The manifest of the image tools (imagepack, resdat), one entry a line:
//   image ID W H fill #RRGGBB   a plain colour
//   image ID W H box #RRGGBB    framed, with its id printed in small digits
//   image ID W H rose #FACE #INK   a dial: face, rim and a tick every 10
//                                  degrees (longer every 30)
//   image ID W H needle #RRGGBB    a pointer up the middle, the rest clear
//   image ID W H disc #RRGGBB      a round mark, the rest clear
//   image ID W H art [PACK]        the artwork the build rendered for the id
//                                  (ART_DIR/PACK/ID.png, PACK "app" unless
//                                  given; art/render.pl), W x H exactly; clear
//                                  pixels take the colour key
//   image ID png FILE           a PNG (relative to the manifest's folder)
//   image ID bmp FILE           a BMP, kept as its file (resdat only)
//   font ID KITFONT             one of the kit's built-in fonts (imagepack)
// Ids are nonzero and given once. Errors name their line on stderr.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace imagemanifest {

// The colour that reads as clear in the drawn kinds (colour-keyed).
constexpr uint16_t kClear = 0xF81F;

struct Image {
  uint32_t id = 0;
  int32_t width = 0, height = 0;
  std::vector<uint16_t> pixels;  // RGB565, rows top first; empty for bmp
  bool keyed = false;            // kClear marks clear pixels
  std::string file;              // png and bmp: the file's path
  std::string kind;              // fill, box, rose, needle, disc, art, png, bmp
};

struct Font {
  uint32_t id = 0;
  int kitFont = 0;
};

struct Manifest {
  std::vector<Image> images;
  std::vector<Font> fonts;
};

// artDir: the folder holding "app/ID.png" for art images ("" when none).
bool Read(const std::string& path, const std::string& artDir, Manifest* out, const char* tool);

}  // namespace imagemanifest
