// The shell's GUI engine: the one process-wide object through which the
// shell brings the GUI kit up on its main window and through which its
// screens, controls and layout loader reach the shared UI objects (screen
// manager, layout provider, key mapper, the widget and control factories,
// the data folder, the default control background). It is the UI layer's
// engine (ui/guiengine.h) with the shell's providers put in at Start and
// the shell's screen navigator, which opens a screen by id from its layout
// frame and records. Main (GUI) thread only; start-up fills it before
// Start.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "ce/winuser.h"
#include "ui/screenmanager.h"

class ControlFactoryBase;
class LayoutReader;
class ShellKeyMapper;

// The container tags of the shell's layout tables, which Start sets for
// the layout loader (Shutdown gives the UI layer's back).
constexpr uint32_t kShellGroupTag = 27, kShellPagedTag = 35;

class CShellGuiEngine {
 public:
  static CShellGuiEngine* Instance();

  // Records the modes, the screen size (cut to 16 bits) and the window and
  // makes the screen manager and the GUI task; the two last values are not
  // used (the UI thread's priority and stack are the UI layer's).
  bool Setup(HWND window, int runMode, int inputMode, int width, int height, int, int);
  bool SetDataPath(const char* path);
  // False before Setup. Installs the providers, binds the kit to the
  // window, opens the key mapper's start screen and, with `runNow` in run
  // mode 1, shows the window and runs the kit's loop until it ends.
  bool Start(uint8_t runNow);
  bool Shutdown();

  void SetLayoutProvider(LayoutReader* p) { layout_ = p; }
  void SetKeyMapper(ShellKeyMapper* m) { keys_ = m; }
  void SetWidgetFactory(ControlFactoryBase* f) { widgets_ = f; }
  void SetControlFactory(ControlFactoryBase* f) { controls_ = f; }
  void SetDefaultBackground(int32_t b) { background_ = b; }
  LayoutReader* GetLayoutProvider() const { return layout_; }
  ShellKeyMapper* GetKeyMapper() const { return keys_; }
  ControlFactoryBase* GetWidgetFactory() const { return widgets_; }
  ControlFactoryBase* GetControlFactory() const { return controls_; }
  int32_t DefaultBackground() const { return background_; }
  int RunMode() const { return runMode_; }
  const std::string& DataPath() const { return dataPath_; }
  CScreenManager* GetScreenManager() const;

 private:
  CShellGuiEngine() = default;

  bool setUp_ = false;
  int runMode_ = 0, inputMode_ = 0;
  uint16_t width_ = 480, height_ = 272;
  HWND window_ = nullptr;
  LayoutReader* layout_ = nullptr;
  ShellKeyMapper* keys_ = nullptr;
  ControlFactoryBase* widgets_ = nullptr;
  ControlFactoryBase* controls_ = nullptr;
  int32_t background_ = 0;
  std::string dataPath_;
};

// The shell's screen navigator: opens a screen in a host window of its
// layout frame (the whole screen without one) and loads the screen's
// records into it; the application control they name is the screen.
class ShellScreenNavigator : public UiScreenController {
 public:
  ShellScreenNavigator(CScreenManager* screens, CScreenFlowMap* keys);
  ~ShellScreenNavigator() override;
  // The navigator of the running GUI engine, or null.
  static ShellScreenNavigator* Current();
  int Attach(CUiRootWindow* root) override {
    root_ = root;
    return 0;
  }
  CScreenFlowMap* GetScreenFlowMap() const override { return keys_; }
  // False when the screen's records do not all build.
  bool OpenScreen(int id, int mode, void* payload) override;
  // Builds the screen in a frame and runs it modally; returns when it has
  // closed (the frame's result), -1 when it could not be built.
  int RunScreen(int id);
  // Ends the modal run of the frame that holds `screen`.
  static void EndScreen(PegThing* screen, int result);
  // The screen of a modal run under way with that id (the innermost when
  // runs nest), or null.
  PegThing* FindOpenScreen(int id) const;
  // Called with the screen's id once a run screen is built (tests).
  void SetOpenedHook(std::function<void(int id)> hook) { opened_ = std::move(hook); }

 private:
  CScreenManager* screens_;
  CScreenFlowMap* keys_;
  CUiRootWindow* root_ = nullptr;
  std::function<void(int)> opened_;
  std::vector<PegWindow*> running_;  // the frames of modal runs, outermost first
};
