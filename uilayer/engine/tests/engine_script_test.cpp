// The engine driven as a user meets it: a script of taps, drags and keys
// played into the window layer reaches a hand-made screen as kit messages,
// and what the screen draws lands centred on the device's frame buffer.
#include <gtest/gtest.h>

#include <atomic>
#include <vector>

#include "ce/framebuffer.h"
#include "ce/screenhost.h"
#include "ce/uiscript.h"
#include "enginetestsupport.h"
#include "ui/guiengine.h"

namespace {

// A screen that records the kit messages reaching it and turns its
// background to colour index 4 on a pen down.
class RecordingScreen : public CUiWindow {
 public:
  RecordingScreen(std::vector<int>* seen) : CUiWindow(PegRect{0, 0, 239, 296}, 7), m_seen(seen) {}
  int Message(CUiMessage& m) override {
    const uint16_t t = m.GetType();
    if (t == 9 || t == 10 || t == 11 || t == 33 || t == 34) {
      m_seen->push_back(t);
      if (t == 33 || t == 34) m_seen->push_back(m.GetParam());
    }
    if (t == 10) SetColor(0, 4);
    return kUiNotHandled;
  }

 private:
  std::vector<int>* m_seen;
};

TEST(GuiEngineScript, ScriptedPenAndKeysReachTheScreen) {
  std::vector<int> seen;
  std::atomic<uint16_t> before{0};
  enginetest::ScriptedEngine engine([&](CScreenManager* sm) {
    auto* screen = new RecordingScreen(&seen);
    sm->AddScreen(screen, true);
    sm->GetPresentationManager()->SetCurrent(screen);
    before = screen->GetKitObject()->ColourValue(0);
  });
  std::string error;
  const bool ok = ce::run_ui_script(
      "idle; drag 100 150 110 150 2; idle; key 0x28; key 0x1B; key 0x41; idle; "
      "snap uilayer_engine_tapped",
      &error);
  const uint16_t centre = ce::screen_host().frame_buffer().pixel(120, 23 + 148);
  engine.Stop();
  ASSERT_TRUE(ok) << error;
  // Down, moves (merged while pending), up; then down (21 -> 607) and
  // escape, each pressed and released; the unknown key posts nothing.
  std::vector<int> got;
  for (int t : seen)
    if (t != 9 || (!got.empty() && got.back() != 9)) got.push_back(t);
  const std::vector<int> want = {10, 9, 11, 33, 607, 34, 607, 33, 3, 34, 3};
  EXPECT_EQ(got, want);
  // The pen down recoloured the screen, which reached the frame buffer.
  EXPECT_NE(centre, before.load());
}

}  // namespace
