// GUI engine: start-up and the kit's loop on the main thread.
#include "ui/guiengine.h"

namespace {
CGuiEngine* g_engine = nullptr;
}

CGuiEngine* CGuiEngine::Instance() {
  if (!g_engine) g_engine = new CGuiEngine;
  return g_engine;
}

void CGuiEngine::Destroy() {
  delete g_engine;
  g_engine = nullptr;
}

bool CGuiEngine::Init(HWND window, int mode, int directInput, uint16_t width, uint16_t height, int,
                      uint32_t) {
  if (m_once) return true;
  m_once = true;
  m_window = window;
  m_mode = mode;
  m_directInput = directInput;
  m_width = width;
  m_height = height;
  // The UI thread's priority and stack are fixed whatever the caller asks.
  m_priority = 3;
  m_stackSize = 300000;
  m_screens = std::make_unique<CScreenManager>();
  m_port = std::make_unique<CKitPort>(window, mode, directInput, m_screens.get());
  return true;
}

void CGuiEngine::AddFactory(ControlFactoryBase* factory) {
  if (!factory) return;
  for (ControlFactoryBase* f : m_factories)
    if (f == factory) return;
  m_factories.push_back(factory);
}

bool CGuiEngine::LoadImagePack(const char16_t* file, const char16_t* folder) {
  if (!file || m_resources.empty()) return false;
  std::u16string path = folder && *folder ? std::u16string(folder) + u"\\" : u"\\hdd\\app\\";
  path += file;
  auto pack = std::make_unique<CImagePack>();
  if (!pack->Open(path.c_str())) return false;
  m_bitmaps = pack->BitmapTable();
  m_fonts = pack->FontTable();
  m_pack = std::move(pack);
  m_resources[0]->bitmaps = m_bitmaps.data();
  m_resources[0]->fonts = m_fonts.data();
  return true;
}

bool CGuiEngine::SetUp(bool runNow) {
  if (!m_screens || !m_port) return false;
  // The kit is made before the port starts: in event mode the UI thread
  // runs its loop at once.
  if (!m_screens->Kit()) {
    if (!m_screens->Init(m_window, m_width, m_height)) return false;
    m_rootWindow = std::make_unique<CUiRootWindow>(&m_screens->Kit()->Presentation());
    if (m_makeController) m_controller = m_makeController(m_screens.get(), m_flowMap);
    m_screens->SetRootWindow(m_rootWindow.get());
    m_screens->SetController(m_controller.get());
    m_screens->OpenFirstScreen();
    for (const PegResourceRecord* r : m_resources) m_screens->AddResources(r);
    m_screens->SetAppearance(m_appearance);
  }
  if (!runNow) return true;
  m_port->Start();
  if (m_mode == 0) return true;
  if (CUiThread* t = m_port->Thread()) t->Start();
  return true;
}

void CGuiEngine::Shutdown() {
  m_factories.clear();
  // The UI thread ends before the kit it runs on goes; the root lets go of
  // its screens before the kit's presentation manager is deleted.
  if (m_port) m_port->Stop();
  m_rootWindow.reset();
  m_controller.reset();
  m_screens.reset();
  m_port.reset();
  m_once = false;
}
