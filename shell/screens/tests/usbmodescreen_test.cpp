// The USB mode screen run through the shell's screen navigator: its rows
// by the mode, the three drop-down lists (one open at a time), the choices
// stored with the serial port and the mode applied when it goes, and the
// change to "Connect to PC" with the cable running the PC screen instead.
#include "shell/usbmodescreen.h"

#include <gtest/gtest.h>

#include <ce/framebuffer.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "cetest/deviceroot.h"
#include "peg/pegmessage.h"
#include "pgfart.h"
#include "shell/shelldatafile.h"
#include "shell/shellimagepack.h"
#include "shell/shellresources.h"
#include "shell/shelluimessages.h"
#include "shell/systemsettings.h"
#include "ui/skinbuttons.h"
#include "screenfixture.h"

namespace {

const FlowHotKey kNoStart[] = {{13, 0}};

// Every port callback writes to log_, so a test checks which calls the screen made and in what
// order by comparing one string.
class UsbMode : public ::testing::Test {
 protected:
  void SetUp() override {
    // bytes_ is declared before pack_, so the buffer handed to OpenMemory outlives the pack that
    // reads it.
    bytes_ = PgfArtPack().Bytes();
    ASSERT_TRUE(pack_.OpenMemory(bytes_.data(), bytes_.size()));
    ShellImagePack::UseInstance(&pack_);
    window_ = screentest::MainWindow();
    CUsbModeScreen::Register();
    UsbModeScreenPorts p;
    p.store = &store_;
    p.text = [](uint32_t id) -> const char16_t* {
      switch (id) {
        case 1030: return u"Connect to PC";
        case 1038: return u"NMEA - USB";
        case 1039: return u"NMEA - Serial";
        case 1052: return u"Power Only";
        case 1070: return u"Off";
        case 1087: return u"V2.1 GSA";
        default: return u"x";
      }
    };
    p.onExternalPower = [this] { return cable_; };
    // The mode is read from the store at the moment of the call, so the logged number shows what
    // had been stored before the apply. The tests use no mode 99, so a read that fills nothing in
    // shows up as "apply99".
    p.applyUsbMode = [this] {
      uint32_t mode = 99;
      store_.Get(kSetUsbMode, mode);
      log_ += "apply" + std::to_string(mode) + " ";
    };
    p.programSerialPort = [this] { log_ += "serial "; };
    p.postToMainScreen = [this](uint16_t code) { log_ += "post" + std::to_string(code) + " "; };
    CUsbModeScreen::SetPorts(p);
    screentest::StartEngine(window_, &keys_);
    RegisterShellFonts(false);
  }
  void TearDown() override {
    // The engine goes down while its window and image pack still exist; the pack instance is
    // cleared before pack_ itself is destroyed.
    CShellGuiEngine::Instance()->Shutdown();
    DestroyWindow(window_);
    ShellImagePack::UseInstance(nullptr);
  }
  // Runs the screen; `act` runs once its run has shown it.
  void Run(std::function<void(CUsbModeScreen*)> act) {
    // Cleared before the screen is shown, so calls made while it opens count too. Checks placed
    // after Run also see what the screen did on its way out.
    log_.clear();
    screentest::RunShown(68, [&] {
      CUsbModeScreen* s = CUsbModeScreen::Current();
      ASSERT_NE(s, nullptr);
      act(s);
    });
    EXPECT_EQ(CUsbModeScreen::Current(), nullptr);
  }
  // Handed straight to the screen, not queued, so the next line of a test can check the result.
  static void Click(CUsbModeScreen* s, uint16_t id) {
    PegMessage m(ShellClickSignal(id), s);
    s->Message(m);
  }
  static bool Shown(CUsbModeScreen* s, uint16_t id) { return s->Find(id, true) != nullptr; }
  static std::u16string TextOf(CUsbModeScreen* s, uint16_t id) {
    auto* b = dynamic_cast<CMultiLineText*>(s->Find(id, true));
    return b && b->Lines().Count() ? b->Lines().lines[0] : u"<none>";
  }
  // Only queued: the key is handled after the code that posted it has returned, so it belongs last
  // in an action.
  static void Escape(CUsbModeScreen* s) {
    PegMessage key(kKitKey, s, kPegKeyCancel);
    PegThing::MessageQueue()->Post(key);
  }
  uint32_t Stored(uint32_t id) {
    uint32_t v = 99;
    store_.Get(id, v);
    return v;
  }

  cetest::TempDeviceRoot root_{"shell_usbmode"};
  std::vector<uint8_t> bytes_;
  ShellImagePack pack_;
  HWND window_ = nullptr;
  ShellKeyMapper keys_{nullptr, kNoStart};
  ShellDataFile store_;
  // The port reads this at each call, so a test can change it between runs without setting the
  // ports again.
  bool cable_ = true;
  std::string log_;
};

TEST_F(UsbMode, RowsFollowTheModeAndTheChoicesAreStoredAndAppliedWhenItGoes) {
  store_.Set<uint32_t>(kSetUsbMode, 3);
  Run([&](CUsbModeScreen* s) {
    EXPECT_EQ(TextOf(s, 323), u"Power Only");
    // Power only: neither row; the lists are closed.
    for (uint16_t id : {324, 325, 812, 813, 713, 714, 718}) EXPECT_FALSE(Shown(s, id)) << id;
    Click(s, 323);
    EXPECT_TRUE(s->ListOpen(0));
    for (uint16_t id : {713, 714, 715, 716, 717, 718}) EXPECT_TRUE(Shown(s, id)) << id;
    // The list opens with the focus on the current mode's entry: stored mode 3 lands on 717, just
    // as 714 stores 0 and 715 stores 1.
    EXPECT_EQ(PegThing::Presentation()->CurrentThing(), s->Find(717, true));
    Click(s, 716);  // NMEA - Serial: both rows
    EXPECT_FALSE(s->ListOpen(0));
    EXPECT_FALSE(Shown(s, 714));
    EXPECT_EQ(TextOf(s, 323), u"NMEA - Serial");
    for (uint16_t id : {324, 325, 812, 813}) EXPECT_TRUE(Shown(s, id)) << id;
    EXPECT_EQ(TextOf(s, 813), u"4800,8,N,1");  // no setting 54
    // One list at a time.
    Click(s, 325);
    // List 1, opened by 325, is still open here; opening list 2 has to close it and hide its
    // entries.
    Click(s, 813);
    EXPECT_FALSE(s->ListOpen(1));
    EXPECT_TRUE(s->ListOpen(2));
    EXPECT_FALSE(Shown(s, 720));
    // Pending drawing is flushed first so that the saved picture includes the open baud rate list.
    PegThing::Presentation()->DrawPending();
    PegScreen* screen = PegThing::Screen();
    const std::string snaps = std::string(std::getenv("TREK_SYSTEM_DIR")) + "/../shell";
    std::filesystem::create_directories(snaps);
    EXPECT_TRUE(ce::write_png_565(snaps + "/usb_mode.png", screen->Pixels(), screen->Width(),
                                  screen->Height()));
    Click(s, 818);  // 57600
    EXPECT_EQ(TextOf(s, 813), u"57600,8,N,1");
    Click(s, 325);
    Click(s, 723);
    EXPECT_EQ(TextOf(s, 325), u"V2.1 GSA");
    // NMEA - USB: the option row only.
    Click(s, 323);
    Click(s, 715);
    EXPECT_TRUE(Shown(s, 325));
    EXPECT_FALSE(Shown(s, 813));
    // Choosing from the lists calls no port; both calls come only once the screen goes.
    EXPECT_EQ(log_, "");
    Escape(s);
  });
  EXPECT_EQ(Stored(kSetUsbMode), 1u);
  EXPECT_EQ(Stored(kSetNmeaOption), 3u);
  // The rate picked earlier is kept, although its row was hidden by the later change to NMEA -
  // USB.
  EXPECT_EQ(Stored(kSetBaudRate), 3u);
  // The serial port is programmed before the mode is applied, and "apply1" shows the new mode was
  // already in the store by then.
  EXPECT_EQ(log_, "serial apply1 ");
}

TEST_F(UsbMode, ConnectToPcClosesAtOnceAndWithTheCableRunsThePcScreen) {
  // The PC screen is asked for only when the mode changes to 0 with the cable in. Without the
  // cable the mode is stored but not applied, and choosing 0 when it was already 0 takes the
  // ordinary apply path.
  struct Case {
    uint32_t old;
    bool cable;
    const char* log;
  } cases[] = {
      {3, true, "serial post16513 "},
      {3, false, "serial "},  // applies later
      {0, true, "serial apply0 "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.log);
    store_.Set<uint32_t>(kSetUsbMode, c.old);
    cable_ = c.cable;
    Run([&](CUsbModeScreen* s) {
      Click(s, 323);
      PegMessage m(ShellClickSignal(714), s);
      // Queued because this choice closes the screen: it is handled after the action returns. No
      // Escape follows, so the run ends only if the choice itself closes the screen.
      PegThing::MessageQueue()->Post(m);
    });
    EXPECT_EQ(Stored(kSetUsbMode), 0u);
    EXPECT_EQ(log_, c.log);
  }
}

}  // namespace
