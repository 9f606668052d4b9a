// What the screen benchmarks over the program's layouts share: the GUI
// engine on this thread over the application's layout tables and image
// pack, a screen's records built into a host of their own and taken down
// again, and the image pack placed on the device.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "appcontrols/controlfactory.h"
#include "brenlo/applayouts.h"
#include "ce/files.h"
#include "peg/pegkit.h"
#include "peg/pegresource.h"
#include "ui/guiengine.h"
#include "ui/layoutloader.h"
#include "ui/widgetbuilders.h"
#include "ui/widgetfactory.h"

// The image pack of the build (TREK_SYSTEM_DIR, else the bin folder beside
// the program's own, else ./bin) as the device's "\hdd\app\images.bin".
// Without it the screens would be measured with no bitmaps, so its absence
// stops the program.
inline void PlaceAppPack() {
  std::vector<std::string> places;
  if (const char* system = std::getenv("TREK_SYSTEM_DIR")) places.push_back(system);
  std::error_code ec;
  const auto self = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (!ec) places.push_back((self.parent_path().parent_path() / "bin").string());
  places.push_back("bin");
  std::vector<char> bytes;
  for (const std::string& place : places) {
    std::ifstream in(place + "/images.bin", std::ios::binary);
    bytes.assign(std::istreambuf_iterator<char>(in), {});
    if (!bytes.empty()) break;
  }
  if (bytes.empty()) {
    std::fprintf(stderr, "no images.bin in TREK_SYSTEM_DIR, beside the program or in ./bin\n");
    std::exit(2);
  }
  CreateDirectoryW(u"\\hdd", nullptr);
  CreateDirectoryW(u"\\hdd\\app", nullptr);
  std::string host;
  if (!ce::resolve_device_path("\\hdd\\app\\images.bin", host)) return;
  std::ofstream(host, std::ios::binary)
      .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

struct AppLayoutStage {
  LayoutTables tables;
  std::unique_ptr<LayoutReader> reader;
  PegResourceRecord app;
  HWND window = nullptr;
  PegKit* kit = nullptr;

  // `join` puts the screens' classes on the control factory.
  explicit AppLayoutStage(void (*join)()) {
    FillAppLayouts(&tables);
    reader = std::make_unique<LayoutReader>(&tables, tables.screens.front().descriptor);
    WNDCLASSW wc{};
    wc.lpfnWndProc = &PlainProc;
    wc.lpszClassName = u"AppLayoutBench";
    RegisterClassW(&wc);
    window = CreateWindowExW(0, u"AppLayoutBench", u"", 0, 0, 23, 240, 297, nullptr, nullptr,
                             nullptr, nullptr);
    CGuiEngine* e = CGuiEngine::Instance();
    e->Init(window, 1, 0, 240, 297, 3, 300000);
    e->AddResources(&app);
    e->LoadImagePack(u"images.bin", u"");
    e->SetLayoutReader(reader.get());
    e->AddFactory(&WidgetFactory::Instance());
    e->AddFactory(ControlFactory::Instance());
    e->SetUp(false);
    kit = e->GetScreenManager()->Kit();
    RegisterWidgetBuilders();
    join();
  }
  ~AppLayoutStage() {
    CGuiEngine::Instance()->Shutdown();
    CGuiEngine::Destroy();
    DestroyWindow(window);
  }
  AppLayoutStage(const AppLayoutStage&) = delete;
  AppLayoutStage& operator=(const AppLayoutStage&) = delete;

  const LayoutNode* Screen(int16_t id) const {
    for (const LayoutScreenEntry& s : tables.screens)
      if (s.id == id) return s.descriptor->controls;
    return nullptr;
  }
  // Builds screen `id`'s records into a new host on the presentation.
  CBaseControl* Open(int16_t id, ovnCNamedObjectMap* map) {
    auto* host = new CBaseControl(static_cast<uint16_t>(id), {0, 0, 239, 296}, 0, map, nullptr);
    kit->Presentation().Add(host);
    LayoutLoader loader(host);
    loader.Load(Screen(id), map);
    return host;
  }
  // The same with the records built before the host is shown, as the
  // screen manager builds a screen.
  CBaseControl* OpenBuilt(int16_t id, ovnCNamedObjectMap* map) {
    auto* host = new CBaseControl(static_cast<uint16_t>(id), {0, 0, 239, 296}, 0, map, nullptr);
    LayoutLoader loader(host);
    loader.Load(Screen(id), map);
    kit->Presentation().Add(host);
    return host;
  }
  void Close(CBaseControl* host) {
    kit->Presentation().Remove(host, false);
    delete host;
  }

 private:
  static LRESULT PlainProc(HWND w, UINT m, WPARAM wp, LPARAM lp) {
    return DefWindowProcW(w, m, wp, lp);
  }
};
