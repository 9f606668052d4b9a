// The shell's GUI engine with its providers over the shell's screen tables:
// a getter before start-up's setters gives null, Start before Setup fails,
// and Start without running the loop opens the key mapper's start screen
// (16), whose application control the control factory makes from the
// class joined for it (its rectangle and id from the screen's record).
#include <gtest/gtest.h>

#include "peg/pegresource.h"

#include "peg/pegkit.h"
#include "shell/layoutprovider.h"
#include "shell/shellcontrolfactory.h"
#include "shell/shellguiengine.h"
#include "shell/shellkeymapper.h"
#include "ui/guiengine.h"
#include "ui/layoutcontainers.h"
#include "ui/layoutloader.h"
#include "screenfixture.h"
#include "ui/widgetbuilders.h"

namespace {

struct Made {
  int count = 0;
  uint16_t id = 0;
  PegRect rect{};
  bool initialise = true;
} g_made;

class TestScreen : public CBaseControl {
 public:
  using CBaseControl::CBaseControl;
  bool Initialize() override { return g_made.initialise; }
};

CBaseControl* MakeTestScreen(const ShellControlArgs& a) {
  ++g_made.count;
  g_made.id = a.id;
  g_made.rect = a.rect;
  return new TestScreen(a.id, a.rect, 0, a.context, a.children);
}

TEST(ShellControlFactory, ListedClassesOnlyAndANullParentMakesNothing) {
  EXPECT_FALSE(ShellControlFactory::JoinClass(6, MakeTestScreen));
  EXPECT_TRUE(ShellControlFactory::IsListedClass(56));
  ASSERT_TRUE(ShellControlFactory::JoinClass(21, MakeTestScreen));
  LayoutRecordBuffer record{};
  record[0] = 2;
  record[4 + 4] = 100;  // right
  record[4 + 6] = 50;   // bottom
  record[4 + 8] = 21;   // class 21 ...
  record[4 + 10] = 7;   // ... instance id 7
  ShellControlFactory* f = ShellControlFactory::Instance();
  g_made = {};
  EXPECT_TRUE(f->Create(nullptr, record, nullptr));
  EXPECT_EQ(g_made.count, 0);
  PegWindow parent(PegRect{0, 0, 239, 319});
  ASSERT_TRUE(f->Create(&parent, record, nullptr));
  EXPECT_EQ(g_made.id, 7);
  EXPECT_EQ(g_made.rect.right, 100);
  EXPECT_NE(parent.First(), nullptr);
  // A failed initialisation takes the control away again.
  g_made.initialise = false;
  PegWindow other(PegRect{0, 0, 239, 319});
  EXPECT_FALSE(f->Create(&other, record, nullptr));
  EXPECT_EQ(other.First(), nullptr);
  record[4 + 8] = 6;  // not a shell class
  EXPECT_FALSE(f->Create(&other, record, nullptr));
  EXPECT_TRUE(f->Handles(2));
  EXPECT_FALSE(f->Handles(17));
}

TEST(ShellGuiEngine, StartOpensTheMainScreenFromItsLayout) {
  CShellGuiEngine* e = CShellGuiEngine::Instance();
  // A session with no layouts or keys yet, whatever an earlier one left.
  e->SetLayoutProvider(nullptr);
  e->SetKeyMapper(nullptr);
  EXPECT_FALSE(e->Start(0));  // before Setup
  HWND w = screentest::MainWindow();
  ASSERT_TRUE(e->Setup(w, 1, 1, 240, 320, 3, 300000));
  RegisterWidgetBuilders();
  ShellKeyMapper keys;
  g_made = {};
  ASSERT_TRUE(ShellControlFactory::JoinClass(kShellMainScreenClass, MakeTestScreen));
  e->SetLayoutProvider(CShellLayoutProvider::Shell());
  e->SetKeyMapper(&keys);
  e->SetControlFactory(ShellControlFactory::Instance());
  e->SetDataPath("\\Windows/Hubdeck/");
  e->SetDefaultBackground(36);
  PegResetResources();
  ASSERT_EQ(PegGetFont(kShellFactoryFont), nullptr);
  ASSERT_TRUE(e->Start(0));
  EXPECT_EQ(g_made.count, 1);
  EXPECT_NE(PegGetFont(kShellFactoryFont), nullptr) << "registered for the main screen";
  EXPECT_EQ(g_made.id, 225);
  EXPECT_EQ(g_made.rect.top, 25);
  EXPECT_EQ(g_made.rect.bottom, 319);
  EXPECT_EQ(CGuiEngine::Instance()->GraphicsPath(), "\\Windows/Hubdeck/");
  EXPECT_EQ(CGuiEngine::Instance()->GetBackgroundBitmap(), 36);
  // The screen's host has the screen's id and its control inside it.
  CUiRootWindow* root = CGuiEngine::Instance()->GetRootWindow();
  ASSERT_NE(root, nullptr);
  ASSERT_NE(root->TopScreen(), nullptr);
  EXPECT_EQ(root->TopScreen()->GetKitObject()->Id(), 16);
  EXPECT_EQ(GetLayoutContainerTags().group, kShellGroupTag);
  EXPECT_EQ(GetLayoutContainerTags().notebook, kShellPagedTag);
  e->Shutdown();
  EXPECT_EQ(GetLayoutContainerTags().notebook, kLayoutTagNotebook);
  DestroyWindow(w);
}

}  // namespace
