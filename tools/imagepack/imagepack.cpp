// Writes an image pack from a manifest, one entry a line:
//   image ID W H fill #RRGGBB   a plain colour
//   image ID W H box #RRGGBB    framed, with its id printed in small digits
//   image ID W H rose #FACE #INK   a dial: face, rim and a tick every 10
//                                  degrees (longer every 30)
//   image ID W H needle #RRGGBB    a pointer up the middle, the rest clear
//   image ID W H disc #RRGGBB      a round mark, the rest clear
//   image ID W H art               the artwork the build rendered for the id
//                                  (ART_DIR/app/ID.png, art/render.pl), W x H
//                                  exactly; clear pixels take the colour key
//   image ID png FILE           a PNG (relative to the manifest's folder)
//   font ID KITFONT             one of the kit's built-in fonts
// Usage: imagepack MANIFEST OUT [ART_DIR]
#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "ce/framebuffer.h"
#include "peg/pegresource.h"
#include "ui/imagepack.h"

namespace {

// 3 x 5 digits, one row of three bits a nibble, top row first.
const uint16_t kDigits[10][5] = {{7, 5, 5, 5, 7}, {2, 6, 2, 2, 7}, {7, 1, 7, 4, 7}, {7, 1, 7, 1, 7},
                                 {5, 5, 7, 1, 1}, {7, 4, 7, 1, 7}, {7, 4, 7, 5, 7}, {7, 1, 1, 1, 1},
                                 {7, 5, 7, 5, 7}, {7, 5, 7, 1, 7}};

uint16_t Rgb565(const std::string& hex) {
  uint32_t v = 0;
  const char* from = hex.data() + (hex[0] == '#' ? 1 : 0);
  std::from_chars(from, hex.data() + hex.size(), v, 16);  // a bad colour gives black
  return PegRgb(static_cast<int>((v >> 16) & 0xFF), static_cast<int>((v >> 8) & 0xFF),
                static_cast<int>(v & 0xFF));
}

struct Pixels {
  std::vector<uint16_t> px;
  PegBitmap bitmap{};
};

void DrawId(std::vector<uint16_t>& px, int w, int h, uint32_t id) {
  const std::string text = std::to_string(id);
  int x = 2;
  for (char c : text) {
    for (int row = 0; row < 5; ++row)
      for (int col = 0; col < 3; ++col)
        if ((kDigits[c - '0'][row] >> (2 - col)) & 1) {
          const int px_ = x + col, py = 2 + row;
          if (px_ < w - 1 && py < h - 1) px[static_cast<size_t>(py * w + px_)] = 0;
        }
    x += 4;
  }
}

// The colour that reads as clear in the drawn kinds (colour-keyed).
constexpr uint16_t kClear = 0xF81F;

void DrawRose(std::vector<uint16_t>& px, int w, int h, uint16_t face, uint16_t ink) {
  const double cx = (w - 1) / 2.0, cy = (h - 1) / 2.0, r = std::min(w, h) / 2.0;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const double dx = x - cx, dy = y - cy, d = std::sqrt(dx * dx + dy * dy);
      uint16_t v = face;
      if (d <= r && d >= r - 3) v = ink;
      // Ticks: 8 pixels in from the rim, 14 on the 30-degree bearings.
      const double deg = std::fmod(std::atan2(dx, -dy) * 180.0 / M_PI + 360.0, 360.0);
      const double off = std::fmod(deg + 5.0, 10.0) - 5.0;
      const bool major = std::fabs(std::fmod(deg + 15.0, 30.0) - 15.0) < 1.2;
      if (std::fabs(off) * d * M_PI / 180.0 < 1.0 && d < r - 3 && d >= r - (major ? 17 : 11))
        v = ink;
      px[static_cast<size_t>(y) * w + x] = v;
    }
}

void DrawNeedle(std::vector<uint16_t>& px, int w, int h, uint16_t colour) {
  // Widest at two thirds down, narrowing to the tip at the top and to a
  // short tail at the bottom.
  const double cx = (w - 1) / 2.0, waist = h * 2.0 / 3.0;
  for (int y = 0; y < h; ++y) {
    const double half = y < waist ? (w / 2.0) * y / waist : (w / 2.0) * (h - y) / (h - waist);
    for (int x = 0; x < w; ++x)
      px[static_cast<size_t>(y) * w + x] = std::fabs(x - cx) <= half ? colour : kClear;
  }
}

void DrawDisc(std::vector<uint16_t>& px, int w, int h, uint16_t colour) {
  const double cx = (w - 1) / 2.0, cy = (h - 1) / 2.0, r = std::min(w, h) / 2.0;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const double dx = x - cx, dy = y - cy;
      px[static_cast<size_t>(y) * w + x] = dx * dx + dy * dy <= r * r ? colour : kClear;
    }
}

bool Fail(int line, const std::string& why) {
  std::fprintf(stderr, "imagepack: line %d: %s\n", line, why.c_str());
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3 && argc != 4) {
    std::fprintf(stderr, "usage: imagepack MANIFEST OUT [ART_DIR]\n");
    return 2;
  }
  const std::string manifest = argv[1];
  const std::string artDir = argc == 4 ? std::string(argv[3]) + "/app/" : "";
  std::ifstream in(manifest);
  if (!in) {
    std::fprintf(stderr, "imagepack: cannot read %s\n", manifest.c_str());
    return 1;
  }
  const size_t slash = manifest.find_last_of('/');
  const std::string folder = slash == std::string::npos ? "" : manifest.substr(0, slash + 1);
  std::vector<std::unique_ptr<Pixels>> images;
  std::set<uint32_t> imageIds;
  ImagePackWriter writer;
  std::string text;
  int line = 0;
  bool ok = true;
  while (ok && std::getline(in, text)) {
    ++line;
    std::istringstream words(text);
    std::string kind;
    if (!(words >> kind) || kind[0] == '#') continue;
    uint32_t id = 0;
    if (!(words >> id) || id == 0) {
      ok = Fail(line, "missing or zero id");
      break;
    }
    if (kind == "font") {
      int kitFont = 0;
      const PegFont* f = (words >> kitFont) ? PegGetFont(static_cast<DWORD>(kitFont)) : nullptr;
      if (!f) {
        ok = Fail(line, "no such kit font");
        break;
      }
      writer.AddFont(id, *f);
      continue;
    }
    if (kind != "image") {
      ok = Fail(line, "unknown entry " + kind);
      break;
    }
    // A pack holds one image per id: a second one would silently lose.
    if (!imageIds.insert(id).second) {
      ok = Fail(line, "image " + std::to_string(id) + " given twice");
      break;
    }
    auto p = std::make_unique<Pixels>();
    std::string first;
    words >> first;
    int w = 0, h = 0;
    if (first == "png") {
      std::string file;
      int32_t pw = 0, ph = 0;
      if (!(words >> file) || !ce::read_png_565(folder + file, &p->px, &pw, &ph) || pw <= 0 ||
          ph <= 0 || pw > 0xFFFF || ph > 0xFFFF) {
        ok = Fail(line, "cannot read the PNG");
        break;
      }
      w = pw;
      h = ph;
    } else if (std::string how; (words >> h >> how) && how == "art") {
      w = std::atoi(first.c_str());
      int32_t pw = 0, ph = 0;
      bool keyed = false;
      const std::string file = artDir + std::to_string(id) + ".png";
      if (artDir.empty()) {
        ok = Fail(line, "art images need the art folder");
        break;
      }
      if (!ce::read_png_565_keyed(file, kClear, &p->px, &pw, &ph, &keyed)) {
        ok = Fail(line, "no rendered art " + file);
        break;
      }
      if (pw != w || ph != h) {
        ok = Fail(line, "the art of " + std::to_string(id) + " is " + std::to_string(pw) + " x " +
                            std::to_string(ph) + ", the manifest says " + std::to_string(w) +
                            " x " + std::to_string(h));
        break;
      }
      if (keyed) {
        p->bitmap.flags = kPegBitmapColourKey;
        p->bitmap.transparent = kClear;
      }
    } else {
      std::string colour;
      w = std::atoi(first.c_str());
      if (!(words >> colour) || w <= 0 || h <= 0 || w > 4096 || h > 4096 ||
          (how != "fill" && how != "box" && how != "rose" && how != "needle" && how != "disc")) {
        ok = Fail(line, "expected W H fill|box|rose|needle|disc #RRGGBB");
        break;
      }
      p->px.assign(static_cast<size_t>(w) * h, Rgb565(colour));
      if (how == "rose") {
        std::string ink;
        if (!(words >> ink)) {
          ok = Fail(line, "a rose takes a face and an ink colour");
          break;
        }
        DrawRose(p->px, w, h, Rgb565(colour), Rgb565(ink));
      } else if (how == "needle" || how == "disc") {
        if (how == "needle")
          DrawNeedle(p->px, w, h, Rgb565(colour));
        else
          DrawDisc(p->px, w, h, Rgb565(colour));
        p->bitmap.flags = kPegBitmapColourKey;
        p->bitmap.transparent = kClear;
      }
      if (how == "box") {
        for (int x = 0; x < w; ++x) p->px[x] = p->px[static_cast<size_t>((h - 1) * w + x)] = 0;
        for (int y = 0; y < h; ++y)
          p->px[static_cast<size_t>(y * w)] = p->px[static_cast<size_t>(y * w + w - 1)] = 0;
        DrawId(p->px, w, h, id);
      }
    }
    p->bitmap.bpp = 16;
    p->bitmap.width = static_cast<WORD>(w);
    p->bitmap.height = static_cast<WORD>(h);
    p->bitmap.data = reinterpret_cast<const BYTE*>(p->px.data());
    writer.AddImage(id, p->bitmap);
    images.push_back(std::move(p));
  }
  if (!ok) return 1;
  const std::vector<uint8_t> pack = writer.Build();
  FILE* out = std::fopen(argv[2], "wb");
  if (!out || std::fwrite(pack.data(), 1, pack.size(), out) != pack.size() ||
      std::fclose(out) != 0) {
    std::fprintf(stderr, "imagepack: cannot write %s\n", argv[2]);
    return 1;
  }
  return 0;
}
