#include "shell/shellguiengine.h"

#include "shell/shellkeymapper.h"
#include "ui/guiengine.h"
#include "ui/layoutloader.h"
#include "ui/uiobject.h"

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
  setUp_ = false;
  return true;
}

bool ShellScreenNavigator::OpenScreen(int id, int, void*) {
  if (!screens_) return false;
  LayoutReader* reader = CGuiEngine::Instance()->GetLayoutReader();
  LayoutFrame frame{0, 0, 239, 319, 0, {}, 0, 0, 0};
  if (!reader || !reader->GetScreenFrame(static_cast<int16_t>(id), &frame)) {
    frame.right = static_cast<int16_t>(CGuiEngine::Instance()->RootWidth() - 1);
    frame.bottom = static_cast<int16_t>(CGuiEngine::Instance()->RootHeight() - 1);
  }
  auto* host = new CUiWindow(PegRect{frame.left, frame.top, frame.right, frame.bottom},
                             static_cast<uint16_t>(id));
  screens_->AddScreen(host, false);
  LayoutLoader loader(host->GetKitObject());
  const bool built = loader.Load(nullptr, nullptr);
  host->GetKitObject()->Invalidate();
  return built;
}
