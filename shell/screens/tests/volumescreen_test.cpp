// The volume and brightness screen run through the shell's screen
// navigator over the image pack: the bars from the stored settings and the
// backlight, the arrow keys on the focused bar with their limits and the
// beep, a tap on a bar, OK storing both, Return putting the stored values
// back when the screen hides, and the brightness key stepping round.
#include "shell/volumescreen.h"

#include <gtest/gtest.h>

#include <ce/bytes.h>
#include <ce/framebuffer.h>
#include <ce/mmsystem.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "cetest/deviceroot.h"
#include "pgfart.h"
#include "peg/pegmessage.h"
#include "peg/pegscreen.h"
#include "shell/shelldatafile.h"
#include "shell/shellimagepack.h"
#include "shell/shelllevelbar.h"
#include "shell/shellresources.h"
#include "shell/shelluimessages.h"
#include "shell/systemsettings.h"
#include "screenfixture.h"

namespace {

const FlowHotKey kNoStart[] = {{13, 0}};
constexpr SHORT kRight = 609, kLeft = 608;

class VolumeScreen : public ::testing::Test {
 protected:
  void SetUp() override {
    std::filesystem::create_directories(root_.path() / "Windows" / "Hubdeck");
    bytes_ = PgfArtPack().Bytes();
    ASSERT_TRUE(pack_.OpenMemory(bytes_.data(), bytes_.size()));
    ShellImagePack::UseInstance(&pack_);
    window_ = screentest::MainWindow();
    CVolumeBrightnessScreen::Register();
    VolumeScreenPorts p;
    p.store = &store_;
    p.text = [](uint32_t id) -> const char16_t* {
      return id == 1092 ? u"Volume & Brightness" : id == 1062 ? u"Brightness" : u"Volume";
    };
    p.setBacklightLevel = [this](uint32_t level) {
      level_ = level;
      log_ += "level" + std::to_string(level) + " ";
    };
    p.backlightLevel = [this] { return level_; };
    p.setVolumePercent = [this](uint32_t v) { log_ += "volume" + std::to_string(v) + " "; };
    p.applyStoredBrightness = [this] {
      uint32_t b = 0;
      store_.Get(kSetBrightness, b);
      level_ = b / 33;
      log_ += "stored-brightness ";
    };
    p.applyStoredVolume = [this] { log_ += "stored-volume "; };
    p.postToMainScreen = [this](uint16_t code) { log_ += "post" + std::to_string(code) + " "; };
    CVolumeBrightnessScreen::SetPorts(p);
    screentest::StartEngine(window_, &keys_);
    RegisterShellFonts(false);
    for (uint32_t i = 0; i < 3; ++i) ASSERT_TRUE(RegisterPackBitmap(44 + i, 100 + i));
    store_.Set<uint32_t>(kSetBrightness, 66);
    store_.Set<uint32_t>(kSetVolume, 40);
    ce::audio::clear_sound_log();
  }
  void TearDown() override {
    CShellGuiEngine::Instance()->Shutdown();
    DestroyWindow(window_);
    ShellImagePack::UseInstance(nullptr);
    // The ports name this case's members: no later case may call them.
    CVolumeBrightnessScreen::SetPorts({});
  }
  // Runs the screen; `act` runs once its run has shown it.
  void Run(std::function<void(CVolumeBrightnessScreen*)> act) {
    screentest::RunShown(39, [&] {
      CVolumeBrightnessScreen* s = CVolumeBrightnessScreen::Current();
      ASSERT_NE(s, nullptr);
      ASSERT_NE(s->BrightnessBar(), nullptr);
      ASSERT_NE(s->VolumeBar(), nullptr);
      log_.clear();
      act(s);
    });
    EXPECT_EQ(CVolumeBrightnessScreen::Current(), nullptr);
  }
  // The message handled at once, as the kit hands it.
  static void Send(PegThing* to, uint16_t type, SHORT param = 0) {
    PegMessage m(type, to, param);
    PegThing::MessageQueue()->Post(m);
    PegMessage taken;
    while (PegThing::MessageQueue()->TryTake(&taken)) PegThing::Presentation()->Dispatch(taken);
  }
  static void Focus(PegThing* t) { PegThing::Presentation()->SetCurrentThing(t); }
  static size_t Beeps() {
    size_t n = 0;
    for (const std::string& l : ce::audio::sound_log()) n += l == "beep 0";
    return n;
  }

  cetest::TempDeviceRoot root_{"shell_volume"};
  std::vector<uint8_t> bytes_;
  ShellImagePack pack_;
  HWND window_ = nullptr;
  ShellKeyMapper keys_{nullptr, kNoStart};
  ShellDataFile store_;
  uint32_t level_ = 0;
  std::string log_;
};

TEST_F(VolumeScreen, BarsStartFromTheStoredValuesAndOkStoresThem) {
  Run([&](CVolumeBrightnessScreen* s) {
    EXPECT_EQ(s->BrightnessBar()->Value(), 6);  // level 2
    EXPECT_EQ(s->VolumeBar()->Value(), 4);
    Focus(s->VolumeBar());
    for (int i = 0; i < 3; ++i) Send(s, kKitKey, kRight);
    EXPECT_EQ(log_, "volume50 volume60 volume70 ");
    EXPECT_EQ(Beeps(), 3u);
    EXPECT_EQ(s->VolumeBar()->Value(), 7);
    PegThing::Presentation()->DrawPending();
    PegScreen* screen = PegThing::Screen();
    // The volume bar's eighth segment shows the background, its seventh a
    // segment.
    const PegRect r = s->VolumeBar()->Rect();
    const PegBitmap* seg = PegGetBitmap(45);
    const PegBitmap* hi = PegGetBitmap(46);
    ASSERT_NE(seg, nullptr);
    const int midY = r.top + (r.bottom - r.top + 1 - seg->height) / 2 + seg->height / 2;
    const PegColour lit = screen->GetPixel(r.left + 6 * 23 + 9, midY);
    EXPECT_TRUE(lit == ce::get_le16(seg->data + 2 * (seg->height / 2 * seg->width + 9)) ||
                (hi && lit == ce::get_le16(hi->data + 2 * (hi->height / 2 * hi->width + 9))));
    EXPECT_NE(screen->GetPixel(r.left + 7 * 23 + 9, midY), lit);
    const std::string snaps = std::string(std::getenv("TREK_SYSTEM_DIR")) + "/../shell";
    std::filesystem::create_directories(snaps);
    EXPECT_TRUE(ce::write_png_565(snaps + "/volume_brightness.png", screen->Pixels(),
                                  screen->Width(), screen->Height()));
    log_.clear();
    Send(s, ShellClickSignal(362));
  });
  uint32_t brightness = 0, volume = 0;
  EXPECT_EQ(store_.Get(kSetBrightness, brightness) != 0, true);
  store_.Get(kSetVolume, volume);
  EXPECT_EQ(brightness, 66u);
  EXPECT_EQ(volume, 70u);
  // After OK the stored values are applied once more as the screen hides.
  EXPECT_EQ(log_, "stored-brightness stored-volume ");
}

TEST_F(VolumeScreen, ArrowKeysKeepTheirLimitsAndOnlyAChangeBeeps) {
  store_.Set<uint32_t>(kSetVolume, 100);
  store_.Set<uint32_t>(kSetBrightness, 99);
  Run([&](CVolumeBrightnessScreen* s) {
    Focus(s->VolumeBar());
    Send(s, kKitKey, kRight);  // at 10
    EXPECT_EQ(Beeps(), 0u);
    Focus(s->BrightnessBar());
    Send(s, kKitKey, kRight);  // at level 3
    EXPECT_EQ(log_, "");
    Send(s, kKitKey, kLeft);
    EXPECT_EQ(s->BrightnessBar()->Value(), 6);
    Send(s, kKitKey, kLeft);
    Send(s, kKitKey, kLeft);
    EXPECT_EQ(s->BrightnessBar()->Value(), 0);
    Send(s, kKitKey, kLeft);
    EXPECT_EQ(log_, "level2 level1 level0 ");
    // A touched value of 2 reads as level 0; the key steps it to 3.
    s->BrightnessBar()->SetValue(2);
    Send(s, SHUI_BRIGHTNESS_KEY);
    EXPECT_EQ(s->BrightnessBar()->Value(), 3);
    for (int i = 0; i < 3; ++i) Send(s, SHUI_BRIGHTNESS_KEY);
    EXPECT_EQ(s->BrightnessBar()->Value(), 0);  // round from level 3
    Focus(s->VolumeBar());
    s->VolumeBar()->SetValue(0);
    Send(s, kKitKey, kLeft);
    EXPECT_EQ(Beeps(), 0u);
    Send(s, kKitKey, kPegKeyCancel);
  });
}

TEST_F(VolumeScreen, TheVolumeKeysReachBothEndsOfTheBarAndEachStepBeepsAndApplies) {
  struct Step {
    uint32_t stored;
    SHORT key;
    int32_t bar;
    const char* applied;
  };
  const Step steps[] = {
      {90, kRight, 10, "volume100 "},  // the top step
      {10, kLeft, 0, "volume0 "},      // the bottom step
      {50, kRight, 6, "volume60 "},
  };
  for (const Step& st : steps) {
    SCOPED_TRACE(st.applied);
    store_.Set<uint32_t>(kSetVolume, st.stored);
    ce::audio::clear_sound_log();
    Run([&](CVolumeBrightnessScreen* s) {
      Focus(s->VolumeBar());
      Send(s, kKitKey, st.key);
      EXPECT_EQ(s->VolumeBar()->Value(), st.bar);
      EXPECT_EQ(log_, st.applied);
      EXPECT_EQ(Beeps(), 1u);
      Send(s, kKitKey, kPegKeyCancel);
    });
  }
}

TEST_F(VolumeScreen, ATapOnABarAppliesItAndReturnPutsTheStoredValuesBack) {
  Run([&](CVolumeBrightnessScreen* s) {
    CShellLevelBar* b = s->BrightnessBar();
    const PegRect r = b->Rect();
    PegMessage down(kPegMsgPointerDown, b);
    down.point = PegPoint{static_cast<SHORT>(r.left + 1), static_cast<SHORT>(r.top + 5)};
    b->Message(down);
    PegMessage taken;
    while (PegThing::MessageQueue()->TryTake(&taken)) PegThing::Presentation()->Dispatch(taken);
    EXPECT_EQ(b->Value(), 1);
    EXPECT_EQ(log_, "level0 ");
    EXPECT_EQ(PegThing::Presentation()->CurrentThing(), b);
    Focus(s->VolumeBar());
    Send(s, kKitKey, kLeft);
    log_.clear();
    Send(s, kKitKey, kPegKeyCancel);
  });
  EXPECT_EQ(log_, "stored-brightness stored-volume ");
  EXPECT_EQ(level_, 2u);
  uint32_t brightness = 0, volume = 0;
  store_.Get(kSetBrightness, brightness);
  store_.Get(kSetVolume, volume);
  EXPECT_EQ(brightness, 66u);
  EXPECT_EQ(volume, 40u);
  // The close request closes it and asks the main screen for the next.
  Run([&](CVolumeBrightnessScreen* s) { Send(s, SHUI_CLOSE); });
  EXPECT_EQ(log_, "post16514 stored-brightness stored-volume ");
}

}  // namespace
