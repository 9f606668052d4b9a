// The map image manager's part of the application's start-up: the program
// installs it on the application manager before BrenloManager::Init, and
// saves the selection after the message loop ends.
#pragma once

#include "mapscreens/mapimagemanager.h"

class BrenloManager;

// At InitSarvik: the manager's Init, then the empty map alone into the
// engine (a refusal is absorbed: the engine starts without maps). After the
// engine manager started: the saved selection or the default maps, loaded
// with every component suspended. Both reach the engine through
// BrenloManager::ChangeSarvikDB, or through `loader` when one is given.
void InstallMapImageStartup(BrenloManager& app, CMapImageManager::EngineLoader loader = {});
// After the main message loop: the selection into the saved settings.
void SaveMapSelection();
