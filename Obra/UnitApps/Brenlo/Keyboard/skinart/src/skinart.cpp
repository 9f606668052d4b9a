// Plain face art for the coordinate keyboard.
#include "keyboard/skinart.h"

#include <cstdint>
#include <filesystem>
#include <fstream>

#include "ce/framebuffer.h"

namespace kbskins {

namespace {

// Produces the coordinate keyboard's face files in two ways that share one table of names, widths
// and colours. One path loads rendered PNGs, checks their size and writes them out again; the
// other fills flat rectangles from the table's colours. The letter face stands outside the table
// because it is written as a BMP, whose bytes are assembled here by hand, while PNGs go through
// the ce helpers. Callers are expected to take the height from the face height calculation first,
// since both writers give every face that one height.
struct Face {
  const char* name;
  // Exact width in pixels: a rendering of any other width is refused, and the flat face is made
  // this wide.
  int width;
  uint16_t colour;
};

// Colours are RGB565 words, the pixel format handed to the PNG writer unchanged.
constexpr uint16_t kKey = 0x041F, kPressed = 0xFFE0;

// Widths: a letter cell (7 columns) is 32 pixels, a number cell (8) 28.
const Face kFaces[] = {
    {"b_KeyboardAlpha_h.png", 32, kPressed},
    {"b_KeyboardAlpha_hleft.png", 32, kPressed},
    {"b_KeyboardAlpha_hright.png", 32, kPressed},
    {"bknd_DataWindow3.png", 32, kPressed},
    {"bknd_DataWindow3_h.png", 32, kPressed},
    {"b_KeyboardNum.png", 56, 0xC618},
    {"b_KeyboardNum_h.png", 56, kPressed},
    {"b_Space.png", 100, 0x8410},
    {"b_Space_h.png", 100, kPressed},
    {"b_MoveLeft.png", 28, kKey},
    {"b_MoveLeft_h.png", 28, kPressed},
    {"b_MoveRight.png", 28, kKey},
    {"b_MoveRight_h.png", 28, kPressed},
    {"b_Latin.png", 28, kKey},
    {"b_Latin_h.png", 28, kPressed},
    {"b_ABC.png", 28, kKey},
    {"b_ABC_h.png", 28, kPressed},
    {"b_Clear.png", 28, kKey},
    {"b_Clear_h.png", 28, kPressed},
    {"b_ShiftUp.png", 28, kKey},
    {"b_ShiftUp_h.png", 28, kPressed},
    {"b_Return.png", 28, kKey},
    {"b_Return_h.png", 28, kPressed},
    {"b_123.png", 28, kKey},
    {"b_123_h.png", 28, kPressed},
    {"b_OK3.png", 28, kKey},
    {"b_OK3_h.png", 28, kPressed},
    {"b_Cancel3.png", 28, kKey},
    {"b_Cancel3_h.png", 28, kPressed},
    {"b_Symbols.png", 28, kKey},
    {"b_Symbols_h.png", 28, kPressed},
    {"b_123_hright.png", 28, kPressed},
    {"b_MoreSymbols.png", 28, 0x07E0},
    {"b_MoreSymbols_hleft.png", 28, kPressed},
    {"b_MoreSymbols_hright.png", 28, kPressed},
};
// Not in kFaces, so each function that walks the table handles this name separately, with its
// width of 32 given at the call.
constexpr const char* kBmpName = "b_KeyboardAlpha.bmp";

// Appends the low n bytes of v, lowest first, as BMP fields need whatever the host's byte order:
// 54 in 4 bytes becomes 54, 0, 0, 0.
void Le(std::vector<uint8_t>& b, uint32_t v, int n) {
  for (int i = 0; i < n; ++i) b.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

// The file and info headers of a 24-bit bottom-up BMP whose rows are
// `stride` bytes.
std::vector<uint8_t> BmpHeader(int w, int h, uint32_t stride) {
  const uint32_t size = stride * static_cast<uint32_t>(h);
  std::vector<uint8_t> b;
  b.push_back('B');
  b.push_back('M');
  // The pixels start at byte 54, after a 14-byte file header and a 40-byte info header.
  Le(b, 54 + size, 4);
  Le(b, 0, 4);
  Le(b, 54, 4);
  Le(b, 40, 4);
  Le(b, static_cast<uint32_t>(w), 4);
  // A positive height is what marks the rows as stored bottom row first.
  Le(b, static_cast<uint32_t>(h), 4);
  Le(b, 1, 2);
  Le(b, 24, 2);
  // Six zero fields end the info header; the first means uncompressed, which also allows the image
  // size after it to be zero.
  for (int i = 0; i < 6; ++i) Le(b, 0, 4);
  return b;
}

// A 24-bit bottom-up BMP of RGB565 pixels.
std::vector<uint8_t> Bmp(int w, int h, const std::vector<uint16_t>& px) {
  // BMP rows are padded to a multiple of 4 bytes: 5 pixels take 15 bytes and become 16, while 32
  // pixels take 96 and need no padding.
  const uint32_t stride = (static_cast<uint32_t>(w) * 3 + 3) & ~3u;
  std::vector<uint8_t> b = BmpHeader(w, h, stride);
  for (int y = h - 1; y >= 0; --y) {
    for (int x = 0; x < w; ++x) {
      const uint16_t v = px[static_cast<size_t>(y) * w + x];
      // Bytes go out as blue, green, red. Repeating a channel's top bits in the freed low bits
      // makes full scale reach 255: blue 31 gives 248 + 7, green 63 gives 252 + 3.
      b.push_back(static_cast<uint8_t>((v & 0x1F) << 3 | (v & 0x1F) >> 2));
      b.push_back(static_cast<uint8_t>((v >> 5 & 0x3F) << 2 | (v >> 5 & 0x3F) >> 4));
      b.push_back(static_cast<uint8_t>((v >> 11) << 3 | (v >> 11) >> 2));
    }
    for (uint32_t p = static_cast<uint32_t>(w) * 3; p < stride; ++p) b.push_back(0);
  }
  return b;
}

// A 24-bit bottom-up BMP of one colour.
std::vector<uint8_t> FlatBmp(int w, int h, uint8_t r, uint8_t g, uint8_t bl) {
  const uint32_t stride = (static_cast<uint32_t>(w) * 3 + 3) & ~3u;
  std::vector<uint8_t> b = BmpHeader(w, h, stride);
  // All rows are alike, so the bottom-up order needs no care here.
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      b.push_back(bl);
      b.push_back(g);
      b.push_back(r);
    }
    for (uint32_t p = static_cast<uint32_t>(w) * 3; p < stride; ++p) b.push_back(0);
  }
  return b;
}

}  // namespace

const std::vector<std::string>& SkinFileNames() {
  // Built once, on the first call; the returned reference stays valid until the program ends.
  static const std::vector<std::string> names = [] {
    std::vector<std::string> n{kBmpName};
    for (const Face& f : kFaces) n.emplace_back(f.name);
    return n;
  }();
  return names;
}

// Takes the text box off the top, then one and a half sixth-rows and 5 pixels, and splits the rest
// over five rows. With top 0, bottom 320 and font height 16, the keys start at 61, leaving 259;
// six is 42, so the result is (259 - 63 - 5) / 5 = 38.
int FaceHeight(int top, int bottom, int fontHeight) {
  const int keysTop = top + 3 * (fontHeight + 3) + 4;
  const int height = bottom - keysTop;
  const int six = (height - 6) / 6;
  return (height - (six / 2 + six) - 5) / 5;
}

bool WriteCoordKeyboardArt(const std::string& artFolder, const std::string& folder, int faceHeight,
                           std::string* error) {
  // An error here is not reported itself; a folder that could not be made shows up when the first
  // file fails to write.
  std::error_code ec;
  std::filesystem::create_directories(folder, ec);
  // Swaps the extension for ".png", so the BMP's name also finds its rendering. The size check
  // must pass before the pixels are used, because the writers index them by the table's width and
  // faceHeight.
  auto load = [&](const std::string& name, int width, std::vector<uint16_t>* px) {
    const std::string stem = name.substr(0, name.rfind('.'));
    const std::string file = artFolder + "/" + stem + ".png";
    int32_t w = 0, h = 0;
    if (!ce::read_png_565(file, px, &w, &h)) {
      if (error) *error = "no rendered face " + file;
      return false;
    }
    if (w != width || h != faceHeight) {
      if (error)
        *error = file + " is " + std::to_string(w) + " x " + std::to_string(h) +
                 ", the keyboard needs " + std::to_string(width) + " x " +
                 std::to_string(faceHeight);
      return false;
    }
    return true;
  };
  std::vector<uint16_t> px;
  if (!load(kBmpName, 32, &px)) return false;
  const std::vector<uint8_t> bmp = Bmp(32, faceHeight, px);
  std::ofstream out(folder + "/" + kBmpName, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bmp.data()), static_cast<std::streamsize>(bmp.size()));
  if (!out) {
    if (error) *error = "cannot write " + folder + "/" + kBmpName;
    return false;
  }
  // Faces are loaded and written one by one, so a false return can leave the earlier ones already
  // in the folder.
  for (const Face& f : kFaces) {
    if (!load(f.name, f.width, &px)) return false;
    if (!ce::write_png_565(folder + "/" + f.name, px.data(), f.width, faceHeight)) {
      if (error) *error = "cannot write " + folder + "/" + f.name;
      return false;
    }
  }
  return true;
}

bool WriteCoordKeyboardSkins(const std::string& folder, int faceHeight, const std::string& leaveOut,
                             std::string* error) {
  auto fail = [&](const std::string& name) {
    if (error) *error = "cannot write " + folder + "/" + name;
    return false;
  };
  // FaceHeight reaches 0 or less when the space is too small, for example 5 pixels under the text
  // box. Stopping here keeps a negative height out of the unsigned pixel counts below.
  if (faceHeight <= 0) {
    if (error) *error = "no room for the keyboard's faces";
    return false;
  }
  std::error_code ec;
  std::filesystem::create_directories(folder, ec);
  if (leaveOut != kBmpName) {
    const std::vector<uint8_t> bmp = FlatBmp(32, faceHeight, 200, 200, 210);
    std::ofstream out(folder + "/" + kBmpName, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bmp.data()), static_cast<std::streamsize>(bmp.size()));
    if (!out) return fail(kBmpName);
  }
  for (const Face& f : kFaces) {
    // The name must match in full, extension included; a name that matches no face leaves nothing
    // out.
    if (leaveOut == f.name) continue;
    std::vector<uint16_t> px(static_cast<size_t>(f.width * faceHeight), f.colour);
    if (!ce::write_png_565(folder + "/" + f.name, px.data(), f.width, faceHeight))
      return fail(f.name);
  }
  return true;
}

}  // namespace kbskins
