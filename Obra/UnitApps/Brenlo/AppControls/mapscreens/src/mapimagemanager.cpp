#include "mapscreens/mapimagemanager.h"

#include <algorithm>

#include "brenlo/appsingletons.h"
#include "brenlo/brenloexception.h"
#include "ce/cardmount.h"
#include "ce/clock.h"
#include "ce/codepage.h"
#include "ce/files.h"
#include "ce/kernel.h"
#include "ce/time.h"
#include "ce/wstr.h"
#include "kx/mapview/map_view.h"
#include "mapscreens/filefinder.h"
#include "mapscreens/mapselection.h"
#include "navcommon/savedsetting.h"
#include "ovndbmanager.h"

namespace {

constexpr DWORD kFolderWaitMs = 10000;

bool HasMapExtension(const std::u16string& name) {
  const size_t dot = name.rfind(u'.');
  const std::u16string ext = dot == std::u16string::npos ? u"" : name.substr(dot + 1);
  for (const char16_t* e : {u"mgi", u"imi", u"poi", u"rmp"})
    if (_wcsicmp(ext.c_str(), e) == 0) return true;
  return false;
}

bool CanOpen(const std::u16string& path) {
  if (path.empty()) return false;
  HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                            OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  CloseHandle(file);
  return true;
}

std::u16string MediaRoot() {
  std::u16string root = ce::from_ansi(AppPaths::Instance()->mediaRoot.c_str());
  if (!root.empty()) EnsureTrailingBackslash(root);
  return root;
}

// The folder's entries in directory order, each subfolder of it entered
// where it is met (its own subfolders are not).
void Walk(const std::u16string& folder, bool skipEmptyMap, std::vector<MapImagePtr>& out) {
  CFilteredFileFinder finder;
  finder.Start(folder);
  for (;;) {
    if (!finder.Next()) {
      if (finder.GetDepth() == 0 || !finder.Ascend()) return;
      continue;
    }
    if (finder.IsDirectory()) {
      if (finder.GetDepth() == 0) finder.Descend();
      continue;
    }
    const std::u16string& name = finder.EntryName();
    if (skipEmptyMap && _wcsicmp(name.c_str(), u"empty.mgi") == 0) continue;
    if (!HasMapExtension(name)) continue;
    auto image = std::make_shared<CMapImage>();
    if (image->Load(finder.GetFullName())) out.push_back(image);
  }
}

}  // namespace

std::vector<MapImagePtr> ScanMapFolder(const std::u16string& folder, bool skipEmptyMap) {
  std::vector<MapImagePtr> out;
  if (folder.empty()) return out;
  std::u16string f = folder;
  EnsureTrailingBackslash(f);
  Walk(f, skipEmptyMap, out);
  return out;
}

void WaitForFolder(const std::u16string& folder) {
  const uint64_t start = ce::clock_now_ms();
  for (;;) {
    WIN32_FIND_DATAW data;
    HANDLE find = FindFirstFileW((folder + u"*.*").c_str(), &data);
    if (find != INVALID_HANDLE_VALUE) {
      FindClose(find);
      return;
    }
    const DWORD error = GetLastError();
    if (error != ERROR_MEDIA_NOT_AVAILABLE && error != ERROR_DEVICE_NOT_AVAILABLE) return;
    if (ce::clock_now_ms() - start > kFolderWaitMs) return;
    Sleep(100);
  }
}

CMapImageManager& CMapImageManager::Instance() {
  static CMapImageManager manager;
  return manager;
}

CMapImageManager::~CMapImageManager() {
  if (m_rasterCache != nullptr) VirtualFree(m_rasterCache, 0, MEM_RELEASE);
}

void CMapImageManager::SetMapViewGuard(std::function<void()> suspend,
                                       std::function<void()> resume) {
  m_suspendView = std::move(suspend);
  m_resumeView = std::move(resume);
}

void CMapImageManager::Init() {
  m_emptyMapPath = AppPaths::Instance()->emptyMapName;
  if (m_rasterCache == nullptr)
    m_rasterCache = VirtualAlloc(nullptr, kRasterCacheBytes, MEM_COMMIT, PAGE_READWRITE);
  if (m_rasterCache != nullptr) kxCMapView::SetRasterTileMemory(m_rasterCache, kRasterCacheBytes);
}

void CMapImageManager::Reset() {
  m_enabled.clear();
  m_parkedOnCard.clear();
  m_loaded.clear();
  m_paths.clear();
  m_imageMapsLoaded = m_marineMapsLoaded = false;
}

void CMapImageManager::Append(std::vector<std::string>& list, const MapImagePtr& image) {
  // Through the code page, so a path with accents reaches the engine whole.
  list.push_back(ce::to_ansi(image->GetPath().c_str()));
  m_loaded.push_back(image);
  m_imageMapsLoaded |= image->GetType() == kMapTypeImage;
  m_marineMapsLoaded |= image->GetType() == kMapTypeMarine;
}

int32_t CMapImageManager::LoadIntoEngine(int32_t mode) {
  m_imageMapsLoaded = m_marineMapsLoaded = false;
  m_loaded.clear();
  std::vector<std::string> list;
  bool baseAdded = false;
  auto skipped = [&](const MapImagePtr& image) {
    return image == nullptr || (mode == kLoadWithoutCard && image->IsOnMediaRoot());
  };
  if (mode != kLoadEmptyMap) {
    for (const auto& p : m_enabled) {
      MapImagePtr image = p->GetImage(0);
      if (image == nullptr || image->GetType() != kMapTypeBase ||
          image->GetStatus() != kMapUsable || skipped(image))
        continue;
      Append(list, image);
      baseAdded = true;
    }
  }
  if (!baseAdded) list.push_back(ce::to_ansi(m_emptyMapPath.c_str()));
  if (mode != kLoadEmptyMap) {
    for (const auto& p : m_enabled) {
      if (p->GetType() == kMapTypeBase) continue;
      for (int32_t i = 0; i < p->GetImageCount(); ++i) {
        MapImagePtr image = p->GetImage(i);
        if (skipped(image) || image->GetStatus() != kMapUsable) continue;
        Append(list, image);
      }
    }
  }
  try {
    if (!m_loader) throw CBrenloException("Failed to load map images");
    for (const auto& listener : m_reloadListeners) listener();
    m_loader(list);
  } catch (...) {
    return 1;
  }
  m_paths = std::move(list);
  return 0;
}

bool CMapImageManager::LoadSelection() {
  if (!LoadSavedSelection()) SelectDefaultMaps();
  return true;
}

bool CMapImageManager::LoadSavedSelection() {
  m_enabled.clear();
  uint8_t* bytes = nullptr;
  uint32_t length = 0;
  if (!ReadSavedSettingBytes(SS_MAP_SELECTION_ID, &bytes, &length, 0)) return false;
  std::vector<uint8_t> record(bytes, bytes + length);
  delete[] bytes;
  MapPresentationList chosen;
  if (!DecodeSelection(record.data(), record.size(), ScanAvailable(), &chosen)) return false;
  for (const auto& e : chosen.Entries()) Enable(e.presentation);
  return true;
}

void CMapImageManager::SelectDefaultMaps() {
  const AppPaths& paths = *AppPaths::Instance();
  if (CanOpen(paths.baseMapName))
    AddMapFile(paths.baseMapName);
  else if (!CanOpen(paths.emptyMapName))
    throw CBrenloException("Empty map is absent");
}

void CMapImageManager::AddMapFile(const std::u16string& path) {
  auto image = std::make_shared<CMapImage>();
  if (!image->Load(path)) return;
  auto presentation = std::make_shared<CMapPresentation>();
  presentation->AddImage(image);
  Enable(presentation);
}

bool CMapImageManager::SaveSelection() {
  MapPresentationList list;
  for (const auto& p : m_enabled) list.Append(false, p);
  const std::vector<uint8_t> bytes = EncodeSelection(list);
  StoreSavedSettingBytes(SS_MAP_SELECTION_ID, bytes.data(), static_cast<uint32_t>(bytes.size()), 0,
                         0);
  return true;
}

MapPresentationList CMapImageManager::ScanAvailable() {
  MapPresentationList out = GetEnabled();
  std::vector<MapImagePtr> images =
      ScanMapFolder(ce::from_ansi(AppPaths::Instance()->mapData.c_str()), true);
  const std::u16string root = MediaRoot();
  if (!root.empty()) {
    WaitForFolder(root);
    for (auto& image : ScanMapFolder(root, true)) images.push_back(std::move(image));
  }
  for (const auto& image : images) out.AddImage(image);
  return out;
}

MapPresentationList CMapImageManager::GetEnabled() const {
  MapPresentationList out;
  for (const auto& p : m_enabled) out.Append(true, p);
  return out;
}

void CMapImageManager::Enable(const MapPresentationPtr& presentation) {
  if (presentation != nullptr) m_enabled.insert(presentation);
}

void CMapImageManager::Disable(const MapPresentationPtr& presentation) {
  if (presentation != nullptr) m_enabled.erase(presentation);
}

bool CMapImageManager::IsEnabled(const MapPresentationPtr& presentation) const {
  return presentation != nullptr && m_enabled.count(presentation) != 0;
}

void CMapImageManager::ApplySelection(const MapGroupList& groups) {
  m_enabled.clear();
  for (const auto& group : groups.Groups())
    for (const auto& e : group.entries.Entries())
      if (e.selected && e.presentation != nullptr && e.presentation->GetStatus() == kMapUsable)
        m_enabled.insert(e.presentation);
  m_parkedOnCard.clear();
}

bool CMapImageManager::OnCardRemoved() {
  m_parkedOnCard.clear();
  m_parkedOnCard.reserve(m_enabled.size());
  for (auto it = m_enabled.begin(); it != m_enabled.end();) {
    if ((*it)->IsOnMediaRoot()) {
      m_parkedOnCard.push_back(*it);
      it = m_enabled.erase(it);
    } else {
      ++it;
    }
  }
  return !m_parkedOnCard.empty();
}

bool CMapImageManager::OnCardInserted() {
  const bool any = !m_parkedOnCard.empty();
  for (const auto& p : m_parkedOnCard) m_enabled.insert(p);
  m_parkedOnCard.clear();
  if (!any) return false;
  RescanCard();
  return true;
}

void CMapImageManager::RescanCard() {
  // The whole card, as ScanAvailable walks it: a tile put after a subfolder
  // still joins its map.
  const std::vector<MapImagePtr> images = ScanMapFolder(MediaRoot(), false);
  for (auto it = m_enabled.begin(); it != m_enabled.end();) {
    (*it)->Refresh();
    if ((*it)->GetImageCount() == 0)
      it = m_enabled.erase(it);
    else
      ++it;
  }
  for (const auto& p : m_enabled)
    for (const auto& image : images)
      if (p->Accepts(image) == 2) p->AddImage(image);
}

void CMapImageManager::ReattachRasterCache() {
  if (m_imageMapsLoaded && m_rasterCache != nullptr)
    kxCMapView::SetRasterTileMemory(m_rasterCache, kRasterCacheBytes);
}

void CMapImageManager::Suspend() {
  if (m_suspendView) m_suspendView();
}

void CMapImageManager::Resume() {
  ReattachRasterCache();
  if (m_resumeView) m_resumeView();
}

// Left once on every path, also when a load throws.
class CMapImageManager::ViewGuard {
 public:
  explicit ViewGuard(CMapImageManager& m) : m_manager(m) { m_manager.Suspend(); }
  ~ViewGuard() { m_manager.Resume(); }
  ViewGuard(const ViewGuard&) = delete;
  ViewGuard& operator=(const ViewGuard&) = delete;

 private:
  CMapImageManager& m_manager;
};

bool ReloadMapImages() {
  CMapImageManager& m = CMapImageManager::Instance();
  CMapImageManager::ViewGuard guard(m);
  int32_t r = m.LoadIntoEngine(kLoadAllMaps);
  if (r == 0) return true;
  const std::u16string root = MediaRoot();
  if (!root.empty() && GetFileAttributesW(root.c_str()) != INVALID_FILE_ATTRIBUTES) {
    r = m.LoadIntoEngine(kLoadEmptyMap);
  } else {
    r = m.LoadIntoEngine(kLoadWithoutCard);
    if (r != 0) r = m.LoadIntoEngine(kLoadEmptyMap);
  }
  return r == 0;
}

bool ReloadMapImagesWithMode(int32_t mode) {
  CMapImageManager& m = CMapImageManager::Instance();
  CMapImageManager::ViewGuard guard(m);
  return m.LoadIntoEngine(mode) == 0;
}

CMapImageManager::EngineLoader MapDatabaseLoader(std::unique_ptr<ovnCDBManager>* slot,
                                                 uint32_t heapSize, uint32_t routingHeapSize) {
  return [=](const std::vector<std::string>& paths) {
    if (slot == nullptr) throw CBrenloException("Failed to load map images");
    std::vector<const char*> list;
    for (const auto& p : paths) list.push_back(p.c_str());
    // A fresh manager each time: one manager is started once.
    if (*slot != nullptr) (*slot)->Terminate();
    *slot = std::make_unique<ovnCDBManager>();
    if ((*slot)->Initialize(heapSize, routingHeapSize, 0, list.data(),
                            static_cast<uint32_t>(list.size())) != 0)
      throw CBrenloException("Failed to load map images");
  };
}
