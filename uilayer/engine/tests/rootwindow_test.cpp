// The root window as the GUI engine sets it up: the screen controller in
// its slot opens the flow map's first screen, the appearance values reach
// the root; screens and the objects inside them are found; the skin
// description is read.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "enginetestsupport.h"
#include "peg/pegkit.h"
#include "ui/guiengine.h"

namespace {

HWND Window() { return enginetest::PlainWindow(u"RootHost"); }

// A flow map whose key 0 opens screen 23.
class FirstScreenMap : public CScreenFlowMap {
 public:
  FirstScreenMap() { m_hotKeys = kHot; }

 private:
  static constexpr FlowHotKey kHot[] = {{0, 23}, {5, 40}, {13, 0}};
};

// Opens a screen by adding a window with its id to the root.
class TestController : public UiScreenController {
 public:
  TestController(CScreenManager* sm, CScreenFlowMap* map) : m_sm(sm), m_map(map) {}
  int Attach(CUiRootWindow* root) override {
    attachedTo = root;
    return 7;
  }
  CScreenFlowMap* GetScreenFlowMap() const override { return m_map; }
  bool OpenScreen(int id, int, void*) override {
    opened.push_back(id);
    m_sm->AddScreen(new CUiWindow(PegRect{0, 0, 239, 296}, static_cast<uint16_t>(id)), true);
    return true;
  }
  CUiRootWindow* attachedTo = nullptr;
  std::vector<int> opened;

 private:
  CScreenManager* m_sm;
  CScreenFlowMap* m_map;
};

TEST(CGuiEngineSetUp, RootTakesTheControllerWhichOpensTheFirstScreen) {
  HWND w = Window();
  FirstScreenMap map;
  TestController* controller = nullptr;
  const uint32_t appearance[9] = {454, 0, 0, 455, 0, 0, 0xE000, 0x00010001, 0x00040006};
  CGuiEngine* e = CGuiEngine::Instance();
  ASSERT_TRUE(e->Init(w, 1, 0, 240, 297, 3, 300000));
  // A second Init keeps the first parameters.
  EXPECT_TRUE(e->Init(nullptr, 0, 1, 320, 240, 1, 1));
  EXPECT_EQ(e->RootWidth(), 240);
  EXPECT_EQ(e->GetKitPort()->Mode(), 1);
  // Factories are listed once each, in the order added.
  auto* widgets = reinterpret_cast<ControlFactoryBase*>(0x1000);
  auto* controls = reinterpret_cast<ControlFactoryBase*>(0x2000);
  e->AddFactory(widgets);
  e->AddFactory(controls);
  e->AddFactory(widgets);
  EXPECT_EQ(e->Factories(), (std::vector<ControlFactoryBase*>{widgets, controls}));
  e->SetScreenFlowMap(&map);
  e->SetAppearance(appearance);
  e->SetControllerMaker([&](CScreenManager* sm, CScreenFlowMap* m) {
    auto c = std::make_unique<TestController>(sm, m);
    controller = c.get();
    return c;
  });
  ASSERT_TRUE(e->SetUp(false));
  CUiRootWindow* root = e->GetRootWindow();
  ASSERT_NE(root, nullptr);
  EXPECT_EQ(e->GetScreenManager()->GetPresentationManager(), root);
  ASSERT_NE(controller, nullptr);
  EXPECT_EQ(root->GetController(), controller);
  EXPECT_EQ(controller->attachedTo, root);
  EXPECT_EQ(controller->opened, std::vector<int>{23});
  ASSERT_NE(root->TopScreen(), nullptr);
  EXPECT_EQ(root->TopScreen()->GetKitObject()->Id(), 23);
  EXPECT_EQ(root->Appearance()[0], 454u);
  EXPECT_EQ(root->Appearance()[8], 0x00040006u);
  // A null record keeps what the root has.
  e->GetScreenManager()->SetAppearance(nullptr);
  EXPECT_EQ(root->Appearance()[3], 455u);
  e->Shutdown();
  EXPECT_TRUE(e->Factories().empty());
  CGuiEngine::Destroy();
  DestroyWindow(w);
}

TEST(CScreenManager, NoFirstScreenWithoutAControllerOrFlowMap) {
  HWND w = Window();
  CScreenManager sm;
  ASSERT_TRUE(sm.Init(w, 240, 297));
  // Before a root window is set there is no controller slot.
  EXPECT_FALSE(sm.SetController(nullptr));
  EXPECT_FALSE(sm.OpenFirstScreen());
  CUiRootWindow root(&sm.Kit()->Presentation());
  // A screen added to the initial root stays on the stack for the new one.
  sm.AddScreen(new CUiWindow(PegRect{0, 0, 239, 296}, 12), false);
  sm.SetRootWindow(&root);
  ASSERT_NE(root.FindScreen(12, false), nullptr);
  EXPECT_FALSE(sm.OpenFirstScreen());
  TestController noMap(&sm, nullptr);
  EXPECT_TRUE(sm.SetController(&noMap));
  EXPECT_FALSE(sm.OpenFirstScreen());
  EXPECT_TRUE(noMap.opened.empty());
  root.CloseAll();
  DestroyWindow(w);
}

TEST(CUiPresentation, FindInScreenClimbsToTheScreensChild) {
  HWND w = Window();
  // Wrappers added as children stay the test's; they go after the screens.
  std::unique_ptr<CUiWindow> panelWrapper;
  std::unique_ptr<CUiThing> buttonWrapper;
  CScreenManager sm;
  ASSERT_TRUE(sm.Init(w, 240, 297));
  CUiPresentation* pm = sm.GetPresentationManager();
  // Screen 23 > panel 5 > button 7; screen 40 on top of it.
  auto* screen = new CUiWindow(PegRect{0, 0, 239, 296}, 23);
  auto* panel = new CUiWindow(PegRect{10, 10, 100, 100}, 5);
  auto* button = new CUiThing(PegRect{20, 20, 40, 30}, 7);
  panelWrapper.reset(panel);
  buttonWrapper.reset(button);
  pm->AddScreen(screen, false);
  screen->AddChild(panel);
  panel->AddChild(button);
  auto* other = new CUiWindow(PegRect{0, 0, 239, 296}, 40);
  pm->AddScreen(other, false);
  const uint32_t plain[1] = {0}, self[1] = {1};
  struct {
    const char* legend;
    uint16_t screen, id;
    const uint32_t* mode;
    bool recursive;
    CUiObject* want;
  } cases[] = {
      {"a deep object gives the screen's child", 23, 7, plain, true, panel},
      {"mode 1 gives the screen itself", 23, 7, self, true, screen},
      {"a direct child of the screen", 23, 5, plain, true, panel},
      {"a screen asked for itself in mode 1", 23, 23, self, true, screen},
      {"a screen asked for itself otherwise", 23, 23, plain, true, nullptr},
      {"no mode record", 23, 7, nullptr, true, panel},
      {"another screen id climbs to below the root", 40, 7, self, true, panel},
      {"without recursion only screens are found", 23, 7, self, false, nullptr},
      {"a screen without recursion", 40, 40, self, false, other},
      {"an id nobody has", 23, 99, self, true, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.legend);
    EXPECT_EQ(pm->FindInScreen(c.screen, c.id, c.mode, c.recursive), c.want);
  }
  DestroyWindow(w);
}

TEST(SkinDescription, ItemsAreFoundAndRangeChecked) {
  struct {
    const char* legend;
    const char* text;
    bool offsetsGiven;
    int width, height, x, y;
    const char* skin;
  } cases[] = {
      {"empty text keeps the defaults", "", false, 320, 240, 0, 0, ""},
      {"sizes with spaces and sign", "XSIZE= 240 YSIZE=+297", false, 240, 297, 0, 0, ""},
      {"out of range keeps the default", "XSIZE=63 YSIZE=3001", false, 320, 240, 0, 0, ""},
      {"negative is out of range", "XSIZE=-100", false, 320, 240, 0, 0, ""},
      {"no digits", "XSIZE=abc", false, 320, 240, 0, 0, ""},
      {"a huge number does not wrap into range", "XSIZE=4294967536", false, 320, 240, 0, 0, ""},
      {"offsets only when given", "XOFFSET=100 YOFFSET=200", false, 320, 240, 0, 0, ""},
      {"offsets read when given", "XOFFSET=100 YOFFSET=200", true, 320, 240, 100, 200, ""},
      {"skin to the end of the text", "XSIZE=480 SKIN=dev skin.bmp", false, 480, 240, 0, 0,
       "dev skin.bmp"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.legend);
    SkinDescription d;
    d.offsetsGiven = c.offsetsGiven;
    ParseSkinDescription(c.text, &d);
    EXPECT_EQ(d.width, c.width);
    EXPECT_EQ(d.height, c.height);
    EXPECT_EQ(d.xOffset, c.x);
    EXPECT_EQ(d.yOffset, c.y);
    EXPECT_EQ(d.skin, c.skin);
  }
  ParseSkinDescription(nullptr, nullptr);  // nothing to read, nothing written
}

}  // namespace

// The kit's presentation manager hands each message it handles to the
// root first: an answer other than 2 is final, 2 leaves it to the kit.
TEST(UiKitPresentation, TheRootHearsThePresentationsMessagesFirst) {
  struct Root : CUiRootWindow {
    using CUiRootWindow::CUiRootWindow;
    int DispatchTo(CUiObject* target, CUiMessage& m) override {
      heard.push_back(m.GetType());
      handled = target ? target->GetKitObject() : nullptr;
      return swallow ? 0 : kUiNotHandled;
    }
    std::vector<uint16_t> heard;
    const PegThing* handled = nullptr;
    bool swallow = false;
  };
  HWND w = Window();
  CScreenManager sm;
  ASSERT_TRUE(sm.Init(w, 240, 297));
  PegPresentationManager& kit = sm.Kit()->Presentation();
  ASSERT_NE(dynamic_cast<UiKitPresentation*>(&kit), nullptr);
  Root root(&kit);
  sm.SetRootWindow(&root);
  // The program's exit message ends the loop unless the root takes it.
  root.swallow = true;
  EXPECT_EQ(kit.Message(PegMessage(kPegMsgExit, &kit)), 0);
  root.swallow = false;
  EXPECT_EQ(kit.Message(PegMessage(kPegMsgExit, &kit)), kPegLoopExit);
  EXPECT_EQ(root.heard, (std::vector<uint16_t>{kPegMsgExit, kPegMsgExit}));
  EXPECT_EQ(root.handled, &kit);
  // The appearance values are the kit's own.
  const uint32_t words[9] = {454, 0, 0, 455, 0, 0, 0xE000, 0x00010001, 0x00040006};
  sm.SetAppearance(words);
  const uint32_t* kept = static_cast<UiKitPresentation&>(kit).Appearance();
  EXPECT_EQ(kept[3], 455u);
  EXPECT_EQ(root.Appearance(), kept);
  DestroyWindow(w);
}

// A kit window always made in the same storage: the next one is made where
// the last one deleted was, as a reusing allocator would.
class ReusedWindow : public PegWindow {
 public:
  using PegWindow::PegWindow;
  static void* operator new(std::size_t size) {
    if (size > sizeof(s_storage) || s_inUse) std::abort();
    s_inUse = true;
    return s_storage;
  }
  static void operator delete(void*) noexcept { s_inUse = false; }

 private:
  alignas(PegWindow) static inline unsigned char s_storage[sizeof(PegWindow)];
  static inline bool s_inUse = false;
};

// A pop-up the kit deletes while still on the stack (without removing it
// first) takes its entry along; one made at its address is adopted anew.
TEST(UiKitPresentation, APopupTheKitDeletesOnTheStackIsNotFoundAgain) {
  HWND w = Window();
  {
    CScreenManager sm;
    ASSERT_TRUE(sm.Init(w, 240, 297));
    CUiPresentation* root = sm.GetPresentationManager();
    PegPresentationManager& kit = sm.Kit()->Presentation();
    sm.AddScreen(new CUiWindow(PegRect{0, 0, 239, 296}, 23), false);
    auto* popup = new ReusedWindow(PegRect{20, 20, 200, 120});
    popup->SetId(77);
    kit.Add(popup);
    ASSERT_NE(root->FindWrapper(popup), nullptr);
    PegThing* at = popup;
    delete popup;
    EXPECT_EQ(root->FindWrapper(at), nullptr);
    EXPECT_EQ(root->TopScreen()->GetKitObject()->Id(), 23);
    auto* again = new ReusedWindow(PegRect{30, 30, 190, 110});
    ASSERT_EQ(static_cast<PegThing*>(again), at);
    again->SetId(78);
    kit.Add(again);
    CUiObject* wrapper = root->FindScreen(78, false);
    ASSERT_NE(wrapper, nullptr);
    EXPECT_EQ(wrapper->GetKitObject(), again);
    EXPECT_TRUE(static_cast<UiKitPresentation&>(kit).Adopted(wrapper));
    root->CloseAll();
  }
  DestroyWindow(w);
}

// A window the kit adds straight to the presentation manager (a pop-up, a
// message box) is a screen of the stack with a wrapper, found and closed
// as one, and its wrapper goes when the kit takes the window away again.
TEST(UiKitPresentation, AWindowTheKitAddsIsOnTheStackUntilTheKitRemovesIt) {
  HWND w = Window();
  CScreenManager sm;
  ASSERT_TRUE(sm.Init(w, 240, 297));
  CUiPresentation* root = sm.GetPresentationManager();
  PegPresentationManager& kit = sm.Kit()->Presentation();
  sm.AddScreen(new CUiWindow(PegRect{0, 0, 239, 296}, 23), false);
  auto* popup = new PegWindow(PegRect{20, 20, 200, 120});
  popup->SetId(77);
  kit.Add(popup);
  CUiObject* wrapper = root->FindScreen(77, false);
  ASSERT_NE(wrapper, nullptr);
  EXPECT_EQ(wrapper->GetKitObject(), popup);
  EXPECT_EQ(root->TopScreen(), wrapper);
  EXPECT_TRUE(static_cast<UiKitPresentation&>(kit).Adopted(wrapper));
  kit.Remove(popup);
  EXPECT_EQ(root->FindWrapper(popup), nullptr);
  EXPECT_EQ(root->TopScreen()->GetKitObject()->Id(), 23);
  delete popup;
  // Closed through the stack as a screen.
  auto* box = new PegWindow(PegRect{20, 20, 200, 120});
  box->SetId(78);
  kit.Add(box);
  ASSERT_NE(root->FindScreen(78, false), nullptr);
  root->CloseScreen(78);
  EXPECT_EQ(kit.Find(78, false), nullptr);
  EXPECT_EQ(root->FindScreen(78, false), nullptr);
  // A screen the program adds keeps its own wrapper.
  auto* own = new CUiWindow(PegRect{0, 0, 239, 296}, 40);
  sm.AddScreen(own, false);
  EXPECT_EQ(root->FindScreen(40, false), own);
  EXPECT_FALSE(static_cast<UiKitPresentation&>(kit).Adopted(own));
  root->CloseAll();
  DestroyWindow(w);
}
