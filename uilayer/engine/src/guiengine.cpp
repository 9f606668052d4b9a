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
  return true;
}

bool CGuiEngine::OnIdle() {
  MSG msg;
  if (GetMessageW(&msg, nullptr, 0, 0) <= 0) {
    if (PegKit* kit = m_screens ? m_screens->Kit() : nullptr)
      kit->Queue().Post(PegMessage(kPegMsgExit, &kit->Presentation()));
    return true;  // the exit message is there to take
  }
  TranslateMessage(&msg);
  DispatchMessageW(&msg);
  return true;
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
  if (!m_screens) return false;
  if (m_mode == 0) return false;  // only the main-thread mode is built
  if (!m_screens->Kit() && !m_screens->Init(m_window, m_width, m_height)) return false;
  for (const PegResourceRecord* r : m_resources) m_screens->AddResources(r);
  if (!runNow) return true;
  PegKit* kit = m_screens->Kit();
  kit->Queue().SetIdleHook([this] { return OnIdle(); });
  ShowWindow(m_window, SW_SHOWNORMAL);
  UpdateWindow(m_window);
  kit->Presentation().Execute();
  kit->Queue().SetIdleHook(nullptr);
  return true;
}

void CGuiEngine::Shutdown() {
  m_screens.reset();
  m_once = false;
}

void CGuiEngine::AddFactory(ControlFactoryBase* factory) {
  if (!factory) return;
  for (ControlFactoryBase* f : m_factories)
    if (f == factory) return;
  m_factories.push_back(factory);
}
