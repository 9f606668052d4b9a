// The wizard as a user meets it on the PC screen: the sheet started from a
// package folder, cables plugged and unplugged, taps and snapshots through
// the input runner, the controls and pixels checked.
#include "uplift/wizard.h"

#include <ce/displaybackend.h>
#include <ce/framebuffer.h>
#include <ce/screenhost.h>
#include <ce/setupapi.h>
#include <ce/uiscript.h>
#include <ce/utf.h>
#include <ce/windowinput.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include <fstream>
#include <sstream>
#include <thread>

#include "link/usbendpoint.h"
#include "package.h"
#include "wizardplay.h"
#include "xvfb_start.h"

using uplift_test::Lang;
using uplift_test::Package;

namespace {

// The wizard is a PC program: its screen is the PC's from the program's
// start, as its own main sets it, whichever case asks for a screen first.
[[maybe_unused]] const bool kPcScreen = (ce::use_pc_screen(), true);

class UpliftWizard : public ::testing::Test {
 protected:
  void SetUp() override {
    ce::use_pc_screen();
    ::setenv("TREK_SNAPSHOT_DIR", UPLIFT_SNAPSHOT_DIR "/uplift", 1);
    std::ofstream(pkg.host("Pkg/ovnFWUpd.xml"))
        << "<?xml version=\"1.0\"?>\n<ovnFWUpdate target-model=\"" << model
        << "\" device-handler=\"Dh.dll\">\n"
           "  <ovnFWUpdateKSD file=\"Drv\\ksd.inf\" x86Handler=\"Drv\\Setup.exe\""
           " x64Handler=\"Drv\\Setup64.exe\"/>\n</ovnFWUpdate>\n";
  }
  void TearDown() override {
    if (ui.joinable()) {
      ce::input_close();
      ui.join();
    }
    for (const std::string& c : cables) ce::usb_unplug(c);
    uplift::SetUpdateRun(nullptr);
    ce::set_message_box_hook(nullptr);
  }

  void Start() {
    ui = std::thread([this] {
      app.InitInstance();
      app.ExitInstance();
    });
    for (int i = 0; i < 500 && !SheetShown(); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_TRUE(SheetShown());
    Play("idle");
  }
  bool SheetShown() {
    uplift::ovnCFWSheet* s = app.m_sheet.load();
    return s && s->m_hWnd && IsWindowVisible(s->m_hWnd) && s->GetActiveIndex() == 0;
  }
  uplift::ovnCFWSheet& sheet() { return *app.m_sheet.load(); }

  void Play(const std::string& script) { uplift_test::Play(script); }
  void Tap(HWND dialog, int id) { uplift_test::Tap(dialog, id); }
  std::u16string Text(HWND dialog, int id) { return uplift_test::Text(dialog, id); }
  // The sheet's caption and the screen window's title, which must agree.
  std::u16string Title() {
    WCHAR buffer[256] = {};
    GetWindowTextW(sheet().m_hWnd, buffer, 256);
    const std::u16string caption = buffer;
    EXPECT_EQ(ce::display_title(), ce::to_utf8(caption));
    return caption;
  }
  void Plug(const char16_t* instance) {
    cables.push_back("/tmp/uplift_wizard_cable_" + std::to_string(cables.size()));
    ce::usb_plug(GUID_CLASS_KSD, uplift::kVendorId, uplift::kProductId, cables.back(), u"KSD",
                 instance);
    Play("idle");
  }
  void Unplug() {
    ce::usb_unplug(cables.back());
    cables.pop_back();
    Play("idle");
  }

  std::string model = "0140";
  Package pkg;
  Lang lang{"en_GB.UTF-8"};
  uplift::CUpliftApp app;
  std::thread ui;
  std::vector<std::string> cables;
};

}  // namespace

TEST_F(UpliftWizard, WelcomeWaitsForTheRightModelThenLicenceNeedsTheTick) {
  Start();
  HWND welcome = sheet().m_welcome.m_hWnd;
  EXPECT_EQ(Text(welcome, 1016), u"This update is for the Trailhand 140.");
  EXPECT_EQ(Text(welcome, -1), u"Please connect your Trailhand 140 with the USB cable.");
  EXPECT_EQ(sheet().WizardButtons(), 0u);
  EXPECT_FALSE(IsWindowVisible(GetDlgItem(sheet().m_hWnd, IDCANCEL)));
  // The window is titled by the page it shows.
  EXPECT_EQ(Title(), u"Tolvanex Software Update Wizard");
  Play("snap welcome_waiting");

  // Another model: no buttons, the attached model named.
  Plug(u"05000001");
  EXPECT_EQ(Text(welcome, 1017), u"Connected unit: 0500");
  EXPECT_EQ(sheet().WizardButtons(), 0u);
  Play("snap welcome_other_model");
  Unplug();
  EXPECT_EQ(Text(welcome, 1017), u"");

  Plug(u"01400001");
  EXPECT_EQ(Text(welcome, 1016), u"This update is for the Trailhand 140.");
  EXPECT_EQ(Text(welcome, 1017), u"Connected unit: Trailhand 140");
  EXPECT_EQ(Text(welcome, -1), u"");
  EXPECT_EQ(sheet().WizardButtons(), static_cast<DWORD>(PSWIZB_NEXT));
  Play("snap welcome_ready");
  // The header picture is painted above the separator, not left white.
  RECT sheetRect;
  GetWindowRect(sheet().m_hWnd, &sheetRect);
  const uint16_t header =
      ce::screen_host().frame_buffer().pixel(sheetRect.left + 4, sheetRect.top + 4);
  EXPECT_NE(header, 0xFFFF);
  EXPECT_NE(header, ce::rgb_to_565(192, 192, 192));

  Tap(sheet().m_hWnd, ID_WIZNEXT);
  ASSERT_EQ(sheet().GetActiveIndex(), 1);
  EXPECT_EQ(Title(), u"Licence Agreement");
  HWND licence = sheet().m_licence.m_hWnd;
  const std::u16string text = Text(licence, 1013);
  EXPECT_EQ(text.substr(0, 17), u"Licence agreement");
  EXPECT_NE(text.find(u"licensed, not sold"), std::u16string::npos);
  EXPECT_EQ(text.find(u"fonttbl"), std::u16string::npos);
  EXPECT_EQ(sheet().WizardButtons(), static_cast<DWORD>(PSWIZB_BACK));
  Tap(sheet().m_hWnd, ID_WIZNEXT);  // disabled: nothing happens
  EXPECT_EQ(sheet().GetActiveIndex(), 1);
  Tap(licence, 1014);
  EXPECT_EQ(IsDlgButtonChecked(licence, 1014), static_cast<UINT>(BST_CHECKED));
  EXPECT_EQ(sheet().WizardButtons(), static_cast<DWORD>(PSWIZB_BACK | PSWIZB_NEXT));
  Play("snap licence_ticked");

  // Back and return: the box is unticked and Next disabled again.
  Tap(sheet().m_hWnd, ID_WIZBACK);
  EXPECT_EQ(sheet().GetActiveIndex(), 0);
  EXPECT_EQ(Title(), u"Tolvanex Software Update Wizard");
  EXPECT_EQ(sheet().WizardButtons(), static_cast<DWORD>(PSWIZB_NEXT));
  Tap(sheet().m_hWnd, ID_WIZNEXT);
  EXPECT_EQ(sheet().GetActiveIndex(), 1);
  EXPECT_EQ(IsDlgButtonChecked(licence, 1014), static_cast<UINT>(BST_UNCHECKED));
  EXPECT_EQ(sheet().WizardButtons(), static_cast<DWORD>(PSWIZB_BACK));

  // Unplugging here goes back to the welcome page without buttons.
  Unplug();
  EXPECT_EQ(sheet().GetActiveIndex(), 0);
  EXPECT_EQ(sheet().WizardButtons(), 0u);
  EXPECT_EQ(Text(welcome, 1017), u"");
}

TEST_F(UpliftWizard, PackageForAnyModelOffersNextForEveryDevice) {
  model = "0000";
  SetUp();
  Start();
  Plug(u"05000001");
  EXPECT_EQ(Text(sheet().m_welcome.m_hWnd, 1017), u"Connected unit: 0500");
  EXPECT_EQ(sheet().WizardButtons(), static_cast<DWORD>(PSWIZB_NEXT));
}

TEST_F(UpliftWizard, GermanWizardWithEnglishWhereTheTranslationLacks) {
  Lang german("de_DE.UTF-8");
  Start();
  HWND welcome = sheet().m_welcome.m_hWnd;
  EXPECT_EQ(Text(welcome, 1019), u"Schalten Sie das Gerät während des Updates nicht aus.");
  Plug(u"01400001");
  Tap(sheet().m_hWnd, ID_WIZNEXT);
  EXPECT_EQ(Text(sheet().m_licence.m_hWnd, 1013).substr(0, 13), u"Lizenzvertrag");
  EXPECT_NE(Text(sheet().m_licence.m_hWnd, 1013).find(u"dürfen"), std::u16string::npos);
  Play("snap licence_german");
}

TEST_F(UpliftWizard, MissingLicenceSaysSoAndTheBoxStillWorks) {
  std::filesystem::remove(pkg.host("Pkg/LNG/En_Lic.rtf"));
  Start();
  Plug(u"01400001");
  Tap(sheet().m_hWnd, ID_WIZNEXT);
  HWND licence = sheet().m_licence.m_hWnd;
  EXPECT_EQ(Text(licence, 1013), u"License file not found!");
  Tap(licence, 1014);
  EXPECT_EQ(sheet().WizardButtons(), static_cast<DWORD>(PSWIZB_BACK | PSWIZB_NEXT));
}

TEST_F(UpliftWizard, ProgressPageShowsStepsBarsAndLinesThenFinishOnFailure) {
  std::u16string box;
  ce::set_message_box_hook([&](const std::u16string& t, const std::u16string&, UINT) {
    box = t;
    return IDOK;
  });
  uplift::SetUpdateRun([](uplift::ovnCFWSheet*) {
    uplift::SetStepIcon(0, 0);
    uplift::SetStepIcon(1, 2);
    uplift::SetStepIcon(2, 1);
    uplift::ShowStatus(10014);
    uplift::ShowFileLineFmt(u"\\HDD\\APP\\%s", {uplift::Arg(u"Unit.xml")});
    uplift::ResetProgress(200);
    uplift::ReportProgress(30, 80);
    uplift::LogWide(u"copied %d files", {uplift::Arg(int32_t{2})});
    return false;
  });
  Start();
  Plug(u"01400001");
  Tap(sheet().m_hWnd, ID_WIZNEXT);
  Tap(sheet().m_licence.m_hWnd, 1014);
  Tap(sheet().m_hWnd, ID_WIZNEXT);
  // The run's worker thread owns no window: wait for its end notice.
  for (int i = 0; i < 500 && sheet().WizardButtons() != PSWIZB_FINISH; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    Play("idle");
  }
  ASSERT_EQ(sheet().GetActiveIndex(), 2);
  HWND page = sheet().m_progress.m_hWnd;
  EXPECT_EQ(sheet().WizardButtons(), static_cast<DWORD>(PSWIZB_FINISH));
  EXPECT_EQ(box, u"The update failed. See ovnFWUpd.log for details.");
  EXPECT_EQ(Text(page, 1007), u"Checking the model of the connected unit...");
  EXPECT_EQ(Text(page, 1006), u"\\HDD\\APP\\Unit.xml");
  EXPECT_EQ(SendDlgItemMessageW(page, 1005, PBM_GETPOS, 0, 0), 40);
  EXPECT_EQ(SendDlgItemMessageW(page, 1004, PBM_GETPOS, 0, 0), 30);
  EXPECT_NE(SendDlgItemMessageW(page, 1009, STM_GETICON, 0, 0), 0);
  EXPECT_EQ(SendDlgItemMessageW(page, 1011, STM_GETICON, 0, 0), 0);  // step 3 untouched
  EXPECT_EQ(uplift::CurrentStep(), 2);
  EXPECT_EQ(Text(page, 1017), u"Checking the unit");
  EXPECT_EQ(Title(), u"Unit Update");
  EXPECT_FALSE(IsWindowVisible(GetDlgItem(sheet().m_hWnd, IDCANCEL)));
  Play("snap progress_failed");
  std::ifstream log(pkg.host("Pkg/ovnFWUpd.log"), std::ios::binary);
  std::stringstream bytes;
  bytes << log.rdbuf();
  EXPECT_EQ(bytes.str(), "\r\ncopied 2 files");
  Tap(sheet().m_hWnd, ID_WIZFINISH);
  ui.join();
}

// The closing box as drawn on the screen: framed, over the sheet's foot,
// the step names still readable above it.
TEST_F(UpliftWizard, DrawnClosingBoxHasItsFrameAndLeavesTheStepNamesVisible) {
  ce::set_message_boxes_drawn(true);
  struct Undrawn {
    ~Undrawn() { ce::set_message_boxes_drawn(false); }
  } undrawn;
  uplift::SetUpdateRun([](uplift::ovnCFWSheet*) { return false; });
  Start();
  Plug(u"01400001");
  Tap(sheet().m_hWnd, ID_WIZNEXT);
  Tap(sheet().m_licence.m_hWnd, 1014);
  Tap(sheet().m_hWnd, ID_WIZNEXT);
  HWND box = nullptr;
  for (int i = 0; i < 500 && !box; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    for (HWND w : ce::top_level_windows())
      if (w != sheet().m_hWnd && IsWindowVisible(w)) box = w;
  }
  ASSERT_NE(box, nullptr);
  Play("idle; snap progress_failed_box");
  EXPECT_EQ(Text(box, -1), u"The update failed. See ovnFWUpd.log for details.");
  RECT boxRect, sheetRect;
  GetWindowRect(box, &boxRect);
  GetWindowRect(sheet().m_hWnd, &sheetRect);
  EXPECT_GE(boxRect.left, sheetRect.left);
  EXPECT_LE(boxRect.right, sheetRect.right);
  EXPECT_EQ(boxRect.bottom, sheetRect.bottom);
  for (int id : {1017, 1018, 1019, 1020}) {
    RECT name;
    GetWindowRect(GetDlgItem(sheet().m_progress.m_hWnd, id), &name);
    EXPECT_LE(name.bottom, boxRect.top) << "step name " << id << " is covered";
  }
  // The edge is drawn: dark outside, not the face colour of the sheet below.
  auto& fb = ce::screen_host().frame_buffer();
  const uint16_t face = ce::rgb_to_565(192, 192, 192);
  EXPECT_NE(fb.pixel(boxRect.left, (boxRect.top + boxRect.bottom) / 2), face);
  EXPECT_NE(fb.pixel((boxRect.left + boxRect.right) / 2, boxRect.bottom - 1), face);
  EXPECT_EQ(fb.pixel(boxRect.left + 4, boxRect.bottom - 4), face);
  Tap(box, IDOK);
  for (int i = 0; i < 300 && sheet().WizardButtons() != PSWIZB_FINISH; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    Play("idle");
  }
  EXPECT_EQ(sheet().WizardButtons(), static_cast<DWORD>(PSWIZB_FINISH));
  Tap(sheet().m_hWnd, ID_WIZFINISH);
  ui.join();
}

TEST_F(UpliftWizard, MissingSwedishLibraryEndsWithADrawnBoxNamingTheFile) {
  Lang swedish("sv_SE.UTF-8");
  ce::set_message_boxes_drawn(true);
  BOOL started = TRUE;
  std::thread run([&] { started = app.InitInstance(); });
  HWND box = nullptr;
  for (int i = 0; i < 500 && !box; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    auto windows = ce::top_level_windows();
    if (!windows.empty()) box = windows.front();
  }
  ASSERT_NE(box, nullptr);
  Play("idle; snap missing_language");
  EXPECT_EQ(Text(box, -1), u"Unable to load language library \"Sw.dll\"!");
  EXPECT_EQ(Text(box, -2), u"Error");
  Tap(box, IDOK);
  run.join();
  ce::set_message_boxes_drawn(false);
  EXPECT_FALSE(started);
  EXPECT_EQ(app.m_sheet.load(), nullptr);  // nothing else was started
  EXPECT_TRUE(ce::top_level_windows().empty());
}

namespace {

bool OnPath(const char* tool) {
  return std::system((std::string("command -v ") + tool + " >/dev/null 2>&1").c_str()) == 0;
}

std::string Output(const std::string& cmd) {
  std::string out;
  FILE* p = popen(cmd.c_str(), "r");
  if (!p) return out;
  char buf[256];
  while (std::fgets(buf, sizeof buf, p)) out += buf;
  pclose(p);
  while (!out.empty() && (out.back() == '\n' || out.back() == ' ')) out.pop_back();
  return out;
}

}  // namespace

TEST_F(UpliftWizard, ClickOnNextInTheSdlWindowUnderXvfbShowsTheLicence) {
  if (!ce::display_sdl_built()) GTEST_SKIP() << "this build has no SDL2 (libsdl2-dev)";
  if (!OnPath("Xvfb")) GTEST_SKIP() << "xvfb is not installed (Xvfb not on PATH)";
  if (!OnPath("xdotool")) GTEST_SKIP() << "xdotool is not installed";
  std::string display;
  pid_t server = -1;
  ASSERT_TRUE(xvfb_test::start_xvfb("800x600x24", &server, &display));
  // The server and the display settings end with the case, however it ends.
  struct ServerGuard {
    pid_t pid;
    ~ServerGuard() {
      ::unsetenv("TREK_DISPLAY");
      kill(pid, SIGTERM);
      waitpid(pid, nullptr, 0);
    }
  } guard{server};
  ::setenv("DISPLAY", display.c_str(), 1);
  ::setenv("TREK_DISPLAY", "sdl", 1);
  std::string error;
  ASSERT_TRUE(ce::display_start(&ce::window_input(), &error)) << error;
  // The window goes before its server, however the case ends.
  struct DisplayGuard {
    std::thread& ui;
    ~DisplayGuard() {
      ce::input_close();
      if (ui.joinable()) ui.join();
      ce::display_stop();
    }
  } displayGuard{ui};
  Start();
  Plug(u"01400001");
  ASSERT_EQ(sheet().WizardButtons(), static_cast<DWORD>(PSWIZB_NEXT));
  ce::display_flush();
  std::string id;
  // Bounded, and long enough for a machine busy with other tests.
  for (int i = 0; i < 500 && id.empty(); ++i) {
    // The window bears the title the wizard gives it.
    // Mapped: a click sent before then is lost.
    id = Output(
        "xdotool search --onlyvisible --name '^Tolvanex Software Update Wizard$' 2>/dev/null | "
        "head -1");
    if (id.empty()) std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  ASSERT_FALSE(id.empty());
  RECT next{};
  GetWindowRect(GetDlgItem(sheet().m_hWnd, ID_WIZNEXT), &next);
  // The PC screen is shown at its own size: window pixels are screen pixels.
  const std::string click = "xdotool mousemove --window " + id + " " +
                            std::to_string((next.left + next.right) / 2) + " " +
                            std::to_string((next.top + next.bottom) / 2) + " click 1";
  // The click goes through the X server and SDL's event thread: on a machine
  // busy with other tests that takes seconds, so the wait is by the clock.
  // One that SDL missed (its window not yet taking input) is sent again; a
  // late second click lands on the licence page's Next, which is off.
  Output(click);
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  auto clicked = std::chrono::steady_clock::now();
  while (sheet().GetActiveIndex() != 1 && std::chrono::steady_clock::now() < until) {
    if (std::chrono::steady_clock::now() - clicked >= std::chrono::seconds(3)) {
      Output(click);
      clicked = std::chrono::steady_clock::now();
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    Play("idle");
  }
  EXPECT_EQ(sheet().GetActiveIndex(), 1);
  EXPECT_EQ(sheet().WizardButtons(), static_cast<DWORD>(PSWIZB_BACK));
}

TEST_F(UpliftWizard, CablePluggedBeforeStartRunsTheSetupProgramOnceWithPackagePaths) {
  std::filesystem::create_directories(pkg.host("Pkg/Drv"));
  std::filesystem::copy_file(UPLIFT_FAKESETUP, pkg.host("Pkg/Drv/Setup.exe"));
  const std::string record = pkg.host("setup.txt");
  ::setenv("UPLIFT_SETUP_RECORD", record.c_str(), 1);
  cables.push_back("/tmp/uplift_wizard_cable_early");
  ce::usb_plug(GUID_CLASS_KSD, uplift::kVendorId, uplift::kProductId, cables.back(), u"KSD",
               u"01400001");
  Start();
  // Present from the start: Next at once.
  EXPECT_EQ(sheet().WizardButtons(), static_cast<DWORD>(PSWIZB_NEXT));
  EXPECT_EQ(sheet().m_strSetupProgram.str(), u"C:\\Pkg\\Drv\\Setup.exe");
  EXPECT_EQ(sheet().m_strDriverFile.str(), u"C:\\Pkg\\Drv\\ksd.inf");
  ce::input_close();
  ui.join();
  // The launch at start is not waited for; wait for its record.
  std::string text;
  for (int i = 0; i < 300 && text.find("\n\n") == std::string::npos; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    std::ifstream in(record);
    std::stringstream s;
    s << in.rdbuf();
    text = s.str();
  }
  EXPECT_EQ(text, "C:\\Pkg\\Drv\\Setup.exe\nUSB\\VID_1234&PID_5678\nC:\\Pkg\\Drv\\ksd.inf\n\n");
  ::unsetenv("UPLIFT_SETUP_RECORD");
}

TEST_F(UpliftWizard, PackageHeaderFillsOnlyWhatTheDocumentHas) {
  uplift::ovnCFWSheet sheet;
  ASSERT_EQ(sheet.ReadPackageHeader(), 1);
  EXPECT_EQ(sheet.m_strTargetModel.str(), u"0140");
  EXPECT_EQ(sheet.m_strDriverFile.str(), u"Drv\\ksd.inf");
  EXPECT_EQ(sheet.m_strSetupProgram.str(), u"Drv\\Setup.exe");  // the 32-bit handler

  std::ofstream(pkg.host("Pkg/ovnFWUpd.xml")) << "<ovnFWUpdate device-handler=\"Dh.dll\"/>";
  uplift::ovnCFWSheet partial;
  partial.m_strTargetModel = u"keep";
  ASSERT_EQ(partial.ReadPackageHeader(), 1);
  EXPECT_EQ(partial.m_strTargetModel.str(), u"keep");
  EXPECT_TRUE(partial.m_strDriverFile.IsEmpty());

  std::ofstream(pkg.host("Pkg/ovnFWUpd.xml")) << "<ovnFWUpdate target-model=";
  EXPECT_EQ(partial.ReadPackageHeader(), 0);
  std::filesystem::remove(pkg.host("Pkg/ovnFWUpd.xml"));
  EXPECT_EQ(partial.ReadPackageHeader(), 0);
  EXPECT_EQ(partial.m_strTargetModel.str(), u"keep");
}
