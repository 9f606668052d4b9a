// Message boxes as a user meets them: the application's main window runs
// the GUI engine on its own thread, a window message opens a box, and a
// script of taps, keys and waits (on the virtual clock) plays into the
// window; the answers, the texts drawn and the frame buffer are checked,
// and every layout is written as a PNG snapshot.
#include "navcommon/messagebox.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>
#include <future>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "ce/clock.h"
#include "ce/files.h"
#include "cetest/deviceroot.h"
#include "ce/framebuffer.h"
#include "ce/screenhost.h"
#include "ce/uiscript.h"
#include "navcommon/displayformat.h"
#include "navcommon/navscreenhook.h"
#include "navcommon/navtexts.h"
#include "peg/pegkit.h"
#include "peg/pegresource.h"
#include "peg/pegwidgets.h"
#include "ui/guiengine.h"

namespace {

constexpr UINT kRunBox = WM_APP + 1;   // wParam layout, lParam text child
constexpr UINT kOpenBox = WM_APP + 2;  // shown without a modal run
constexpr UINT kCloseBox = WM_APP + 3;
constexpr UINT kAskLayer = WM_APP + 4;  // the user data layer asks a question
constexpr int kTop = 23;                // the window's top on the screen

// The application's own image pack ("images.bin", written by the build
// from its manifest), placed in the device's application folder.
bool PlaceAppPack(std::string* why) {
  const char* system = std::getenv("TREK_SYSTEM_DIR");
  std::ifstream in(std::string(system ? system : ".") + "/images.bin", std::ios::binary);
  if (!in) {
    *why = "images.bin was not written by the build";
    return false;
  }
  const std::vector<char> bytes((std::istreambuf_iterator<char>(in)), {});
  CreateDirectoryW(u"\\hdd", nullptr);
  CreateDirectoryW(u"\\hdd\\app", nullptr);
  std::string host;
  if (!ce::resolve_device_path("\\hdd\\app\\images.bin", host)) return false;
  std::ofstream out(host, std::ios::binary);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  return static_cast<bool>(out);
}

// Fill colours of the pack's boxes (app.manifest).
// A pixel of a pack image, as the screen shows it where the box places it.
uint16_t PackPixel(uint32_t id, int x, int y) {
  const PegBitmap* b = PegGetBitmap(id);
  return b != nullptr ? reinterpret_cast<const uint16_t*>(b->data)[y * b->width + x] : 0;
}
// The warning frame (434 at 13, 30) and the yes button (161 at 126, 202)
// at the points the tests look at.
uint16_t WarningFrame() { return PackPixel(434, 17 - 13, 195 - 30); }
uint16_t YesButton() { return PackPixel(161, 186 - 126, 232 - 202); }

std::mutex g_mutex;
std::vector<int> g_answers;
PegWindow* g_open = nullptr;
std::u16string g_text = u"Save the route before you go?";

LRESULT MainProc(HWND w, UINT m, WPARAM wp, LPARAM lp) {
  CScreenManager* sm = CGuiEngine::Instance()->GetScreenManager();
  if (sm && sm->Kit()) {
    const auto data = static_cast<uint32_t>(lp);
    switch (m) {
      case WM_LBUTTONDOWN: sm->HandleInput(kUiLeftDown, 0, data); return 0;
      case WM_LBUTTONUP: sm->HandleInput(kUiLeftUp, 0, data); return 0;
      case WM_TIMER: sm->HandleInput(kUiTick, 0, 0); return 0;
      case WM_KEYDOWN:
      case WM_KEYUP: {
        // The main window's key codes: escape 3, enter 2, the arrows.
        uint32_t key = wp == VK_ESCAPE   ? 3
                       : wp == VK_RETURN ? 2
                       : wp == VK_DOWN   ? 21
                       : wp == VK_UP     ? 19
                       : wp == VK_LEFT   ? 22
                       : wp == VK_RIGHT  ? 20
                                         : 99;
        sm->HandleInput(m == WM_KEYDOWN ? kUiKeyDown : kUiKeyUp, key, 1);
        return 0;
      }
      case kRunBox: {
        const uint16_t answer =
            ShowMessageBox(static_cast<uint16_t>(wp), static_cast<uint16_t>(lp), g_text.c_str());
        std::lock_guard<std::mutex> guard(g_mutex);
        g_answers.push_back(answer);
        return 0;
      }
      case kAskLayer: {
        const bool yes = UdsGetScreenHook()->AskYesNo(u"Delete all tracks?");
        std::lock_guard<std::mutex> guard(g_mutex);
        g_answers.push_back(yes ? 1 : 0);
        return 0;
      }
      case kOpenBox:
        g_open =
            OpenMessageBox(static_cast<uint16_t>(wp), static_cast<uint16_t>(lp), g_text.c_str());
        return 0;
      case kCloseBox:
        if (g_open) {
          sm->Kit()->Presentation().Remove(g_open);
          delete g_open;
          g_open = nullptr;
        }
        return 0;
      case WM_CLOSE: sm->HandleInput(kUiClose, 0, 0); break;
      default: break;
    }
  }
  return DefWindowProcW(w, m, wp, lp);
}

class MessageBoxScreen : public ::testing::Test {
 protected:
  void SetUp() override {
    RegisterNavCommonTexts();
    {
      std::lock_guard<std::mutex> guard(g_mutex);
      g_answers.clear();
    }
    std::string why;
    ASSERT_TRUE(PlaceAppPack(&why)) << why;
    std::promise<HWND> ready;
    m_ui = std::thread([this, &ready] {
      WNDCLASSW wc{};
      wc.lpfnWndProc = MainProc;
      wc.lpszClassName = u"NavBoxMain";
      RegisterClassW(&wc);
      HWND w = CreateWindowExW(0, u"NavBoxMain", u"", 0, 0, kTop, 240, 297, nullptr, nullptr,
                               nullptr, nullptr);
      CGuiEngine* e = CGuiEngine::Instance();
      e->Init(w, 1, 0, 240, 297, 3, 300000);
      e->AddResources(&m_app);
      e->LoadImagePack(u"images.bin", u"");
      e->SetUp(false);
      // The screen the boxes open over: plain, colour index 1.
      auto* below = new PegWindow(PegRect{0, 0, 239, 296}, kPegFrameNone);
      below->SetColour(kPegColourNormal, 1);
      e->GetScreenManager()->Kit()->Presentation().Add(below);
      SetTimer(w, 1, 100, nullptr);  // the kit's 100 ms tick
      m_kit = e->GetScreenManager()->Kit();
      ready.set_value(w);
      e->SetUp(true);
      KillTimer(w, 1);
      e->Shutdown();
      CGuiEngine::Destroy();
      DestroyWindow(w);
    });
    m_window = ready.get_future().get();
  }
  void TearDown() override {
    PostMessageW(m_window, WM_CLOSE, 0, 0);
    m_ui.join();
    PegResetResources();
  }
  void Script(const std::string& text) {
    std::string error;
    ASSERT_TRUE(ce::run_ui_script(text, &error)) << error;
  }
  void Run(uint16_t layout, uint16_t child = 302) {
    PostMessageW(m_window, kRunBox, layout, child);
    Script("idle");
  }
  std::vector<int> Answers() {
    std::lock_guard<std::mutex> guard(g_mutex);
    return g_answers;
  }
  // Texts the kit drew since the last call (read while the UI thread
  // waits for input).
  std::vector<std::u16string> Drawn() {
    std::vector<std::u16string> out;
    for (const PegTextRecord& r : m_kit->Screen().TextJournal()) out.push_back(r.text);
    m_kit->Screen().ClearJournal();
    return out;
  }
  static uint16_t Pixel(int x, int y) {
    return ce::screen_host().frame_buffer().pixel(x, kTop + y);
  }

  ce::VirtualClockScope m_clock{5000};
  cetest::TempDeviceRoot m_root{"navbox"};
  PegResourceRecord m_app;
  std::thread m_ui;
  HWND m_window = nullptr;
  PegKit* m_kit = nullptr;
};

bool Has(const std::vector<std::u16string>& texts, const std::u16string& t) {
  for (const auto& x : texts)
    if (x.find(t) != std::u16string::npos) return true;
  return false;
}

TEST_F(MessageBoxScreen, QuestionAnswersTheButtonTappedAndEscape) {
  Run(59);
  // The frame, the icon and the yes button are on the screen, and the
  // caller's text in child 302.
  EXPECT_EQ(Pixel(17, 195), WarningFrame());
  EXPECT_EQ(Pixel(186, 232), YesButton());
  EXPECT_TRUE(Has(Drawn(), u"Save the route"));
  EXPECT_TRUE(Answers().empty());
  Script("tap 160 " + std::to_string(kTop + 220) + "; idle");
  EXPECT_EQ(Answers(), std::vector<int>{304});
  // The box is gone: the screen below shows again.
  EXPECT_NE(Pixel(17, 195), WarningFrame());

  Run(59);
  Script("tap 80 " + std::to_string(kTop + 220) + "; idle");
  Run(59);
  Script("key 0x1B; idle");
  // Keys other than ESC are the kit's: the box stays.
  Run(59);
  Script("key 0x28; wait 6000; idle");
  EXPECT_EQ(Answers(), (std::vector<int>{304, 305, 305}));
  Script("key 0x1B; idle");
  EXPECT_EQ(Answers(), (std::vector<int>{304, 305, 305, 305}));
}

TEST_F(MessageBoxScreen, ButtonlessBoxClosesAfterFiveSecondsOrAtEnter) {
  Run(61);
  EXPECT_TRUE(Has(Drawn(), u"Save the route"));
  Script("wait 4800; idle");
  EXPECT_TRUE(Answers().empty());
  Script("wait 400; idle");
  EXPECT_EQ(Answers(), std::vector<int>{306});

  Run(61);
  Script("wait 1000; key 0x0D; idle");
  Run(61);
  Script("key 0x1B; idle");
  Run(61);
  Script("key 0x25; idle");  // an arrow key ends it too
  EXPECT_EQ(Answers(), (std::vector<int>{306, 306, 305, 306}));
}

TEST_F(MessageBoxScreen, FramedNoticesStartNoTimerAndEndOnlyAtEscape) {
  for (uint16_t layout : {62, 63}) {
    SCOPED_TRACE(layout);
    Run(layout);
    Script("wait 6000; key 0x0D; idle");
    EXPECT_TRUE(Answers().empty());
    Script("key 0x1B; idle");
    EXPECT_EQ(Answers(), std::vector<int>{305});
    std::lock_guard<std::mutex> guard(g_mutex);
    g_answers.clear();
  }
}

TEST_F(MessageBoxScreen, EveryLayoutAsDrawn) {
  struct Case {
    uint16_t layout;
    const char16_t* shown;  // a text the layout draws
  } cases[] = {
      {57, u"File (GPX)"},    {58, u"Delete Trail?"}, {59, u"WARNING"},  {60, u"WARNING"},
      {61, u"Save the"},      {62, u"My Trip"},       {63, u"Save the"}, {64, u"Snooze"},
      {65, u"Continue Trip"}, {66, u"Save the"},      {68, u"Save the"}, {69, u"Change map"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.layout);
    Drawn();
    PostMessageW(m_window, kOpenBox, c.layout, 302);
    Script("snap navcommon_messagebox_" + std::to_string(c.layout));
    EXPECT_TRUE(Has(Drawn(), c.shown));
    PostMessageW(m_window, kCloseBox, 0, 0);
    Script("idle");
  }
}

TEST_F(MessageBoxScreen, UserDataQuestionsAndMessagesAreAskedThroughTheBoxes) {
  UdsScreenHook* previous = InstallNavScreenHook();
  PostMessageW(m_window, kAskLayer, 0, 0);
  Script("idle");
  EXPECT_TRUE(Has(Drawn(), u"Delete all tracks?"));
  EXPECT_EQ(Pixel(17, 195), WarningFrame());  // layout 59
  Script("tap 160 " + std::to_string(kTop + 220) + "; idle");
  PostMessageW(m_window, kAskLayer, 0, 0);
  Script("idle; key 0x1B; idle");
  EXPECT_EQ(Answers(), (std::vector<int>{1, 0}));
  UdsSetScreenHook(previous);

  UdsScreenMessage m;
  m.id = 463;
  EXPECT_EQ(CNavScreenHook::MessageText(m), u"Battery Level is Low. Power off to avoid data loss?");
  m.id = 926;
  m.args = {u"%s", u"b"};
  EXPECT_EQ(CNavScreenHook::MessageText(m), u"%02d:%02d %s to %02d:%02d b");
  m.id = 0;
  m.text = u"Trail T cannot be Saved.";
  EXPECT_EQ(CNavScreenHook::MessageText(m), m.text);
}

TEST(MessageBoxLayouts, ControlClassesAndTimers) {
  PegKit kit(240, 297);
  struct Case {
    uint16_t layout, classId;
    bool timer;
  } cases[] = {
      {57, 3183, false}, {58, 3181, false}, {59, 3180, false}, {60, 3179, false},
      {61, 3176, true},  {62, 3177, false}, {63, 3178, false}, {64, 0, false},
      {65, 3182, false}, {66, 3184, false}, {68, 0, false},    {69, 3185, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.layout);
    const MessageBoxLayout* l = FindMessageBoxLayout(c.layout);
    ASSERT_NE(l, nullptr);
    EXPECT_EQ(l->classId, c.classId);
    if (c.classId) {
      EXPECT_TRUE(IsMessageBoxClass(c.classId));
    }
    PegWindow* screen = OpenMessageBox(c.layout, 302, u"x");
    ASSERT_NE(screen, nullptr);
    auto* control = dynamic_cast<CMessageBoxControl*>(screen);
    EXPECT_EQ(control != nullptr, c.classId != 0);
    if (control) {
      EXPECT_EQ(control->TimerRunning(), c.timer);
    }
    // A text box 302 below a control takes no focus.
    auto* box = dynamic_cast<PegTextBox*>(screen->Find(302));
    if (box && control) {
      EXPECT_EQ(box->Status() & 0x444u, 0u);
    }
    kit.Presentation().Remove(screen);
    delete screen;
  }
  std::unique_ptr<CMessageBoxControl> made(
      MakeMessageBoxControl(0x0131'0C6Cu, PegRect{0, 0, 239, 296}, FindMessageBoxLayout(62)));
  ASSERT_NE(made, nullptr);  // class 3180, control id 305
  EXPECT_EQ(made->Id(), 305);
  EXPECT_EQ(MakeMessageBoxControl(0x0131'0C77u, PegRect{}, nullptr), nullptr);  // class 3191
  EXPECT_EQ(FindMessageBoxLayout(67), nullptr);
  EXPECT_FALSE(IsMessageBoxClass(3186));
  EXPECT_EQ(RunMessageBox(67, 302, u"x", 1, 1), 0);
}

}  // namespace
