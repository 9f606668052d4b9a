#include "pgfart.h"

#include <cstdio>
#include <cstdlib>

#include "ce/bytes.h"
#include "ce/framebuffer.h"
#include "shell/imagenames.h"
#include "shell/shellresources.h"

namespace {

bool Starts(const std::string& s, const char* prefix) { return s.rfind(prefix, 0) == 0; }

}  // namespace

PgfArtSize PgfArtSizeFor(const std::string& n) {
  if (Starts(n, "bknd") || Starts(n, "SplashScreen") || Starts(n, "VideoTest")) return {240, 320};
  if (Starts(n, "Bar_") || Starts(n, "BarStripes")) return {240, 24};
  if (Starts(n, "b_bknd_Strip") || n == "b_BottomShadow.bmp") return {240, 30};
  if (Starts(n, "ani_")) return {32, 32};
  if (Starts(n, "a_Bat") || Starts(n, "i_") || n == "Warning.bmp" || Starts(n, "b_Selected") ||
      Starts(n, "b_UnSelected") || Starts(n, "b_Close"))
    return {24, 24};
  // The message box's buttons, at the rectangles of its layout.
  if (Starts(n, "b_Ok2")) return {97, 36};
  if (Starts(n, "b_PopUpOK") || Starts(n, "b_PopUpCancel")) return {69, 34};
  if (Starts(n, "b_PopUp")) return {220, 140};
  // The USB mode pop-up, behind its four rows and the countdown.
  if (n == "PopUp1.bmp") return {223, 281};
  // The menus' wide buttons (Memory, About, Diagnostics), at their rectangles.
  if (Starts(n, "b_Button8")) return {230, 57};
  if (n == "BrightnessBar.bmp" || n == "VolumeBar.bmp") return {12, 20};
  // The options menu's buttons span the screen.
  if (Starts(n, "b_Button5") || Starts(n, "b_Button1")) return {240, 40};
  // The level bar's background and its segments, ten of which fit on it.
  if (n == "b_ProgBarBknd.bmp") return {232, 21};
  if (Starts(n, "b_ProgBar")) return {18, 17};
  if (Starts(n, "TextBox") || n == "ScrollBox.bmp" || Starts(n, "b_TabWindow")) return {220, 40};
  if (n == "Tolvanex.bmp") return {120, 40};
  if (Starts(n, "AudioTest")) return {60, 60};
  // The audio test's four volume steps, at their layout's rectangles.
  if (Starts(n, "b_Audio")) return {49, 100};
  if (Starts(n, "b_Minus") || Starts(n, "b_Plus") || Starts(n, "b_Help") || Starts(n, "b_CBox"))
    return {32, 32};
  if (Starts(n, "b_DDMenu") || Starts(n, "b_DropDown")) return {200, 30};
  return {104, 36};
}

std::vector<uint8_t> PgfArtPixels(const std::string& artDir, const std::string& name,
                                  std::string* error) {
  const PgfArtSize s = PgfArtSizeFor(name);
  std::string file = name;
  const size_t dot = file.rfind('.');
  if (dot != std::string::npos) file.resize(dot);
  file = artDir + "/shell/" + file + ".png";
  std::vector<uint16_t> px;
  int32_t w = 0, h = 0;
  bool keyed = false;
  if (!ce::read_png_565_keyed(file, static_cast<uint16_t>(kShellPackColourKey), &px, &w, &h,
                              &keyed)) {
    *error = "no rendered art " + file;
    return {};
  }
  if (w != s.width || h != s.height) {
    *error = file + " is " + std::to_string(w) + " x " + std::to_string(h) + ", the shell places " +
             std::to_string(s.width) + " x " + std::to_string(s.height);
    return {};
  }
  // The one image drawn without a key must not lose pixels to it.
  if (name == "bknd2.bmp")
    for (uint16_t& v : px)
      if (v == kShellPackColourKey) v ^= 0x0020;
  std::vector<uint8_t> bytes(px.size() * 2);
  for (size_t i = 0; i < px.size(); ++i) ce::put_le16(bytes.data() + 2 * i, px[i]);
  return bytes;
}

bool PgfArtPack(const std::string& artDir, ShellImagePackWriter* pack, std::string* error) {
  for (uint32_t i = 0; i < kShellImageCount; ++i) {
    const std::string name = ShellImageName(i);
    const PgfArtSize s = PgfArtSizeFor(name);
    std::vector<uint8_t> px = PgfArtPixels(artDir, name, error);
    if (px.empty()) return false;
    pack->Add(name, 16, s.width, s.height, std::move(px));
  }
  // Beyond the named table: the default control ground.
  const std::string ground = kShellControlBackgroundImage;
  std::vector<uint8_t> px = PgfArtPixels(artDir, ground, error);
  if (px.empty()) return false;
  const PgfArtSize s = PgfArtSizeFor(ground);
  pack->Add(ground, 16, s.width, s.height, std::move(px));
  return true;
}

ShellImagePackWriter PgfArtPack() {
  ShellImagePackWriter pack;
  std::string error;
  if (!PgfArtPack(TREK_ART_DIR, &pack, &error)) {
    std::fprintf(stderr, "pgfpack: %s\n", error.c_str());
    std::abort();
  }
  return pack;
}
