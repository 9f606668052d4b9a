// What the screen tests share: the application's main window running the
// GUI engine on its own thread with the screen controller, the
// application's flow map and layout tables written here; window messages
// that ask the UI thread to open screens and dialogs; the scripted input
// runner for taps, keys and snapshots; the kit's text journal and stack.
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <deque>
#include <fstream>
#include <functional>
#include <future>
#include <iterator>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "brenlo/alarmnotice.h"
#include "brenlo/appflowmap.h"
#include "brenlo/screencontroller.h"
#include "brenlo/testlayouts.h"
#include "brenlo/errorlogreader.h"
#include "ce/bytes.h"
#include "ce/clock.h"
#include "ce/files.h"
#include "ce/framebuffer.h"
#include "ce/screenhost.h"
#include "ce/uiscript.h"
#include "peg/pegkit.h"
#include "peg/pegresource.h"
#include "peg/pegstring.h"
#include "ui/guiengine.h"
#include "ui/layoutloader.h"
#include "ovnerrorlog.h"

namespace screentest {

using Layouts = brenlotest::Layouts;

constexpr int kTop = 23;  // the main window's top on the screen

// A script tap on the middle of `r` (main window coordinates), then idle.
inline std::string TapMiddle(const PegRect& r) {
  return "tap " + std::to_string((r.left + r.right) / 2) + " " +
         std::to_string(kTop + (r.top + r.bottom) / 2) + "; idle";
}

// Starts the error log in the device's user folder.
inline void StartLog() {
  ovnErrorLogForgetForTests();
  CreateDirectoryW(u"\\HDD", nullptr);
  CreateDirectoryW(u"\\HDD\\USER", nullptr);
  ovnErrorLogInit("\\HDD\\USER\\", 0);
}
// Window messages the test thread posts to the UI thread.
constexpr UINT kOpen = WM_APP + 1;     // wParam screen id, lParam the single flag
constexpr UINT kDialog = WM_APP + 2;   // wParam screen id, lParam the text control
constexpr UINT kKey = WM_APP + 3;      // wParam an application key for HandleKey
constexpr UINT kOpenTwo = WM_APP + 4;  // two screens asked for in one turn
constexpr UINT kClose = WM_APP + 5;    // closes the bottom screen with id wParam
constexpr UINT kSend = WM_APP + 6;  // the top screen handles user message wParam, parameter lParam
constexpr UINT kMark = WM_APP + 7;  // counts as handled once every message before it was
constexpr UINT kRootKey = WM_APP + 8;  // key wParam reaches the presentation (no one took it)

struct Shared {
  std::mutex lock;
  std::vector<int> answers;
  std::u16string dialogText = u"Leave the track running?";
  std::atomic<int> marks{0};
};
inline Shared& State() {
  static Shared s;
  return s;
}

inline LRESULT MainProc(HWND w, UINT m, WPARAM wp, LPARAM lp) {
  CScreenManager* sm = CGuiEngine::Instance()->GetScreenManager();
  if (sm && sm->Kit()) {
    const auto data = static_cast<uint32_t>(lp);
    switch (m) {
      case WM_LBUTTONDOWN: sm->HandleInput(kUiLeftDown, 0, data); return 0;
      case WM_LBUTTONUP: sm->HandleInput(kUiLeftUp, 0, data); return 0;
      case WM_TIMER: sm->HandleInput(kUiTick, 0, 0); return 0;
      case WM_KEYDOWN:
      case WM_KEYUP: {
        // The device's keys: escape is cancel (3), F1 the page key (31),
        // F2 key 30, F3 key 9, F4 key 7, enter 2.
        const uint32_t key = wp == VK_ESCAPE   ? 3
                             : wp == VK_RETURN ? 2
                             : wp == 0x70      ? 31
                             : wp == 0x71      ? 30
                             : wp == 0x72      ? 9
                             : wp == 0x73      ? 7
                                               : 99;
        sm->HandleInput(m == WM_KEYDOWN ? kUiKeyDown : kUiKeyUp, key, 1);
        return 0;
      }
      case kOpen:
        GetScreenController()->OpenScreen(static_cast<int>(wp), static_cast<int>(lp), nullptr);
        return 0;
      case kKey: GetScreenController()->HandleKey(static_cast<int32_t>(wp)); return 0;
      case kRootKey: {
        PegPresentationManager& pm = sm->Kit()->Presentation();
        PegMessage key(kPegMsgKeyDown, &pm, static_cast<SHORT>(wp));
        pm.Message(key);
        return 0;
      }
      case kSend: {
        CUiPresentation* p = GetScreenController()->Presentation();
        PegThing* top = p ? p->GetKitObject()->First() : nullptr;
        if (auto* w = top ? dynamic_cast<CScreenWindow*>(p->FindWrapper(top)) : nullptr) {
          CUiMessage message(static_cast<uint32_t>(wp));
          message.SetParam(static_cast<int16_t>(lp));
          w->Message(message);
        }
        return 0;
      }
      case kOpenTwo:
        GetScreenController()->OpenScreen(static_cast<int>(wp), 0, nullptr);
        GetScreenController()->OpenScreen(static_cast<int>(lp), 0, nullptr);
        return 0;
      case kClose: {
        CScreenWindow* bottom = nullptr;
        for (CScreenWindow* s : GetScreenController()->Windows())
          if (s->GetId() == wp) bottom = s;
        if (bottom) bottom->Close();
        return 0;
      }
      case kDialog: {
        const int answer = GetScreenController()->ShowDialog(
            static_cast<uint16_t>(wp), static_cast<uint16_t>(lp), State().dialogText.c_str(), 1, 1);
        std::lock_guard<std::mutex> guard(State().lock);
        State().answers.push_back(answer);
        return 0;
      }
      case kMark: State().marks.fetch_add(1); return 0;
      case WM_CLOSE: sm->HandleInput(kUiClose, 0, 0); break;
      default: break;
    }
  }
  return DefWindowProcW(w, m, wp, lp);
}

// The application's own image pack, when the build wrote it, placed in
// the device's application folder (the message boxes draw from it).
inline void PlaceAppPack() {
  const char* system = std::getenv("TREK_SYSTEM_DIR");
  std::ifstream in(std::string(system ? system : ".") + "/images.bin", std::ios::binary);
  if (!in) return;
  const std::vector<char> bytes((std::istreambuf_iterator<char>(in)), {});
  CreateDirectoryW(u"\\hdd", nullptr);
  CreateDirectoryW(u"\\hdd\\app", nullptr);
  std::string host;
  if (!ce::resolve_device_path("\\hdd\\app\\images.bin", host)) return;
  std::ofstream out(host, std::ios::binary);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// The UI thread: engine, controller, flow map and layouts; the first
// screen is the flow map's key 0 (screen 23).
class Host {
 public:
  Host(CScreenFlowMap* flowMap, Layouts* layouts) : m_reader(&layouts->tables, layouts->Root()) {
    {
      std::lock_guard<std::mutex> guard(State().lock);
      State().answers.clear();
    }
    PlaceAppPack();
    std::promise<HWND> ready;
    m_ui = std::thread([this, flowMap, &ready] {
      WNDCLASSW wc{};
      wc.lpfnWndProc = MainProc;
      wc.lpszClassName = u"BrenloScreens";
      RegisterClassW(&wc);
      HWND w = CreateWindowExW(0, u"BrenloScreens", u"", 0, 0, kTop, 240, 297, nullptr, nullptr,
                               nullptr, nullptr);
      CGuiEngine* e = CGuiEngine::Instance();
      e->Init(w, 1, 0, 240, 297, 3, 300000);
      e->AddResources(&m_app);
      e->LoadImagePack(u"images.bin", u"");
      e->SetScreenFlowMap(flowMap);
      e->SetLayoutReader(&m_reader);
      e->SetControllerMaker(MakeScreenController);
      e->SetRootMaker(MakeAppRootWindow);
      e->SetUp(false);
      SetTimer(w, 1, 100, nullptr);
      m_kit = e->GetScreenManager()->Kit();
      ready.set_value(w);
      e->SetUp(true);
      KillTimer(w, 1);
      e->Shutdown();
      CGuiEngine::Destroy();
      DestroyWindow(w);
    });
    m_window = ready.get_future().get();
    Script("idle");
  }
  ~Host() {
    PostMessageW(m_window, WM_CLOSE, 0, 0);
    m_ui.join();
    PegResetResources();
    // Every screen window let go of the notices when the UI came down.
    EXPECT_EQ(CAlarmNoticeListener::Current(), nullptr);
  }
  static void Script(const std::string& text) {
    std::string error;
    ASSERT_TRUE(ce::run_ui_script(text, &error)) << error;
  }
  void Post(UINT m, WPARAM wp, LPARAM lp) {
    PostMessageW(m_window, m, wp, lp);
    Script("idle");
  }
  // Post for a message whose handling waits on a clock another thread
  // moves: "idle" takes a thread spinning on the clock for settled, so
  // this waits (host time, bounded) until the UI thread got past the
  // message. False when it did not within a minute.
  bool PostAndAwait(UINT m, WPARAM wp, LPARAM lp) {
    const int seen = State().marks.load();
    PostMessageW(m_window, m, wp, lp);
    PostMessageW(m_window, kMark, 0, 0);
    const auto until = std::chrono::steady_clock::now() + std::chrono::minutes(1);
    while (State().marks.load() == seen) {
      if (std::chrono::steady_clock::now() > until) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    Script("idle");
    return true;
  }
  // The ids of the top-level screens, top first (read while the UI thread
  // waits for input).
  std::vector<int> Stack() const {
    std::vector<int> out;
    for (PegThing* s = m_kit->Presentation().First(); s; s = s->Next()) out.push_back(s->Id());
    return out;
  }
  // The rectangle of the top screen.
  PegRect TopRect() const {
    const PegThing* top = m_kit->Presentation().First();
    return top ? top->Rect() : PegRect{0, 0, 0, 0};
  }
  // The ids of the screens open as children of the top-level one with `id`.
  std::vector<int> Children(int id) const {
    std::vector<int> out;
    for (PegThing* s = m_kit->Presentation().First(); s; s = s->Next())
      if (s->Id() == id)
        for (PegThing* c = s->First(); c; c = c->Next())
          if (c->Type() == CUiWindow::kMadeFromId) out.push_back(c->Id());
    return out;
  }
  std::vector<std::u16string> Drawn() {
    std::vector<std::u16string> out;
    for (const PegTextRecord& r : m_kit->Screen().TextJournal()) out.push_back(r.text);
    m_kit->Screen().ClearJournal();
    return out;
  }
  static bool Has(const std::vector<std::u16string>& texts, const std::u16string& t) {
    for (const auto& x : texts)
      if (x.find(t) != std::u16string::npos) return true;
    return false;
  }
  // The texts drawn as one, a space between lines.
  static std::u16string Joined(const std::vector<std::u16string>& texts) {
    std::u16string out;
    for (const auto& t : texts) out += (out.empty() ? u"" : u" ") + t;
    return out;
  }
  static std::vector<int> Answers() {
    std::lock_guard<std::mutex> guard(State().lock);
    return State().answers;
  }

 private:
  LayoutReader m_reader;
  PegResourceRecord m_app;
  std::thread m_ui;
  HWND m_window = nullptr;
  PegKit* m_kit = nullptr;
};

// Runs `job` on the UI thread of the open host (between two of its
// messages); the script follows once the thread waits for input again.
inline constexpr UINT kRunJob = WM_APP + 40;
inline std::function<void()>& PendingJob() {
  static std::function<void()> job;
  return job;
}
inline LRESULT RunJobProc(HWND w, UINT m, WPARAM wp, LPARAM lp) {
  if (m == kRunJob) {
    std::function<void()> job = std::move(PendingJob());
    if (job) job();
    return 0;
  }
  return MainProc(w, m, wp, lp);
}
inline void RunOnUi(std::function<void()> job) {
  HWND w = FindWindowW(u"BrenloScreens", nullptr);
  ASSERT_NE(w, nullptr);
  SetWindowLongPtrW(w, GWL_WNDPROC, reinterpret_cast<LONG_PTR>(&RunJobProc));
  PendingJob() = std::move(job);
  PostMessageW(w, kRunJob, 0, 0);
  Host::Script("idle");
}

}  // namespace screentest
