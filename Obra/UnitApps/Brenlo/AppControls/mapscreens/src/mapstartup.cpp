// Start-up and exit steps of the map image manager; see mapstartup.h.
#include "mapscreens/mapstartup.h"

#include "brenlo/brenlomanager.h"

void InstallMapImageStartup(BrenloManager& app, CMapImageManager::EngineLoader loader) {
  if (!loader)
    loader = [&app](const std::vector<std::string>& paths) { app.ChangeSarvikDB(paths); };
  MapImageStartup steps;
  steps.atInitSarvik = [loader] {
    CMapImageManager& maps = CMapImageManager::Instance();
    maps.SetEngineLoader(loader);
    maps.Init();
    maps.LoadIntoEngine(kLoadEmptyMap);
  };
  steps.afterStart = [] {
    CMapImageManager& maps = CMapImageManager::Instance();
    maps.LoadSelection();
    // No component may use the engine while its maps change.
    ovnCManager::SuspendAll();
    maps.LoadIntoEngine(kLoadAllMaps);
    ovnCManager::ResumeAll();
  };
  app.SetMapImageStartup(std::move(steps));
}

void SaveMapSelection() { CMapImageManager::Instance().SaveSelection(); }
