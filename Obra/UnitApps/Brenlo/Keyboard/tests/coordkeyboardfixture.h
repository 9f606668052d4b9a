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
#include "keyboardhost.h"
#include "keyboard/coordkeyboard.h"
#include "keyboard/keylabels.h"
#include "keyboard/skinart.h"
#include "ui/guiengine.h"
#include "ui/skinbuttons.h"
#include "ui/textboxes.h"
#include "widgetfixture.h"

namespace ckb {

using ctest::W;

using ktest::Host;

// RecordBox is installed as a plain function and has no fixture to write to, so the messages go
// into one inline list shared by the test files that include this header. SetUp empties it before
// each test.
inline std::vector<std::u16string> g_boxes;
// Joins one message into a single comparable string: the text, a bar, then each number as one
// UTF-16 unit. Arguments 66 and 302 therefore end the string as char16_t(66) and char16_t(302).
inline void RecordBox(int16_t a, int16_t b, const WCHAR* text) {
  g_boxes.push_back(std::u16string(reinterpret_cast<const char16_t*>(text)) + u"|" +
                    std::u16string(1, char16_t(a)) + std::u16string(1, char16_t(b)));
}

struct CoordKeyboardTest : ctest::KitFixture {
  Host* host = nullptr;
  std::optional<cetest::TempDeviceRoot> device;
  std::string root;
  int faceHeight = 0;

  // The device root has to exist before WriteSkins, which writes below it, and the skins have to
  // be there before a test calls Make.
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
    // SetUp has already written a full set, so a test that leaves out a face must start from an
    // empty folder or the old file would still be found.
    std::filesystem::remove_all(root + "/gui");
    faceHeight = kbskins::FaceHeight(0, 296, PegDefaultFont()->height);
    std::string error;
    ASSERT_TRUE(kbskins::WriteCoordKeyboardSkins(root + "/gui/Buttons/Keyboard", faceHeight,
                                                 leaveOut, &error))
        << error;
  }
  CCoordinateKeyboard* Make(bool notify = true) {
    // The corners are packed with x in the low word and y in the high word, here (0, 0) to (239,
    // 296). The cast gives null for any other page type, which the next check allows for.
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
    // release() hands the validator over to the keyboard, which frees it when a later set-up
    // replaces it. The units type is fixed at 1, so an altitude field (kind 5) is held between
    // -1500 and 30000, both excluded.
    k->SetValue(1, W(tmpl), CreateEntryValidator(tmpl, kind, 1, code).release());
    Run();
  }
  // Goes through the screen at the middle of the key, so the key must be placed and the tap must
  // find it there.
  void TapKey(CCoordinateKeyboard* k, WORD id) {
    CMultiLineKey* key = k->SkinKeyById(id);
    ASSERT_NE(key, nullptr) << id;
    const PegRect r = key->Rect();
    Tap((r.left + r.right) / 2, (r.top + r.bottom) / 2);
  }
  // Sends the key's click signal straight to the keyboard, which also works for a key without a
  // place on the screen.
  void Click(CCoordinateKeyboard* k, WORD id) {
    k->Message(PegMessage(PegSignalType(id, kPegSigClicked), k));
    Run();
  }
  // Keeps the order of ids, so an expected list must be written in that same order.
  std::vector<WORD> EnabledOf(CCoordinateKeyboard* k, std::vector<WORD> ids) {
    std::vector<WORD> on;
    for (WORD id : ids)
      if (k->IsKeyEnabled(id)) on.push_back(id);
    return on;
  }
};

}  // namespace ckb
