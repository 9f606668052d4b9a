#include "shell/shellguiengine.h"

#include "shell/shellkeymapper.h"
#include "shell/shellcaptionbar.h"
#include "shell/shelllevelbar.h"
#include "ui/guiengine.h"
#include "shell/shellimagepack.h"
#include "shell/shelltextlines.h"
#include "ui/layoutcontainers.h"
#include "ui/skinfaces.h"
#include "ui/layoutloader.h"
#include "ui/uiobject.h"
#include "peg/pegthing.h"

CShellGuiEngine* CShellGuiEngine::Instance() {
  static auto* engine = new CShellGuiEngine;
  return engine;
}

bool CShellGuiEngine::Setup(HWND window, int runMode, int inputMode, int width, int height, int,
                            int) {
  runMode_ = runMode;
  inputMode_ = inputMode;
  width_ = static_cast<uint16_t>(width);
  height_ = static_cast<uint16_t>(height);
  window_ = window;
  // The kit covers the device's screen: the UI layer's kit draws the
  // screen it is given, centred in the window.
  setUp_ = CGuiEngine::Instance()->Init(window, runMode, inputMode, width_, height_, 3, 300000);
  return setUp_;
}

bool CShellGuiEngine::SetDataPath(const char* path) {
  dataPath_ = path ? path : "";
  CGuiEngine::Instance()->SetGraphicsPath(dataPath_.c_str());
  return true;
}

CScreenManager* CShellGuiEngine::GetScreenManager() const {
  return CGuiEngine::Instance()->GetScreenManager();
}

bool CShellGuiEngine::Start(uint8_t runNow) {
  CGuiEngine* ui = CGuiEngine::Instance();
  if (!setUp_ || !ui->GetScreenManager()) return false;
  ui->SetLayoutReader(layout_);
  // The shell's tables number the paged container 35 and the group 27.
  SetLayoutContainerTags(kShellGroupTag, kShellPagedTag);
  // Button faces come from the image pack by name, their lines break at
  // line feeds and wrap.
  SetSkinFaceFinder([](const char* name) -> const PegBitmap* {
    const ShellImagePack* pack = ShellImagePack::Instance();
    return pack ? pack->Find(name) : nullptr;
  });
  SetSkinTextSplitter([](const WCHAR* text, int width, const PegFont* font, TextLines* out) {
    return ShellSplitLines(text, width, font, out);
  });
  // Tag 29 is the shell's level bar, not the UI layer's sliding panel.
  InstallShellLevelBarBuilder();
  InstallShellCaptionBuilder();
  ui->SetScreenFlowMap(keys_);
  // The loader asks the widget factory first, the control factory second.
  ui->AddFactory(widgets_);
  ui->AddFactory(controls_);
  ui->SetBackgroundBitmap(static_cast<uint16_t>(background_));
  ui->SetControllerMaker([](CScreenManager* screens, CScreenFlowMap* map) {
    return std::unique_ptr<UiScreenController>(new ShellScreenNavigator(screens, map));
  });
  return ui->SetUp((runNow & 0xFF) != 0 && runMode_ == 1);
}

bool CShellGuiEngine::Shutdown() {
  CGuiEngine::Instance()->Shutdown();
  SetLayoutContainerTags(kLayoutTagGroup, kLayoutTagNotebook);
  RestoreLevelBarTag();
  RestoreCaptionTag();
  SetSkinFaceFinder(nullptr);
  SetSkinTextSplitter(nullptr);
  setUp_ = false;
  return true;
}

namespace {

ShellScreenNavigator* g_navigator = nullptr;

// A screen's rectangle from its layout; the whole screen without one.
LayoutFrame FrameOf(int id) {
  LayoutReader* reader = CGuiEngine::Instance()->GetLayoutReader();
  LayoutFrame frame{0, 0, 239, 319, 0, {}, 0, 0, 0};
  if (!reader || !reader->GetScreenFrame(static_cast<int16_t>(id), &frame)) {
    frame.right = static_cast<int16_t>(CGuiEngine::Instance()->RootWidth() - 1);
    frame.bottom = static_cast<int16_t>(CGuiEngine::Instance()->RootHeight() - 1);
  }
  return frame;
}

// The frame a screen runs modally in: Return or Escape sends the frame's
// click signal to its target and ends the run with 1; every other message
// the frame does not take goes to its content, the screen.
class ShellScreenFrame : public PegWindow {
 public:
  ShellScreenFrame(const PegRect& rect, WORD id) : PegWindow(rect, kPegFrameNone) { SetId(id); }
  int Message(const PegMessage& m) override {
    if (m.type == kPegMsgKeyDown && m.param == kPegKeyCancel) {
      if (PegThing* content = First()) {
        PegMessage click(static_cast<WORD>(0x8000 + 16 * Id() + 4), content);
        content->Message(click);
      }
      EndModal(1);
      return 0;
    }
    if (m.target == this && First() && m.type != kPegMsgDestroy && m.type >= 0x4000)
      return First()->Message(m);
    return PegWindow::Message(m);
  }
};

}  // namespace

ShellScreenNavigator::ShellScreenNavigator(CScreenManager* screens, CScreenFlowMap* keys)
    : screens_(screens), keys_(keys) {
  g_navigator = this;
}

ShellScreenNavigator::~ShellScreenNavigator() {
  if (g_navigator == this) g_navigator = nullptr;
}

ShellScreenNavigator* ShellScreenNavigator::Current() { return g_navigator; }

int ShellScreenNavigator::RunScreen(int id) {
  const LayoutFrame frame = FrameOf(id);
  auto* host = new ShellScreenFrame(PegRect{frame.left, frame.top, frame.right, frame.bottom},
                                    static_cast<WORD>(id));
  LayoutLoader loader(host);
  if (!loader.Load(nullptr, nullptr) || !host->First()) {
    delete host;
    return -1;
  }
  // The run screen takes the keys (it becomes current) unless it gave one
  // of its own controls the focus.
  PegPresentationManager* pm = PegThing::Presentation();
  if (pm) {
    pm->Add(host);
    PegThing* t = pm->CurrentThing();
    while (t && t != host) t = t->Parent();
    if (!t) pm->SetCurrentThing(host->First());
  }
  running_.push_back(host);
  if (opened_) opened_(id);
  const int result = host->Execute();
  running_.pop_back();
  delete host;  // the run removed it from the screen; its screen goes with it
  return result;
}

PegThing* ShellScreenNavigator::FindOpenScreen(int id) const {
  for (auto it = running_.rbegin(); it != running_.rend(); ++it)
    if ((*it)->Id() == id) return (*it)->First();
  return nullptr;
}

void ShellScreenNavigator::EndScreen(PegThing* screen, int result) {
  for (PegThing* p = screen ? screen->Parent() : nullptr; p; p = p->Parent())
    if (auto* f = dynamic_cast<ShellScreenFrame*>(p)) {
      f->EndModal(result);
      return;
    }
}

bool ShellScreenNavigator::OpenScreen(int id, int, void*) {
  if (!screens_) return false;
  const LayoutFrame frame = FrameOf(id);
  auto* host = new CUiWindow(PegRect{frame.left, frame.top, frame.right, frame.bottom},
                             static_cast<uint16_t>(id));
  screens_->AddScreen(host, false);
  LayoutLoader loader(host->GetKitObject());
  const bool built = loader.Load(nullptr, nullptr);
  host->GetKitObject()->Invalidate();
  return built;
}
