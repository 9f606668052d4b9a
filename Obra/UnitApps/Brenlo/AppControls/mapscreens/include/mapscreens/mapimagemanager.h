// The navigation application's one owner of the map images: finds the map
// image files in the internal map folder and on the memory card, keeps the
// user's enabled presentations (stored in the saved settings), hands the
// map engine the files to mount (base maps or the empty map first) with
// fallbacks when the engine refuses them, and parks the card's maps while
// the card is out. Runs on the UI thread.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "mapscreens/mapgroups.h"
#include "mapscreens/mappresentation.h"

class ovnCDBManager;

// Modes of LoadIntoEngine.
constexpr int32_t kLoadAllMaps = 0;
constexpr int32_t kLoadWithoutCard = 1;
constexpr int32_t kLoadEmptyMap = 2;

constexpr uint32_t kRasterCacheBytes = 0x3C0000;

class CMapImageManager {
 public:
  // Reinitialises the map engine with the paths in order; throws when the
  // engine refuses them.
  using EngineLoader = std::function<void(const std::vector<std::string>& paths)>;

  static CMapImageManager& Instance();
  ~CMapImageManager();

  void SetEngineLoader(EngineLoader loader) { m_loader = std::move(loader); }
  // Called around every reload so that no map drawing uses the engine
  // meanwhile; either may be empty.
  void SetMapViewGuard(std::function<void()> suspend, std::function<void()> resume);

  // The empty map's path from the application paths; the raster tile
  // cache's buffer.
  void Init();
  // 0 on success, 1 when the engine refused the list.
  int32_t LoadIntoEngine(int32_t mode);
  // The saved selection, else the default maps; throws CBrenloException
  // "Empty map is absent" when neither the base map nor the empty map is
  // there.
  bool LoadSelection();
  bool SaveSelection();
  // The enabled presentations (selected) followed by every one found in
  // the two folders (not selected).
  MapPresentationList ScanAvailable();
  MapPresentationList GetEnabled() const;
  void Enable(const MapPresentationPtr& presentation);
  void Disable(const MapPresentationPtr& presentation);
  bool IsEnabled(const MapPresentationPtr& presentation) const;
  // The selected, usable presentations of the groups become the selection.
  void ApplySelection(const MapGroupList& groups);
  // Parks the enabled maps on the card; true when there were any.
  bool OnCardRemoved();
  // Puts the parked maps back and looks at the card again; true when any
  // were parked.
  bool OnCardInserted();
  void ReattachRasterCache();

  bool ImageMapsLoaded() const { return m_imageMapsLoaded; }
  bool MarineMapsLoaded() const { return m_marineMapsLoaded; }
  // The map images of the last list handed to the engine, in its order
  // (the empty map is not one).
  std::vector<MapImagePtr> GetImages() const { return m_loaded; }
  // The paths the engine loaded last, in its order: the empty map first
  // when it stood in for the base map.
  const std::vector<std::string>& LoadedPaths() const { return m_paths; }
  uint32_t ParkedCount() const { return static_cast<uint32_t>(m_parkedOnCard.size()); }
  void* RasterCache() const { return m_rasterCache; }

  // Forgets the selection, the parked maps and the loaded list (start-up
  // of a test, or a new session).
  void Reset();

  // Runs the reload inside the map-view guard.
  class ViewGuard;
  friend bool ReloadMapImages();
  friend bool ReloadMapImagesWithMode(int32_t mode);

 private:
  CMapImageManager() = default;
  bool LoadSavedSelection();
  void SelectDefaultMaps();
  void AddMapFile(const std::u16string& path);
  void RescanCard();
  void Append(std::vector<std::string>& list, const MapImagePtr& image);
  void Suspend();
  void Resume();

  std::u16string m_emptyMapPath;
  void* m_rasterCache = nullptr;
  std::set<MapPresentationPtr> m_enabled;
  bool m_imageMapsLoaded = false;
  bool m_marineMapsLoaded = false;
  std::vector<MapPresentationPtr> m_parkedOnCard;
  std::vector<MapImagePtr> m_loaded;
  EngineLoader m_loader;
  std::function<void()> m_suspendView, m_resumeView;
  std::vector<std::string> m_paths;
};

// Reloads the engine with the selection; without the card's maps when the
// card is gone, the empty map alone as the last resort. True when a list
// the engine took holds the selection (or all of it the card allows).
bool ReloadMapImages();
// True when LoadIntoEngine with the mode answered 0.
bool ReloadMapImagesWithMode(int32_t mode);

// Map image files of a folder in directory order, the folder's own
// subfolders entered where they are met (theirs not): each loaded map image
// whose extension is "mgi", "imi", "poi" or "rmp", "empty.mgi" left out
// when asked.
std::vector<MapImagePtr> ScanMapFolder(const std::u16string& folder, bool skipEmptyMap);
// Waits for the folder (ending with "\") while the device answers that its
// medium is not available yet, at most 10 seconds.
void WaitForFolder(const std::u16string& folder);

// An engine loader over the map-database manager: the one in `slot` is
// stopped and replaced by a new one started with the list and the heap
// sizes; throws CBrenloException "Failed to load map images" when it does
// not start.
CMapImageManager::EngineLoader MapDatabaseLoader(std::unique_ptr<ovnCDBManager>* slot,
                                                 uint32_t heapSize, uint32_t routingHeapSize);
