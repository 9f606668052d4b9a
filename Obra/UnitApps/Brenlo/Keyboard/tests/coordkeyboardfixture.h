// The coordinate keyboard test fixture: our own skin files for a
// keyboard over the whole screen, a host that keeps the reports, and
// taps on the keys through the kit.
#pragma once

#include <filesystem>
#include <optional>
#include <fstream>
#include <string>
#include <vector>

#include "cetest/deviceroot.h"
#include "ce/files.h"
#include "ce/framebuffer.h"
#include "enginehost.h"
#include "imagewriters.h"
#include "keyboardhost.h"
#include "keyboard/coordkeyboard.h"
#include "keyboard/keylabels.h"
#include "ui/guiengine.h"
#include "ui/skinbuttons.h"
#include "ui/textboxes.h"
#include "widgetfixture.h"

namespace ckb {

using ctest::W;

using ctest::W;

using ktest::Host;

inline std::vector<std::u16string> g_boxes;
inline void RecordBox(int16_t a, int16_t b, const WCHAR* text) {
  g_boxes.push_back(std::u16string(reinterpret_cast<const char16_t*>(text)) + u"|" +
                    std::u16string(1, char16_t(a)) + std::u16string(1, char16_t(b)));
}

struct CoordKeyboardTest : ctest::KitFixture {
  Host* host = nullptr;
  std::optional<cetest::TempDeviceRoot> device;
  std::string root;
  int faceHeight = 0;

  void SetUp() override {
    KitFixture::SetUp();
    PegSetLanguage(0);
    SetKeyboardLanguage(0);
    device.emplace("coordkb");
    root = device->path().string();
    CGuiEngine::Instance()->SetGraphicsPath("\\gui\\");
    WriteSkins("");
    host = new Host({0, 0, 239, 296}, 84);
    screen->Add(host);
    g_boxes.clear();
    SetKeyboardErrorBox(RecordBox);
  }
  void TearDown() override {
    SetKeyboardErrorBox(nullptr);
    device.reset();
    ::testing::Test::TearDown();
  }
  // Faces one cell wide per width unit for a keyboard over the screen.
  void WriteSkins(const std::string& leaveOut) {
    const std::string dir = root + "/gui/Buttons/Keyboard/";
    std::filesystem::remove_all(root + "/gui");
    std::filesystem::create_directories(dir);
    const int line = PegDefaultFont()->height + 3;
    const int top = 3 * line + 4, height = 296 - top;
    const int six = (height - 6) / 6;
    faceHeight = (height - (six / 2 + six) - 5) / 5;
    auto png = [&](const std::string& name, int w, uint16_t colour) {
      if (name == leaveOut) return;
      std::vector<uint16_t> px(size_t(w * faceHeight), colour);
      ce::write_png_565(dir + name, px.data(), w, faceHeight);
    };
    const auto bmp = imgw::Bmp(32, faceHeight, 24, false, {}, {},
                               std::vector<imgw::Rgb8>(size_t(32 * faceHeight), {200, 200, 210}));
    if (leaveOut != "b_KeyboardAlpha.bmp")
      std::ofstream(dir + "b_KeyboardAlpha.bmp", std::ios::binary)
          .write(reinterpret_cast<const char*>(bmp.data()), std::streamsize(bmp.size()));
    for (const char* n :
         {"b_KeyboardAlpha_h.png", "b_KeyboardAlpha_hleft.png", "b_KeyboardAlpha_hright.png",
          "bknd_DataWindow3.png", "bknd_DataWindow3_h.png"})
      png(n, 32, 0xFFE0);
    png("b_KeyboardNum.png", 56, 0xC618);
    png("b_KeyboardNum_h.png", 56, 0xFFE0);
    png("b_Space.png", 100, 0x8410);
    // The bottom row's keys: three and four half cells wide.
    for (const char* n : {"b_123", "b_Symbols"}) png(std::string(n) + ".png", 49, 0x041F);
    for (const char* n : {"b_OK3", "b_Cancel3"}) png(std::string(n) + ".png", 65, 0x041F);
    png("b_Space_h.png", 100, 0xFFE0);
    for (const char* n : {"b_MoveLeft", "b_MoveRight", "b_Latin", "b_ABC", "b_Clear", "b_ShiftUp",
                          "b_Return", "b_123", "b_OK3", "b_Cancel3", "b_Symbols"}) {
      png(std::string(n) + ".png", 28, 0x041F);
      png(std::string(n) + "_h.png", 28, 0xFFE0);
    }
    png("b_123_hright.png", 28, 0xFFE0);
    png("b_MoreSymbols.png", 28, 0x07E0);
    png("b_MoreSymbols_hleft.png", 28, 0xFFE0);
    png("b_MoreSymbols_hright.png", 28, 0xFFE0);
  }
  CCoordinateKeyboard* Make(bool notify = true) {
    auto* k = dynamic_cast<CCoordinateKeyboard*>(
        CreateKeyboard(0, 239 | (296u << 16), 70, kKeyboardCoordinate, notify ? 1 : 0));
    if (k) {
      k->SetErrorBoxArgs(66, 302);
      host->Add(k);
    }
    Run();
    return k;
  }
  // The host's set-up of a field: its text, template and validator.
  void Field(CCoordinateKeyboard* k, const char16_t* text, const char16_t* tmpl, int kind,
             int code) {
    k->SetText(W(text), false);
    k->SetValue(1, W(tmpl), CreateEntryValidator(tmpl, kind, 1, code).release());
    Run();
  }
  void TapKey(CCoordinateKeyboard* k, WORD id) {
    CMultiLineKey* key = k->SkinKeyById(id);
    ASSERT_NE(key, nullptr) << id;
    const PegRect r = key->Rect();
    Tap((r.left + r.right) / 2, (r.top + r.bottom) / 2);
  }
  void Click(CCoordinateKeyboard* k, WORD id) {
    k->Message(PegMessage(PegSignalType(id, kPegSigClicked), k));
    Run();
  }
  std::vector<WORD> EnabledOf(CCoordinateKeyboard* k, std::vector<WORD> ids) {
    std::vector<WORD> on;
    for (WORD id : ids)
      if (k->IsKeyEnabled(id)) on.push_back(id);
    return on;
  }
};

}  // namespace ckb
