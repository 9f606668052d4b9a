#include "pgfart.h"

#include <algorithm>

#include "ce/bytes.h"
#include "shell/imagenames.h"

namespace {

bool Starts(const std::string& s, const char* prefix) { return s.rfind(prefix, 0) == 0; }
bool Has(const std::string& s, const char* part) { return s.find(part) != std::string::npos; }

uint16_t Rgb565(int r, int g, int b) {
  return static_cast<uint16_t>((r >> 3) << 11 | (g >> 2) << 5 | (b >> 3));
}

uint32_t Hash(const std::string& s) {
  uint32_t h = 2166136261u;
  for (unsigned char c : s) h = (h ^ c) * 16777619u;
  return h;
}

}  // namespace

PgfArtSize PgfArtSizeFor(const std::string& n) {
  if (Starts(n, "bknd") || Starts(n, "SplashScreen") || Starts(n, "VideoTest")) return {240, 320};
  if (Starts(n, "Bar_") || Starts(n, "BarStripes")) return {240, 24};
  if (Starts(n, "b_bknd_Strip") || n == "b_BottomShadow.bmp") return {240, 30};
  if (Starts(n, "ani_")) return {32, 32};
  if (Starts(n, "a_Bat") || Starts(n, "i_") || n == "Warning.bmp" || Starts(n, "b_Selected") ||
      Starts(n, "b_UnSelected") || Starts(n, "b_Close"))
    return {24, 24};
  if (Starts(n, "b_PopUp") && !Has(n, "OK") && !Has(n, "Cancel")) return {220, 140};
  if (n == "PopUp1.bmp") return {220, 140};
  if (n == "BrightnessBar.bmp" || n == "VolumeBar.bmp") return {12, 20};
  // The options menu's buttons span the screen.
  if (Starts(n, "b_Button5") || Starts(n, "b_Button1")) return {240, 40};
  // The level bar's background and its segments, ten of which fit on it.
  if (n == "b_ProgBarBknd.bmp") return {232, 21};
  if (Starts(n, "b_ProgBar")) return {18, 17};
  if (Starts(n, "TextBox") || n == "ScrollBox.bmp" || Starts(n, "b_TabWindow")) return {220, 40};
  if (n == "Tolvanex.bmp") return {120, 40};
  if (Starts(n, "AudioTest")) return {60, 60};
  if (Starts(n, "b_Minus") || Starts(n, "b_Plus") || Starts(n, "b_Help") || Starts(n, "b_CBox"))
    return {32, 32};
  if (Starts(n, "b_DDMenu") || Starts(n, "b_DropDown")) return {200, 30};
  return {104, 36};
}

std::vector<uint8_t> PgfArtPixels(const std::string& name) {
  const PgfArtSize s = PgfArtSizeFor(name);
  const uint32_t h = Hash(name);
  // A pressed, highlighted or selected face is the lighter one.
  const bool lit = Has(name, "_d.") || Has(name, "_h.") || Has(name, "_s.") || Has(name, "_d_");
  int r = 40 + h % 120, g = 60 + (h >> 8) % 120, b = 90 + (h >> 16) % 120;
  if (lit) r += 60, g += 60, b += 40;
  const uint16_t fill = Rgb565(r, g, b);
  const uint16_t frame = Rgb565(r / 3, g / 3, b / 3);
  const bool rounded = name != "bknd2.bmp" && s.width >= 8 && s.height >= 8;
  std::vector<uint8_t> px(size_t{s.width} * s.height * 2);
  for (int y = 0; y < s.height; ++y) {
    for (int x = 0; x < s.width; ++x) {
      const int dx = x < 3 ? 3 - x : x > s.width - 4 ? x - (s.width - 4) : 0;
      const int dy = y < 3 ? 3 - y : y > s.height - 4 ? y - (s.height - 4) : 0;
      uint16_t v;
      if (rounded && dx * dx + dy * dy > 9)
        v = static_cast<uint16_t>(kShellPackColourKey);
      else if (x == 0 || y == 0 || x == s.width - 1 || y == s.height - 1)
        v = frame;
      else  // a soft top-down shade
        v = Rgb565(std::min(255, r + (s.height - y) * 40 / s.height),
                   std::min(255, g + (s.height - y) * 40 / s.height), std::min(255, b));
      if (v == kShellPackColourKey && !(rounded && dx * dx + dy * dy > 9)) v = fill;
      ce::put_le16(px.data() + 2 * (size_t{s.width} * y + x), v);
    }
  }
  return px;
}

ShellImagePackWriter PgfArtPack() {
  ShellImagePackWriter w;
  for (uint32_t i = 0; i < kShellImageCount; ++i) {
    const std::string name = ShellImageName(i);
    const PgfArtSize s = PgfArtSizeFor(name);
    w.Add(name, 16, s.width, s.height, PgfArtPixels(name));
  }
  return w;
}
