// The image tools' manifest reader and the drawn kinds.
#include "manifest.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <set>
#include <sstream>

#include "ce/bytes.h"
#include "ce/framebuffer.h"

namespace imagemanifest {

namespace {

// 3 x 5 digits, one row of three bits a nibble, top row first.
const uint16_t kDigits[10][5] = {{7, 5, 5, 5, 7}, {2, 6, 2, 2, 7}, {7, 1, 7, 4, 7}, {7, 1, 7, 1, 7},
                                 {5, 5, 7, 1, 1}, {7, 4, 7, 1, 7}, {7, 4, 7, 5, 7}, {7, 1, 1, 1, 1},
                                 {7, 5, 7, 5, 7}, {7, 5, 7, 1, 7}};

// Takes RRGGBB with or without the leading '#'. Parsing stops at the first character that is no
// hex digit.
uint16_t Rgb565(const std::string& hex) {
  uint32_t v = 0;
  const char* from = hex.data() + (hex[0] == '#' ? 1 : 0);
  std::from_chars(from, hex.data() + hex.size(), v, 16);  // a bad colour gives black
  return ce::rgb_to_565((v >> 16) & 0xFF, (v >> 8) & 0xFF, v & 0xFF);
}

// Prints the id in black from (2, 2), four pixels a digit: 120 has its digits at x = 2, 6 and 10.
// Bit 2 of a digit's row is its left column. Pixels that would reach the last column or row are
// dropped, which keeps the box's frame whole and the index inside the buffer.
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

// Sets every pixel: the ink for a 3-pixel rim and the ticks, the face colour for all else,
// including the corners outside the circle. Nothing is clear, so a rose is not keyed.
void DrawRose(std::vector<uint16_t>& px, int w, int h, uint16_t face, uint16_t ink) {
  const double cx = (w - 1) / 2.0, cy = (h - 1) / 2.0, r = std::min(w, h) / 2.0;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const double dx = x - cx, dy = y - cy, d = std::sqrt(dx * dx + dy * dy);
      uint16_t v = face;
      if (d <= r && d >= r - 3) v = ink;
      // Ticks: 8 pixels in from the rim, 14 on the 30-degree bearings.
      const double deg = std::fmod(std::atan2(dx, -dy) * 180.0 / M_PI + 360.0, 360.0);
      // Signed distance in degrees to the nearest multiple of 10: 38 gives 43 mod 10 - 5 = -2. The
      // bearing itself is 0 at the top and grows clockwise.
      const double off = std::fmod(deg + 5.0, 10.0) - 5.0;
      const bool major = std::fabs(std::fmod(deg + 15.0, 30.0) - 15.0) < 1.2;
      // The angle times the radius is an arc length in pixels, so a tick keeps its width along its
      // length instead of fanning out. One degree off is 0.87 pixels at d = 50 and gets ink, but
      // 1.75 at d = 100 and does not.
      if (std::fabs(off) * d * M_PI / 180.0 < 1.0 && d < r - 3 && d >= r - (major ? 17 : 11))
        v = ink;
      px[static_cast<size_t>(y) * w + x] = v;
    }
}

// Sets every pixel to the colour or to kClear, so the caller has to mark the image as keyed.
void DrawNeedle(std::vector<uint16_t>& px, int w, int h, uint16_t colour) {
  // Widest at two thirds down, narrowing to the tip at the top and to a
  // short tail at the bottom.
  const double cx = (w - 1) / 2.0, waist = h * 2.0 / 3.0;
  for (int y = 0; y < h; ++y) {
    // Half the width of this row. For 10 x 30 the waist is at 20: row 0 gives 0, row 10 gives 2.5,
    // row 20 the full 5 and row 25 2.5 again. At row 0 an odd width keeps one centre pixel and an
    // even width none.
    const double half = y < waist ? (w / 2.0) * y / waist : (w / 2.0) * (h - y) / (h - waist);
    for (int x = 0; x < w; ++x)
      px[static_cast<size_t>(y) * w + x] = std::fabs(x - cx) <= half ? colour : kClear;
  }
}

// Fills the largest centred circle and makes the rest kClear. Distances run between pixel centres:
// in 4 x 4 a corner is 4.5 against a squared radius of 4, so just the four corners are clear.
void DrawDisc(std::vector<uint16_t>& px, int w, int h, uint16_t colour) {
  const double cx = (w - 1) / 2.0, cy = (h - 1) / 2.0, r = std::min(w, h) / 2.0;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const double dx = x - cx, dy = y - cy;
      px[static_cast<size_t>(y) * w + x] = dx * dx + dy * dy <= r * r ? colour : kClear;
    }
}

// Returns false so that a caller can report and clear its ok flag in one statement.
bool Fail(const char* tool, int line, const std::string& why) {
  std::fprintf(stderr, "%s: line %d: %s\n", tool, line, why.c_str());
  return false;
}

// Width and height from a BMP's header (Windows or OS/2).
bool BmpSize(const std::string& file, int32_t* w, int32_t* h) {
  std::ifstream f(file, std::ios::binary);
  // 26 bytes reach just past the 32-bit height at offset 22; a shorter file is refused.
  unsigned char b[26] = {};
  if (!f.read(reinterpret_cast<char*>(b), 26) || b[0] != 'B' || b[1] != 'M') return false;
  auto le32 = [&](int at) { return int32_t(ce::get_le32(b + at)); };
  // A header size of 12 means the OS/2 form with 16-bit sizes. The other form has 32-bit sizes,
  // and a negative height there means rows stored top first, hence the abs.
  if (le32(14) == 12) {
    *w = ce::get_le16(b + 18);
    *h = ce::get_le16(b + 20);
  } else {
    *w = le32(18);
    *h = std::abs(le32(22));
  }
  return *w > 0 && *h > 0;
}

}  // namespace

// Appends to result and stops at the first bad line. Entries read before that line stay in result,
// so it is only complete when this returns true.
bool Read(const std::string& manifest, const std::string& artFolder, Manifest* result,
          const char* tool) {
  const std::string artDir = artFolder.empty() ? "" : artFolder + "/app/";
  std::ifstream in(manifest);
  if (!in) {
    std::fprintf(stderr, "%s: cannot read %s\n", tool, manifest.c_str());
    return false;
  }
  // The folder keeps its slash, "a/b/list" giving "a/b/", so file names can be appended directly;
  // a manifest without a slash gives an empty folder.
  const size_t slash = manifest.find_last_of('/');
  const std::string folder = slash == std::string::npos ? "" : manifest.substr(0, slash + 1);
  std::set<uint32_t> imageIds;
  std::string text;
  int line = 0;
  bool ok = true;
  while (ok && std::getline(in, text)) {
    ++line;
    std::istringstream words(text);
    std::string kind;
    // Blank lines and comments are skipped after being counted, so error messages match the line
    // numbers an editor shows.
    if (!(words >> kind) || kind[0] == '#') continue;
    uint32_t id = 0;
    if (!(words >> id) || id == 0) {
      ok = Fail(tool, line, "missing or zero id");
      break;
    }
    // Fonts leave before the duplicate check, so a font may have the same id as an image.
    if (kind == "font") {
      Font f;
      f.id = id;
      if (!(words >> f.kitFont)) {
        ok = Fail(tool, line, "no such kit font");
        break;
      }
      result->fonts.push_back(f);
      continue;
    }
    if (kind != "image") {
      ok = Fail(tool, line, "unknown entry " + kind);
      break;
    }
    // A pack holds one image per id: a second one would silently lose.
    if (!imageIds.insert(id).second) {
      ok = Fail(tool, line, "image " + std::to_string(id) + " given twice");
      break;
    }
    Image image;
    Image* p = &image;
    image.id = id;
    // This word is either a source, png or bmp, or the width of an art or drawn image.
    std::string first;
    words >> first;
    int w = 0, h = 0;
    if (first == "png") {
      std::string file;
      int32_t pw = 0, ph = 0;
      // The 0xFFFF limit lets the sizes fit the pack's 16-bit width and height.
      if (!(words >> file) || !ce::read_png_565(folder + file, &p->pixels, &pw, &ph) || pw <= 0 ||
          ph <= 0 || pw > 0xFFFF || ph > 0xFFFF) {
        ok = Fail(tool, line, "cannot read the PNG");
        break;
      }
      w = pw;
      h = ph;
      image.kind = "png";
      image.file = folder + file;
    } else if (first == "bmp") {
      std::string file;
      int32_t pw = 0, ph = 0;
      // Only the size is read. The pixels stay empty, and imagepack refuses the entry by that.
      if (!(words >> file) || !BmpSize(folder + file, &pw, &ph) || pw > 0xFFFF || ph > 0xFFFF) {
        ok = Fail(tool, line, "cannot read the BMP");
        break;
      }
      w = pw;
      h = ph;
      image.kind = "bmp";
      image.file = folder + file;
    } else if (std::string how; (words >> h >> how) && how == "art") {
      // The condition above has already consumed the height and the kind, and both carry over to
      // the final branch when the kind is not art.
      w = std::atoi(first.c_str());
      int32_t pw = 0, ph = 0;
      bool keyed = false;
      // The pack's folder of the rendering: the application's unless named.
      std::string pack;
      if (!(words >> pack)) pack = "app";
      const std::string file =
          artDir.empty() ? "" : artFolder + "/" + pack + "/" + std::to_string(id) + ".png";
      if (artDir.empty()) {
        ok = Fail(tool, line, "art images need the art folder");
        break;
      }
      if (!ce::read_png_565_keyed(file, kClear, &p->pixels, &pw, &ph, &keyed)) {
        ok = Fail(tool, line, "no rendered art " + file);
        break;
      }
      // The artwork is never scaled, so its size has to agree with the manifest's exactly.
      if (pw != w || ph != h) {
        ok = Fail(tool, line,
                  "the art of " + std::to_string(id) + " is " + std::to_string(pw) + " x " +
                      std::to_string(ph) + ", the manifest says " + std::to_string(w) + " x " +
                      std::to_string(h));
        break;
      }
      // Art is keyed only when the PNG reader reports it, unlike needles and discs, which always
      // are.
      p->keyed = keyed;
      image.kind = "art";
    } else {
      std::string colour;
      w = std::atoi(first.c_str());
      // A width that is no number became 0 and fails here. The 4096 limit also keeps w * h at
      // 16777216 or less, so the int index sums in the drawing code cannot overflow.
      if (!(words >> colour) || w <= 0 || h <= 0 || w > 4096 || h > 4096 ||
          (how != "fill" && how != "box" && how != "rose" && how != "needle" && how != "disc")) {
        ok = Fail(tool, line, "expected W H fill|box|rose|needle|disc #RRGGBB");
        break;
      }
      image.kind = how;
      // This alone completes a fill; a box draws over it, and the other kinds set every pixel
      // again.
      p->pixels.assign(static_cast<size_t>(w) * h, Rgb565(colour));
      if (how == "rose") {
        std::string ink;
        if (!(words >> ink)) {
          ok = Fail(tool, line, "a rose takes a face and an ink colour");
          break;
        }
        DrawRose(p->pixels, w, h, Rgb565(colour), Rgb565(ink));
      } else if (how == "needle" || how == "disc") {
        if (how == "needle")
          DrawNeedle(p->pixels, w, h, Rgb565(colour));
        else
          DrawDisc(p->pixels, w, h, Rgb565(colour));
        // Any pixel equal to kClear now reads as clear, including one whose given colour packs to
        // that value.
        p->keyed = true;
      }
      if (how == "box") {
        // Top and bottom rows, then the left and right columns, all black. In a box one pixel wide
        // or high the opposite edges fall on the same pixels.
        for (int x = 0; x < w; ++x)
          p->pixels[x] = p->pixels[static_cast<size_t>((h - 1) * w + x)] = 0;
        for (int y = 0; y < h; ++y)
          p->pixels[static_cast<size_t>(y * w)] = p->pixels[static_cast<size_t>(y * w + w - 1)] = 0;
        DrawId(p->pixels, w, h, id);
      }
    }
    image.width = w;
    image.height = h;
    // The image is moved from here, so neither it nor p may be used afterwards.
    result->images.push_back(std::move(image));
  }
  return ok;
}

}  // namespace imagemanifest
