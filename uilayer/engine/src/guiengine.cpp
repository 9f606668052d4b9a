// GUI engine: start-up and the kit's loop on the main thread.
#include "ui/guiengine.h"

#include <memory>
#include <vector>

#include "peg/pegrecords.h"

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

namespace {

// The program's fonts supply the magnetic heading's mark at U+00AE (the
// degree formats end in U+00B0 for true north and U+00AE for magnetic
// north): a page of its own, chained before the font's pages, holding the
// degree sign's glyph, so a magnetic heading never reads as a registered
// sign. Pages live as long as the process (fonts are borrowed by the kit).
struct MagneticPage {
  PegFont page{};
  WORD offsets[2] = {};
  std::vector<BYTE> data;
};

const PegFont* WithMagneticMark(const PegFont* font) {
  static std::vector<std::unique_ptr<MagneticPage>> pages;
  const PegFont* degree = PegFontPageFor(font, 0x00B0);
  if (!font || !degree || (font->first == 0x00AE && font->last == 0x00AE)) return font;
  const int k = 0x00B0 - degree->first;
  const int column = degree->offsets[k], width = degree->offsets[k + 1] - degree->offsets[k];
  if (width <= 0) return font;
  const bool four = (degree->type & kPegFont4Bit) != 0;
  auto m = std::make_unique<MagneticPage>();
  m->page = *degree;
  m->page.first = m->page.last = 0x00AE;
  m->page.bytesPerRow = static_cast<WORD>(four ? (width + 1) / 2 : (width + 7) / 8);
  m->offsets[1] = static_cast<WORD>(width);
  m->data.assign(static_cast<size_t>(m->page.bytesPerRow) * degree->height, 0);
  for (int y = 0; y < degree->height; ++y) {
    const BYTE* from = degree->data + static_cast<size_t>(y) * degree->bytesPerRow;
    BYTE* to = m->data.data() + static_cast<size_t>(y) * m->page.bytesPerRow;
    for (int x = 0; x < width; ++x) {
      const int at = column + x;
      if (four) {
        const BYTE v = (at & 1) ? (from[at >> 1] & 0x0F) : (from[at >> 1] >> 4);
        to[x >> 1] |= static_cast<BYTE>((x & 1) ? v : v << 4);
      } else if (from[at >> 3] & (0x80 >> (at & 7))) {
        to[x >> 3] |= static_cast<BYTE>(0x80 >> (x & 7));
      }
    }
  }
  m->page.offsets = m->offsets;
  m->page.data = m->data.data();
  m->page.next = font;
  pages.push_back(std::move(m));
  return &pages.back()->page;
}

}  // namespace

bool CGuiEngine::LoadImagePack(const char16_t* file, const char16_t* folder) {
  if (!file || m_resources.empty()) return false;
  std::u16string path = folder && *folder ? std::u16string(folder) + u"\\" : u"\\hdd\\app\\";
  path += file;
  auto pack = std::make_unique<CImagePack>();
  if (!pack->Open(path.c_str())) return false;
  m_bitmaps = pack->BitmapTable();
  m_fonts = pack->FontTable();
  for (PegFontEntry& e : m_fonts) e.font = WithMagneticMark(e.font);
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
    PegPresentationManager* pm = &m_screens->Kit()->Presentation();
    if (m_makeRoot) m_rootWindow = m_makeRoot(pm);
    if (!m_rootWindow) m_rootWindow = std::make_unique<CUiRootWindow>(pm);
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
