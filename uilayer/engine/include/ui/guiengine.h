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
#include "ui/screenflowmap.h"
#include "ui/screenmanager.h"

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
  void AddResources(const PegResourceRecord* record) { m_resources.push_back(record); }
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
  std::vector<const PegResourceRecord*> m_resources;
  CScreenFlowMap* m_flowMap = nullptr;
  std::string m_graphicsPath;
  uint16_t m_background = 0;
};
