// Media files and external images named by the map configuration.
#include "kx/places/media.h"

#include <cstring>
#include <string>

#include "kx/configfile.h"
#include "kx/places/phoneme.h"
#include "kx/vfs.h"

namespace {

// Opens the media files that a map's configuration lists, finds single items in them by id, and
// links external images to the configuration's image. The table holds one row per map and owns the
// files in it; a file's place in its row is the file number packed into an id, so the order of
// loading matters. LoadMapMediaFiles reads and opens in one go, while MapMediaPaths and
// AddMapMediaFiles split this into two steps.
constexpr uint32_t kPathSize = 260;

bool LinkInFileSystem(const char* image, const char* configPath) {
  CVFileSystem* vfs = CVFileSystem::Instance();
  int32_t a = vfs->FindImage(image), b = vfs->FindImage(configPath);
  return a >= 0 && b >= 0 && vfs->Link(a, b, true);
}

}  // namespace

kxMediaFileTable::~kxMediaFileTable() { FreeMediaFiles(this); }

// Returns the row's size before loading, which is the number of the first file added: with two
// files present and three configured it returns 2. On failure it returns -1, and files already
// opened stay in the row, owned by the table.
int32_t LoadMapMediaFiles(kxMediaFileTable* table, uint16_t mapIndex, ConfigFile* config) {
  if (!table || !config) return -1;
  if (table->rows.size() <= mapIndex) table->rows.resize(static_cast<size_t>(mapIndex) + 1);
  // Taken after the resize, which may move the rows and would leave an earlier reference dangling.
  std::vector<kxCMediaFile*>& row = table->rows[mapIndex];
  const int32_t before = static_cast<int32_t>(row.size());
  // Keys "0", "1", ... by character code, while the configuration has them.
  for (int c = '0'; c < 0x7F; ++c) {
    // After key 9 the next character codes follow, so the eleventh file has the key ":". The first
    // missing key ends the list.
    const char key[2] = {static_cast<char>(c), 0};
    if (!config->HasValue("MULTIMEDIA_DATA", key)) break;
    char path[kPathSize];
    // The path-relative read refuses values that would leave the map's folder.
    if (config->GetPath("MULTIMEDIA_DATA", key, "", path, sizeof path) == 0 || !*path) return -1;
    kxCMediaFile* file = kxCMediaFile::Create();
    if (!file) return -1;
    if (!kxCMediaFile::Open(file, path)) {
      // Until push_back the file belongs to this function, so a failed open has to free it here.
      kxCMediaFile::Free(file);
      return -1;
    }
    row.push_back(file);
  }
  return before;
}

std::vector<std::string> MapMediaPaths(ConfigFile* config) {
  std::vector<std::string> paths;
  for (int c = '0'; config && c < 0x7F; ++c) {
    const char key[2] = {static_cast<char>(c), 0};
    if (!config->HasValue("MULTIMEDIA_DATA", key)) break;
    char path[kPathSize];
    // An unusable value ends the list and keeps the paths before it, whereas LoadMapMediaFiles
    // reports -1 for the same value.
    if (config->GetPath("MULTIMEDIA_DATA", key, "", path, sizeof path) == 0 || !*path) break;
    paths.emplace_back(path);
  }
  return paths;
}

int32_t AddMapMediaFiles(kxMediaFileTable* table, uint16_t mapIndex,
                         const std::vector<std::string>& paths) {
  if (!table) return -1;
  if (table->rows.size() <= mapIndex) table->rows.resize(static_cast<size_t>(mapIndex) + 1);
  std::vector<kxCMediaFile*>& row = table->rows[mapIndex];
  const int32_t before = static_cast<int32_t>(row.size());
  for (const std::string& path : paths) {
    kxCMediaFile* file = kxCMediaFile::Create();
    if (!file) return -1;
    if (!kxCMediaFile::Open(file, path.c_str())) {
      kxCMediaFile::Free(file);
      return -1;
    }
    row.push_back(file);
  }
  return before;
}

void FreeMediaFiles(kxMediaFileTable* table) {
  if (!table) return;
  for (auto& row : table->rows) {
    for (kxCMediaFile* f : row) kxCMediaFile::Free(f);
  }
  // Clearing the rows removes the freed pointers, so the destructor's later call finds nothing to
  // free twice.
  table->rows.clear();
}

kxCMultimediaReader* GetMediaItemById(kxMediaFileTable* table, uint16_t mapIndex, int32_t id) {
  if (!table || id == -1 || mapIndex >= table->rows.size()) return nullptr;
  const auto& row = table->rows[mapIndex];
  // The id packs a file number, relative to this map's row, and a group within that file. A number
  // beyond the row yields null.
  uint32_t file = kxMultimediaFileOf(static_cast<uint32_t>(id));
  if (file >= row.size()) return nullptr;
  return kxCMediaFile::ReadItem(row[file], kxMultimediaGroupOf(static_cast<uint32_t>(id)));
}

kxCMultimediaReader* GetMediaItem(kxMediaFileTable* table, uint16_t mapIndex, const char* ref) {
  if (!ref || !*ref) return nullptr;
  return GetMediaItemById(table, mapIndex, ParseMediaRef(ref));
}

// Returns true on every path: refused entries are passed over and the linker's result is not
// looked at.
bool RegisterExternalImages(ConfigFile* config, const char* configPath, kxImageLinker linker) {
  if (!config || !configPath) return true;
  char list[1024];
  config->GetString("MULTIMEDIA_DATA", "EXTERNAL_IMAGE", "", list, sizeof list);
  if (!*list) return true;
  // The folder keeps its final backslash so that a name can be appended directly: "maps\a.cfg"
  // gives "maps\". Without a backslash the folder is empty.
  const char* cut = std::strrchr(configPath, '\\');
  std::string folder = cut ? std::string(configPath, static_cast<size_t>(cut - configPath)) : "";
  if (!folder.empty()) folder += '\\';
  if (!linker) linker = LinkInFileSystem;
  for (char* p = list; *p;) {
    while (*p == ' ' || *p == '\t' || *p == ',' || *p == ';') ++p;
    if (!*p) break;
    // The scan for the token's end tests for the terminator first, because strchr would also find
    // a zero byte in the separator list. "a.img, b.img;" yields two tokens.
    char* e = p;
    while (*e && !std::strchr(" \t,;", *e)) ++e;
    std::string token(p, static_cast<size_t>(e - p));
    p = e;
    std::string path;
    if (kxPlaceConfigPath(folder, token.c_str(), &path)) linker(path.c_str(), configPath);
  }
  return true;
}
