// A screen built from compiled layout records, met as a user meets it: a
// script of drags, taps and keys played into the window layer reaches the
// screen through the GUI engine, and the device's frame buffer shows the
// result (snapshot uilayer_controls_layout_screen.png).
#include <future>
#include <mutex>
#include <thread>

#include "ce/framebuffer.h"
#include "ce/screenhost.h"
#include "controlsfixture.h"
#include "ui/notebook.h"
#include "ui/scrollpanel.h"

namespace {

using ctest::LayoutWriter;

LRESULT MainProc(HWND w, UINT m, WPARAM wp, LPARAM lp) {
  CScreenManager* sm = CGuiEngine::Instance()->GetScreenManager();
  if (sm && sm->Kit()) {
    const auto code = static_cast<uint32_t>(wp);
    const auto data = static_cast<uint32_t>(lp);
    switch (m) {
      case WM_LBUTTONDOWN: sm->HandleInput(kUiLeftDown, code, data); return 0;
      case WM_LBUTTONUP: sm->HandleInput(kUiLeftUp, code, data); return 0;
      case WM_MOUSEMOVE: sm->HandleInput(kUiPointerMove, code, data); return 0;
      case WM_KEYDOWN:
      case WM_KEYUP: {
        // The window procedure's key codes: down 21, right 20.
        const uint32_t key = wp == VK_DOWN ? 21 : wp == VK_RIGHT ? 20 : 99;
        sm->HandleInput(m == WM_KEYDOWN ? kUiKeyDown : kUiKeyUp, key, data);
        return 0;
      }
      case WM_CLOSE: sm->HandleInput(kUiClose, 0, 0); break;
      default: break;
    }
  }
  return DefWindowProcW(w, m, wp, lp);
}

// The screen: its children come from its layout node.
class LayoutScreen : public CBaseControl {
 public:
  LayoutScreen(const LayoutNode* node) : CBaseControl(60, {0, 0, 239, 296}, 0, nullptr, node) {}
  bool Initialize() override { return CreateChildren(); }
  bool CreateChildren() override { return LoadChildren(); }
  int Message(const PegMessage& m) override {
    if (m.type >= kPegMsgFirstSignal) {
      std::lock_guard<std::mutex> hold(lock);
      signals.push_back(m.type);
    }
    return CBaseControl::Message(m);
  }
  std::mutex lock;
  std::vector<WORD> signals;
};

TEST(LayoutScreen, ScriptedDragTapAndKeysOnAScreenBuiltFromItsLayout) {
  // A group of ten rows over the upper half, a two-page notebook below.
  LayoutWriter layout;
  for (int i = 0; i < 10; ++i) {
    const std::string text = "Row " + std::to_string(i + 1);
    layout.IconText(10, 4 + 30 * i, 200, 31 + 30 * i, static_cast<uint16_t>(i + 1), text.c_str());
  }
  const uint32_t rows = layout.List();
  layout.IconText(10, 200, 200, 229, 21, "Lake");
  const uint32_t page1 = layout.List();
  layout.IconText(10, 200, 200, 229, 22, "Peak");
  const uint32_t page2 = layout.List();
  layout.Group(0, 180, 239, 296, page1);
  const uint32_t tab1 = layout.List();
  layout.Group(0, 180, 239, 296, page2);
  const uint32_t tab2 = layout.List();
  layout.Group(0, 0, 239, 149, rows);
  uint8_t* nb = layout.Record(kLayoutTagNotebook);
  LayoutWriter::Rect(nb, 0, 150, 239, 296);
  ce::put_le16(nb + 8, 40);
  nb[16] = 2;
  std::strcpy(reinterpret_cast<char*>(nb + 20), "Lakes");
  ce::put_le32(nb + 20 + 36, tab1);
  std::strcpy(reinterpret_cast<char*>(nb + 60), "Peaks");
  ce::put_le32(nb + 60 + 36, tab2);
  const uint32_t top = layout.List();
  LayoutReader reader(&layout.tables, nullptr);

  LayoutScreen* screen = nullptr;
  std::vector<WORD> seen;
  std::promise<HWND> ready;
  std::thread ui([&] {
    WNDCLASSW wc{};
    wc.lpfnWndProc = MainProc;
    wc.lpszClassName = u"LayoutMain";
    RegisterClassW(&wc);
    HWND w = CreateWindowExW(0, u"LayoutMain", u"", 0, 0, 23, 240, 297, nullptr, nullptr, nullptr,
                             nullptr);
    CGuiEngine* e = CGuiEngine::Instance();
    e->Init(w, 1, 0, 240, 297, 3, 300000);
    e->SetLayoutReader(&reader);
    e->SetUp(false);
    screen = new LayoutScreen(layout.Node(top));
    PegPresentationManager& pm = e->GetScreenManager()->Kit()->Presentation();
    pm.Add(screen);
    const bool built = screen->Initialize();
    pm.SetCurrentThing(screen->Find(40, false));
    ready.set_value(built ? w : nullptr);
    e->SetUp(true);  // the loop, until the close
    {
      std::lock_guard<std::mutex> hold(screen->lock);
      seen = screen->signals;
    }
    e->SetLayoutReader(nullptr);
    e->Shutdown();
    CGuiEngine::Destroy();
    DestroyWindow(w);
  });
  HWND w = ready.get_future().get();
  ASSERT_NE(w, nullptr);
  ce::FrameBuffer& fb = ce::screen_host().frame_buffer();
  // The group's part of the frame buffer, before and after a step.
  auto group = [&] {
    std::vector<uint16_t> px;
    for (int y = 23; y < 23 + 150; ++y)
      for (int x = 0; x < 240; ++x) px.push_back(fb.pixel(x, y));
    return px;
  };
  std::string error;
  bool ok = ce::run_ui_script("idle", &error);
  const auto before = group();
  // A drag up by 40 scrolls the rows (the first 5 pixels still belong to
  // the row pressed); a tap then clicks a row; the right key turns the
  // notebook, which is current, to its second page.
  ok = ok && ce::run_ui_script("drag 100 100 100 60 8; idle", &error);
  const auto dragged = group();
  ok = ok && ce::run_ui_script(
                 "tap 100 90; idle; key 0x27; idle; snap uilayer_controls_layout_screen", &error);
  PostMessageW(w, WM_CLOSE, 0, 0);
  ui.join();
  ASSERT_TRUE(ok) << error;
  EXPECT_NE(before, dragged);
  int clicks = 0, pages = 0;
  for (WORD s : seen) {
    clicks += (s - kPegMsgFirstSignal) % 16 == kPegSigClicked;
    pages += s == PegSignalType(40, kPegSigForward);
  }
  EXPECT_EQ(clicks, 1);
  EXPECT_EQ(pages, 1);
}

}  // namespace
