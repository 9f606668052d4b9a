// The one object through which the application brings up, runs and tears
// down its user interface on the GUI kit. The kit's loop runs on the
// calling (main) thread; when the kit's queue is empty the idle hook fetches
// and dispatches one window message, and the main window procedure hands
// input to the screen manager. The 100 ms tick comes from a window timer
// whose messages the window procedure hands on as tick events.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "ce/winuser.h"
#include "ui/imagepack.h"
#include "ui/screenflowmap.h"
#include "ui/screenmanager.h"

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
  // The layout reader (borrowed) and the control factories the layout
  // loader asks in order; a factory already listed is not added again.
  void SetLayoutReader(LayoutReader* reader) { m_layoutReader = reader; }
  LayoutReader* GetLayoutReader() const { return m_layoutReader; }
  void AddFactory(ControlFactoryBase* factory);
  void ClearFactories() { m_factories.clear(); }
  const std::vector<ControlFactoryBase*>& Factories() const { return m_factories; }
  void SetScreenFlowMap(CScreenFlowMap* map) { m_flowMap = map; }
  void SetGraphicsPath(const char* path) { m_graphicsPath = path ? path : ""; }
  const std::string& GraphicsPath() const { return m_graphicsPath; }
  void SetBackgroundBitmap(uint16_t id) { m_background = id; }
  uint16_t GetBackgroundBitmap() const { return m_background; }

  // Makes the kit on the main window, installs the resource records in
  // order and, with `runNow`, shows the window and runs the kit's loop
  // until it ends (the main window's close, or kit message 22).
  bool SetUp(bool runNow);
  void Shutdown();

  CScreenManager* GetScreenManager() const { return m_screens.get(); }
  CScreenFlowMap* GetScreenFlowMap() const { return m_flowMap; }
  uint16_t RootWidth() const { return m_width; }
  uint16_t RootHeight() const { return m_height; }

 private:
  CGuiEngine() = default;
  // The kit's idle hook: one window message; false once the quit message
  // came (kit message 22 is then posted).
  bool OnIdle();

  bool m_once = false;
  HWND m_window = nullptr;
  int m_mode = 1;
  int m_directInput = 0;
  uint16_t m_width = 240;
  uint16_t m_height = 297;
  int m_priority = 3;
  uint32_t m_stackSize = 300000;
  std::unique_ptr<CScreenManager> m_screens;
  std::vector<PegResourceRecord*> m_resources;
  std::unique_ptr<CImagePack> m_pack;
  std::vector<PegBitmapEntry> m_bitmaps;
  std::vector<PegFontEntry> m_fonts;
  CScreenFlowMap* m_flowMap = nullptr;
  std::string m_graphicsPath;
  uint16_t m_background = 0;
  LayoutReader* m_layoutReader = nullptr;
  std::vector<ControlFactoryBase*> m_factories;
};
