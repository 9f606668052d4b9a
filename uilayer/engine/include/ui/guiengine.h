// The one object through which the application brings up, runs and tears
// down its user interface on the GUI kit. In mode 1 (the application's) the
// kit's loop runs on the calling (main) thread; when the kit's queue is
// empty the idle hook fetches and dispatches one window message, and the
// main window procedure hands input to the screen manager. The 100 ms tick
// comes from a window timer whose messages the window procedure hands on as
// tick events. In mode 0 (event mode) the kit port runs the loop on a UI
// thread fed through its input rings (kitport.h).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "ce/winuser.h"
#include "ui/imagepack.h"
#include "ui/kitport.h"
#include "ui/screenflowmap.h"
#include "ui/screenmanager.h"

// The layout loader's control factory interface and the layout reader
// (defined by the layers that build screens); the engine only keeps them.
class ControlFactoryBase;
class LayoutReader;

class CGuiEngine {
 public:
  // Created on first use.
  static CGuiEngine* Instance();
  // Deletes the engine (and its screen manager); the next Instance makes a
  // new one.
  static void Destroy();

  // Once only: a second call returns true and changes nothing.
  bool Init(HWND window, int mode, int directInput, uint16_t width, uint16_t height, int priority,
            uint32_t stackSize);
  // Records are borrowed and installed in order by SetUp; the first is the
  // application's, which LoadImagePack gives its bitmap and font tables.
  void AddResources(PegResourceRecord* record) { m_resources.push_back(record); }
  // Maps the pack `folder\file` ("\hdd\app\file" for an empty folder) and
  // hands its bitmaps and fonts to the first resource record. False, with
  // nothing changed, when the pack does not open.
  bool LoadImagePack(const char16_t* file, const char16_t* folder);
  const CImagePack* ImagePack() const { return m_pack.get(); }
  void SetScreenFlowMap(CScreenFlowMap* map) { m_flowMap = map; }
  // Borrowed; the layout loader asks the factories in the order added. A
  // factory already listed is not added again.
  void AddFactory(ControlFactoryBase* factory);
  const std::vector<ControlFactoryBase*>& Factories() const { return m_factories; }
  void SetLayoutReader(LayoutReader* reader) { m_layoutReader = reader; }
  LayoutReader* GetLayoutReader() const { return m_layoutReader; }
  void SetGraphicsPath(const char* path) { m_graphicsPath = path ? path : ""; }
  const std::string& GraphicsPath() const { return m_graphicsPath; }
  // The longest text an entry field takes (128 at start); the text entry
  // screen sets it for the field it edits and restores it on close.
  void SetMaxEntryLength(uint16_t length) { m_maxEntryLength = length; }
  uint16_t MaxEntryLength() const { return m_maxEntryLength; }
  void SetBackgroundBitmap(uint16_t id) { m_background = id; }
  uint16_t GetBackgroundBitmap() const { return m_background; }
  // The four-value font record text widgets take their font from (its
  // first value is the default font id); borrowed, null for none.
  void SetFontRecord(const uint16_t* record) { m_fontRecord = record; }
  const uint16_t* FontRecord() const { return m_fontRecord; }

  // Makes the screen controller in SetUp (with the screen manager and the
  // flow map); without one no first screen is opened.
  using ControllerMaker =
      std::function<std::unique_ptr<UiScreenController>(CScreenManager*, CScreenFlowMap*)>;
  void SetControllerMaker(ControllerMaker maker) { m_makeController = std::move(maker); }
  // Makes the application's root window over the kit's presentation
  // manager in SetUp; without one (or when it makes none) the plain root.
  using RootMaker = std::function<std::unique_ptr<CUiRootWindow>(PegPresentationManager*)>;
  void SetRootMaker(RootMaker maker) { m_makeRoot = std::move(maker); }
  // Borrowed; handed to the root by SetUp.
  void SetAppearance(const uint32_t* words) { m_appearance = words; }

  // Makes the kit on the main window with the root window and controller,
  // opens the first screen and installs the resource records in order.
  // With `runNow`, mode 1 shows the window and runs the kit's loop until it
  // ends (the main window's close, or kit message 22); event mode starts
  // the UI thread and returns.
  bool SetUp(bool runNow);
  // Ends the UI thread (event mode), then takes down the root window, the
  // controller and the screen manager.
  void Shutdown();

  CScreenManager* GetScreenManager() const { return m_screens.get(); }
  // 1 when the kit's loop runs on the main thread (message-pump mode), 0
  // in event mode.
  int Mode() const { return m_mode; }
  // Hands a window event to the screen manager as the main window
  // procedure does (kinds of UiEventKind); false without a screen manager.
  bool RaiseInputEvent(int kind, uint32_t code, uint32_t data) {
    return m_screens && m_screens->HandleInput(kind, code, data);
  }
  CScreenFlowMap* GetScreenFlowMap() const { return m_flowMap; }
  CKitPort* GetKitPort() const { return m_port.get(); }
  CUiRootWindow* GetRootWindow() const { return m_rootWindow.get(); }
  uint16_t RootWidth() const { return m_width; }
  uint16_t RootHeight() const { return m_height; }

 private:
  CGuiEngine() = default;

  bool m_once = false;
  HWND m_window = nullptr;
  int m_mode = 1;
  int m_directInput = 0;
  uint16_t m_width = 240;
  uint16_t m_height = 297;
  int m_priority = 3;
  uint32_t m_stackSize = 300000;
  std::unique_ptr<CScreenManager> m_screens;
  std::unique_ptr<CKitPort> m_port;
  std::unique_ptr<CUiRootWindow> m_rootWindow;
  std::unique_ptr<UiScreenController> m_controller;
  ControllerMaker m_makeController;
  RootMaker m_makeRoot;
  const uint32_t* m_appearance = nullptr;
  std::vector<PegResourceRecord*> m_resources;
  std::unique_ptr<CImagePack> m_pack;
  std::vector<PegBitmapEntry> m_bitmaps;
  std::vector<PegFontEntry> m_fonts;
  CScreenFlowMap* m_flowMap = nullptr;
  std::vector<ControlFactoryBase*> m_factories;
  LayoutReader* m_layoutReader = nullptr;
  std::string m_graphicsPath;
  uint16_t m_maxEntryLength = 128;
  const uint16_t* m_fontRecord = nullptr;
  uint16_t m_background = 0;
};
