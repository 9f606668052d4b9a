// The about and diagnostics screens run through the shell's screen
// navigator over the image pack and the shell's texts: the version rows
// from the unit information, the owner's texts typed on the text entry
// screen and kept in the data file, the keypad, audio and video tests on
// the kit's timer ticks, and the timer options' drop-down lists. Nested
// runs are driven as they open, one action per screen.
#include "shell/systemscreens.h"

#include <gtest/gtest.h>

#include <ce/framebuffer.h>
#include <ce/process.h>

#include <algorithm>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <string>

#include "cetest/deviceroot.h"
#include "decklang_english.h"
#include "keyboard/keylabels.h"
#include "keyboard/shellpages.h"
#include "peg/pegmessage.h"
#include "peg/pegscreen.h"
#include "pgfart.h"
#include "screenfixture.h"
#include "shell/shelldatafile.h"
#include "shell/shelldropdown.h"
#include "shell/shellimagepack.h"
#include "shell/shellkeyboard.h"
#include "shell/shellresources.h"
#include "shell/shelluimessages.h"
#include "shell/systemsettings.h"
#include "shell/unitinfo.h"
#include "ui/keys.h"
#include "ui/skinbuttons.h"

namespace {

const FlowHotKey kNoStart[] = {{13, 0}};

std::u16string TextOf(PegThing* screen, WORD id) {
  auto* p = dynamic_cast<PegPrompt*>(screen->Find(id, true));
  if (!p) return u"<none>";
  return p->DataGet() ? reinterpret_cast<const char16_t*>(p->DataGet()) : u"";
}

// Each UTF-16 unit is cut down to one char, which is exact for the ASCII texts compared here. The
// comparison is then between two std::string values, which gtest prints as plain text when they
// differ.
std::string Narrow(const std::u16string& s) { return std::string(s.begin(), s.end()); }

class SystemScreens : public ::testing::Test {
 protected:
  void SetUp() override {
    std::filesystem::create_directories(root_.path() / "Windows" / "Hubdeck");
    // The shell's program in the system folder, its data file beside it
    // (a library of the test program puts it on a PC drive otherwise).
    ce::set_module_path_source([] { return std::u16string(u"\\Windows\\HubdeckV.exe"); });
    store_ = std::make_unique<ShellDataFile>();
    bytes_ = PgfArtPack().Bytes();
    ASSERT_TRUE(pack_.OpenMemory(bytes_.data(), bytes_.size()));
    ShellImagePack::UseInstance(&pack_);
    window_ = screentest::MainWindow();
    RegisterSystemScreens();
    SystemScreenPorts p;
    p.store = store_.get();
    // Text ids start at 1000, so id 1080 reads kEnglish[80]. Ids below 1000 or past the table give
    // null instead of an index outside it.
    p.text = [](uint32_t id) -> const char16_t* {
      return id >= 1000 && id < 1000 + decklang::kEnglish.size() ? decklang::kEnglish[id - 1000]
                                                                 : nullptr;
    };
    // Hands out the address of unit_ itself, so a test that changes its fields between two runs
    // has the next run read the new values.
    p.unit = [this] { return &unit_; };
    p.bringShellToFront = [this] { log_ += "front "; };
    p.postToMainScreen = [this](uint16_t code) { log_ += "post" + std::to_string(code) + " "; };
    // The number is logged before the nested run starts, so anything the nested screen logs comes
    // after it. With runNested_ false no screen opens and the caller gets 0 at once, which lets a
    // test check the request alone.
    p.runScreen = [this](int16_t screen) {
      log_ += "run" + std::to_string(screen) + " ";
      return runNested_ ? ShellScreenNavigator::Current()->RunScreen(screen) : 0;
    };
    p.setVolumePercent = [this](uint32_t v) { log_ += "volume" + std::to_string(v) + " "; };
    p.applyStoredVolume = [this] { log_ += "stored-volume "; };
    p.setBacklightPercent = [this](uint32_t v) { log_ += "light" + std::to_string(v) + " "; };
    p.applyStoredBrightness = [this] { log_ += "stored-light "; };
    p.playTada = [this] { log_ += "tada "; };
    p.touchCalibrate = [this] { log_ += "calibrate "; };
    p.shellToFrontWithOwned = [this] { log_ += "owned-front "; };
    // No box is shown; the title, text and kind go into the log and answer_ is the user's reply.
    // In the memory menu cases 0 lets the action go ahead and 1 cancels it.
    p.messageBox = [this](uint32_t title, uint32_t text, int32_t kind) {
      log_ += "box" + std::to_string(title) + "/" + std::to_string(text) + "/" +
              std::to_string(kind) + " ";
      return answer_;
    };
    p.hasCard = [this] { return hasCard_; };
    p.formatCard = [this] {
      log_ += "format ";
      return cardStore_;
    };
    p.tellMediaCardFormatted = [this] { log_ += "media "; };
    // Sizes are in bytes. The unit and the card have their own pairs of fields, so a screen that
    // asked for the wrong one would show the wrong numbers.
    p.space = [this](bool card, uint64_t& total, uint64_t& free) {
      total = card ? cardTotal_ : total_;
      free = card ? cardFree_ : free_;
      return true;
    };
    // Each kind gets its own number, 10 plus the kind on the unit and 100 plus the kind on the
    // card. Kind 4 on the unit gives 14, so a value shown in the wrong row can be seen.
    p.usageMB = [](bool card, int kind) { return static_cast<uint32_t>((card ? 100 : 10) + kind); };
    SetSystemScreenPorts(p);
    screentest::StartEngine(window_, &keys_);
    RegisterShellFonts(false);
    unit_.modelName_ = u"Ranger";
    unit_.serial_ = u"01234567897";
  }
  void TearDown() override {
    // The hook captures this fixture, so it is cleared before the fixture goes away. The engine is
    // shut down while its window still exists, and the shared pack pointer is cleared before pack_
    // is destroyed along with the other members.
    ShellScreenNavigator::Current()->SetOpenedHook(nullptr);
    CShellGuiEngine::Instance()->Shutdown();
    DestroyWindow(window_);
    ShellImagePack::UseInstance(nullptr);
    ce::set_module_path_source(nullptr);
  }

  // Runs screen `id`; each screen that opens (this one and the nested
  // ones) gets its action once it shows.
  void Run(int id, std::map<int, std::function<void(PegThing*)>> acts) {
    // The actions are replaced as a whole, so an action must not call Run itself: that would
    // destroy the function being executed. Nested screens are opened through the navigator instead
    // and find their actions in this same map.
    acts_ = std::move(acts);
    ShellScreenNavigator* n = ShellScreenNavigator::Current();
    ASSERT_NE(n, nullptr);
    // Opening a screen does not run its action directly. The id is queued in pending_ and a
    // message is posted to probe_, so the action starts from the message loop once the screen is
    // running. Each posted message has exactly one entry in pending_, which the probe relies on
    // when it takes the front one.
    n->SetOpenedHook([this](int opened) {
      opened_.push_back(opened);
      pending_.push_back(opened);
      PegMessage m(33, &probe_, 0);
      PegThing::MessageQueue()->Post(m);
    });
    probe_.act = [this] {
      const int opened = pending_.front();
      // The entry is taken out before the action runs, because the action may open a nested
      // screen. That screen's probe message is handled inside this call and must find its own id
      // at the front, not its caller's.
      pending_.erase(pending_.begin());
      auto it = acts_.find(opened);
      // A screen without an action is still recorded in opened_, but nothing is sent to it, so it
      // has to end by itself or be closed by another action.
      if (it == acts_.end()) return;
      PegThing* screen = ShellScreenNavigator::Current()->FindOpenScreen(opened);
      ASSERT_NE(screen, nullptr) << opened;
      it->second(screen);
    };
    // This call returns when the screen has closed, so an action normally ends by sending
    // something that closes it: the return key (3), SHUI_CLOSE or a button. Expectations after Run
    // therefore see the state after closing.
    n->RunScreen(id);
  }
  // The message handled at once, as the kit hands it.
  static int Send(PegThing* to, uint16_t type, SHORT param = 0) {
    PegMessage m(type, to, param);
    return to->Message(m);
  }
  // Pending drawing is carried out first, since the pixels would otherwise lack changes made by
  // messages just sent. TREK_SYSTEM_DIR must be set, because a std::string cannot be built from
  // the null that getenv returns without it. The pictures go to the folder "shell" beside that
  // directory.
  static void Snap(const std::string& name) {
    PegThing::Presentation()->DrawPending();
    PegScreen* screen = PegThing::Screen();
    const std::string snaps = std::string(std::getenv("TREK_SYSTEM_DIR")) + "/../shell";
    std::filesystem::create_directories(snaps);
    EXPECT_TRUE(ce::write_png_565(snaps + "/" + name + ".png", screen->Pixels(), screen->Width(),
                                  screen->Height()));
  }

  // A window of no use for drawing, there to be the target of posted messages. It does not look at
  // the message type: whatever reaches it calls act, so act must be set before the first message
  // is handled.
  struct Probe : PegWindow {
    Probe() : PegWindow(PegRect{0, 0, 0, 0}) {}
    std::function<void()> act;
    int Message(const PegMessage&) override {
      act();
      return 0;
    }
  } probe_;
  std::map<int, std::function<void(PegThing*)>> acts_;
  // Run adds to opened_ and does not clear it, so the list covers all runs of a test. The two
  // tests that compare it call Run once.
  std::vector<int> pending_, opened_;
  cetest::TempDeviceRoot root_{"shell_system"};
  // Declared before pack_, so it is destroyed after it. The pack is opened on this vector's
  // memory, and the vector must not be resized while the pack is in use.
  std::vector<uint8_t> bytes_;
  ShellImagePack pack_;
  HWND window_ = nullptr;
  ShellKeyMapper keys_{nullptr, kNoStart};
  std::unique_ptr<ShellDataFile> store_;
  UnitInfo unit_{UnitPlatform{}};
  std::string log_;
  bool runNested_ = true;
  int32_t answer_ = 0;
  bool hasCard_ = true, cardStore_ = true;
  uint64_t total_ = 0, free_ = 0, cardTotal_ = 0, cardFree_ = 0;
};

// The three clicks, in the order 761, 760, 759, ask for screens 71, 73 and 72. The first "front"
// is logged before the action runs and the second comes from the kKitCurrent sent by hand. Closing
// with the return key adds nothing to the log.
TEST_F(SystemScreens, AboutShowsTheModelNameRunsItsThreeScreensAndReturnCloses) {
  runNested_ = false;
  Run(36, {{36, [&](PegThing* s) {
              EXPECT_EQ(TextOf(s, 797), u"Ranger");
              EXPECT_EQ(TextOf(s, 762), u"About");
              auto* version = dynamic_cast<CMultiLineText*>(s->Find(761, true));
              ASSERT_NE(version, nullptr);
              EXPECT_NE(version->Face(0), nullptr);  // b_Button8.bmp from the pack
              Snap("about_menu");
              for (WORD b : {761, 760, 759}) EXPECT_EQ(Send(s, ShellClickSignal(b)), 0);
              Send(s, kKitCurrent);
              Send(s, kKitKey, 3);
            }}});
  EXPECT_EQ(log_, "front run71 run73 run72 front ");
  EXPECT_EQ(CAboutScreen::Current(), nullptr);
}

// The screens whose control classes no shell screen class has (the
// command screen 34, the hidden menu's Options 37, the USB screen's other
// tab 69, and 40, 42, 46) open nothing: the run returns at once and the
// screen the user is on keeps the keys.
TEST_F(SystemScreens, ScreensOfNoShellClassOpenNothingAndTheCallerKeepsTheKeys) {
  // RunScreen is called on the navigator directly, not through the port, so the real lookup is
  // tested. Each refused id must give -1 and leave the current control as it was, and screen 36
  // must still be found afterwards. The hook saw 36 alone, so a refused screen does not count as
  // opened.
  Run(36, {{36, [&](PegThing* s) {
              ShellScreenNavigator* n = ShellScreenNavigator::Current();
              PegThing* before = PegThing::Presentation()->CurrentThing();
              for (int id : {34, 37, 40, 42, 46, 69}) {
                EXPECT_EQ(n->RunScreen(id), -1) << id;
                EXPECT_EQ(n->FindOpenScreen(id), nullptr) << id;
                EXPECT_EQ(PegThing::Presentation()->CurrentThing(), before) << id;
              }
              EXPECT_EQ(n->FindOpenScreen(36), s);
              Send(s, kKitKey, 3);
            }}});
  EXPECT_EQ(opened_, std::vector<int>{36});
  EXPECT_EQ(CAboutScreen::Current(), nullptr);
}

TEST_F(SystemScreens, ReturnOnTheCopyrightScreenLeavesTheAboutMenuOpen) {
  bool aboutAfter = false;
  Run(36, {{36,
            [&](PegThing* s) {
              // The click runs screen 73 inside this call and comes back only after that screen's
              // action has sent its own return key. The next line therefore reads the state with
              // the nested screen already closed.
              Send(s, ShellClickSignal(760));
              aboutAfter = CAboutScreen::Current() != nullptr;
              Send(s, kKitKey, 3);
            }},
           {73, [&](PegThing* s) {
              EXPECT_NE(TextOf(s, 763), u"<none>");
              auto* box = dynamic_cast<PegTextBox*>(s->Find(329, true));
              EXPECT_NE(box, nullptr);
              Snap("copyright");
              Send(s, kKitKey, 3);
            }}});
  EXPECT_TRUE(aboutAfter);
  EXPECT_EQ(opened_, (std::vector<int>{36, 73}));
}

// A null pointer stands for a value the unit does not have, while u"" is a value that is there but
// empty. The two rows hold the full text expected on the screen, and mediaRow tells whether
// controls 776 and 777 exist.
struct VersionCase {
  const char* legend;
  const char16_t* serial;
  const char16_t *firmware, *firmwareDate, *gps, *gpsDate;
  std::u16string firmwareRow, gpsRow;
  bool mediaRow;
};

// A missing version reads "XX.YY". An empty firmware date becomes "07/xx/xx", but a GPS version
// without a date stands alone, as in "2.3". With both GPS values missing the row is "XX.YY,
// 07/xx/xx". Serial 0139001 drops the multimedia row, while 013 is shorter than the prefix and
// keeps it.
TEST_F(SystemScreens, VersionRowsMarkWhatIsMissingAndSerial0139HasNoMultimedia) {
  const VersionCase cases[] = {
      {"all there", u"01234567897", u"2.50", u"2008/12/01", u"GSW3.2.4", u"2008/10/02",
       u"2.50, 2008/12/01", u"GSW3.2.4, 2008/10/02", true},
      {"no firmware date", u"0139001", u"2.50", u"", u"2.3", nullptr, u"2.50, 07/xx/xx", u"2.3",
       false},
      {"nothing", u"013", nullptr, nullptr, nullptr, nullptr, u"XX.YY, 07/xx/xx",
       u"XX.YY, 07/xx/xx", true},
  };
  for (const VersionCase& c : cases) {
    SCOPED_TRACE(c.legend);
    auto opt = [](const char16_t* t) {
      return t ? std::optional<std::u16string>(t) : std::nullopt;
    };
    unit_.serial_ = opt(c.serial);
    unit_.firmwareVersion_ = opt(c.firmware);
    unit_.firmwareDate_ = opt(c.firmwareDate);
    unit_.gpsVersion_ = opt(c.gps);
    unit_.gpsDate_ = opt(c.gpsDate);
    unit_.shellVersion_ = u"1.48";
    unit_.shellDate_ = u"2008/11/26";
    Run(71, {{71, [&](PegThing* s) {
                EXPECT_EQ(TextOf(s, 732), c.serial);
                EXPECT_EQ(Narrow(TextOf(s, 782)), Narrow(c.firmwareRow));
                EXPECT_EQ(TextOf(s, 780), u"1.48, 2008/11/26");
                EXPECT_EQ(Narrow(TextOf(s, 778)), Narrow(c.gpsRow));
                EXPECT_EQ(s->Find(776, true) != nullptr, c.mediaRow);
                EXPECT_EQ(s->Find(777, true) != nullptr, c.mediaRow);
                if (c.mediaRow) {
                  EXPECT_EQ(TextOf(s, 776), u"XX.YY, 07/xx/xx");
                }
                if (c.firmwareRow == u"2.50, 2008/12/01") Snap("version");
                Send(s, SHUI_CLOSE);
              }}});
    EXPECT_EQ(CVersionScreen::Current(), nullptr);
  }
  // Each of the three runs was closed with SHUI_CLOSE, and each posts 16514 to the main screen
  // once.
  EXPECT_EQ(log_, "post16514 post16514 post16514 ");
}

// Types `text` on the entry's text page as a user would: each character's
// key clicked, switching to the numbers for digits and signs.
void Type(CShellTextKeyboard* k, const std::u16string& text) {
  // Looks for a key whose label is exactly this one character and returns its id, or 0 when the
  // keys now shown have none. Labels are read anew on each call, so after a page switch the same
  // lookup searches the new page.
  auto keyFor = [&](char16_t c) -> WORD {
    for (int i = 0; i < k->KeyCount(); ++i) {
      const WCHAR* t = k->Key(i)->GetText();
      if (t && t[0] == c && t[1] == 0) return k->Key(i)->Id();
    }
    return 0;
  };
  for (char16_t c : text) {
    WORD id = c == u' ' ? WORD{kKeySpace} : keyFor(c);
    if (!id) {
      // A click signal is 0x8004 plus 16 times the key's id, so id 5 gives 0x8054. The page switch
      // is itself a key click, and the lookup is repeated once after it.
      PegMessage flip(static_cast<WORD>(0x8004 + 16 * kKeyNumbers), k);
      k->Message(flip);
      id = keyFor(c);
    }
    // An ASSERT leaves this function only; the caller goes on with the text typed so far, and its
    // own check of the entry then reports the difference.
    ASSERT_NE(id, 0) << "no key for " << char(c);
    PegMessage click(static_cast<WORD>(0x8004 + 16 * id), k);
    k->Message(click);
  }
}

// The shell's key filter: on a row of two controls left and right move the
// focus only while the keyboard is open; up and down always do.
TEST_F(SystemScreens, LeftAndRightMoveTheFocusOnlyWhileTheKeyboardIsOpen) {
  // The key filter is static to PegWindow, so it would stay in force for later tests. The
  // destructor clears it however the test ends, also after a failed ASSERT.
  struct Uninstall {
    ~Uninstall() { PegWindow::SetFocusKeyFilter(nullptr); }
  } uninstall;
  InstallShellKeyFilter();
  auto* row = new PegWindow(PegRect{0, 0, 239, 100});
  PegThing* buttons[3];
  // Buttons 0 and 1 stand side by side and button 2 is below button 0. One window thus has a
  // neighbour to the right for the left and right keys and one below for up and down.
  const PegRect places[3] = {{10, 10, 60, 40}, {100, 10, 150, 40}, {10, 60, 60, 90}};
  for (int i = 0; i < 3; ++i) {
    buttons[i] = new PegTextButton(places[i], u"x", static_cast<WORD>(i + 1));
    buttons[i]->AddStatus(kPegStatFocus);
    row->Add(buttons[i]);
  }
  PegPresentationManager* pm = PegThing::Presentation();
  pm->Add(row);
  // Puts the focus on one button, sends one key to the window and returns the index of the button
  // that then has the focus, or -1 when none of the three has it. Setting the focus each time
  // makes the steps independent of each other.
  auto step = [&](int from, SHORT key) {
    pm->SetCurrentThing(buttons[from]);
    PegMessage m(kPegMsgKeyDown, row, key);
    row->Message(m);
    for (int i = 0; i < 3; ++i)
      if (pm->CurrentThing() == buttons[i]) return i;
    return -1;
  };
  EXPECT_EQ(step(0, kPegKeyRight), 0) << "keyboard closed: right stays";
  EXPECT_EQ(step(1, kPegKeyLeft), 1) << "keyboard closed: left stays";
  EXPECT_EQ(step(0, kPegKeyDown), 2);
  EXPECT_EQ(step(2, kPegKeyUp), 0);
  // Screen 38 is the text entry, and the keyboard counts as open while it runs. The same two key
  // steps that stayed put before must now move the focus, and stop doing so once the run has
  // ended.
  Run(38, {{38, [&](PegThing* s) {
              EXPECT_TRUE(ShellKeyboardOpen());
              EXPECT_EQ(step(0, kPegKeyRight), 1) << "keyboard open: right moves";
              EXPECT_EQ(step(1, kPegKeyLeft), 0);
              Send(s, kKitKey, 3);
            }}});
  EXPECT_EQ(step(0, kPegKeyRight), 0) << "closed again";
  // The window is taken out of the presentation manager before it is deleted, so the manager does
  // not keep a pointer to a deleted window.
  pm->Remove(row, false);
  delete row;
}

struct OwnerCase {
  const char* legend;
  std::u16string typed;
  bool confirm;
  std::u16string stored;
  bool refused;
};

// The cases build on each other, since the store is not reset between them. The first replaces 555
// with +1(555)123-4567; the refused text with spaces and the cancelled entry must leave that
// number in place. The last confirms an empty text, which is allowed and clears the number.
TEST_F(SystemScreens, OwnerPhoneIsCheckedBeforeItIsStoredAndTheTextsSurviveARestart) {
  store_->SetText(kSetOwnerPhone, u"555");
  const OwnerCase cases[] = {
      {"digits and signs", u"+1(555)123-4567", true, u"+1(555)123-4567", false},
      {"with spaces", u"+1 555 123", true, u"+1(555)123-4567", true},
      {"cancelled", u"999", false, u"+1(555)123-4567", false},
      {"empty", u"", true, u"", false},
  };
  for (const OwnerCase& c : cases) {
    SCOPED_TRACE(c.legend);
    log_.clear();
    Run(72, {{72,
              [&](PegThing* s) {
                // The click opens the text entry as a nested run, so the action for screen 38
                // below is carried out before this line returns. The return key after it then
                // closes the owner screen.
                Send(s, ShellClickSignal(767));
                Send(s, kKitKey, 3);
              }},
             {38, [&](PegThing* s) {
                EXPECT_TRUE(ShellKeyboardOpen());
                auto* dialog = dynamic_cast<CTextInputDialog*>(s->Find(351, true));
                ASSERT_NE(dialog, nullptr);
                CShellTextKeyboard* k = dialog->Keyboard();
                ASSERT_NE(k, nullptr);
                // The field's text to start from, all of it taken back.
                while (!k->Entry().text.empty()) {
                  PegMessage back(static_cast<WORD>(0x8004 + 16 * kKeyBackspace), k);
                  k->Message(back);
                }
                Type(k, c.typed);
                EXPECT_EQ(Narrow(k->Entry().text), Narrow(c.typed));
                if (c.typed == u"+1(555)123-4567") Snap("text_entry");
                if (c.confirm) {
                  PegMessage ok(static_cast<WORD>(0x8004 + 16 * kKeyOk), k);
                  k->Message(ok);
                } else {
                  Send(dialog, ShellClickSignal(CTextInputDialog::kCancel));
                }
              }}});
    EXPECT_FALSE(ShellKeyboardOpen());
    std::u16string phone;
    store_->GetText(kSetOwnerPhone, phone);
    EXPECT_EQ(Narrow(phone), Narrow(c.stored));
    // The box with text 1043 must appear for the refused number and for no other case. The log is
    // searched, not compared, so other entries do not matter here.
    EXPECT_EQ(log_.find("box1080/1043/2") != std::string::npos, c.refused) << log_;
  }
  // Name, address and e-mail through the same entry, then a restart.
  for (WORD button : {771, 769, 765}) {
    Run(72, {{72,
              [&](PegThing* s) {
                Send(s, ShellClickSignal(button));
                Send(s, kKitKey, 3);
              }},
             {38, [&](PegThing* s) {
                auto* dialog = dynamic_cast<CTextInputDialog*>(s->Find(351, true));
                ASSERT_NE(dialog, nullptr);
                // The last letter comes from the button's last digit: 771 gives B, 769 gives J and
                // 765 gives F. Each field so gets its own text, ABB, ABJ and ABF, and a text
                // stored under the wrong setting would show.
                Type(dialog->Keyboard(), u"AB" + std::u16string(1, char16_t(u'A' + button % 10)));
                Send(dialog, ShellClickSignal(CTextInputDialog::kOk));
              }}});
  }
  // A second data file object is created while store_ is still alive, so it can see the texts only
  // if they were already written out when each entry closed. The phone number is empty because the
  // last owner case cleared it.
  ShellDataFile again;
  std::u16string name, address, email, phone;
  again.GetText(kSetOwnerName, name);
  again.GetText(kSetOwnerAddress, address);
  again.GetText(kSetOwnerEmail, email);
  again.GetText(kSetOwnerPhone, phone);
  EXPECT_EQ(Narrow(name), "ABB");
  EXPECT_EQ(Narrow(address), "ABJ");
  EXPECT_EQ(Narrow(email), "ABF");
  EXPECT_EQ(Narrow(phone), "");
  // The owner screen shows what was kept.
  Run(72, {{72, [&](PegThing* s) {
              auto* b = dynamic_cast<CMultiLineText*>(s->Find(771, true));
              ASSERT_NE(b, nullptr);
              Snap("owner");
              Send(s, kKitKey, 3);
            }}});
}

struct MemoryCase {
  const char* legend;
  WORD button;
  int32_t answer;
  bool cardStore;
  std::string log;
  bool stillOpen;
};

// Clear and restore only post 16519 or 16520 to the main screen and close the menu; the others
// leave it open. Formatting is done here, and "media" follows only when formatCard returned true.
// With cardStore false the log stops at "format".
TEST_F(SystemScreens, MemoryMenuAsksFirstHandsClearAndResetToTheMainScreenAndFormatsTheCard) {
  runNested_ = false;
  const MemoryCase cases[] = {
      {"view usage", 279, 0, true, "run44 ", true},
      {"clear", 280, 0, true, "box1080/1007/1 post16519 ", false},
      {"clear cancelled", 280, 1, true, "box1080/1007/1 ", true},
      {"restore", 281, 0, true, "box1080/1055/1 post16520 ", false},
      {"restore cancelled", 281, 1, true, "box1080/1055/1 ", true},
      {"format", 282, 0, true, "box1080/1026/1 format media ", true},
      {"format cancelled", 282, 1, true, "box1080/1026/1 ", true},
      {"format without a card store", 282, 0, false, "box1080/1026/1 format ", true},
  };
  for (const MemoryCase& c : cases) {
    SCOPED_TRACE(c.legend);
    answer_ = c.answer;
    cardStore_ = c.cardStore;
    bool open = false;
    Run(35, {{35, [&](PegThing* s) {
                EXPECT_EQ(TextOf(s, 801), u"Memory");
                // Drops what the opening logged, such as "front", so the expected log starts with
                // the click.
                log_.clear();
                Send(s, ShellClickSignal(c.button));
                // Clear and restore close the menu during the click, after which s must not be
                // used. The return key is sent only when the screen is still there.
                open = CMemoryMenuScreen::Current() != nullptr;
                if (open) Send(s, kKitKey, 3);
              }}});
    EXPECT_EQ(log_, c.log);
    EXPECT_EQ(open, c.stillOpen);
  }
  // Without a memory card the menu has three buttons.
  hasCard_ = false;
  Run(35, {{35, [&](PegThing* s) {
              EXPECT_EQ(s->Find(282, true), nullptr);
              EXPECT_NE(s->Find(281, true), nullptr);
              Snap("memory_menu_no_card");
              Send(s, kKitKey, 3);
            }}});
}

struct UsageCase {
  const char* legend;
  uint64_t totalMB, freeMB;
  std::u16string percent;
  int segments;
};

// The bar has ten segments and the percentage is rounded to the nearest ten: 94 gives 9, 95 gives
// 10 and 4 gives 0. In the "no size" case the total is half a megabyte, which counts as 0 MB, so
// the result is 0% with no division by zero.
TEST_F(SystemScreens, MemoryUsageRoundsItsBarToTensAndTheCardTabNeedsACard) {
  runNested_ = false;
  const UsageCase cases[] = {
      {"94 percent", 100, 6, u"94%", 9},
      {"95 percent", 100, 5, u"95%", 10},
      {"4 percent", 1000, 960, u"4%", 0},
      {"no size", 0, 0, u"0%", 0},
  };
  constexpr uint64_t kMB = 1048576;
  for (const UsageCase& c : cases) {
    SCOPED_TRACE(c.legend);
    total_ = c.totalMB * kMB + kMB / 2;  // whole megabytes only
    free_ = c.freeMB * kMB;
    Run(44, {{44, [&](PegThing* s) {
                EXPECT_EQ(Narrow(TextOf(s, 286)), Narrow(c.percent));
                EXPECT_EQ(Narrow(TextOf(s, 287)), std::to_string(c.freeMB) + " MB");
                EXPECT_EQ(Narrow(TextOf(s, 289)), std::to_string(c.totalMB) + " MB");
                int kept = 0;
                // Segments that are not needed cannot be found on the screen at all, so counting
                // the ids from 663 to 672 that exist gives the length of the bar.
                for (WORD id = 663; id <= 672; ++id) kept += s->Find(id, true) != nullptr;
                EXPECT_EQ(kept, c.segments);
                // map, user, photos, music, recordings
                EXPECT_EQ(Narrow(TextOf(s, 291)), "10 MB");
                // The ids do not follow the order of the kinds: 297 shows kind 4 (10 + 4) and 299
                // shows kind 3 (10 + 3).
                EXPECT_EQ(Narrow(TextOf(s, 297)), "14 MB");
                EXPECT_EQ(Narrow(TextOf(s, 299)), "13 MB");
                if (c.segments == 9) Snap("memory_usage");
                Send(s, kKitKey, 3);
              }}});
  }
  // The card tab and the right key: the card screen with a card only.
  log_.clear();
  // Key 609 asks for screen 67 and also closes this one: no return key is sent, yet the run ends.
  // Without a card, the next run shows the same key and tab 660 doing nothing.
  Run(44, {{44, [&](PegThing* s) { Send(s, kKitKey, 609); }}});
  EXPECT_EQ(log_, "front run67 ");
  hasCard_ = false;
  log_.clear();
  Run(44, {{44, [&](PegThing* s) {
              Send(s, kKitKey, 609);
              Send(s, ShellClickSignal(660));
              EXPECT_NE(CMemoryScreen::Current(), nullptr);
              Send(s, kKitKey, 3);
            }}});
  EXPECT_EQ(log_, "front ");
  // Without a card the card screen's five values stay "0 MB".
  Run(67, {{67, [&](PegThing* s) {
              for (WORD id : {683, 685, 687, 689, 691}) EXPECT_EQ(Narrow(TextOf(s, id)), "0 MB");
              EXPECT_EQ(Narrow(TextOf(s, 676)), "SD Card Usage:");
              Send(s, kKitKey, 608);
            }}});
  EXPECT_EQ(CCardMemoryScreen::Current(), nullptr);
}

// The table lists the keys in the order the test asks for them. A key out of turn, such as 609 at
// step 0, leaves the step alone. Nine right keys lead to step 9, where the tenth key expected is
// return itself, so a single return ends the test there.
TEST_F(SystemScreens, KeypadTestStepsThroughTheTenKeysAndReturnTwiceEnds) {
  static constexpr SHORT kKeys[10] = {606, 608, 609, 607, 2, 5, 6, 31, 30, 3};
  Run(70, {{70, [&](PegThing* screen) {
              auto* s = dynamic_cast<CKeypadTestScreen*>(screen);
              ASSERT_NE(s, nullptr);
              EXPECT_EQ(Narrow(TextOf(s, 748)), "Press Up");
              EXPECT_NE(s->Find(751, true)->Style() & CKeypadTestScreen::kActiveStyle, 0u);
              Send(s, kKitKey, 609);  // wrong
              EXPECT_EQ(s->Step(), 0);
              Send(s, ShellClickSignal(751));  // a tap is the centre key
              EXPECT_EQ(s->Step(), 0);
              for (int i = 0; i < 9; ++i) {
                Send(s, kKitKey, kKeys[i]);
                ASSERT_EQ(s->Step(), i + 1);
                EXPECT_EQ(s->Find(751, true)->Style() & CKeypadTestScreen::kActiveStyle, 0u);
              }
              Snap("keypad_test");
              Send(s, kKitKey, 3);
            }}});
  EXPECT_EQ(CKeypadTestScreen::Current(), nullptr);
  // Return, Return at step 2 ends at once; steps 2-8 stay unmarked.
  Run(70, {{70, [&](PegThing* screen) {
              auto* s = dynamic_cast<CKeypadTestScreen*>(screen);
              Send(s, kKitKey, 606);
              Send(s, kKitKey, 608);
              // Return is out of turn at step 2, so the first one changes neither the step nor the
              // screen, and s can still be read. The second in a row closes it.
              Send(s, kKitKey, 3);
              EXPECT_EQ(s->Step(), 2);
              Send(s, kKitKey, 3);
            }}});
  EXPECT_EQ(CKeypadTestScreen::Current(), nullptr);
}

TEST_F(SystemScreens, AudioTestPlaysFourStepsASecondApartAndOkRestoresTheVolume) {
  Run(60, {{60, [&](PegThing* screen) {
              auto* s = dynamic_cast<CAudioTestScreen*>(screen);
              ASSERT_NE(s, nullptr);
              EXPECT_EQ(s->Find(786, true), nullptr);  // lit pictures kept aside
              // The first four ticks each set a volume and then play the sound, from 25 to 100.
              // The fifth logs nothing more, so the sequence does not start again or close the
              // screen.
              for (int i = 0; i < 5; ++i) Send(s, kKitTimer, CAudioTestScreen::kTimer);
              EXPECT_EQ(log_, "volume25 tada volume50 tada volume75 tada volume100 tada ");
              for (WORD lit : {786, 787, 788, 789}) EXPECT_NE(s->Find(lit, true), nullptr);
              Snap("audio_test");
              log_.clear();
              Send(s, ShellClickSignal(790));
            }}});
  EXPECT_EQ(log_, "stored-volume ");
  // Closed after two steps: the two unshown pictures go with the screen
  // (the sanitizer sees a leak otherwise); SHUI_CLOSE sets the stored
  // volume again, so the speaker does not stay at the test's level.
  log_.clear();
  Run(60, {{60, [&](PegThing* s) {
              Send(s, kKitTimer, CAudioTestScreen::kTimer);
              Send(s, kKitTimer, CAudioTestScreen::kTimer);
              Send(s, SHUI_CLOSE);
            }}});
  // The stored volume is set before the close is posted to the main screen. OK above restores it
  // too, but posts nothing.
  EXPECT_EQ(log_, "volume25 tada volume50 tada stored-volume post16514 ");
}

TEST_F(SystemScreens, VideoTestShowsTwoPicturesThenFiveLevelsAndClosesAfterSevenSeconds) {
  int ticks = 0;
  Run(58, {{58, [&](PegThing* screen) {
              auto* s = dynamic_cast<CVideoTestScreen*>(screen);
              ASSERT_NE(s, nullptr);
              EXPECT_EQ(s->Step(), 1);
              // The seventh tick closes the screen, so Current() is asked before each tick and s
              // is not used after that. The limit of 20 keeps a screen that does not close from
              // looping for ever.
              while (CVideoTestScreen::Current() && ticks < 20) {
                Send(s, kKitTimer, CVideoTestScreen::kTimer);
                ++ticks;
              }
            }}});
  // The screen opens at step 1 with the first picture. Tick 1 brings the second, ticks 2 to 6 set
  // 20, 40, 60, 80 and 100, and tick 7 restores the stored level and closes.
  EXPECT_EQ(ticks, 7);
  EXPECT_EQ(log_, "light20 light40 light60 light80 light100 stored-light ");
  log_.clear();
  Run(58, {{58, [&](PegThing* s) {
              for (int i = 0; i < 3; ++i) Send(s, kKitTimer, CVideoTestScreen::kTimer);
              Send(s, kKitKey, 3);
            }}});
  EXPECT_EQ(log_, "light20 light40 stored-light ");
  // Closed from outside: the stored level again; before the backlight
  // steps nothing was changed.
  const struct {
    int ticks;
    const char* log;
  } closings[] = {{3, "light20 light40 stored-light post16514 "}, {1, "post16514 "}};
  // Three ticks get as far as level 40, so closing must restore the stored level before the post.
  // One tick reaches the second picture only, and the log must hold the post alone.
  for (const auto& c : closings) {
    log_.clear();
    Run(58, {{58, [&](PegThing* s) {
                for (int i = 0; i < c.ticks; ++i) Send(s, kKitTimer, CVideoTestScreen::kTimer);
                Send(s, SHUI_CLOSE);
              }}});
    EXPECT_EQ(log_, c.log) << c.ticks;
  }
}

// The buttons 497, 499 and 791 ask for screens 60, 58 and 70. Button 498 runs no screen: it
// calibrates, brings the shell's windows to the front and must end with the focus on itself.
TEST_F(SystemScreens, DiagnosticsRunsTheTestsAndTheTouchTestLeavesTheFocusOnItsButton) {
  runNested_ = false;
  Run(54, {{54, [&](PegThing* s) {
              for (WORD b : {497, 499, 791}) Send(s, ShellClickSignal(b));
              Send(s, ShellClickSignal(498));
              EXPECT_EQ(PegThing::Presentation()->CurrentThing(), s->Find(498, true));
              Snap("diagnostics");
              Send(s, kKitKey, 3);
            }}});
  EXPECT_EQ(log_, "run60 run58 run70 calibrate owned-front ");
  EXPECT_EQ(CDiagnosticsScreen::Current(), nullptr);
}

TEST_F(SystemScreens, DropDownRowsStepBy26AndOneListOfTheTimerOptionsOpensAtATime) {
  Run(49, {{49, [&](PegThing* screen) {
              auto* s = dynamic_cast<CTimerOptionsScreen*>(screen);
              ASSERT_NE(s, nullptr);
              CShellDropDownList* first = s->List(0);
              CShellDropDownList* second = s->List(1);
              // The second list's ids follow the first's footer.
              EXPECT_EQ(second->MainButton()->Id(), first->Footer()->Id() + 1);
              // The same click signal as in Type, since 32772 is 0x8004: 16 times the id is added
              // to it.
              const WORD mainSignal = static_cast<WORD>(first->MainButton()->Id() * 16 + 32772);
              // The status bit is set by hand on the two other main buttons so that its removal
              // can be seen. Opening the first list must clear it on both, and choosing a row must
              // set it again.
              for (int j : {1, 2}) s->List(j)->MainButton()->AddStatus(0x400);
              Send(s, mainSignal);
              EXPECT_TRUE(first->IsOpen());
              EXPECT_EQ(PegThing::Presentation()->CurrentThing(), first->Rows()[0]);
              for (int j : {1, 2}) EXPECT_EQ(s->List(j)->MainButton()->Status() & 0x400, 0u);
              Snap("timer_options");
              const WORD row2 = static_cast<WORD>(first->Rows()[2]->Id() * 16 + 32772);
              Send(s, row2);
              EXPECT_FALSE(first->IsOpen());
              for (int j : {1, 2}) EXPECT_NE(s->List(j)->MainButton()->Status() & 0x400, 0u);
              // Closing takes the rows out of the screen, but the list still holds them, so Rows()
              // can be read while Find gives null.
              EXPECT_EQ(s->Find(first->Rows()[0]->Id(), false), nullptr);
              Send(s, kKitKey, 3);
            }}});
  // Three choices under a 34-pixel main button at T = 100.
  PegWindow host(PegRect{0, 0, 239, 319});
  CShellDropDownList list;
  list.Create(std::vector<std::u16string>{u"a", u"b", u"c"}, {&host, 42, {3, 100, 228, 133}});
  ASSERT_EQ(list.Rows().size(), 3u);
  // The tops are 104, 130 and 156. Rows are 35 pixels high with both edges counted but only 26
  // apart, so each overlaps the next by 9. The footer starts where a fourth row would, at 104 + 3
  // * 26 = 182, which is inside the last row's 156 to 190.
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(list.Rows()[i]->Rect().top, 104 + 26 * i);
    EXPECT_EQ(list.Rows()[i]->Rect().bottom - list.Rows()[i]->Rect().top + 1, 35);
  }
  EXPECT_EQ(list.Footer()->Rect().top, 182);
  EXPECT_EQ(list.Footer()->Rect().bottom, 192);
  // OnSignal returns whether the signal belonged to the list. This list's ids start from 42, so a
  // click of id 1 is left to others.
  EXPECT_FALSE(list.OnSignal(ShellClickSignal(1)));
  // Opened and closed by the main button: the first choice is taken.
  const WORD main = static_cast<WORD>(list.MainButton()->Id() * 16 + 32772);
  EXPECT_TRUE(list.OnSignal(main));
  EXPECT_TRUE(list.OnSignal(main));
  EXPECT_EQ(list.ChosenRow(), list.Rows()[0]);
}

// --- The keyboard's own rules ------------------------------------------------------

struct InsertCase {
  const char* legend;
  std::u16string text, mask;
  int32_t position;  // as the key handler leaves it before the call
  std::u16string add;
  bool inserted;
  std::u16string result;
  int32_t after;
};

// Without a mask the text may grow to 98 characters: 97 take one more but not two. With a mask,
// characters are replaced and the end must stay within the mask, so position 1 plus three
// characters does not fit NNN. A position below 0 or past the text is refused.
TEST(ShellKeyboard, InsertionStaysInsideTheWorkBufferAndTheMaskAndARefusalChangesNothing) {
  const std::u16string n97(97, u'x');
  const InsertCase cases[] = {
      {"two at 2 of three", u"abc", u"", 2, u"XY", true, u"abXYc", 3},
      {"at the end", u"abc", u"", 3, u"d", true, u"abcd", 3},
      {"at the start", u"abc", u"", 0, u"Z", true, u"Zabc", 0},
      {"into nothing", u"", u"", 0, u"Q", true, u"Q", 0},
      {"97 take one", n97, u"", 97, u"y", true, n97 + u"y", 97},
      {"97 refuse two", n97, u"", 97, u"yz", false, n97, 96},
      {"mask replaces", u"ab", u"NN", 1, u"7", true, u"a7", 1},
      {"mask start replaces", u"ab", u"NN", 0, u"7", true, u"7b", 0},
      {"mask full", u"ab", u"NN", 2, u"7", false, u"ab", 1},
      {"mask would outgrow", u"ab", u"NNN", 1, u"789", false, u"ab", 0},
      {"position past the text", u"ab", u"", 5, u"c", false, u"ab", 4},
      {"negative position", u"ab", u"", -3, u"c", false, u"ab", -4},
  };
  for (const InsertCase& c : cases) {
    SCOPED_TRACE(c.legend);
    ShellKeyboardEntry e{c.text, c.position, c.mask};
    EXPECT_EQ(KeyboardInsertText(e, c.add), c.inserted);
    EXPECT_EQ(Narrow(e.text), Narrow(c.result));
    // After an insertion the position is the old one plus the added length minus 1: 2 with "XY"
    // gives 3. After a refusal the text is the same but the position is one lower, as 97 becomes
    // 96.
    EXPECT_EQ(e.position, c.after);
  }
}

// c is the mask character being applied and first is the mask's first character. The second
// matters for t on the letters page: with N first it switches four keys on, with t first none.
struct MaskCase {
  const char* legend;
  int page;
  char16_t c, first;
  std::vector<WORD> on;  // switched on after the reset
};

TEST(ShellKeyboard, MaskCharactersSwitchTheirKeysAfterTheReset) {
  const std::vector<WORD> numeric = {2, 3, 4, 7, 8, 9, 12, 13, 14, 16, 17, 18};
  std::vector<WORD> letters;
  for (WORD k = 1; k <= 26; ++k) letters.push_back(k);
  auto without = [](std::vector<WORD> v, std::initializer_list<WORD> off) {
    for (WORD k : off) v.erase(std::remove(v.begin(), v.end(), k), v.end());
    return v;
  };
  const MaskCase cases[] = {
      {"N numbers", 1, u'N', u'N', without(numeric, {16, 18})},
      {"a letters", 0, u'a', u'a', letters},
      {"a symbols", 3, u'a', u'a', {41}},
      {"b symbols 2", 4, u'b', u'b', {42}},
      {"f", 1, u'f', u'f', {17, 2, 3, 4, 7}},
      {"g", 1, u'g', u'g', without(numeric, {12, 13, 14, 16, 18})},
      {"k", 1, u'k', u'k', {17, 2, 3, 4, 7, 8}},
      {"m", 1, u'm', u'm', without(numeric, {14, 16, 18})},
      {"t letters", 0, u't', u'N', {14, 19, 5, 23}},
      {"t letters first t", 0, u't', u't', {}},
      {"t symbols", 4, u't', u't', {41, 42}},
      {"a on numbers", 1, u'a', u'a', {}},
  };
  for (const MaskCase& c : cases) {
    SCOPED_TRACE(c.legend);
    std::map<WORD, bool> keys;
    // The callback may be called more than once for a key, first by the reset and then to switch
    // it on. The map keeps the last state for each id, which is the one that counts.
    KeyboardApplyMaskKeys(c.page, c.c, c.first, [&](WORD id, bool on) { keys[id] = on; });
    std::vector<WORD> on;
    for (const auto& [id, state] : keys)
      if (state) on.push_back(id);
    std::vector<WORD> want = c.on;
    // The map is walked in order of id, so the expected ids are sorted as well; the table may list
    // them in any order, such as 17 before 2.
    std::sort(want.begin(), want.end());
    want.erase(std::unique(want.begin(), want.end()), want.end());
    EXPECT_EQ(on, want);
    // at() throws for an id that was not reported, so these three keys must be switched off
    // explicitly on every page tested; leaving them unmentioned is not enough.
    EXPECT_FALSE(keys.at(58));
    EXPECT_FALSE(keys.at(64));
    EXPECT_FALSE(keys.at(70));
  }
}

// Fills a stretch of the stack below the caller, as the next calls would.
__attribute__((noinline)) char16_t ScribbleStack() {
  // Writes 16 KB into its own stack frame, over whatever earlier calls left there. volatile keeps
  // the writes from being dropped, since only one element is read back.
  volatile char16_t junk[8192];
  for (size_t i = 0; i < 8192; ++i) junk[i] = u'#';
  return junk[4096];
}

// The text entry's prompt holds its own text: opened without a request (as
// the screen atlas opens every screen) it is empty, and a prompt set from a
// text that then goes keeps that text, whatever the stack holds next.
TEST(ShellKeyboard, TheTextEntrysPromptKeepsItsOwnText) {
  InstallKeyboardStrings();
  SetShellKeyboardLanguage(0);
  auto dialog = std::make_unique<CTextInputDialog>(351, PegRect{0, 0, 239, 299}, nullptr, nullptr);
  EXPECT_EQ(ScribbleStack(), u'#');
  EXPECT_EQ(Narrow(TextOf(dialog.get(), CTextInputDialog::kPrompt)), "");
  {
    std::u16string title = u"Phone Number";
    dialog->SetPrompt(title);
    // The longer text overwrites or replaces the storage that SetPrompt was given, and the end of
    // the block then destroys the string. A prompt that had kept only the pointer could no longer
    // be relied on to show "Phone Number".
    title.assign(40, u'x');
  }
  EXPECT_EQ(ScribbleStack(), u'#');
  EXPECT_EQ(Narrow(TextOf(dialog.get(), CTextInputDialog::kPrompt)), "Phone Number");
}

TEST(ShellKeyboard, LanguagesWithoutAPageGiveNoKeyboard) {
  InstallKeyboardStrings();
  for (uint8_t code : {uint8_t{16}, uint8_t{14}}) {
    SetShellKeyboardLanguage(code);
    EXPECT_EQ(CreateShellKeyboard({0, 0, 239, 199}, 5, 1, 1), nullptr) << int(code);
    EXPECT_EQ(CreateShellKeyboard({0, 0, 239, 199}, 5, 5, 1), nullptr) << int(code);
  }
  // A language code is not the layout's index: code 1 uses layout 11, code 12 uses layout 14 and
  // code 17 falls to layout 0.
  EXPECT_EQ(ShellKeyboardIndex(1), 11);
  EXPECT_EQ(ShellKeyboardIndex(12), 14);
  EXPECT_EQ(ShellKeyboardIndex(17), 0);
  // The language is a shared setting that stays until it is changed, so it goes back to 0 before
  // the pages of that language are made. There kind 1 gives the text page and kind 3 gives null.
  SetShellKeyboardLanguage(0);
  CKeyboardBase* k = CreateShellKeyboard({0, 0, 239, 199}, 5, 1, 1);
  ASSERT_NE(dynamic_cast<CShellTextKeyboard*>(k), nullptr);
  EXPECT_TRUE(k->NotifiesParent());
  // The keyboard was not added to any window, so the test owns it and has to delete it.
  delete k;
  EXPECT_EQ(CreateShellKeyboard({0, 0, 239, 199}, 5, 3, 1), nullptr);
}

// Language code 13 (layout 13) has the 12 x 5 alphanumeric page for kind 3,
// its right column's blank keys off and the spare keys beside space on;
// the text and coordinate pages are not made there, nor kind 3 elsewhere.
TEST(ShellKeyboard, LayoutThirteenMakesTheSplitSpacePageForTheAlphanumericKind) {
  InstallKeyboardStrings();
  SetShellKeyboardLanguage(13);
  ASSERT_EQ(ShellKeyboardIndex(13), kSplitSpaceLayout);
  std::unique_ptr<CKeyboardBase> k(CreateShellKeyboard({0, 0, 239, 199}, 5, 3, 1));
  auto* split = dynamic_cast<CSplitSpaceKeyboard*>(k.get());
  ASSERT_NE(split, nullptr);
  EXPECT_EQ(split->KeyCount(), CSplitSpaceKeyboard::kKeys);
  EXPECT_EQ(split->Id(), 5);
  // A key that does not exist counts as not enabled, the same as one that is there but switched
  // off.
  auto enabled = [&](WORD id) {
    PegThing* key = split->Find(id, false);
    return key && (key->Style() & kPegStyleEnabled) != 0;
  };
  for (WORD blank : {10, 20, 30}) EXPECT_FALSE(enabled(blank)) << blank;
  for (WORD on : {1, 24, 42, 43, 57, 58, 63, 65}) EXPECT_TRUE(enabled(on)) << on;
  EXPECT_TRUE(split->Status() & kPegStatVisible);
  for (int kind : {1, 5}) EXPECT_EQ(CreateShellKeyboard({0, 0, 239, 199}, 5, kind, 1), nullptr);
  // Sets the shared language back, and shows with the same call as above that kind 3 depends on
  // the language and not on the arguments.
  SetShellKeyboardLanguage(0);
  EXPECT_EQ(CreateShellKeyboard({0, 0, 239, 199}, 5, 3, 1), nullptr);
}

}  // namespace
