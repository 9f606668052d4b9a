// The navigation application's engine manager: starts the engine from
// "\HDD\App\Trekmoor\WinCE.ini" (map engine, object store, components),
// reads the product variant and the object store's limits, and recovers
// from an object store that does not open: a device without one gets the
// application's layout and an empty store, an unreadable store is put aside
// and a fresh one started. Init and Terminate run on the main thread before
// the user interface starts and after it ended.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "brenlo/appsingletons.h"
#include "ovnholdanemanager.h"

constexpr const char16_t* kBrenloIniPath = u"\\HDD\\App\\Trekmoor\\WinCE.ini";

// The map image manager's steps of the start-up; it lives above this
// library, so the program installs them before Init. Either may be empty.
struct MapImageStartup {
  // At InitSarvik, after the application paths are loaded: the engine gets
  // its first list (the empty map alone).
  std::function<void()> atInitSarvik;
  // After the engine manager started: the user's selection is loaded into
  // the engine. May throw CBrenloException, which ends Init.
  std::function<void()> afterStart;
};

class BrenloManager : public ovnCHoldaneManager, public ovnCUdsOpenHandler {
 public:
  static BrenloManager& Instance();

  // Without them, InitSarvik starts the map database on [SARVIK_IMAGES].
  void SetMapImageStartup(MapImageStartup steps) { m_mapStartup = std::move(steps); }
  // Switches the map database to `list` (narrow paths, in order): the
  // running one is stopped, a new one started with the [SARVIK] heap sizes.
  // Throws CBrenloException "Failed to load map images" when the engine
  // refuses the list or gives no handle.
  using ovnCHoldaneManager::ChangeSarvikDB;
  int32_t ChangeSarvikDB(const std::vector<std::string>& list);

  // Starts the engine once; a second call returns the limits unchanged.
  // Throws std::runtime_error ("Failed to initialize", "Failed to
  // initialize Route Manager") on failure.
  const UdsLimits& Init(const WCHAR* iniPath);
  // Flushes the store (a failure is logged, the shut-down goes on), then
  // stops the components and the platform.
  int32_t Terminate();

  int32_t InitSarvik() override;
  // Empties `list` and fills it with the [SARVIK_IMAGES] values; the count.
  int32_t LoadMapImageList(std::vector<std::string>& list);
  void ReadProductVariant();

  // Reason 1 (the store did not open): a missing layout file ([UDS]
  // DBSchema) is written from the application's layout, else the store file
  // is renamed to a backup; either is logged and 2 (open again) answered; 0
  // otherwise.
  int32_t OnOpenFailure(int32_t reason, int32_t status) override;

  // The backup name a failed store is renamed to: the file name plus
  // ".bak", or ".bak1" ... when that exists already.
  static std::u16string BackupNameFor(const std::u16string& path);

 private:
  MapImageStartup m_mapStartup;
};

// Flushes the engine's object store when one is open; throws
// ovnCUDSException for a negative status.
void FlushObjectStore();
